/** @file
  GPIO_COMMUNITY: one GPIO community of the PCH, the registers of its groups
  in the private configuration space of its sideband port (C2h: GPP_A to
  GPP_K, C5h: GPP_L to GPP_O), mapped over that port's 64 KiB of the PCR
  window.

  Per group, at the offsets of the group layout:
    pad DW0/DW1/DW2   16 bytes per pad from PadConfig; DW0 bits 12:10 pad mode
    ownership         4 bits per pad, 8 pads per word; the low 2 bits are the
                      owner (0 = host). Set by the board, read-only to software
    host-software ownership, interrupt/GPE/SMI/NMI enables: plain registers
    interrupt/GPE/SMI/NMI status: write 1 to clear
    configuration lock and output lock words (8 bytes apart): read-only to
                      memory writes; they change only through a sideband
                      GPIO lock/unlock message (opcode 13h) to the port

  A pad whose configuration lock bit is set ignores writes to DW0 and DW1;
  one whose output lock bit is set keeps its output state (DW0 bit 0). Every
  software write is logged, with whether it took.
**/
#ifndef SIMULATOR_DEVICES_GPIO_COMMUNITY_H_
#define SIMULATOR_DEVICES_GPIO_COMMUNITY_H_

#include "PchPci.h"

#include <Core/Board.h>
#include <Core/Device.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

/** Register offsets of one GPIO group in its community. **/
struct GPIO_GROUP_LAYOUT {
  const char    *Name;
  UINT8         Port;
  UINT16        Ownership, HostSwOwnership, IntStatus, IntEnable, GpeStatus, GpeEnable, SmiStatus, SmiEnable,
                NmiStatus, NmiEnable, ConfigLock, OutputLock, PadConfig;
  UINT8         PadCount;
};

constexpr UINT8 GPIO_GROUPS = 15;
extern const std::array<GPIO_GROUP_LAYOUT, GPIO_GROUPS> GPIO_GROUP_LAYOUTS;

/** Group index of a group name ("GPP_C"), or nothing. **/
std::optional<UINT8> GpioGroupByName (const std::string &Name);

/** Reset state of one pad, as the board description sets it. **/
struct GPIO_PAD_STATE {
  UINT8       Group = 0;
  UINT8       Pad   = 0;
  UINT32      Dw0   = 0;
  UINT32      Dw1   = 0;
  UINT8       Owner = 0;               // 0: host; 1-3: another agent
  BOOLEAN     ConfigLocked = FALSE;
  BOOLEAN     OutputLocked = FALSE;
};

/** One row of a board GPIO table the board supplies in place of the module's own. **/
struct GPIO_TABLE_ROW {
  UINT32    GpioPad;
  UINT32    Word0;
  UINT32    Word1;
};

/**
  Reset state of a pad the description does not name: GPIO mode with both
  buffers disabled (DW0 44000300h), DW1 00001000h, owned by the host, no
  locks. The default board's SMBus pads GPP_C 12 and 13 start like that, so
  the module must switch them to native function 3 on every boot.
**/
GPIO_PAD_STATE GpioDefaultPadState (UINT8 Group, UINT8 Pad);

struct GPIO_WRITE {
  UINT8      Port;
  UINT16     Offset;
  UINT32     Value;
  BOOLEAN    Taken;     // FALSE: read-only or locked
};

class GPIO_COMMUNITY : public MMIO_DEVICE {
public:
  static constexpr UINT8  PAD_MODE_SHIFT    = 10;
  static constexpr UINT32 PAD_MODE_MASK     = 0x7;
  static constexpr UINT32 DW0_TX_STATE      = 0x00000001;
  static constexpr UINT8  OPCODE_GPIO_LOCK  = 0x13;
  static constexpr UINT8  RESPONSE_SUCCESSFUL   = 0;
  static constexpr UINT8  RESPONSE_UNSUCCESSFUL = 1;

  /** The community of sideband port Port (C2h or C5h), every pad in its default reset state. **/
  explicit GPIO_COMMUNITY (UINT8 Port);

  UINT8   Port () const { return mPort; }
  /** Put a pad in a reset state (DW0, DW1, owner, locks). **/
  VOID    SetPadState (const GPIO_PAD_STATE &State);

  UINT32  PadDw (UINT8 Group, UINT8 Pad, UINT8 Dw) const;
  UINT8   PadMode (UINT8 Group, UINT8 Pad) const { return (PadDw (Group, Pad, 0) >> PAD_MODE_SHIFT) & PAD_MODE_MASK; }
  UINT8   PadOwner (UINT8 Group, UINT8 Pad) const;
  BOOLEAN PadConfigLocked (UINT8 Group, UINT8 Pad) const;
  /** Register value without an access (offset within the port). **/
  UINT32  Get (UINT16 Offset) const;
  VOID    Set (UINT16 Offset, UINT32 Value);

  /**
    A sideband message to this port. Opcode 13h to a lock word sets it to
    the message data; the response code is returned (0 successful,
    1 unsuccessful for anything else).
  **/
  UINT8   SidebandMessage (const SBI_MESSAGE &Message);
  /** Refuse every GPIO lock/unlock message (response 1, lock words unchanged), as a community whose locks are frozen. **/
  VOID    SetUnlockRefused (BOOLEAN Refused) { mUnlockRefused = Refused; }

  const std::vector<GPIO_WRITE> &Writes () const { return mWrites; }
  VOID                           ClearLog () { mWrites.clear (); }

  UINT64      MmioRead (UINT64 Offset, UINT8 Width) override;
  VOID        MmioWrite (UINT64 Offset, UINT8 Width, UINT64 Value) override;
  std::string RegisterName (UINT64 Offset) const override;

private:
  enum class KIND { Plain, PadDw0, PadDw1, Ownership, Status, Lock };
  struct WHERE {
    KIND     Kind  = KIND::Plain;
    INT32    Group = -1;
    UINT32   Pad   = 0;
  };

  /** What the dword at Offset is; its register name in *Name when Name is not null. **/
  WHERE   Locate (UINT16 Offset, std::string *Name = nullptr) const;
  VOID    Store (UINT16 Offset, UINT32 Value);

  UINT8                        mPort;
  BOOLEAN                      mUnlockRefused = FALSE;
  /** Every register of the groups lies below this offset: those are kept in an array. **/
  static constexpr UINT16      DIRECT_BYTES = 0x2000;
  std::array<UINT32, DIRECT_BYTES / 4> mDirect{};
  std::map<UINT16, UINT32>     mRegisters;   // dword offset -> value, at DIRECT_BYTES and above
  std::vector<GPIO_WRITE>      mWrites;
};

struct GPIO_COMMUNITIES {
  GPIO_COMMUNITY  *Community0 = nullptr;   // port C2h
  GPIO_COMMUNITY  *Community1 = nullptr;   // port C5h

  GPIO_COMMUNITY       *ForGroup (UINT8 Group);
  const GPIO_COMMUNITY *ForGroup (UINT8 Group) const;
};

/**
  Put both communities on the board over their ports of the PCR window, with
  the given pad reset states (every other pad in its default state), and let
  them receive the sideband bridge's messages. A bridge set to refuse or to
  be powered down answers with that response and delivers nothing.
**/
GPIO_COMMUNITIES AttachGpioCommunities (BOARD &Board, P2SB &Bridge, const std::vector<GPIO_PAD_STATE> &Pads);

/** Name under which the module asks the platform for a board GPIO table. **/
inline constexpr const char *GPIO_BOARD_TABLE_NAME = "BoardGpioTable";

/** PCR window and the sideband port of the SMBus pads' community. **/
constexpr UINT64 GPIO_PCR_BASE        = 0xFD000000;
constexpr UINT8  GPIO_SMBUS_PORT      = 0xC2;

/** Group and pads of the management SMBus the FRU EEPROM sits on: GPP_C 12 (clock) and 13 (data). **/
constexpr UINT8 GPIO_SMBUS_GROUP     = 2;
constexpr UINT8 GPIO_SMBUS_CLOCK_PAD = 12;
constexpr UINT8 GPIO_SMBUS_DATA_PAD  = 13;
/** Pad mode of the SMBus function on those pads. **/
constexpr UINT8 GPIO_SMBUS_PAD_MODE  = 3;

/** TRUE while both SMBus pads are in native function 3, so the controller's signals reach the bus. **/
BOOLEAN GpioSmbusPadsNative (const GPIO_COMMUNITY &Community);
BOOLEAN GpioSmbusPadsNative (const GPIO_COMMUNITIES &Communities);

/** Raw bytes of a board GPIO table as the module reads its rows (12 bytes each, little-endian). **/
std::vector<UINT8> GpioTableBytes (const std::vector<GPIO_TABLE_ROW> &Rows);

} // namespace sim

#endif // SIMULATOR_DEVICES_GPIO_COMMUNITY_H_
