/** @file
  The shared host-state pointer table of the silicon modules, reached
  through MMX register MM7.
**/
#ifndef LIBRARY_SYS_HOST_POINTER_LIB_H_
#define LIBRARY_SYS_HOST_POINTER_LIB_H_

#include <PiPei.h>

inline constexpr EFI_GUID gSysHostPointerTableHobGuid =
  { 0xa6a8d25b, 0xfab2, 0x411a, { 0x98, 0x77, 0xfe, 0x9f, 0xe4, 0x07, 0xc7, 0xba } };

constexpr UINTN SYS_HOST_POINTER_TYPES          = 13;
constexpr UINTN SYS_HOST_POINTER_TABLE_SIZE     = 264;
constexpr UINTN SYS_HOST_MIGRATION_RECORDS      = 0x68;
constexpr UINTN SYS_HOST_MIGRATION_RECORD_SIZE  = 12;
/** Slot of the silicon register-access service block. **/
constexpr UINTN SYS_HOST_POINTER_REG_ACCESS     = 2;

EFI_STATUS EFIAPI SysHostPointerLibConstructor (VOID);

/** Table address held in MM7 (NULL when not loaded). **/
VOID *EFIAPI GetSysHostPointerTable (VOID);
/** Slot Type of the table in MM7 (0 when the table is missing). **/
UINT64 EFIAPI GetSysHostPointer (IN UINTN Type);

/** Wait for a debugger: post codes, then spin until released. **/
VOID EFIAPI SysHostDeadStop (VOID);

#endif
