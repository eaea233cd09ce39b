/** @file
  The sideband bridge as a board part: [sideband]; the "sideband_messages"
  report.
**/
#include "SidebandPart.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace sim {

namespace {

constexpr UINT8  PCI_BUS_0      = 0;
constexpr UINT8  DEVICE_PCH     = 31;
constexpr UINT8  FUNCTION_P2SB  = 1;
/** Busy time a description may ask for, 100 ms; longer is a fault ("never-completes"). **/
constexpr UINT64 MAX_BUSY_NS = 100000000;

// Ties a fault's spelling in the board description to its enum value. A fault without an entry in
// the table below cannot be selected by name, and the error text for an unknown name is built from
// the same table.
struct FAULT_NAME {
  const char      *Name;
  SIDEBAND_FAULT  Fault;
};

constexpr FAULT_NAME FAULT_NAMES[] = {
  { "none",            SIDEBAND_FAULT::None           },
  { "hidden",          SIDEBAND_FAULT::Hidden         },
  { "busy-stuck",      SIDEBAND_FAULT::BusyStuck      },
  { "never-completes", SIDEBAND_FAULT::NeverCompletes },
  { "refuses",         SIDEBAND_FAULT::Refuses        },
  { "powered-down",    SIDEBAND_FAULT::PoweredDown    },
};

// A missing section or key leaves the description's default in place. An unknown fault name fails
// the read before busy_ns is looked at.
bool
ReadToml (
  BOARD_TOML         &Toml,
  SIDEBAND_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Sideband = Toml.Section ("sideband");
  if (Sideband == nullptr) {
    return true;
  }

  std::string Fault;
  if (Sideband->String ("fault", &Fault)) {
    bool        Known = false;
    std::string Names;
    // The loop does not stop at a match: it also gathers the names for the error text, which must
    // list the whole table ("none, hidden, busy-stuck, ...") when nothing matches.
    for (const FAULT_NAME &Entry : FAULT_NAMES) {
      if (!Names.empty ()) {
        Names += ", ";
      }
      Names += Entry.Name;
      if (Fault == Entry.Name) {
        Board.SidebandFault = Entry.Fault;
        Known               = true;
      }
    }
    if (!Known) {
      return Sideband->Fail (Sideband->Table ().get ("fault")->source (),
                             Sideband->KeyName ("fault") + " = '" + Fault + "' is not a fault (known: " + Names + ")");
    }
  }
  Sideband->Unsigned ("busy_ns", &Board.SidebandBusyNs, MAX_BUSY_NS);
  return true;
}

class SIDEBAND : public BOARD_PART {
public:
  explicit SIDEBAND (const SIDEBAND_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Attach (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // The bridge must already be mapped at D31:F1 when this runs. If nothing is there, or the
    // function is of another type, the cast gives null, the settings go unused and Collect adds no
    // report.
    mBridge = dynamic_cast<P2SB *>(Boot.Board.PciFunctionAt (PCI_BUS_0, DEVICE_PCH, FUNCTION_P2SB));
    if (mBridge != nullptr) {
      mBridge->Configure (mDescription.SidebandFault, mDescription.SidebandBusyNs);
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (mBridge == nullptr) {
      return;
    }
    // An existing bridge that carried no messages still yields a report, with an empty array. The
    // ordered JSON type keeps the keys in the order they are written here.
    nlohmann::ordered_json   Json = nlohmann::ordered_json::array ();
    std::vector<std::string> Lines;
    for (const SBI_MESSAGE &Message : mBridge->Messages ()) {
      Json.push_back ({ { "port", Message.Port },
                        { "offset", Message.Offset },
                        { "opcode", Message.Opcode },
                        { "data", Message.Data },
                        { "status", Message.Response } });
      // With 16 offset digits, byte-sized port, opcode and status, and the "not completed" suffix,
      // a line takes 86 characters plus the terminator.
      char Text[96];
      std::snprintf (Text, sizeof Text, "port %02Xh offset %llXh opcode %02Xh data %08Xh status %u%s", Message.Port,
                     static_cast<unsigned long long>(Message.Offset), Message.Opcode, Message.Data, Message.Response,
                     Message.Response == SBI_NOT_COMPLETED ? " (not completed)" : "");
      Lines.push_back (Text);
    }
    Boot.Result.Parts.push_back (MakeReportPart ("Sideband messages", std::move (Lines), "sideband_messages",
                                                 std::move (Json)));
  }

private:
  const SIDEBAND_DESCRIPTION  &mDescription;
  // Borrowed from the board: set in Attach, used again in Collect, never freed here.
  P2SB                        *mBridge = nullptr;
};

} // namespace

const BOARD_PART_TYPE<SIDEBAND_DESCRIPTION> gSidebandPart = { "sideband", ReadToml, CreatePart<SIDEBAND> };

} // namespace sim
