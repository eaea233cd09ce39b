/** @file
  The two PCD PPIs: the PCD PPI (by token number in the default token space)
  and the PI PCD PPI (by token-space GUID and token number). Members this
  module does not call are kept as opaque pointers so that the ones it does
  call sit at their places in the tables.
**/
#ifndef PLATFORM_SERVICES_PPI_PCD_H_
#define PLATFORM_SERVICES_PPI_PCD_H_

#include <PiPei.h>

inline constexpr EFI_GUID gPcdPpiGuid =
  { 0x06e81c58, 0x4ad7, 0x44bc, { 0x83, 0x90, 0xf1, 0x02, 0x65, 0xf7, 0x24, 0x80 } };

inline constexpr EFI_GUID gEfiPeiPcdPpiGuid =
  { 0x01f34d25, 0x4de2, 0x23ad, { 0x3f, 0xf3, 0x36, 0x35, 0x3f, 0xf3, 0x23, 0xf1 } };

typedef UINT8      (EFIAPI *PCD_PPI_GET8)(IN UINTN TokenNumber);
typedef EFI_STATUS (EFIAPI *PCD_PPI_SET8)(IN UINTN TokenNumber, IN UINT8 Value);

/** PCD PPI: SetSku, the seven getters, the seven token-space getters, then the setters. **/
typedef struct {
  VOID            *SetSku;
  PCD_PPI_GET8    Get8;
  VOID            *Get16;
  VOID            *Get32;
  VOID            *Get64;
  VOID            *GetPtr;
  VOID            *GetBool;
  VOID            *GetSize;
  VOID            *GetEx[7];
  PCD_PPI_SET8    Set8;
  VOID            *Set16;
  VOID            *Set32;
  VOID            *Set64;
  VOID            *SetPtr;
  VOID            *SetBool;
} PCD_PPI;

typedef UINT16 (EFIAPI *EFI_PEI_PCD_PPI_GET16)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber);

/** PI PCD PPI: SetSku, then the getters by token space. **/
typedef struct {
  VOID                     *SetSku;
  VOID                     *Get8;
  EFI_PEI_PCD_PPI_GET16    Get16;
  VOID                     *Get32;
  VOID                     *Get64;
  VOID                     *GetPtr;
  VOID                     *GetBool;
  VOID                     *GetSize;
} EFI_PEI_PCD_PPI;

#endif
