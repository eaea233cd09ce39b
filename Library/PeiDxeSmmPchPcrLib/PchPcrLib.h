/** @file
  PCH private configuration registers (PCR): 32-bit registers of a sideband
  port reached by memory access in the 16 MiB window at FD000000h.
**/
#ifndef LIBRARY_PCH_PCR_LIB_H_
#define LIBRARY_PCH_PCR_LIB_H_

#include <Base.h>

constexpr UINTN PCH_PCR_BASE_ADDRESS = 0xFD000000;

/** Sideband port ids used by this module. **/
constexpr UINT8 PID_DMI        = 0x4D;
constexpr UINT8 PID_GPIOCOM0   = 0xC2;
constexpr UINT8 PID_GPIOCOM1   = 0xC5;

/** Memory address of register Offset of sideband port Pid. **/
constexpr UINTN
PCH_PCR_ADDRESS (
  IN UINT8   Pid,
  IN UINT16  Offset
  )
{
  return PCH_PCR_BASE_ADDRESS | ((UINTN)Pid << 16) | Offset;
}

/** TRUE when Offset is dword aligned and at most FFFFh; prints the offset and size otherwise. **/
BOOLEAN EFIAPI PchIsPcrOffsetValid (IN UINT32 Offset, IN UINTN Size);

/** Read a 32-bit PCR register. An invalid offset is reported and reads FFFFFFFFh without an access. **/
UINT32  EFIAPI PcrRead32 (IN UINT8 Pid, IN UINT32 Offset);

/** Write a 32-bit PCR register and return Data. An invalid offset is reported and nothing is written. **/
UINT32  EFIAPI PcrWrite32 (IN UINT8 Pid, IN UINT32 Offset, IN UINT32 Data);

#endif
