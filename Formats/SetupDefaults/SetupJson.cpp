/** @file
  Setup defaults file tool: the JSON view of the module's walk over a file.
**/
#include "SetupImage.h"

#include <nlohmann/json.hpp>

namespace setup {

namespace {

using json = nlohmann::ordered_json;

// Writes two lowercase digits per byte, high nibble first and with no separators, so { 0x1F, 0xA5
// } becomes "1fa5". No bytes give an empty string, not null.
std::string
HexString (
  const std::vector<uint8_t>  &Bytes
  )
{
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string Text;
  Text.reserve (2 * Bytes.size ());
  for (uint8_t Byte : Bytes) {
    Text += DIGITS[Byte >> 4];
    Text += DIGITS[Byte & 0x0F];
  }
  return Text;
}

// A negative index means the GUID is not in the variable table and gives JSON null. Any other
// value is used as an index without a bounds check, so it must come from the table lookup.
json
VariableName (
  int  Variable
  )
{
  return Variable < 0 ? json () : json (SetupVariables ()[static_cast<size_t>(Variable)].Name);
}

// Marks is a bit set, so several names can come out, in the order of the table below. Starting
// from json::array () makes a record without marks show [] where a default json would show null.
json
MarkNames (
  uint8_t  Marks
  )
{
  json Names = json::array ();
  struct { uint8_t Mark; const char *Name; } Keys[] = {
    { MARK_STATE,      "state"      },
    { MARK_ATTRIBUTES, "attributes" },
    { MARK_NAME_SIZE,  "name_size"  },
    { MARK_DATA_SIZE,  "data_size"  },
  };
  for (const auto &Key : Keys) {
    if ((Marks & Key.Mark) != 0) {
      Names.push_back (Key.Name);
    }
  }
  return Names;
}

} // namespace

std::string
ShowSetupFileJson (
  const std::vector<uint8_t>  &File
  )
{
  // The file is decoded once and everything below copies from this view, so the JSON cannot
  // disagree with itself about where the walk went.
  const SETUP_FILE_VIEW View = DecodeSetupFile (File);
  json Out;
  Out["bytes"] = View.Bytes;
  if (View.HasHeader) {
    Out["ffs"] = {
      { "name",               GuidText (View.Name) },
      { "type",               View.Type },
      { "attributes",         View.Attributes },
      { "size",               View.Size },
      { "state",              View.State },
      { "header_checksum",    View.HeaderChecksum },
      { "header_checksum_ok", View.HeaderChecksumOk },
      { "file_checksum",      View.FileChecksum },
      { "module_takes_file",  View.ModuleFindsFile },
    };
  } else {
    Out["ffs"] = nullptr;
  }
  Out["notes"] = View.Notes;

  json Sections = json::array ();
  for (const SECTION_VIEW &Section : View.Sections) {
    // An explicit array keeps an empty entry list as [] in the output.
    json Info = json::array ();
    for (const DEFAULT_INFO &Entry : Section.DefaultInfo) {
      Info.push_back ({ { "default_id", Entry.DefaultId }, { "board_id", Entry.BoardId } });
    }
    Sections.push_back ({
      { "offset",       Section.Offset },
      { "length",       Section.Length },
      { "type",         Section.Type },
      { "header_size",  Section.HasHeaderSize ? json (Section.HeaderSize) : json () },
      { "default_info", Info },
      { "chosen",       Section.Chosen },
      { "examined",     Section.Examined },
    });
  }
  Out["sections"]       = Sections;
  // Section 0 is a valid choice, so "none chosen" is told by a negative index and shown as null.
  Out["chosen_section"] = View.ChosenSection < 0 ? json () : json (View.ChosenSection);

  json Records = json::array ();
  json Hobs    = json::array ();
  // The loop counts by index because each entry in "hobs" points back at its record through
  // "record".
  for (size_t Index = 0; Index < View.Records.size (); Index++) {
    const RECORD_VIEW &Record = View.Records[Index];
    Records.push_back ({
      { "offset",        Record.Offset },
      { "guid",          GuidText (Record.VendorGuid) },
      { "variable",      VariableName (Record.Variable) },
      { "name",          Record.Name },
      { "state",         Record.State },
      { "attributes",    Record.Attributes },
      { "name_size",     Record.NameSize },
      { "data_size",     Record.DataSize },
      { "no_data_marks", MarkNames (Record.Marks) },
      { "data_offset",   Record.DataOffset },
      { "data",          HexString (Record.Data) },
      { "builds_hob",    Record.BuildsHob },
    });
    // "hobs" is a subset of "records": a later record of a GUID already seen stays in the first
    // list but builds no HOB. A record with a no-data mark can appear here with data_length 0.
    if (Record.BuildsHob) {
      Hobs.push_back ({
        { "guid",        GuidText (Record.VendorGuid) },
        { "variable",    VariableName (Record.Variable) },
        { "data_length", Record.Data.size () },
        { "record",      Index },
      });
    }
  }
  Out["records"] = Records;
  Out["hobs"]    = Hobs;
  Out["left_out"] = { { "sections", View.SectionsLeftOut }, { "records", View.RecordsLeftOut },
                      { "hobs", View.HobsLeftOut } };
  Out["hob_space"] = { { "bytes", View.HobSpace }, { "default_board_bytes", DEFAULT_BOARD_HOB_SPACE },
                       { "hobs_that_fit_at_most", View.HobsInDefaultSpace } };
  Out["stop"]    = { { "reason", WalkStopKey (View.Stop) }, { "offset", View.StopOffset }, { "text", View.StopText } };
  // Names come from the file's bytes and may not be valid UTF-8. With the replace handler a bad
  // sequence becomes the replacement character, where the default handler would make dump throw.
  return Out.dump (2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace setup
