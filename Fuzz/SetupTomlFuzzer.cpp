/** @file
  Fuzz target: the setup defaults file description (the TOML that
  `setup build` takes).

  Any text parses or is refused with a reason; a description that builds
  gives a file whose header the decoder finds and whose walk stays inside
  it; one without raw field values (the keys for damaged files) decodes to
  its own chosen section and records (build, decode, compare).
**/
#include "FuzzSupport.h"

#include <Formats/SetupDefaults/SetupImage.h>

#include <algorithm>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::string       Text (reinterpret_cast<const char *>(Data), Size);
  setup::SETUP_FILE Description;
  std::string       Error;
  if (!setup::ParseSetupToml (Text, &Description, &Error)) {
    FUZZ_CHECK (!Error.empty (), "refused without a reason");
    return 0;
  }
  std::vector<uint8_t> File;
  if (!setup::BuildSetupFile (Description, &File, &Error)) {
    FUZZ_CHECK (!Error.empty (), "build refused without a reason");
    return 0;
  }
  setup::SETUP_FILE_VIEW View = setup::DecodeSetupFile (File);
  FUZZ_CHECK (View.HasHeader == (File.size () >= 24), "built file without its header");
  FUZZ_CHECK (View.FileEnd <= File.size (), "walk past the built file");

  //
  // Round trip: a description without raw field values (the damaged-file
  // keys) decodes to its own records. The chosen section is the first with
  // default-info (0, 0); its records come back in order with their GUID, and
  // unless a no-data mark is present (given, or State FFh, or Attributes
  // FFFFFFFFh) with their name and data.
  //
  bool Plain = !Description.Size.has_value ();
  int  Chosen = -1;
  for (size_t Index = 0; Index < Description.Sections.size (); Index++) {
    const setup::SETUP_SECTION &Section = Description.Sections[Index];
    Plain = Plain && !Section.Length.has_value () && !Section.HeaderSize.has_value () && !Section.StoreSize.has_value () &&
            Section.End.value_or (0) != setup::RECORD_START_ID;
    for (const setup::SETUP_RECORD &Record : Section.Records) {
      Plain = Plain && Record.StartId == setup::RECORD_START_ID && !Record.NameSize.has_value () &&
              !Record.DataSize.has_value () &&
              // The decoder shows control characters, backslash and quote escaped.
              std::all_of (Record.Name.begin (), Record.Name.end (), [](char C) {
                return static_cast<unsigned char>(C) >= 0x20 && C != 0x7F && C != '\\' && C != '"';
              });
    }
    for (const setup::DEFAULT_INFO &Info : Section.DefaultInfo) {
      Chosen = (Chosen < 0 && Info == setup::DEFAULT_INFO{}) ? static_cast<int>(Index) : Chosen;
    }
  }
  if (!Plain || View.RecordsLeftOut > 0) {
    return 0;
  }
  if (Chosen < 0) {
    FUZZ_CHECK (View.ChosenSection < 0, "a section chosen in a file without default-info (0, 0)");
    return 0;
  }
  FUZZ_CHECK (View.ChosenSection == Chosen || (View.ChosenSection >= 0 && View.SectionsLeftOut > 0),
              "section " + std::to_string (View.ChosenSection) + " chosen, " + std::to_string (Chosen) + " described");
  const std::vector<setup::SETUP_RECORD> &Records = Description.Sections[static_cast<size_t>(Chosen)].Records;
  FUZZ_CHECK (View.Records.size () == Records.size (),
              std::to_string (View.Records.size ()) + " records decoded, " + std::to_string (Records.size ()) + " described");
  for (size_t Index = 0; Index < Records.size (); Index++) {
    const setup::SETUP_RECORD &Want = Records[Index];
    const setup::RECORD_VIEW  &Got  = View.Records[Index];
    const uint8_t Marks = static_cast<uint8_t>(Want.Marks | (Want.State == 0xFF ? setup::MARK_STATE : 0) |
                                               (Want.Attributes == 0xFFFFFFFFu ? setup::MARK_ATTRIBUTES : 0));
    const std::string What = "record " + std::to_string (Index);
    FUZZ_CHECK (Got.VendorGuid == Want.VendorGuid, What + ": GUID");
    FUZZ_CHECK (Got.Marks == Marks, What + ": marks " + std::to_string (Got.Marks) + ", described " + std::to_string (Marks));
    if (Marks == 0) {
      FUZZ_CHECK (Got.Name == Want.Name, What + ": name \"" + Got.Name + "\", described \"" + Want.Name + "\"");
      FUZZ_CHECK (Got.Data == Want.Data, What + ": data");
    } else {
      FUZZ_CHECK (Got.Data.empty (), What + ": data in a marked record");
    }
  }
  return 0;
}
