/** @file
  I/O decode of the LPC/eSPI bridge and the board's devices behind it.

  A processor I/O cycle reaches a device behind the bridge only when the
  bridge forwards it:

    device                 | forwarded when
    -----------------------+--------------------------------------------------
    board windows          | an enabled LPC generic range (D31:F0 84h-90h)
    CA0h-CAFh, CB0h-CB3h,  | covers the port AND its mirror (PCR[4Dh] E30h-
    680h-683h (LPC ports)  | E3Ch, same index) covers it too; in both modes
    CPLD E0h-EFh, LPC mode | as the board windows
    CPLD E0h-EFh, eSPI mode| the eSPI CS1# range (D31:F0 A4h) covers the port
                           | AND its mirror (PCR[4Dh] 27BCh) covers it too; an
                           | LPC generic range sends the cycle to eSPI CS0#,
                           | where the CPLD is not

  A range covers a port when it is enabled (bit 0) and the port matches its
  base (bits 15:2) in every address bit that is not a don't-care bit (mask
  bits 23:18 for address bits 7:2; bits 1:0 are always don't-care). A cycle
  that is not forwarded reads all ones and its writes are lost.

  The CPLD's register E0h is its board-defined id byte (read only); its
  other registers and the board windows' ports are plain byte registers.
  They are mapped beneath the devices already on the board: the post-code
  ports E8h-EBh and CB0h stay with POST_CODE_PORTS, which captures a write
  only when it reaches the LPC side as any other cycle would: E8h-EBh
  through the CPLD window's decode (LPC range or CS1#, by mode), CB0h
  through an LPC generic range and its mirror.
**/
#ifndef SIMULATOR_DEVICES_LPC_DECODE_H_
#define SIMULATOR_DEVICES_LPC_DECODE_H_

#include "LpcDecodePart.h"
#include "PchPci.h"
#include "PcrSpace.h"

#include <Core/Device.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace sim {

class BOARD;

/** Routing decisions of the bridge for one port. **/
class LPC_IO_ROUTING {
public:
  static constexpr UINT16 DMI_GEN_MIRROR_STRIDE = 4;

  LPC_IO_ROUTING (const LPC_BRIDGE &Lpc, const PCR_SPACE &Pcr) : mLpc (Lpc), mPcr (Pcr) {}

  BOOLEAN EspiMode () const;
  /** An enabled LPC generic range and its DMI mirror both cover Port. **/
  BOOLEAN ReachesLpc (UINT16 Port) const;
  /** eSPI mode, and the CS1# range and its DMI mirror both cover Port. **/
  BOOLEAN ReachesCs1 (UINT16 Port) const;
  /** The CPLD: CS1# in eSPI mode, an LPC generic range in LPC mode. **/
  BOOLEAN ReachesCpld (UINT16 Port) const { return EspiMode () ? ReachesCs1 (Port) : ReachesLpc (Port); }

private:
  const LPC_BRIDGE &mLpc;
  const PCR_SPACE  &mPcr;
};

/**
  A block of byte registers behind the bridge: reads give what was last
  written (0 after reset) while the port is forwarded, all ones otherwise.
**/
class LPC_PORT_BLOCK : public IO_DEVICE {
public:
  using DECODE_GATE = std::function<BOOLEAN (UINT16 Port)>;

  LPC_PORT_BLOCK (UINT16 Base, UINT16 Length, DECODE_GATE Gate);

  UINT32      IoRead (UINT16 Offset, UINT8 Width) override;
  VOID        IoWrite (UINT16 Offset, UINT8 Width, UINT32 Value) override;
  std::string RegisterName (UINT16 Offset) const override;

  UINT16  Base () const { return mBase; }
  UINT16  Length () const { return mLength; }
  /** Every port of the block is forwarded now. **/
  BOOLEAN Decoded () const;
  /** Register value without an access. **/
  UINT8   Get (UINT16 Offset) const { return mBytes.at (Offset); }

protected:
  /** Offset reads Value whatever is written. **/
  VOID    SetReadOnly (UINT16 Offset, UINT8 Value);

private:
  UINT16                mBase;
  UINT16                mLength;
  DECODE_GATE           mGate;
  std::vector<UINT8>    mBytes;
  std::vector<BOOLEAN>  mReadOnly;
};

/** The board CPLD at E0h-EFh: E0h is its id byte. **/
class CPLD : public LPC_PORT_BLOCK {
public:
  static constexpr UINT16 PORT_BASE  = 0xE0;
  static constexpr UINT16 PORT_COUNT = 16;
  static constexpr UINT16 R_ID       = 0x00;

  CPLD (UINT8 Id, DECODE_GATE Gate);

  std::string RegisterName (UINT16 Offset) const override;
};

/** The decode-dependent devices of a board. **/
struct LPC_DECODE_SET {
  LPC_IO_ROUTING                 *Routing = nullptr;
  CPLD                           *Cpld    = nullptr;
  /** CA0h (16 ports), CB0h (4), 680h (4), in that order. **/
  std::array<LPC_PORT_BLOCK *, 3> Windows{};
};

/** The decode registers after a boot, and which windows ended up forwarded. **/
struct PCH_DECODE_STATE {
  BOOLEAN                                   EspiMode = FALSE;
  std::array<UINT32, 4>                     LpcGenericRanges{};   // 84h-90h
  std::array<UINT32, 4>                     LpcRangeMirrors{};    // PCR[4Dh] E30h-E3Ch
  UINT32                                    EspiCs1Range  = 0;    // A4h
  UINT32                                    EspiCs1Mirror = 0;    // PCR[4Dh] 27BCh
  UINT32                                    LpcA0         = 0;    // A0h
  /** First port of each window (CA0h, CB0h, 680h, E0h) and whether all its ports are forwarded. **/
  std::vector<std::pair<UINT16, BOOLEAN>>   Windows;
  /** Software writes a DMI lock refused ("LPC A4h <- 000C00E1h", "PCR[4Dh] 27BCh <- 000C00E1h"). **/
  std::vector<std::string>                  RefusedWrites;
};

PCH_DECODE_STATE CapturePchDecode (const LPC_BRIDGE &Lpc, const PCR_SPACE &Pcr, const LPC_DECODE_SET &Decode);

/**
  Put the bridge and the DMI port in the description's decode state, and
  tie the bridge's registers to the DMI lock bits that cover them.
**/
VOID ApplyPchDecodeState (LPC_BRIDGE &Lpc, PCR_SPACE &Pcr, const LPC_DECODE_DESCRIPTION &Description);

/**
  Apply the description's decode state, then create the CPLD and the board
  windows behind the routing and map them beneath the ports already mapped.
**/
LPC_DECODE_SET AttachLpcDecode (BOARD &Board, LPC_BRIDGE &Lpc, PCR_SPACE &Pcr,
                                const LPC_DECODE_DESCRIPTION &Description);

} // namespace sim

#endif // SIMULATOR_DEVICES_LPC_DECODE_H_
