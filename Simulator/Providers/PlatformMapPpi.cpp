/** @file
  The platform id PPI (its tenth member fills in the id) and the namespace
  map PPI (its second member hands out the override entries for a platform
  id). The map may serve one platform id only, and may be made to fail with
  a given status. Both PPIs trace their calls; the report says which id the
  map was asked for.

  [platform_id] id, present; [namespace_map] present, platform_id, status,
  [[namespace_map.entry]] variable or guid, rows = [{ offset, data, count }].
**/
#include "PlatformMapPpi.h"
#include "SetupDefaultsVolume.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <Providers/ProvidedPpi.h>

#include <Ppi/PlatformId.h>
#include <Ppi/PlatformNamespaceMap.h>

#include <nlohmann/json.hpp>

#include <cstring>

namespace sim {

namespace {

// Turns the [platform_id] and [namespace_map] tables into a board description and serves it
// through two PPIs. ReadToml fills the description while the board is read; the PLATFORM_MAP
// constructor then converts it into the row and entry arrays that the map PPI hands out by
// pointer. Install publishes whichever PPIs the description asks for, and their static callbacks
// reach the part through mActive. The callbacks count their calls in the part, and Collect turns
// those counts into the report. The arrays and the description must stay unchanged while the PPIs
// are in use, because callers receive pointers into them.
constexpr size_t MAP_ROW_BYTES = sizeof (PLATFORM_NAMESPACE_MAP_ROW::Bytes);

// Count is derived from the length of 'data': three hex bytes give Count = 3, and the fourth
// element of Bytes keeps its initial 0. ReadToml may replace that Count afterwards.
bool
ReadRow (
  TOML_TABLE                     &Table,
  NAMESPACE_MAP_ROW_DESCRIPTION  *Row
  )
{
  std::vector<UINT8> Data;
  Table.Unsigned ("offset", &Row->Offset);
  bool HasData = Table.HexBytes ("data", &Data);
  if (!Table.Ok () || !Table.CheckUnknown ()) {
    return false;
  }
  // The upper bound keeps the copy below inside the four-byte Bytes array. 'offset' is tested by
  // presence, so a row that leaves it out is rejected instead of landing at offset 0.
  if (!Table.Table ().contains ("offset") || !HasData || Data.empty () || Data.size () > MAP_ROW_BYTES) {
    return Table.Fail (Table.Table ().source (), "a namespace map row needs 'offset' and 'data' of 1 to 4 hex bytes");
  }

  Row->Count = static_cast<UINT32>(Data.size ());
  std::memcpy (Row->Bytes, Data.data (), Data.size ());
  return true;
}

bool
ReadToml (
  BOARD_TOML         &Toml,
  PLATFORM_MAP_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Id = Toml.Section ("platform_id")) {
    BOOLEAN Present = TRUE;
    UINT16  Value   = Board.PlatformId.value_or (0);
    Id->Bool ("present", &Present);
    Id->Unsigned ("id", &Value);
    if (!Id->CheckUnknown ()) {
      return false;
    }
    Board.PlatformId.reset ();
    if (Present) {
      Board.PlatformId = Value;
    }
  }

  TOML_TABLE *Map = Toml.Section ("namespace_map");
  if (Map == nullptr) {
    return true;
  }

  Board.NamespaceMapPpi = TRUE;
  Map->Bool ("present", &Board.NamespaceMapPpi);
  UINT16 For = 0;
  if (Map->Table ().contains ("platform_id")) {
    Map->Unsigned ("platform_id", &For);
    Board.NamespaceMapFor = For;
  } else {
    Map->Has ("platform_id");
  }
  Map->Unsigned ("status", &Board.NamespaceMapStatus);

  std::vector<std::unique_ptr<TOML_TABLE>> Entries = Map->TableArray ("entry");
  if (!Entries.empty ()) {
    Board.NamespaceMap.clear ();
  }
  for (auto &Entry : Entries) {
    NAMESPACE_MAP_ENTRY_DESCRIPTION Description;
    if (!ReadSetupVariableGuid (*Entry, &Description.VariableGuid)) {
      return false;
    }
    for (auto &Row : Entry->TableArray ("rows")) {
      NAMESPACE_MAP_ROW_DESCRIPTION Parsed;
      if (!ReadRow (*Row, &Parsed)) {
        return false;
      }
      Description.Rows.push_back (Parsed);
    }
    //
    // A raw count for every row of the entry, for maps whose rows claim more
    // bytes than a row holds.
    //
    UINT32 Count = 0;
    if (Entry->Table ().contains ("count")) {
      Entry->Unsigned ("count", &Count);
      for (NAMESPACE_MAP_ROW_DESCRIPTION &Row : Description.Rows) {
        Row.Count = Count;
      }
    } else {
      Entry->Has ("count");
    }
    if (!Entry->Ok () || !Entry->CheckUnknown ()) {
      return false;
    }
    Board.NamespaceMap.push_back (std::move (Description));
  }

  return Map->Ok () && Map->CheckUnknown ();
}

class PLATFORM_MAP : public BOARD_PART {
public:
  explicit PLATFORM_MAP (const PLATFORM_MAP_DESCRIPTION &Description) : mDescription (Description)
  {
    mActive = this;
    // The rows of all entries are built first and the entries second, since an entry stores the
    // address of its finished row array.
    mRows.reserve (Description.NamespaceMap.size ());
    for (const NAMESPACE_MAP_ENTRY_DESCRIPTION &Entry : Description.NamespaceMap) {
      std::vector<PLATFORM_NAMESPACE_MAP_ROW> Rows;
      for (const NAMESPACE_MAP_ROW_DESCRIPTION &Row : Entry.Rows) {
        PLATFORM_NAMESPACE_MAP_ROW Out{ Row.Offset, Row.Count, {} };
        // The copy takes the full four-byte array whatever Count says, so a raw Count above 4 does
        // not lengthen it.
        std::memcpy (Out.Bytes, Row.Bytes, sizeof Out.Bytes);
        Rows.push_back (Out);
      }
      mRows.push_back (std::move (Rows));
    }
    // Entry n points at the GUID in the description and at the rows in mRows[n]. Adding rows after
    // this point could move an array and leave its entry with a stale pointer and row count.
    for (size_t Index = 0; Index < Description.NamespaceMap.size (); Index++) {
      mEntries.push_back (PLATFORM_NAMESPACE_MAP_ENTRY{ &Description.NamespaceMap[Index].VariableGuid,
                                                        mRows[Index].data (),
                                                        static_cast<UINT32>(mRows[Index].size ()) });
    }
  }
  ~PLATFORM_MAP () override { mActive = nullptr; }

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    mBoard = &Boot.Board;
    if (mDescription.PlatformId.has_value ()) {
      CheckFoundationCall (Boot, mIdPpi.Install (*Boot.Foundation), "install the platform id PPI");
    }
    if (mDescription.NamespaceMapPpi) {
      CheckFoundationCall (Boot, mMapPpi.Install (*Boot.Foundation), "install the namespace map PPI");
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // A board with neither PPI gets no section in the report.
    if (!mDescription.PlatformId.has_value () && !mDescription.NamespaceMapPpi) {
      return;
    }

    std::vector<std::string> Lines;
    nlohmann::ordered_json   Asked = nlohmann::ordered_json::array ();
    Lines.push_back ("platform id PPI: " + (mDescription.PlatformId.has_value ()
                                              ? TomlHex (*mDescription.PlatformId) + ", calls: " +
                                                  std::to_string (mIdReads)
                                              : std::string ("absent")));
    Lines.push_back ("namespace map PPI: " + (mDescription.NamespaceMapPpi
                                                ? std::to_string (mEntries.size ()) + " entries" +
                                                    (mDescription.NamespaceMapFor.has_value ()
                                                       ? " for platform id " + TomlHex (*mDescription.NamespaceMapFor)
                                                       : std::string (" for any platform id"))
                                                : std::string ("absent")));
    for (const auto &[Id, Calls] : mAskedFor) {
      Asked.push_back ({ { "platform_id", Id }, { "calls", Calls } });
      Lines.push_back ("map asked for platform id " + TomlHex (Id) + ", calls: " + std::to_string (Calls));
    }

    nlohmann::ordered_json Json = { { "platform_id", nullptr },
                                    { "namespace_map", mDescription.NamespaceMapPpi != FALSE },
                                    { "entries", mEntries.size () },
                                    { "asked_for", std::move (Asked) } };
    // Without an id the JSON value stays null, which keeps a missing PPI apart from an id of 0.
    if (mDescription.PlatformId.has_value ()) {
      Json["platform_id"] = *mDescription.PlatformId;
    }
    Boot.Result.Parts.push_back (MakeReportPart ("Platform id and namespace map", std::move (Lines), "platform_map",
                                                 std::move (Json)));
  }

private:
  // A null pointer is turned away before the counter, so mIdReads counts answered calls. Reading
  // the optional relies on Install publishing this PPI only when the description has an id.
  static EFI_STATUS EFIAPI
  GetPlatformId (
    UINT16  *PlatformId
    )
  {
    PLATFORM_MAP &Part = *mActive;
    if (PlatformId == nullptr) {
      return EFI_INVALID_PARAMETER;
    }

    *PlatformId = *Part.mDescription.PlatformId;
    Part.mIdReads++;
    Part.mBoard->TraceEvent ("platform id PPI: id " + TomlHex (*PlatformId));
    return EFI_SUCCESS;
  }

  // The call is counted before the arguments are checked, so a call with a null pointer appears in
  // the report although it is not traced. Map and Count are written only when the status is not an
  // error; an empty map is handed out as a null pointer with count 0.
  static EFI_STATUS EFIAPI
  GetMap (
    PLATFORM_NAMESPACE_MAP_PPI          *This,
    UINT16                              PlatformId,
    CONST PLATFORM_NAMESPACE_MAP_ENTRY  **Map,
    UINT32                              *Count
    )
  {
    PLATFORM_MAP                   &Part        = *mActive;
    const PLATFORM_MAP_DESCRIPTION &Description = Part.mDescription;
    Part.CountAsked (PlatformId);
    if (Map == nullptr || Count == nullptr) {
      return EFI_INVALID_PARAMETER;
    }

    // An id mismatch overrides the configured status. With platform_id = 5 and status 0, a call
    // for 5 gets the map and a call for 6 gets EFI_NOT_FOUND.
    EFI_STATUS Status = NativeStatus (Description.NamespaceMapStatus);
    if (Description.NamespaceMapFor.has_value () && *Description.NamespaceMapFor != PlatformId) {
      Status = EFI_NOT_FOUND;
    }
    Part.mBoard->TraceEvent ("namespace map PPI: platform id " + TomlHex (PlatformId) + " -> status " +
                             TomlHex (StatusTo32 (Status)));
    // EFI_ERROR is false for warning codes, so a configured warning still delivers the map and is
    // returned with it.
    if (EFI_ERROR (Status)) {
      return Status;
    }

    *Map   = Part.mEntries.empty () ? nullptr : Part.mEntries.data ();
    *Count = static_cast<UINT32>(Part.mEntries.size ());
    return Status;
  }

  // A linear search keeps the ids in first-call order: calls for 5, 6 and 5 leave (5, 2) and (6,
  // 1).
  VOID
  CountAsked (
    UINT16  PlatformId
    )
  {
    for (auto &[Id, Calls] : mAskedFor) {
      if (Id == PlatformId) {
        Calls++;
        return;
      }
    }
    mAskedFor.emplace_back (PlatformId, 1);
  }

  // GetPlatformId receives no interface pointer, so the instance has to be found through a static.
  // The callbacks dereference it unchecked and may run only while the part exists.
  static inline PLATFORM_MAP  *mActive = nullptr;

  const PLATFORM_MAP_DESCRIPTION                        &mDescription;
  BOARD                                                 *mBoard = nullptr;
  std::vector<std::vector<PLATFORM_NAMESPACE_MAP_ROW>>  mRows;
  std::vector<PLATFORM_NAMESPACE_MAP_ENTRY>             mEntries;
  std::vector<std::pair<UINT16, UINT64>>                mAskedFor;   // platform id, calls; in first-call order
  UINT64                                                mIdReads = 0;
  PROVIDED_PPI<PLATFORM_ID_PPI>                         mIdPpi{ gPlatformIdPpiGuid, { {}, GetPlatformId } };
  PROVIDED_PPI<PLATFORM_NAMESPACE_MAP_PPI>              mMapPpi{ gPlatformNamespaceMapPpiGuid, { nullptr, GetMap } };
};

} // namespace

const BOARD_PART_TYPE<PLATFORM_MAP_DESCRIPTION> gPlatformMapPpi = { "platform-map-ppi", ReadToml, CreatePart<PLATFORM_MAP> };

} // namespace sim
