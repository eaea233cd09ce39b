/** @file
  The PCH I/O decode as a part of the board description: the decode state
  the LPC/eSPI bridge and the DMI port were left in ([lpc_decode]) and the CPLD's
  id ([cpld]); after the boot, the decode registers and which board windows
  are forwarded (JSON "pch"). LpcDecode.h holds the models.
**/
#ifndef SIMULATOR_DEVICES_LPC_DECODE_PART_H_
#define SIMULATOR_DEVICES_LPC_DECODE_PART_H_

#include <Part/BoardPart.h>

#include <array>

namespace sim {

/** [lpc_decode] and [cpld] **/
struct LPC_DECODE_DESCRIPTION {
  /** LPC generic ranges 0-3 (84h-90h); each mirror (E30h-E3Ch) gets the same value. **/
  std::array<UINT32, 4>  LpcGenericRanges{};
  /** eSPI CS1# range (A4h); its mirror 27BCh gets the same value. **/
  UINT32                 EspiCs1Range = 0;
  /** PCR[4Dh] 2234h bit 31: the CS1# registers are locked. **/
  BOOLEAN                EspiCs1Locked = FALSE;
  /** PCR[4Dh] EFCh bit 31: the generic range mirrors are locked. **/
  BOOLEAN                LpcRangesLocked = FALSE;
  /** What the CPLD's id register (E0h) reads. **/
  UINT8                  CpldId = 0x5C;
};

/** Attaches the CPLD and the board windows behind the bridge; reports the decode. **/
extern const BOARD_PART_TYPE<LPC_DECODE_DESCRIPTION> gLpcDecodePart;

} // namespace sim

#endif // SIMULATOR_DEVICES_LPC_DECODE_PART_H_
