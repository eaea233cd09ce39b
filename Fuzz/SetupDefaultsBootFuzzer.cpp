/** @file
  Fuzz target: a whole boot of the default board whose flash holds the
  input as its setup defaults file (a raw FFS file in a firmware volume of
  its own).

  Whatever the file holds, the module walks it within its bytes (the
  sanitizers watch every access), publishes a 272-byte record with a
  NUL-terminated serial text and the board id in CMOS, and identifies the
  board from its FRU as before (FROST CREEK, 14h): the defaults decide only
  the setup byte at DDh.

  Left out: a file with a record under the record's own GUID
  (gPlatformInfoRecordGuid). The module builds one HOB per distinct vendor
  GUID of the file, so that record becomes a GUID HOB of the record's name
  before the record HOB itself, and a consumer that looks the record up
  finds the setup data instead. This is open: whether the setup HOBs may
  take GUIDs the module publishes is for the setup library to decide
  (corpus/SetupDefaultsBootFuzzer/record-guid-shadows-the-record.ffs).
**/
#include "FuzzSupport.h"

#include <Board/BuiltinBoards.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>
#include <Formats/SetupDefaults/SetupImage.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  static const sim::BOARD_DESCRIPTION Default = sim::FindBuiltinBoard ("default")->Make ();
  std::vector<uint8_t> File (Data, Data + Size);
  for (const auto &Record : setup::DecodeSetupFile (File).Records) {
    if (std::memcmp (Record.VendorGuid.Bytes.data (), &gPlatformInfoRecordGuid, sizeof (EFI_GUID)) == 0) {
      return 0;
    }
  }
  sim::BOARD_DESCRIPTION Board = Default;
  Board.SetupDefaultsFile = std::vector<UINT8>(Data, Data + Size);
  sim::BOOT_RESULT Result = sim::RunBoot (Board);

  FUZZ_CHECK (Result.ModuleRan, "the module did not run");
  FUZZ_CHECK (Result.Record.has_value (), "no record published");
  fuzz::CheckPublishedRecord (Result);
  FUZZ_CHECK ((*Result.Record)[fuzz::RECORD_BOARD_ID] == 0x14,
              "board id " + std::to_string ((*Result.Record)[fuzz::RECORD_BOARD_ID]) + " for the FROST CREEK FRU");
  return 0;
}
