/** @file
  The PCH I/O decode as a board part: [lpc_decode] and [cpld]; the "pch"
  report.
**/
#include "LpcDecodePart.h"
#include "DeviceText.h"
#include "LpcDecode.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace sim {

namespace {

// Turns the [lpc_decode] and [cpld] tables into an LPC_DECODE_DESCRIPTION, puts that state on the
// board and reports what became of it after the boot. ReadToml fills the description, Attach finds
// the bridge and the PCR window by address and hands them to AttachLpcDecode, and Collect reads
// the registers back through CapturePchDecode. Collect builds the JSON object and the text lines
// from that single snapshot. Both devices must already be mapped when Attach runs, and Collect
// relies on the pointers and the device set that Attach stored.
constexpr UINT8  PCI_BUS_0     = 0;
constexpr UINT8  DEVICE_PCH    = 31;
constexpr UINT8  FUNCTION_LPC  = 0;
/** Bits a generic range register holds: mask 23:18, base 15:2, enable 0. **/
constexpr UINT64 GENERIC_RANGE_BITS = 0x00FCFFFD;

/** A range value: only the bits the register holds. **/
bool
CheckRange (
  TOML_TABLE                &Table,
  const toml::node          &Node,
  const std::string         &Name,
  UINT32                    *Out
  )
{
  if (!Node.is_integer ()) {
    return Table.Fail (Node.source (), Name + " must be an integer");
  }
  int64_t Raw = Node.as_integer ()->get ();
  // The sign is tested first because the cast would turn a negative number into a huge one.
  // 0x000C00E1 passes (mask bits 19:18, base E0h, enable: ports E0h-EFh), while 0x000C00E3 fails
  // on bit 1. On failure *Out keeps its old value.
  if (Raw < 0 || (static_cast<UINT64>(Raw) & ~GENERIC_RANGE_BITS) != 0) {
    return Table.Fail (Node.source (), Name + " = " + TomlHex (static_cast<UINT64>(Raw)) +
                                         " sets bits a generic range register does not hold (it holds " +
                                         TomlHex (GENERIC_RANGE_BITS) + ")");
  }
  *Out = static_cast<UINT32>(Raw);
  return true;
}

bool
ReadToml (
  BOARD_TOML         &Toml,
  LPC_DECODE_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Lpc = Toml.Section ("lpc_decode")) {
    // Has must come first: the pointer that get returns is dereferenced below without a check of
    // its own.
    if (Lpc->Has ("generic_ranges") && Lpc->Ok ()) {
      const toml::node  &Node  = *Lpc->Table ().get ("generic_ranges");
      const toml::array *Array = Node.as_array ();
      // The size limit keeps the loop inside the four-element LpcGenericRanges. A shorter array is
      // accepted and leaves the remaining ranges at their default of 0, which is disabled.
      if (Array == nullptr || Array->size () > Board.LpcGenericRanges.size ()) {
        return Lpc->Fail (Node.source (), Lpc->KeyName ("generic_ranges") + " must be an array of at most 4 register values");
      }
      for (size_t Index = 0; Index < Array->size (); Index++) {
        if (!CheckRange (*Lpc, *Array->get (Index), Lpc->KeyName ("generic_ranges") + "[" + std::to_string (Index) + "]",
                         &Board.LpcGenericRanges[Index])) {
          return false;
        }
      }
    }
    if (Lpc->Has ("espi_cs1_range") && Lpc->Ok ()) {
      if (!CheckRange (*Lpc, *Lpc->Table ().get ("espi_cs1_range"), Lpc->KeyName ("espi_cs1_range"), &Board.EspiCs1Range)) {
        return false;
      }
    }
    Lpc->Bool ("espi_cs1_locked", &Board.EspiCs1Locked);
    Lpc->Bool ("ranges_locked", &Board.LpcRangesLocked);
  }

  if (TOML_TABLE *Cpld = Toml.Section ("cpld")) {
    Cpld->Unsigned ("id", &Board.CpldId);
  }

  return true;
}

/** "0xCA0". **/
std::string
WindowKey (
  UINT16  Base
  )
{
  // The longest text, "0xFFFF" for a 16-bit port, needs 7 bytes with its terminator.
  char Text[16];
  std::snprintf (Text, sizeof Text, "0x%X", Base);
  return Text;
}

// Keeps a reference to the description, which must therefore outlive the part. The bridge and PCR
// pointers are borrowed from the board and stay null until Attach finds the devices.
class LPC_DECODE : public BOARD_PART {
public:
  explicit LPC_DECODE (const LPC_DECODE_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Attach (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // dynamic_cast yields null both for an empty slot and for a device of another type. A machine
    // shape without the PCR window does not map it, so this part then attaches nothing.
    mLpc = dynamic_cast<LPC_BRIDGE *>(Boot.Board.PciFunctionAt (PCI_BUS_0, DEVICE_PCH, FUNCTION_LPC));
    mPcr = dynamic_cast<PCR_SPACE *>(Boot.Board.MmioDeviceAt (PCR_SPACE::WINDOW_BASE));
    // Both are required, since a port counts as forwarded only when the bridge's range and its
    // mirror in PCR space cover it.
    if (mLpc != nullptr && mPcr != nullptr) {
      mSet = AttachLpcDecode (Boot.Board, *mLpc, *mPcr, mDescription);
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Without both devices mSet holds only null pointers, so the "pch" report is left out
    // altogether.
    if (mLpc == nullptr || mPcr == nullptr) {
      return;
    }
    const PCH_DECODE_STATE State = CapturePchDecode (*mLpc, *mPcr, mSet);

    nlohmann::ordered_json Json;
    Json["mode"]               = State.EspiMode ? "espi" : "lpc";
    Json["lpc_generic_ranges"] = State.LpcGenericRanges;
    Json["lpc_range_mirrors"]  = State.LpcRangeMirrors;
    Json["espi_cs1_range"]     = State.EspiCs1Range;
    Json["espi_cs1_mirror"]    = State.EspiCs1Mirror;
    Json["lpc_a0"]             = State.LpcA0;
    // Starting from an explicit object makes an empty window list come out as {} and not as null.
    nlohmann::ordered_json Windows = nlohmann::ordered_json::object ();
    std::string            Forwarded;
    for (const auto &[Base, Decoded] : State.Windows) {
      // The cast makes the JSON value true or false whatever integer type BOOLEAN is.
      Windows[WindowKey (Base)] = static_cast<bool>(Decoded);
      Forwarded += (Forwarded.empty () ? "" : ", ") + WindowKey (Base) + (Decoded ? " decoded" : " not decoded");
    }
    Json["windows"] = std::move (Windows);
    Json["refused_writes"] = State.RefusedWrites;

    std::vector<std::string> Lines;
    Lines.push_back (std::string ("mode ") + (State.EspiMode ? "eSPI" : "LPC"));
    std::string Ranges  = "LPC generic ranges 84h-90h:";
    std::string Mirrors = "mirrors PCR[4Dh] E30h-E3Ch:";
    for (size_t Index = 0; Index < State.LpcGenericRanges.size (); Index++) {
      Ranges  += " " + DeviceHex (State.LpcGenericRanges[Index], 8) + "h";
      Mirrors += " " + DeviceHex (State.LpcRangeMirrors[Index], 8) + "h";
    }
    Lines.push_back (Ranges);
    Lines.push_back (Mirrors);
    Lines.push_back ("eSPI CS1# range A4h " + DeviceHex (State.EspiCs1Range, 8) + "h, mirror 27BCh " + DeviceHex (State.EspiCs1Mirror, 8) +
                     "h, A0h " + DeviceHex (State.LpcA0, 8) + "h");
    Lines.push_back ("windows: " + Forwarded);
    // The text line appears only when a write was refused, whereas the JSON key is written every
    // time, if need be with an empty array.
    if (!State.RefusedWrites.empty ()) {
      std::string Refused = "writes refused by a lock:";
      for (const std::string &Write : State.RefusedWrites) {
        // The last entry is recognised by its address, which works only because the loop variable
        // is a reference; a copy would never match back ().
        Refused += " " + Write + (&Write == &State.RefusedWrites.back () ? "" : ",");
      }
      Lines.push_back (Refused);
    }
    Boot.Result.Parts.push_back (MakeReportPart ("PCH I/O decode", std::move (Lines), "pch", std::move (Json)));
  }

private:
  const LPC_DECODE_DESCRIPTION  &mDescription;
  LPC_BRIDGE                    *mLpc = nullptr;
  PCR_SPACE                     *mPcr = nullptr;
  LPC_DECODE_SET                mSet;
};

} // namespace

const BOARD_PART_TYPE<LPC_DECODE_DESCRIPTION> gLpcDecodePart = { "lpc-decode", ReadToml, CreatePart<LPC_DECODE> };

} // namespace sim
