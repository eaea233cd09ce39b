/** @file
  Fuzz target: the setup defaults file tool's decoder and views on any bytes
  (a defaults file taken out of a flash image).

  The decoder walks the bytes the way the module does and never reads past
  them: the walk ends inside the file, every record it lists lies inside
  the file with as many data bytes as its header says, and at most one
  section is the chosen one. Both views show any bytes.
**/
#include "FuzzSupport.h"

#include <Formats/SetupDefaults/SetupImage.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  std::vector<uint8_t>   File (Data, Data + Size);
  setup::SETUP_FILE_VIEW View = setup::DecodeSetupFile (File);
  FUZZ_CHECK (View.Bytes == Size, "view of " + std::to_string (View.Bytes) + " bytes");
  FUZZ_CHECK (View.FileEnd <= Size, "walk ends at " + std::to_string (View.FileEnd));
  FUZZ_CHECK (View.StopOffset <= Size, "stop at " + std::to_string (View.StopOffset));
  size_t Chosen = 0;
  for (const auto &Section : View.Sections) {
    FUZZ_CHECK (Section.Offset <= Size, "section at " + std::to_string (Section.Offset));
    Chosen += Section.Chosen ? 1 : 0;
  }
  FUZZ_CHECK (Chosen <= 1, std::to_string (Chosen) + " chosen sections");
  for (const auto &Record : View.Records) {
    FUZZ_CHECK (Record.Data.size () == Record.DataSize || Record.Marks != 0,
                "record with " + std::to_string (Record.Data.size ()) + " of " + std::to_string (Record.DataSize) + " bytes");
    FUZZ_CHECK (Record.DataOffset + Record.Data.size () <= Size, "record data past the file end");
  }
  FUZZ_CHECK (!setup::ShowSetupFile (File).empty (), "empty text view");
  FUZZ_CHECK (!setup::ShowSetupFileJson (File).empty (), "empty JSON view");
  return 0;
}
