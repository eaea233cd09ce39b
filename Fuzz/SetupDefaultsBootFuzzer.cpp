/** @file
  Fuzz target: a whole boot of the default board whose flash holds the
  input as its setup defaults file (a raw FFS file in a firmware volume of
  its own).

  Whatever the file holds, the module walks it within its bytes (the
  sanitizers watch every access), publishes a 272-byte record with a
  NUL-terminated serial text and the board id in CMOS, identifies the board
  from its FRU as before (FROST CREEK, 14h), and builds the setup HOBs that
  `setup show`'s decoder predicts for the file as the volume holds it: the
  first record of each GUID in walk order, each with the record's data (the
  overlays change only "SocketCommonRcConfig" in place), as many as the HOB
  space holds. Assertions are those of the same board with the built-in
  defaults, plus the report of a load that failed when the walk found no
  chosen section or the HOB space ran out.

  A record under a GUID the module builds a HOB of its own for (the record,
  the GPIO and host-state HOBs) is compared by its data only where the
  module's own HOB cannot be taken for it.
**/
#include "FuzzSupport.h"

#include <Board/BuiltinBoards.h>
#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/FirmwareVolume/FvBuilder.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <algorithm>
#include <set>

namespace {

using GUID_BYTES = std::array<uint8_t, 16>;

GUID_BYTES
Bytes (
  const EFI_GUID  &Guid
  )
{
  GUID_BYTES Out;
  std::memcpy (Out.data (), &Guid, Out.size ());
  return Out;
}

/** The bytes of the defaults file as the module finds it in the volume the board builds around it. **/
std::vector<uint8_t>
FileAsFound (
  const std::vector<uint8_t>  &File,
  bool                        *Found
  )
{
  std::vector<uint64_t> Volume ((File.size () + 4096) / 8, 0);
  UINTN Used = peicore::BuildFirmwareVolumeForFile (reinterpret_cast<UINT8 *>(Volume.data ()), Volume.size () * 8,
                                                    File.data (), File.size ());
  *Found = false;
  if (Used == 0) {
    return {};
  }
  const auto *Base = reinterpret_cast<const uint8_t *>(Volume.data ());
  std::vector<uint8_t> Image (Base, Base + Used);
  flash::FOUND_FILE    Where = flash::FindFile (flash::ScanFlashImage (Image), flash::FFS_TYPE_FREEFORM,
                                                setup::gSetupDefaultsFileGuid);
  if (Where.Volume < 0) {
    return {};
  }
  *Found = true;
  return std::vector<uint8_t> (Image.begin () + static_cast<std::ptrdiff_t>(Where.Offset),
                               Image.begin () + static_cast<std::ptrdiff_t>(std::min (Where.Offset + Where.Size,
                                                                                      Image.size ())));
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  static const sim::BOARD_DESCRIPTION Default = sim::FindBuiltinBoard ("default")->Make ();
  static const sim::BOOT_RESULT       Baseline = sim::RunBoot (Default);
  //
  // GUIDs of the HOBs the module builds beside the setup HOBs.
  //
  static const std::set<GUID_BYTES> Own = [] {
    std::set<GUID_BYTES> Guids;
    std::set<GUID_BYTES> Setup;
    for (const setup::SETUP_VARIABLE &Variable : setup::SetupVariables ()) {
      Setup.insert (Variable.Guid.Bytes);
    }
    for (size_t Index = Baseline.HobsBeforeEntry; Index < Baseline.Hobs.size (); Index++) {
      if (Baseline.Hobs[Index].HobType == EFI_HOB_TYPE_GUID_EXTENSION && Setup.count (Bytes (Baseline.Hobs[Index].Name)) == 0) {
        Guids.insert (Bytes (Baseline.Hobs[Index].Name));
      }
    }
    return Guids;
  }();

  std::vector<uint8_t> File (Data, Data + Size);
  sim::BOARD_DESCRIPTION Board = Default;
  Board.SetupDefaultsFile      = File;
  sim::BOOT_RESULT Result      = sim::RunBoot (Board);

  FUZZ_CHECK (Result.ModuleRan, "the module did not run");
  FUZZ_CHECK (Result.Record.has_value (), "no record published");
  fuzz::CheckPublishedRecord (Result);
  FUZZ_CHECK ((*Result.Record)[fuzz::RECORD_BOARD_ID] == 0x14,
              "board id " + std::to_string ((*Result.Record)[fuzz::RECORD_BOARD_ID]) + " for the FROST CREEK FRU");

  //
  // What the decoder predicts.
  //
  bool                   Found = false;
  std::vector<uint8_t>   AsFound = FileAsFound (File, &Found);
  setup::SETUP_FILE_VIEW View;
  if (Found) {
    View = setup::DecodeSetupFile (AsFound);
  }
  if (View.RecordsLeftOut > 0) {
    return 0;   // beyond the listing: the prediction is not listed in full
  }
  std::vector<const setup::RECORD_VIEW *> Predicted;
  for (const setup::RECORD_VIEW &Record : View.Records) {
    if (Record.BuildsHob) {
      Predicted.push_back (&Record);
    }
  }
  bool Shared = false;
  for (const setup::RECORD_VIEW *Record : Predicted) {
    Shared = Shared || Own.count (Record->VendorGuid.Bytes) != 0;
  }

  //
  // What the module built: the HOBs of those GUIDs after the entry, in order.
  //
  std::set<GUID_BYTES> PredictedGuids;
  for (const setup::RECORD_VIEW *Record : Predicted) {
    PredictedGuids.insert (Record->VendorGuid.Bytes);
  }
  std::vector<const sim::HOB_INFO *> Built;
  for (size_t Index = Result.HobsBeforeEntry; Index < Result.Hobs.size (); Index++) {
    const sim::HOB_INFO &Hob = Result.Hobs[Index];
    if (Hob.HobType == EFI_HOB_TYPE_GUID_EXTENSION && PredictedGuids.count (Bytes (Hob.Name)) != 0) {
      Built.push_back (&Hob);
    }
  }
  if (!Shared) {
    FUZZ_CHECK (Built.size () <= Predicted.size (),
                std::to_string (Built.size ()) + " setup HOBs built, " + std::to_string (Predicted.size ()) + " predicted");
    static const GUID_BYTES CommonRc = setup::SetupVariables ()[1].Guid.Bytes;
    for (size_t Index = 0; Index < Built.size (); Index++) {
      const setup::RECORD_VIEW &Record = *Predicted[Index];
      FUZZ_CHECK (Bytes (Built[Index]->Name) == Record.VendorGuid.Bytes,
                  "HOB " + std::to_string (Index) + " is not of the predicted record's GUID " + setup::GuidText (Record.VendorGuid));
      // A HOB's length is a multiple of 8: its data is the record's, then padding.
      FUZZ_CHECK (Built[Index]->Data.size () == (Record.Data.size () + 7) / 8 * 8,
                  "HOB of " + setup::GuidText (Record.VendorGuid) + " holds " + std::to_string (Built[Index]->Data.size ()) +
                    " bytes, the record " + std::to_string (Record.Data.size ()));
      FUZZ_CHECK (Record.VendorGuid.Bytes == CommonRc ||
                    std::equal (Record.Data.begin (), Record.Data.end (), Built[Index]->Data.begin ()),
                  "HOB of " + setup::GuidText (Record.VendorGuid) + " does not hold the record's data");
    }
    //
    // Fewer only when the HOB space ran out, which the load reports.
    //
    if (Built.size () < Predicted.size ()) {
      FUZZ_CHECK (Result.Com1.find ("ASSERT_EFI_ERROR (Status = Out of Resources)") != std::string::npos,
                  std::to_string (Built.size ()) + " of " + std::to_string (Predicted.size ()) +
                    " predicted HOBs built without an out-of-resources report");
    }
  }

  //
  // Assertions: the baseline's, plus the reports of a failed load (the
  // status and the missing HOB), of a zero section length and of a record
  // too large for one HOB.
  //
  UINT64 Allowed = Baseline.Assertions + 4;
  FUZZ_CHECK (Result.Assertions >= Baseline.Assertions && Result.Assertions <= Allowed,
              std::to_string (Result.Assertions) + " assertions, baseline " + std::to_string (Baseline.Assertions));
  static const GUID_BYTES CommonRcGuid = setup::SetupVariables ()[1].Guid.Bytes;
  bool CommonRcWhole = false;
  for (const setup::RECORD_VIEW *Record : Predicted) {
    CommonRcWhole = CommonRcWhole || (Record->VendorGuid.Bytes == CommonRcGuid &&
                                      Record->Data.size () == setup::SetupVariables ()[1].Size);
  }
  if (CommonRcWhole && View.Stop != setup::WALK_STOP::ZeroSectionLength && Built.size () == Predicted.size () &&
      !Shared) {
    FUZZ_CHECK (Result.Assertions == Baseline.Assertions,
                std::to_string (Result.Assertions) + " assertions on a file whose HOBs were all built, baseline " +
                  std::to_string (Baseline.Assertions));
  }
  return 0;
}
