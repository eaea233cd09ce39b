/** @file
  Board-init PPI of the FPGA board support.
**/
#ifndef FPGA_PEI_FPGA_BOARD_INIT_H_
#define FPGA_PEI_FPGA_BOARD_INIT_H_

#include <PiPei.h>

/* PEI modules find the PPI by this GUID and call its argument-less functions, once the constructor
   has installed it. */
inline constexpr EFI_GUID gFpgaBoardInitPpiGuid =
  { 0xa6432638, 0x32a1, 0x487a, { 0xb9, 0x8d, 0xb3, 0x73, 0x3d, 0x06, 0x20, 0xb4 } };

/* A result of 0xFF means none. */
typedef UINT8      (EFIAPI *FPGA_BOARD_INIT_BYTE)(VOID);
typedef EFI_STATUS (EFIAPI *FPGA_BOARD_INIT_STATUS)(VOID);

/* Initialized by position; the two byte getters share a type, so swapping them would still
   compile. */
typedef struct {
  FPGA_BOARD_INIT_BYTE      GetBoardType;
  FPGA_BOARD_INIT_STATUS    BoardInit;
  FPGA_BOARD_INIT_BYTE      GetSocketConfig;
} FPGA_BOARD_INIT_PPI;

EFI_STATUS EFIAPI FpgaBoardInitConstructor (VOID);

#endif
