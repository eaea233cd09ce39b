/** @file
  Text and JSON reports of one simulated boot.
**/
#include "Report.h"

#include "Timeline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <sstream>

namespace report {

namespace {

/** Record layout, as later modules read it. **/
constexpr size_t RECORD_SIZE          = 0x110;
// The serial text takes bytes 0x10 to 0x4F: 0x10 + 64 = 0x50 is the first byte after it.
// AppendRecord, RecordFieldsJson and IsDecoded all use this pair, so a change here moves the text,
// the JSON and the list of other bytes together.
constexpr size_t RECORD_SERIAL_OFFSET = 0x10;
constexpr size_t RECORD_SERIAL_SIZE   = 64;
// This must equal the offset of the board id row in RECORD_FIELDS. AppendRecord compares row
// offsets with it to decide which line gets a board name.
constexpr size_t RECORD_BOARD_ID      = 0x68;

/** Extended CMOS bank indexes the module mirrors the record into. **/
constexpr UINT8 CMOS_BOARD_ID_INDEX = 0x18;

constexpr UINT16 HOB_TYPE_GUID_EXTENSION = 0x0004;

std::string
Format (
  const char  *Pattern,
  ...
  ) __attribute__ ((format (printf, 1, 2)));

// The result is built in a fixed buffer: at most 511 characters fit beside the closing NUL, and
// vsnprintf cuts what is longer without an error. Console output and hex dumps are appended to a
// string by their callers instead of passing through here whole.
std::string
Format (
  const char  *Pattern,
  ...
  )
{
  char    Text[512];
  va_list Args;
  va_start (Args, Pattern);
  std::vsnprintf (Text, sizeof Text, Pattern, Args);
  va_end (Args);
  return Text;
}

// Digits is a minimum, not a limit: Hex (0x1A, 4) gives 0x001A, while Hex (0x12345, 4) gives
// 0x12345. The cast makes the argument match %llX whatever type UINT64 is.
std::string
Hex (
  UINT64  Value,
  int     Digits
  )
{
  return Format ("0x%0*llX", Digits, static_cast<unsigned long long>(Value));
}

/** Little-endian field of the record; 0 when the record is too short. **/
UINT64
Field (
  const std::vector<UINT8>  &Record,
  size_t                    Offset,
  size_t                    Width
  )
{
  if (Offset + Width > Record.size ()) {
    return 0;
  }

  UINT64 Value = 0;
  for (size_t Index = 0; Index < Width; Index++) {
    // Byte Index moves up by 8 * Index bits, so the bytes 34h 12h read with Width 2 give 0x34 |
    // (0x12 << 8) = 0x1234. The cast comes before the shift so that bytes past the fourth keep
    // their place; Width must not go over 8.
    Value |= static_cast<UINT64>(Record[Offset + Index]) << (8 * Index);
  }

  return Value;
}

/** Printable form of text from the board: CR LF becomes a line end, other controls \xNN. **/
std::string
Printable (
  const std::string  &Text,
  bool               KeepLines
  )
{
  std::string Out;
  for (size_t Index = 0; Index < Text.size (); Index++) {
    unsigned char C = static_cast<unsigned char>(Text[Index]);
    // Only the CR of a CR LF pair is dropped, leaving the LF to end the line. A lone CR, or any CR
    // without KeepLines, falls through and shows as \x0D.
    if (C == '\r' && KeepLines && Index + 1 < Text.size () && Text[Index + 1] == '\n') {
      continue;
    }

    // Bytes from 7Fh up are escaped too, so the output is pure ASCII. Without KeepLines a line
    // feed becomes \x0A and a tab \x09, which keeps a name or message from breaking the report
    // line it is put in.
    if ((C == '\n' && KeepLines) || (C >= 0x20 && C < 0x7F) || (C == '\t' && KeepLines)) {
      Out += static_cast<char>(C);
    } else {
      Out += Format ("\\x%02X", C);
    }
  }

  return Out;
}

/** NUL-terminated text inside the record, bounded by the field. **/
std::string
RecordText (
  const std::vector<UINT8>  &Record,
  size_t                    Offset,
  size_t                    Size
  )
{
  std::string Text;
  // The loop ends at the first NUL, at the end of the field or at the end of the record, whichever
  // comes first. A field with no NUL gives its full Size, and an Offset past the record gives an
  // empty string.
  for (size_t Index = Offset; Index < Offset + Size && Index < Record.size () && Record[Index] != 0; Index++) {
    Text += static_cast<char>(Record[Index]);
  }

  return Text;
}

std::string
HexBytes (
  const std::vector<UINT8>  &Bytes
  )
{
  static const char Digits[] = "0123456789abcdef";
  std::string       Text;
  Text.reserve (Bytes.size () * 2);
  for (UINT8 Byte : Bytes) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 0xF];
  }

  return Text;
}

// One row drives three things: the line AppendRecord prints, the number of hex digits in it (two
// per byte of Width), and the bytes IsDecoded keeps out of the list of other bytes. Width must
// suit Field, which returns 64 bits.
struct RECORD_FIELD {
  size_t         Offset;
  size_t         Width;
  const char     *Name;
};

/** Decoded fields other than the serial text, in offset order. **/
constexpr RECORD_FIELD RECORD_FIELDS[] = {
  { 0x5C,  4, "CPU signature (CPUID 1 EAX >> 4)" },
  { 0x60,  1, "CPU stepping (CPUID 1 EAX & 0xF)" },
  { 0x64,  4, "Platform flavour" },
  { 0x68,  1, "Board id" },
  { 0x6C,  2, "Reserved (0)" },
  { 0x6E,  2, "PCH LPC/eSPI device id" },
  { 0x70,  1, "PCH revision id" },
  { 0x71,  1, "PCH series" },
  { 0x72,  1, "Constant (1)" },
  { 0xDC,  1, "Constant (0)" },
  { 0xDD,  1, "Setup byte (SocketCommonRcConfig[8])" },
  { 0xE9,  1, "Constant (0)" },
  { 0xEA,  1, "Constant (0xFF)" },
  { 0xEB,  2, "Constant (0)" },
  { 0xED,  1, "PCH revision id (copy)" },
  { 0xEF,  1, "CMOS 19h low nibble" },
  { 0xF0,  1, "CMOS 19h high nibble" },
  { 0x100, 4, "Cleared (0)" },
  { 0x104, 4, "Cleared (0)" },
};

// Ranges are half open: the board id row at 0x68 with Width 1 covers 0x68 but not 0x69. Gaps
// between rows count as not decoded, so a non-zero byte there is still reported.
bool
IsDecoded (
  size_t  Offset
  )
{
  if (Offset >= RECORD_SERIAL_OFFSET && Offset < RECORD_SERIAL_OFFSET + RECORD_SERIAL_SIZE) {
    return true;
  }

  for (const RECORD_FIELD &Row : RECORD_FIELDS) {
    if (Offset >= Row.Offset && Offset < Row.Offset + Row.Width) {
      return true;
    }
  }

  return false;
}

struct NAMED_GUID {
  const char    *Text;
  const char    *Name;
};

// GuidName compares these strings exactly with what sim::GuidToString returns, so a new row has to
// use that spelling, letter case and hyphens included; a row written another way would never
// match.
constexpr NAMED_GUID KNOWN_GUIDS[] = {
  { "1E2ACC41-E26A-483D-AFC7-A056C34E087B", "platform info record" },
  { "A6A8D25B-FAB2-411A-9877-FE9FE407C7BA", "host-state pointer table" },
  { "A6432638-32A1-487A-B98D-B3733D0620B4", "board-init PPI" },
  { "1AE42876-008F-4161-B2B7-1C0D15C5EF43", "setup defaults file" },
  { "DD84017E-7F52-48F9-B16E-50ED9E0DBE27", "setup variable SocketIioConfig" },
  { "4402CA38-808F-4279-BCEC-5BAF8D59092F", "setup variable SocketCommonRcConfig" },
  { "2B9B22DE-2AD4-4ABC-957D-5F18C504A05C", "setup variable SocketMpLinkConfig" },
  { "98CF19ED-4109-4681-B79D-9196757C7824", "setup variable SocketMemoryConfig" },
  { "A1047342-BDBA-4DAE-A67A-40979B65C7F8", "setup variable SocketPowerManagementConfig" },
  { "07013588-C789-4E12-A7C3-88FAFAE79F7C", "setup variable SocketProcessorCoreConfig" },
  { "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", "setup variable Setup" },
  { "4570B7F1-ADE8-4943-8DC3-406472842384", "setup variable PchSetup" },
  { "ACD56900-DEFC-4127-DE12-32A0D269462F", "setup variable MemBootHealthConfig" },
  { "2B26358D-F899-41C4-9BC2-82A338B993D8", "setup variable MeRcConfiguration" },
  { "A7892E49-0F9F-4166-B8D6-8A9BD98B1738", "GPIO unlock data" },
  { "9AE3138D-4EBF-4E90-8796-11D31004600A", "GPIO name buffer" },
  { "104C7177-C2E6-44F0-AEE3-9D0D9A52CADF", "SPI flash access PPI" },
  { "2AB86EF5-ECB5-4134-B556-3854CA1FE1B4", "read-only variable PPI" },
  { "A61F37E7-AB6C-47C1-2482-189CAD987AAA", "board debug PPI" },
  { "F894643D-C449-42D1-8EA8-85BDD8C65BDE", "permanent memory installed PPI" },
  { "EE16160A-E8BE-47A6-820A-C6900DB0250A", "MP services PPI" },
  { "FB8FA83B-A221-4A10-B4EC-95FAFD91A928", "attribute read PPI" },
  { "63D1E4D5-7CC4-4711-AFB7-25E0C3B519D6", "attribute direct PPI" },
  { "1EA7FB30-3641-42BD-AAD6-15DC609FF857", "platform id PPI" },
  { "36E34795-ED1A-47DA-BABE-E70FEFAAB188", "namespace map PPI" },
  { "06E81C58-4AD7-44BC-8390-F10265F72480", "PCD PPI" },
  { "01F34D25-4DE2-23AD-3FF3-36353FF323F1", "PI PCD PPI" },
};

struct NAMED_STATUS {
  UINT32        Value;
  const char    *Name;
};

// The top bit of a 32-bit EFI status marks an error; warnings are small numbers without it.
// FirstFailure tests this bit, so a module that returns a warning is not taken as failed for its
// status.
constexpr UINT32 ERROR_BIT = 0x80000000u;

// A number means two things depending on the top bit: 2 is a warning about a failed delete, while
// 0x80000002 is an invalid parameter. The last row is a PI status with a further bit set, so it is
// written out in full.
constexpr NAMED_STATUS STATUS_NAMES[] = {
  { 0,                      "EFI_SUCCESS" },
  { 1,                      "EFI_WARN_UNKNOWN_GLYPH" },
  { 2,                      "EFI_WARN_DELETE_FAILURE" },
  { 3,                      "EFI_WARN_WRITE_FAILURE" },
  { 4,                      "EFI_WARN_BUFFER_TOO_SMALL" },
  { 5,                      "EFI_WARN_STALE_DATA" },
  { ERROR_BIT | 1,          "EFI_LOAD_ERROR" },
  { ERROR_BIT | 2,          "EFI_INVALID_PARAMETER" },
  { ERROR_BIT | 3,          "EFI_UNSUPPORTED" },
  { ERROR_BIT | 4,          "EFI_BAD_BUFFER_SIZE" },
  { ERROR_BIT | 5,          "EFI_BUFFER_TOO_SMALL" },
  { ERROR_BIT | 6,          "EFI_NOT_READY" },
  { ERROR_BIT | 7,          "EFI_DEVICE_ERROR" },
  { ERROR_BIT | 8,          "EFI_WRITE_PROTECTED" },
  { ERROR_BIT | 9,          "EFI_OUT_OF_RESOURCES" },
  { ERROR_BIT | 10,         "EFI_VOLUME_CORRUPTED" },
  { ERROR_BIT | 11,         "EFI_VOLUME_FULL" },
  { ERROR_BIT | 12,         "EFI_NO_MEDIA" },
  { ERROR_BIT | 13,         "EFI_MEDIA_CHANGED" },
  { ERROR_BIT | 14,         "EFI_NOT_FOUND" },
  { ERROR_BIT | 15,         "EFI_ACCESS_DENIED" },
  { ERROR_BIT | 16,         "EFI_NO_RESPONSE" },
  { ERROR_BIT | 17,         "EFI_NO_MAPPING" },
  { ERROR_BIT | 18,         "EFI_TIMEOUT" },
  { ERROR_BIT | 19,         "EFI_NOT_STARTED" },
  { ERROR_BIT | 20,         "EFI_ALREADY_STARTED" },
  { ERROR_BIT | 21,         "EFI_ABORTED" },
  { ERROR_BIT | 22,         "EFI_ICMP_ERROR" },
  { ERROR_BIT | 23,         "EFI_TFTP_ERROR" },
  { ERROR_BIT | 24,         "EFI_PROTOCOL_ERROR" },
  { ERROR_BIT | 25,         "EFI_INCOMPATIBLE_VERSION" },
  { ERROR_BIT | 26,         "EFI_SECURITY_VIOLATION" },
  { ERROR_BIT | 27,         "EFI_CRC_ERROR" },
  { ERROR_BIT | 28,         "EFI_END_OF_MEDIA" },
  { ERROR_BIT | 31,         "EFI_END_OF_FILE" },
  { ERROR_BIT | 32,         "EFI_INVALID_LANGUAGE" },
  { ERROR_BIT | 33,         "EFI_COMPROMISED_DATA" },
  { 0xA0000002u,            "EFI_NOT_AVAILABLE_YET" },
};

struct NAMED_BOARD_ID {
  UINT8         Id;
  const char    *Name;
};

// BoardIdName searches this table before it falls back to a range, so a row wins over the general
// text for the same number. Ids need not be in order, but a second row with the same Id would
// never be reached.
constexpr NAMED_BOARD_ID BOARD_ID_NAMES[] = {
  { 0x11, "SNR SVP" },
  { 0x12, "SNR SVP SODIMM" },
  { 0x1F, "SNR SVP SODIMM FAB B" },
  { 0x14, "FROST CREEK" },
  { 0x15, "VICTORIA CANYON" },
  { 0x0F, "BRIGHTONCITY; part numbers K79546, K79534, K79922, K81809" },
  { 0x0E, "MOROCITY; default board; part numbers K91082, K88661, K88953, M13473" },
  { 0xFF, "no board identity" },
};

const char *
SpaceName (
  sim::TRACE_SPACE  Space
  )
{
  switch (Space) {
    case sim::TRACE_SPACE::Io:         return "IO";
    case sim::TRACE_SPACE::Mmio:       return "MMIO";
    case sim::TRACE_SPACE::PciConfig:  return "PCI";
    case sim::TRACE_SPACE::Cpu:        return "CPU";
    case sim::TRACE_SPACE::Event:      return "EVENT";
  }

  return "?";
}

// The leading line end puts a blank line before the title, provided that the text so far ended its
// last line. HumanReport removes it when the title opens the report.
VOID
Section (
  std::string  *Out,
  const char   *Title
  )
{
  *Out += "\n== ";
  *Out += Title;
  *Out += " ==\n";
}

// Prints the serial text, then the rows of RECORD_FIELDS, then whichever non-zero bytes neither of
// them covers. A record of unexpected size is still decoded: RecordText stops at its end, rows
// that do not fit are skipped, and the last loop runs over the bytes there are.
VOID
AppendRecord (
  std::string               *Out,
  const std::vector<UINT8>  &Record
  )
{
  if (Record.size () != RECORD_SIZE) {
    *Out += Format ("  (HOB holds %zu bytes, not %zu: decoded as far as it goes)\n", Record.size (), RECORD_SIZE);
  }

  std::string Serial = RecordText (Record, RECORD_SERIAL_OFFSET, RECORD_SERIAL_SIZE);
  *Out += Format ("  0x%03zX [%2zu]  %-38s \"%s\"%s\n", RECORD_SERIAL_OFFSET, RECORD_SERIAL_SIZE,
                  "Serial number type text", Printable (Serial, false).c_str (),
                  Serial.empty () ? " (empty)" : "");
  for (const RECORD_FIELD &Row : RECORD_FIELDS) {
    // Field returns 0 for a missing field, which would look like a value read from the record.
    // Leaving the row out avoids that.
    if (Row.Offset + Row.Width > Record.size ()) {
      continue;
    }

    UINT64      Value = Field (Record, Row.Offset, Row.Width);
    std::string Note;
    if (Row.Offset == RECORD_BOARD_ID) {
      std::string Name = BoardIdName (static_cast<UINT8>(Value));
      if (!Name.empty ()) {
        Note = " (" + Name + ")";
      }
    }

    *Out += Format ("  0x%03zX [%2zu]  %-38s %s%s\n", Row.Offset, Row.Width, Row.Name,
                    Hex (Value, static_cast<int>(Row.Width * 2)).c_str (), Note.c_str ());
  }

  std::string Other;
  // Non-zero bytes outside the table are listed so that they do not go unseen. With 5Ah at offset
  // 0xE0 and nothing else, the line ends in "non-zero at 0E0=5A".
  for (size_t Offset = 0; Offset < Record.size (); Offset++) {
    if (!IsDecoded (Offset) && Record[Offset] != 0) {
      Other += Format (" %03zX=%02X", Offset, Record[Offset]);
    }
  }

  *Out += "  Other bytes: " + (Other.empty () ? std::string ("all zero") : "non-zero at" + Other) + "\n";
}

/** Fields of the record by name, next to the hex "record": identifiers as hex strings, the rest as numbers. **/
nlohmann::ordered_json
RecordFieldsJson (
  const std::vector<UINT8>  &Record
  )
{
  // Rows named as constant, reserved, cleared or a copy have no key here; the full bytes stand
  // beside this object in the "record" hex string. A field past the end of a short record is 0, as
  // Field defines, where the text report drops the line.
  nlohmann::ordered_json Fields = nlohmann::ordered_json::object ();
  Fields["serial_text"]          = RecordText (Record, RECORD_SERIAL_OFFSET, RECORD_SERIAL_SIZE);
  Fields["cpu_signature"]        = Hex (Field (Record, 0x5C, 4), 8);
  Fields["cpu_stepping"]         = Field (Record, 0x60, 1);
  Fields["platform_flavour"]     = Hex (Field (Record, 0x64, 4), 8);
  Fields["board_id"]             = Field (Record, RECORD_BOARD_ID, 1);
  Fields["board_id_name"]        = BoardIdName (static_cast<UINT8>(Field (Record, RECORD_BOARD_ID, 1)));
  Fields["pch_device_id"]        = Hex (Field (Record, 0x6E, 2), 4);
  Fields["pch_revision_id"]      = Field (Record, 0x70, 1);
  Fields["pch_series"]           = Field (Record, 0x71, 1);
  Fields["setup_byte"]           = Field (Record, 0xDD, 1);
  Fields["cmos_19h_low_nibble"]  = Field (Record, 0xEF, 1);
  Fields["cmos_19h_high_nibble"] = Field (Record, 0xF0, 1);
  return Fields;
}

/** Record offset of the setup byte (byte 8 of "SocketCommonRcConfig"). **/
constexpr size_t RECORD_SETUP_BYTE = 0xDD;

/**
  The steps of the module's boot, by the folder of the code that asserted:
  the constructors, then PlatformInfoInit's road (CPLD decode, setup field,
  GPIO programming, identification). Code that several steps share (the
  sideband and PCR access) takes the step of the next assertion whose code
  belongs to one.
**/
struct STEP {
  // Folder is matched as a plain text prefix of the assertion site, so it may also name a source
  // file without its extension, as the PlatformDataRegion row does.
  const char    *Folder;
  const char    *Step;     // nullptr: shared by several steps
};

// Row order does not matter, because StepOf picks the longest matching Folder. A null Step is not
// the same as a missing row: it makes FirstFailure go on to later assertions, while a site with no
// row at once gets the step "the module".
constexpr STEP STEPS[] = {
  { "Library/SerialConsole",                  "serial console (constructor 1)" },
  { "Library/SysHostPointerLib",              "host-state pointer" },
  { "Library/BaseSmbusLib",                   "FRU read over the SMBus" },
  { "BaseSmbusLib",                           "FRU read over the SMBus" },
  { "Fpga/Pei/FpgaBoardInit",                 "board-init PPI (constructor 4)" },
  { "Library/CpldDecode",                     "CPLD I/O decode" },
  { "Library/PeiDxeSmmPchCycleDecodingLib",   "CPLD I/O decode" },
  { "Library/SetupLib",                       "setup field read" },
  { "Library/PeiDxeSmmGpioLib",               "board GPIO programming" },
  { "Library/BoardGpioTableLib",              "board GPIO programming" },
  { "Library/FruReader",                      "board identification from the FRU" },
  { "Platform/Pei/PlatformInfo/PlatformDataRegion", "board identification from the Platform Data region" },
  { "Platform/Pei/PlatformInfo",              "PlatformInfoInit" },
  { "Library/DebugLevel",                     "debug output" },
  { "Library/ProgressCode",                   "progress codes" },
  { "Library/PeiDxeSmmPchSbiAccessLib",       nullptr },
  { "Library/PeiDxeSmmPchPcrLib",             nullptr },
};

/** What an assertion site means, where that is known. **/
struct CAUSE {
  // Site is the path and line number as the assertion prints them, compared as a whole. When the
  // asserting source shifts by a line, its row stops matching and the failure is reported without
  // a cause, so the two must change together.
  const char    *Site;
  const char    *Cause;
};

constexpr CAUSE CAUSES[] = {
  { "Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib(428)", "GPIO lock release refused at the sideband bridge" },
  { "Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib(516)", "GpioDswReset on a pad outside the GPD group" },
  { "Library/SetupLib/PeiSetupLib(347)",              "a defaults file section of length zero" },
  { "Library/SetupLib/PeiSetupLib(537)",              "setup defaults not loaded into HOBs" },
  { "Library/SetupLib/PeiSetupLib(544)",              "no setup HOB for the variable" },
  { "Library/SetupLib/VinqAttributeOverlay(1603)",    "an attribute read failed" },
  { "Library/PeiDxeSmmPchCycleDecodingLib/PeiDxeSmmPchCycleDecodingLib(266)", "LPC range mirrors locked" },
  { "Library/PeiDxeSmmPchSbiAccessLib/PeiDxeSmmPchSbiAccessLib(96)", "the sideband bridge is hidden (no PCR window)" },
  { "BaseSmbusLib(81)",                               "no SMBus controller I/O base" },
  { "Platform/Pei/PlatformInfo/PlatformInfo(392)",    "no PCI configuration service" },
  { "Platform/Pei/PlatformInfo/PlatformInfo(513)",    "the record PPI was not installed" },
  { "Platform/Pei/PlatformInfo/PlatformDataRegion(133)", "no SPI flash PPI" },
  { "Platform/Pei/PlatformInfo/PlatformDataRegion(149)", "the Platform Data region read failed" },
};

/** The step of an assertion site; nullptr for code that several steps share. **/
const char *
StepOf (
  const std::string  &Site
  )
{
  // The site Platform/Pei/PlatformInfo/PlatformDataRegion(133) starts with two of the folders; the
  // longer one wins, so it is credited to the Platform Data region and not to PlatformInfoInit.
  // Prefixes count from the first character, which is why BaseSmbusLib has a row with Library/ and
  // one without.
  const STEP *Best = nullptr;
  for (const STEP &Row : STEPS) {
    std::string Folder = Row.Folder;
    if (Site.compare (0, Folder.size (), Folder) == 0 &&
        (Best == nullptr || Folder.size () > std::string (Best->Folder).size ())) {
      Best = &Row;
    }
  }
  return Best == nullptr ? "the module" : Best->Step;
}

/** The first assertion of the boot and what it says, from the console (assertions print whatever the level). **/
struct FIRST_FAILURE {
  // Step may come from a later assertion than Site, Status and Cause, when the first one was
  // raised in shared code.
  std::string    Step;
  std::string    Site;      // "Library/SetupLib/PeiSetupLib(537)"
  std::string    Status;    // "Not Found", from the ASSERT_EFI_ERROR line before it; "" when none
  std::string    Cause;
};

// Reads the COM1 text line by line for assertions. Site, status and cause are fixed by the first
// one; the step is taken from the first whose code belongs to a step. Without an assertion, boot
// runner errors, an error status and a missing record are tried in that order. No value means that
// none of these was found.
std::optional<FIRST_FAILURE>
FirstFailure (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result
  )
{
  static constexpr const char ASSERT_MARK[]       = "ASSERT [PlatformInfo] ";
  static constexpr const char ASSERT_STATUS_MARK[] = "ASSERT_EFI_ERROR (Status = ";

  std::optional<FIRST_FAILURE> First;
  std::string                  LastStatus;
  std::istringstream           Lines (Result.Com1);
  for (std::string Line; std::getline (Lines, Line);) {
    if (!Line.empty () && Line.back () == '\r') {
      Line.pop_back ();
    }
    // The status line comes just before its assertion line. From "ASSERT_EFI_ERROR (Status = Not
    // Found)" the text after the mark is cut at the closing parenthesis, leaving "Not Found" in
    // LastStatus for the assertion to pick up.
    if (Line.rfind (ASSERT_STATUS_MARK, 0) == 0) {
      LastStatus = Line.substr (sizeof ASSERT_STATUS_MARK - 1);
      LastStatus = LastStatus.substr (0, LastStatus.find (')'));
      continue;
    }
    if (Line.rfind (ASSERT_MARK, 0) != 0) {
      // Any other text between the two lines means the status belongs to something else, so it is
      // forgotten. Blank lines do not count as text.
      if (!Line.empty ()) {
        LastStatus.clear ();
      }
      continue;
    }

    std::string Site = Line.substr (sizeof ASSERT_MARK - 1);
    // Keeps the site up to and including the parenthesis that closes the line number, as the
    // CAUSES rows are written: "Library/SetupLib/PeiSetupLib(537): ..." becomes
    // "Library/SetupLib/PeiSetupLib(537)". Without "): " the rest of the line is the site.
    Site             = Site.substr (0, Site.find ("): ") == std::string::npos ? Site.size () : Site.find ("): ") + 1);
    const char *Step = StepOf (Site);
    if (!First.has_value ()) {
      First.emplace ();
      First->Site   = Site;
      First->Status = LastStatus;
      for (const CAUSE &Row : CAUSES) {
        if (Site == Row.Site) {
          First->Cause = Row.Cause;
        }
      }
      // The table's cause for this site says only that the defaults were not loaded. When the
      // board description names neither a defaults file nor a flash image, this more exact text
      // replaces it.
      if (Site == "Library/SetupLib/PeiSetupLib(537)" && !Board.SetupDefaultsFile.has_value () &&
          !Board.FlashImage.has_value ()) {
        First->Cause = "no setup defaults file found";
      }
    }
    LastStatus.clear ();
    if (Step != nullptr) {
      // Shared code (sideband, PCR) takes the step of the next assertion that has one.
      First->Step = Step;
      break;
    }
  }

  if (First.has_value ()) {
    // Each assertion on the console came from shared code, so no step was found and the name of
    // that shared code is used.
    if (First->Step.empty ()) {
      First->Step = "PCH sideband access";
    }
    return First;
  }
  if (!Result.BootErrors.empty ()) {
    return FIRST_FAILURE{ "boot runner", "", "", Result.BootErrors.front () };
  }
  if ((Result.Status & ERROR_BIT) != 0) {
    return FIRST_FAILURE{ "PlatformInfoInit", "", StatusName (Result.Status), "the module entry returned an error" };
  }
  if (!Result.Record.has_value ()) {
    return FIRST_FAILURE{ "PlatformInfoInit", "", "", "no record published" };
  }
  return std::nullopt;
}

/** "first failure in setup field read: ... at Library/SetupLib/PeiSetupLib(537) (Not Found)". **/
std::string
FailureText (
  const FIRST_FAILURE  &Failure
  )
{
  std::string Text = "first failure in " + Failure.Step;
  if (!Failure.Cause.empty ()) {
    Text += ": " + Failure.Cause;
  }
  if (!Failure.Site.empty ()) {
    Text += " at " + Failure.Site;
  }
  if (!Failure.Status.empty ()) {
    Text += " (" + Failure.Status + ")";
  }
  return Text;
}

/** The first assertion of the setup field read (Library/SetupLib), with its meaning; none when it raised none. **/
std::optional<FIRST_FAILURE>
FirstSetupAssertion (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result
  )
{
  static constexpr const char SETUP_ASSERT_MARK[] = "ASSERT [PlatformInfo] Library/SetupLib/";

  std::istringstream Lines (Result.Com1);
  for (std::string Line; std::getline (Lines, Line);) {
    if (Line.rfind (SETUP_ASSERT_MARK, 0) != 0) {
      continue;
    }
    FIRST_FAILURE Failure;
    Failure.Step = "setup field read";
    Failure.Site = Line.substr (sizeof "ASSERT [PlatformInfo] " - 1);
    Failure.Site = Failure.Site.substr (0, Failure.Site.find (')') + 1);
    for (const CAUSE &Row : CAUSES) {
      if (Failure.Site == Row.Site) {
        Failure.Cause = Row.Cause;
      }
    }
    if (Failure.Site == "Library/SetupLib/PeiSetupLib(537)" && !Board.SetupDefaultsFile.has_value () &&
        !Board.FlashImage.has_value ()) {
      Failure.Cause = "no setup defaults file found";
    }
    return Failure;
  }
  return std::nullopt;
}

/** "SocketCommonRcConfig", the variable whose byte 8 is the setup byte. **/
constexpr EFI_GUID SOCKET_COMMON_RC_CONFIG_GUID = {
  0x4402CA38, 0x808F, 0x4279, { 0xBC, 0xEC, 0x5B, 0xAF, 0x8D, 0x59, 0x09, 0x2F }
};

/** Offset of the setup byte in "SocketCommonRcConfig". **/
constexpr size_t SETUP_BYTE_VARIABLE_OFFSET = 8;

/** The setup byte the module stores when the setup field read fails. **/
constexpr UINT8 SETUP_BYTE_UNREAD = 0x01;

constexpr UINT32 EFI_BUFFER_TOO_SMALL_32 = ERROR_BIT | 5;
constexpr UINT32 EFI_NOT_FOUND_32        = ERROR_BIT | 14;

/**
  Why the setup byte is 01h, the byte the module stores when its setup
  field read fails: the read's first assertion, a "SocketCommonRcConfig"
  HOB too short for byte 8, or the attribute read that ended the overlays.
  "" when the byte is not 01h, or the read took 01h as stored.
**/
std::string
SetupByteReason (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result
  )
{
  if (!Result.Record.has_value () || Result.Record->size () <= RECORD_SETUP_BYTE ||
      (*Result.Record)[RECORD_SETUP_BYTE] != SETUP_BYTE_UNREAD) {
    return "";
  }

  const sim::HOB_INFO *Hob = nullptr;
  for (const sim::HOB_INFO &Info : Result.Hobs) {
    if (Info.HobType == EFI_HOB_TYPE_GUID_EXTENSION && std::memcmp (&Info.Name, &SOCKET_COMMON_RC_CONFIG_GUID,
                                                                    sizeof (EFI_GUID)) == 0) {
      Hob = &Info;
      break;
    }
  }

  //
  // No HOB: the defaults were not found or not loaded, or hold no record
  // of the variable; the read's assertion says which.
  //
  if (Hob == nullptr) {
    std::optional<FIRST_FAILURE> Setup = FirstSetupAssertion (Board, Result);
    if (!Setup.has_value () || Setup->Cause.empty ()) {
      return "no \"SocketCommonRcConfig\" HOB";
    }
    // Its place, unless the headline names it already as the boot's first failure.
    std::optional<FIRST_FAILURE> First = FirstFailure (Board, Result);
    return Setup->Cause + (First.has_value () && First->Site == Setup->Site ? "" : " at " + Setup->Site);
  }

  if (Hob->Data.size () <= SETUP_BYTE_VARIABLE_OFFSET) {
    return Format ("the \"SocketCommonRcConfig\" record is shorter than 9 bytes (a HOB of %zu), so byte 8 is past "
                   "its end (Invalid Parameter)", Hob->Data.size ());
  }

  if (Board.AttributeReadPpi == FALSE) {
    return "the attribute overlays ended Not Found: no attribute read PPI";
  }

  //
  // The first attribute read of the boot that failed: the module's one
  // setup field read comes before every other attribute read.
  //
  for (const sim::REPORT_PART &Part : Result.Parts) {
    if (Part.JsonKey != "attribute_store" || Part.Json == nullptr || !Part.Json->contains ("reads")) {
      continue;
    }
    for (const auto &Read : (*Part.Json)["reads"]) {
      UINT32 Status = static_cast<UINT32>(std::stoul (Read.value ("status", std::string ("0x0")), nullptr, 16));
      if ((Status & ERROR_BIT) == 0 || Status == EFI_BUFFER_TOO_SMALL_32 || Read.value ("ppi", "") != "read") {
        continue;
      }
      std::string Name = Read.value ("name", std::string ());
      if (Status == EFI_NOT_FOUND_32) {
        return "the attribute overlays ended Not Found: the attribute store has no '" + Name + "'";
      }
      return "the attribute read of '" + Name + "' failed (" + StatusName (Status) + ")";
    }
  }

  if (Board.NamespaceMapPpi != FALSE && (Board.NamespaceMapStatus & ERROR_BIT) != 0 &&
      Board.NamespaceMapStatus != EFI_NOT_FOUND_32) {
    return "the namespace map returned " + StatusName (Board.NamespaceMapStatus);
  }
  return "";
}

/** The first line of the text report: what an engineer asked first, and when the boot is not clean, why. **/
std::string
Headline (
  const sim::BOARD_DESCRIPTION        &Board,
  const sim::BOOT_RESULT              &Result,
  const std::string                   &Path,
  const std::optional<FIRST_FAILURE>  &Failure
  )
{
  std::string Id        = "no record published";
  std::string SetupByte = "no setup byte";
  if (Result.Record.has_value () && Result.Record->size () > RECORD_BOARD_ID) {
    Id = Format ("board id 0x%02X", (*Result.Record)[RECORD_BOARD_ID]);
  }
  if (Result.Record.has_value () && Result.Record->size () > RECORD_SETUP_BYTE) {
    SetupByte = Format ("setup byte 0x%02X", (*Result.Record)[RECORD_SETUP_BYTE]);
  }
  if (std::string Reason = SetupByteReason (Board, Result); !Reason.empty ()) {
    SetupByte += " (" + Reason + ")";
  }

  return Format ("Board %s: %s from %s; status 0x%08X %s; %s; %llu assertion%s%s; %llu.%03llu ms virtual time\n",
                 Printable (Board.Name, false).c_str (), Id.c_str (), Path.c_str (), Result.Status,
                 StatusName (Result.Status).c_str (), SetupByte.c_str (),
                 static_cast<unsigned long long>(Result.Assertions), Result.Assertions == 1 ? "" : "s",
                 Failure.has_value () ? (", " + Printable (FailureText (*Failure), false)).c_str () : "",
                 static_cast<unsigned long long>(Result.ElapsedUs / 1000),
                 static_cast<unsigned long long>(Result.ElapsedUs % 1000));
}

/** The identification path the module's messages name, or "". **/
std::string
PathInMessages (
  const std::vector<std::string>  &Messages
  )
{
  //
  // The module says which way it went; only one identification runs per
  // boot, so at most one of these is there.
  //
  struct MARK { const char *Text; const char *Path; };
  // These texts must match what the module prints; a reworded message there ends as an unknown
  // path here. When several marks are present the earlier row wins, whatever the order of the
  // messages.
  static constexpr MARK MARKS[] = {
    { "Reading platform information from Pdr",    "Platform Data region"            },
    { "Board product name: ",                     "FRU product name"                },
    { "Board id fetched using part number",       "FRU part number"                 },
    { "FRU device not reachable",                 "default (FRU not reachable)"     },
    { "Matching part number not found",           "default (no part number match)"  },
  };
  for (const MARK &Mark : MARKS) {
    for (const std::string &Message : Messages) {
      if (Message.find (Mark.Text) != std::string::npos) {
        return Mark.Path;
      }
    }
  }
  return "";
}

/** Where the identification path came from: "console", "board debug PPI", "second boot", or "" (none). **/
std::string
IdentificationSource (
  const sim::BOOT_RESULT  &Result,
  const REPORT_OPTIONS    &Options
  )
{
  // The order of the tests has to follow IdentificationPath, console before debug PPI, or the
  // report would name a source that did not supply the path. A path in Options is taken as coming
  // from a second boot, and only when this boot's own messages name none.
  if (!PathInMessages ({ Result.Com1 }).empty ()) {
    return "console";
  }
  if (!PathInMessages (Result.BoardDebugMessages).empty ()) {
    return "board debug PPI";
  }
  return Options.IdentificationPath.empty () ? "" : "second boot";
}

using json = nlohmann::ordered_json;

/** What the report is made from. **/
struct REPORT_INPUT {
  const sim::BOARD_DESCRIPTION  &Board;
  const sim::BOOT_RESULT        &Result;
  const REPORT_OPTIONS          &Options;
  /** The identification path the report gives. **/
  std::string                   Path;
  /** The report is made as JSON, not as text: a section too long to make twice (the trace) makes only that form. **/
  bool                          Json;
};

/** A member of the JSON report. **/
struct MEMBER {
  std::string    Key;
  json           Value;
  /** Left out when --show picks sections. **/
  bool           WholeReportOnly;
};

/**
  What one section gives for one boot: its text from its "== Title ==" line
  on ("": the section shows nothing) and its members of the JSON report.
  Both come from one walk of the boot result, so that the two reports cannot
  tell different stories; the report keeps the form it prints.
**/
struct SECTION_OUTPUT {
  std::string          Text;
  std::vector<MEMBER>  Members;

  VOID
  Title (
    const std::string  &Name
    )
  {
    Section (&Text, Name.c_str ());
  }

  /** The title of a section that lists entries, with "(none)" when there are none. **/
  VOID
  ListTitle (
    const std::string  &Name,
    bool               Empty
    )
  {
    Title (Name);
    if (Empty) {
      Text += "  (none)\n";
    }
  }

  VOID
  Member (
    std::string  Key,
    json         Value,
    bool         WholeReportOnly = false
    )
  {
    Members.push_back ({ std::move (Key), std::move (Value), WholeReportOnly });
  }
};

/** "status" and "status_name": the headline's and the status section's. **/
VOID
StatusMembers (
  const sim::BOOT_RESULT  &Result,
  SECTION_OUTPUT          &Out
  )
{
  Out.Member ("status", Format ("0x%08X", Result.Status));
  Out.Member ("status_name", StatusName (Result.Status));
}

/** "board_id": the headline's and the record's; null without a record that reaches it. **/
json
BoardIdMember (
  const sim::BOOT_RESULT  &Result
  )
{
  if (!Result.Record.has_value () || Result.Record->size () <= RECORD_BOARD_ID) {
    return nullptr;
  }
  return (*Result.Record)[RECORD_BOARD_ID];
}

/** The first lines: the headline, the board, how the path was learnt, each override. **/
VOID
HeadlineSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  std::optional<FIRST_FAILURE> Failure = FirstFailure (In.Board, In.Result);
  std::string                  Source  = IdentificationSource (In.Result, In.Options);
  Out.Text += Headline (In.Board, In.Result, In.Path, Failure);
  Out.Text += "Board: " + Printable (In.Board.Name, false) + " (" + Printable (In.Board.Description, false) + ")\n";
  if (Source == "board debug PPI") {
    Out.Text += "Identification path: from the module's messages to the board debug PPI (the debug level silences "
                "them on the console)\n";
  } else if (Source == "second boot") {
    Out.Text += "Identification path: from a second boot of this board with a board debug PPI (the debug level "
                "silences the module's messages on the console)\n";
  }

  //
  // Each part the command line replaced: one line, and its file under its
  // *_source key (a list of them for a repeatable option; null when the
  // board's own part was used).
  //
  json Sources = json::object ();
  for (const char *Key : { "fru_source", "pdr_source", "flash_source", "setup_defaults_source", "attribute_source",
                           "attribute_bytes_source" }) {
    Sources[Key] = nullptr;
  }
  for (const REPORT_OVERRIDE &Override : In.Options.Overrides) {
    if (!Override.Option.empty ()) {
      Out.Text += "Override: " + Printable (Override.What, false) + " (" + Override.Option + ")\n";
    } else {
      Out.Text += "Override: " + Printable (Override.What, false) + " from " +
                  (Override.Source == "-" ? std::string ("standard input") : Printable (Override.Source, false)) +
                  "\n";
    }

    if (Override.JsonKey.empty ()) {
      continue;
    }
    if (!Override.Repeated) {
      Sources[Override.JsonKey] = Override.Source;
      continue;
    }
    if (Sources[Override.JsonKey].is_null ()) {
      Sources[Override.JsonKey] = json::array ();
    }
    Sources[Override.JsonKey].push_back (Override.Source);
  }

  //
  // What the board should make the module do, against what it did.
  //
  json Expectations = nullptr;
  if (!In.Options.Expectations.empty ()) {
    Out.Text    += "Expectations: " + ExpectationsSummary (In.Options.Expectations) + "\n";
    Expectations = ExpectationsJson (In.Options.Expectations);
  } else if (!In.Options.ExpectationsNotChecked.empty ()) {
    Out.Text    += "Expectations: not checked: " + In.Options.ExpectationsNotChecked + "\n";
    Expectations = ExpectationsJson ({});
    Expectations["not_checked"] = In.Options.ExpectationsNotChecked;
  }

  StatusMembers (In.Result, Out);
  Out.Member ("board", In.Board.Name);
  Out.Member ("module_ran", In.Result.ModuleRan != FALSE);
  Out.Member ("identification_path", In.Path);
  Out.Member ("identification_source", Source.empty () ? json () : json (Source));
  Out.Member ("first_failure",
              Failure.has_value ()
              ? json{ { "step", Failure->Step }, { "site", Failure->Site.empty () ? json () : json (Failure->Site) },
                      { "status", Failure->Status.empty () ? json () : json (Failure->Status) },
                      { "cause", Failure->Cause.empty () ? json () : json (Failure->Cause) },
                      { "text", FailureText (*Failure) } }
              : json ());
  for (auto Item = Sources.begin (); Item != Sources.end (); ++Item) {
    Out.Member (Item.key (), Item.value ());
  }
  Out.Member ("board_id", BoardIdMember (In.Result));
  Out.Member ("expectations", Expectations);
  std::string Reason = SetupByteReason (In.Board, In.Result);
  Out.Member ("setup_byte_reason", Reason.empty () ? json () : json (Reason));
}

/** The serial consoles; COM2 only when it differs from COM1. **/
VOID
ConsoleSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  const sim::BOOT_RESULT &Result  = In.Result;
  auto                   Console  = [&In](const std::string &Text) {
    std::string Shown = Printable (Text, true);
    return In.Options.RawConsole ? Shown : CountRepeatedLines (Shown);
  };

  Out.Title ("Serial console (COM1)");
  Out.Text += Result.Com1.empty () ? "(no output)\n" : Console (Result.Com1);
  if (Out.Text.back () != '\n') {
    Out.Text += "\n";
  }

  if (!Result.Com2.empty () && Result.Com2 != Result.Com1) {
    Out.Title ("Serial console (COM2)");
    Out.Text += Console (Result.Com2);
    if (Out.Text.back () != '\n') {
      Out.Text += "\n";
    }
  } else if (!Result.Com2.empty ()) {
    Out.Text += "(COM2 shows the same text)\n";
  }

  Out.Member ("serial", { { "com1", Result.Com1 }, { "com2", Result.Com2 } });
}

VOID
StatusSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  Out.Title ("Status");
  Out.Text += Format ("  Module entry returned 0x%08X (%s)\n", In.Result.Status,
                      StatusName (In.Result.Status).c_str ());
  StatusMembers (In.Result, Out);
}

/** The record field by field, and as hex bytes in memory order beside its named fields. **/
VOID
RecordSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  const sim::BOOT_RESULT &Result = In.Result;
  Out.Title ("PLATFORM_INFO_RECORD");
  if (Result.ForeignRecordHobs > 0) {
    Out.Text += Format ("  Warning: %zu other HOB(s) under the record's GUID (another module's, or a setup HOB of a "
                        "defaults record under that GUID); they come first in the HOB list, so a later module that "
                        "takes the first HOB of that GUID reads one of them. Shown below: the module's own record.\n",
                        Result.ForeignRecordHobs);
  }
  if (Result.Record.has_value ()) {
    AppendRecord (&Out.Text, *Result.Record);
  } else {
    Out.Text += "  (no record HOB was published)\n";
  }

  Out.Member ("foreign_record_hobs", Result.ForeignRecordHobs, true);
  Out.Member ("record", Result.Record.has_value () ? json (HexBytes (*Result.Record)) : json ());
  Out.Member ("record_fields", Result.Record.has_value () ? RecordFieldsJson (*Result.Record) : json ());
  Out.Member ("board_id", BoardIdMember (Result));
}

/** "hobs": the GUID HOBs with their data; "all_hobs": every HOB. **/
VOID
HobsSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  const std::vector<sim::HOB_INFO> &List = In.Result.Hobs;
  json                             Hobs    = json::array ();
  json                             AllHobs = json::array ();
  Out.ListTitle ("HOBs", List.empty ());

  for (size_t Index = 0; Index < List.size (); Index++) {
    const sim::HOB_INFO &Hob   = List[Index];
    json                Entry = { { "type", Hob.HobType }, { "type_name", HobTypeName (Hob.HobType) } };
    if (Hob.HobType == HOB_TYPE_GUID_EXTENSION) {
      std::string Name = GuidName (Hob.Name);
      Out.Text += Format ("  %2zu  %-19s %s  %5zu bytes%s\n", Index, HobTypeName (Hob.HobType).c_str (),
                          sim::GuidToString (Hob.Name).c_str (), Hob.Data.size (),
                          Name.empty () ? "" : ("  " + Name).c_str ());
      Entry["guid"]        = sim::GuidToString (Hob.Name);
      Entry["data_length"] = Hob.Data.size ();
      Entry["name"]        = Name;
      Entry["data"]        = HexBytes (Hob.Data);
      Hobs.push_back (Entry);
    } else {
      Out.Text += Format ("  %2zu  %s\n", Index, HobTypeName (Hob.HobType).c_str ());
    }

    AllHobs.push_back (Entry);
  }

  Out.Member ("hobs", Hobs);
  Out.Member ("all_hobs", AllHobs);
}

VOID
PpisSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  json Ppis = json::array ();
  Out.ListTitle ("PPIs installed", In.Result.Ppis.empty ());

  for (const EFI_GUID &Ppi : In.Result.Ppis) {
    std::string Name = GuidName (Ppi);
    Out.Text += "  " + sim::GuidToString (Ppi) + (Name.empty () ? "" : "  " + Name) + "\n";
    Ppis.push_back (sim::GuidToString (Ppi));
  }

  Out.Member ("ppis", Ppis);
}

/** Each write to the extended bank in order; in JSON also the last value of each index. **/
VOID
CmosSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  json Cmos   = json::object ();
  json Writes = json::array ();
  Out.ListTitle ("CMOS extended bank writes (ports 72h/73h)", In.Result.CmosExtendedWrites.empty ());

  for (const auto &[Index, Value] : In.Result.CmosExtendedWrites) {
    Out.Text += Format ("  [0x%02X] <- 0x%02X%s\n", Index, Value, Index == CMOS_BOARD_ID_INDEX ? "  board id" : "");
    Cmos[Format ("0x%02X", Index)] = Value;      // the last write to an index wins
    Writes.push_back ({ { "index", Format ("0x%02X", Index) }, { "value", Value } });
  }

  Out.Member ("cmos_extended", Cmos);
  Out.Member ("cmos_extended_writes", Writes);
}

VOID
PostCodesSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  json PostCodes = json::array ();
  Out.ListTitle ("Post codes", In.Result.PostCodes.empty ());

  for (const sim::POST_CODE &Code : In.Result.PostCodes) {
    Out.Text += Format ("  port 0x%X <- %s\n", Code.Port, Hex (Code.Value, Code.Width * 2).c_str ());
    PostCodes.push_back ({ { "port", Format ("0x%X", Code.Port) },
                           { "value", Format ("0x%0*X", Code.Width * 2, Code.Value) } });
  }

  Out.Member ("post_codes", PostCodes);
}

VOID
StatusCodesSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  json StatusCodes = json::array ();
  Out.ListTitle ("Status codes", In.Result.StatusCodes.empty ());

  for (const sim::STATUS_CODE_REPORT &Code : In.Result.StatusCodes) {
    Out.Text += Format ("  type 0x%08X value 0x%08X instance %u\n", Code.Type, Code.Value, Code.Instance);
    StatusCodes.push_back ({ { "type", Format ("0x%08X", Code.Type) },
                             { "value", Format ("0x%08X", Code.Value) },
                             { "instance", Code.Instance } });
  }

  Out.Member ("status_codes", StatusCodes);
}

/** What a board part reported: its section when it has lines, its member when it has a key. **/
VOID
BoardPartSection (
  const sim::REPORT_PART  &Part,
  SECTION_OUTPUT          &Out
  )
{
  if (!Part.Lines.empty ()) {
    Out.Title (Part.Title);
    for (const std::string &Line : Part.Lines) {
      Out.Text += "  " + Printable (Line, false) + "\n";
    }
  }
  if (!Part.JsonKey.empty () && Part.Json != nullptr) {
    Out.Member (Part.JsonKey, *Part.Json);
  }
}

/** Why the boot runner could not do all it was asked; a section only when it says something. **/
VOID
BootRunnerSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  if (!In.Result.BootErrors.empty ()) {
    Out.Title ("Boot runner");
    for (const std::string &Error : In.Result.BootErrors) {
      Out.Text += "  " + Printable (Error, false) + "\n";
    }
  }

  Out.Member ("module_ran", In.Result.ModuleRan != FALSE);
  Out.Member ("boot_errors", In.Result.BootErrors);
}

VOID
SummarySection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  const sim::BOOT_RESULT &Result = In.Result;
  json                   ApMm7   = json::array ();
  Out.Title ("Summary");
  Out.Text += Format ("  Assertions raised:   %llu\n", static_cast<unsigned long long>(Result.Assertions));
  Out.Text += Format ("  SMBus transactions:  %llu\n", static_cast<unsigned long long>(Result.SmbusTransactions));
  Out.Text += Format ("  MM7 (boot CPU):      0x%016llX\n", static_cast<unsigned long long>(Result.Mm7));
  for (size_t Index = 0; Index < Result.ApMm7.size (); Index++) {
    Out.Text += Format ("  MM7 (AP %zu):          0x%016llX\n", Index + 1,
                        static_cast<unsigned long long>(Result.ApMm7[Index]));
    ApMm7.push_back (Format ("0x%016llX", static_cast<unsigned long long>(Result.ApMm7[Index])));
  }

  Out.Text += Format ("  Virtual time:        %llu.%03llu ms (%llu us)\n",
                      static_cast<unsigned long long>(Result.ElapsedUs / 1000),
                      static_cast<unsigned long long>(Result.ElapsedUs % 1000),
                      static_cast<unsigned long long>(Result.ElapsedUs));

  Out.Member ("assertions", Result.Assertions);
  Out.Member ("elapsed_us", Result.ElapsedUs);
  Out.Member ("smbus_transactions", Result.SmbusTransactions);
  Out.Member ("mm7", Format ("0x%016llX", static_cast<unsigned long long>(Result.Mm7)));
  Out.Member ("ap_mm7", ApMm7);
}

/**
  The register trace, when asked for, up to the trace limit: a table, or
  one object per entry. With up to 200000 entries only the form the report
  is made in is made.
**/
VOID
TraceSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  const sim::BOOT_RESULT &Result = In.Result;
  if (!In.Options.Trace) {
    return;
  }

  size_t Shown = Result.Trace.size ();
  if (In.Options.TraceLimit != 0 && Shown > In.Options.TraceLimit) {
    Shown = In.Options.TraceLimit;
  }

  if (In.Json) {
    json Trace = json::array ();
    for (size_t Index = 0; Index < Shown; Index++) {
      const sim::TRACE_ENTRY &Entry = Result.Trace[Index];
      Trace.push_back ({ { "time_ns", Entry.TimeNs },
                         { "space", SpaceName (Entry.Space) },
                         { "write", Entry.Write != FALSE },
                         { "address", Format ("0x%llX", static_cast<unsigned long long>(Entry.Address)) },
                         { "width", Entry.Width },
                         { "value", Format ("0x%llX", static_cast<unsigned long long>(Entry.Value)) },
                         { "name", Entry.Name } });
    }

    Out.Member ("trace", std::move (Trace));
    Out.Member ("trace_omitted", Result.Trace.size () - Shown);
    Out.Member ("trace_dropped", Result.TraceDropped);
    return;
  }

  Out.Title ("Register trace");
  Out.Text += "        time (us)  space  dir  address     width  value               name\n";
  for (size_t Index = 0; Index < Shown; Index++) {
    const sim::TRACE_ENTRY &Entry         = Result.Trace[Index];
    const bool              Event         = Entry.Space == sim::TRACE_SPACE::Event;
    const int               AddressDigits = Entry.Space == sim::TRACE_SPACE::Io ? 4 : 8;
    const int               ValueDigits   = Entry.Width == 0 || Entry.Width > 8 ? 16 : Entry.Width * 2;
    Out.Text += Format ("  %15.3f  %-5s  %-3s  %-10s  %5u  %-18s  %s\n", Entry.TimeNs / 1000.0, SpaceName (Entry.Space),
                        Event ? "" : (Entry.Write ? "W" : "R"),
                        Event ? "" : Hex (Entry.Address, AddressDigits).c_str (), Entry.Width,
                        Event ? "" : Hex (Entry.Value, ValueDigits).c_str (),
                        Printable (Entry.Name, false).c_str ());
  }

  if (Shown < Result.Trace.size ()) {
    Out.Text += Format ("  ... %zu more entries (--trace-limit 0 shows all)\n", Result.Trace.size () - Shown);
  }
  if (Result.TraceDropped != 0) {
    Out.Text += Format ("  ... %llu more accesses past the board's trace buffer were not kept\n",
                        static_cast<unsigned long long>(Result.TraceDropped));
  }
  if (Result.Trace.empty ()) {
    Out.Text += "  (empty)\n";
  }
}

/** With --timeline: the module's steps and the time per device and register. **/
VOID
TimelineSection (
  const REPORT_INPUT  &In,
  SECTION_OUTPUT      &Out
  )
{
  if (!In.Options.Timeline || In.Result.Profile == nullptr) {
    return;
  }
  if (In.Json) {
    Out.Member ("timeline", TimelineJson (*In.Result.Profile, In.Result.Profile->TotalNs ()));
    return;
  }
  Out.Text += "\n" + TimelineText (*In.Result.Profile, In.Result.Profile->TotalNs ());
}

/** A section of the report, by its `--show` name, in the order of the text report. **/
struct SECTION {
  const char    *Name;     // nullptr: the sections of the board parts (PART_SECTIONS), in part order
  VOID          (*Produce) (const REPORT_INPUT &In, SECTION_OUTPUT &Out);
};

constexpr SECTION SECTIONS[] = {
  { "headline",      HeadlineSection },
  { "console",       ConsoleSection },
  { "status",        StatusSection },
  { "record",        RecordSection },
  { "hobs",          HobsSection },
  { "ppis",          PpisSection },
  { "cmos",          CmosSection },
  { "post-codes",    PostCodesSection },
  { "status-codes",  StatusCodesSection },
  { nullptr,         nullptr },
  { "boot-runner",   BootRunnerSection },
  { "summary",       SummarySection },
  { "timeline",      TimelineSection },
  { "trace",         TraceSection },
};

/** The `--show` names of the board parts' sections, by the JSON key of the part. **/
struct PART_SECTION {
  const char    *Name;
  const char    *JsonKey;
};

constexpr PART_SECTION PART_SECTIONS[] = {
  { "gpio",          "gpio_pads" },
  { "setup",         "setup" },
  { "pch",           "pch" },
  { "sideband",      "sideband_messages" },
  { "attributes",    "attribute_store" },
  { "pcd",           "pcd" },
  { "platform-map",  "platform_map" },
  { "flash",         "flash" },
  { "board-debug",   "board_debug_messages" },
};

/** The section of a board part, by its JSON key; "" for a part the table does not know. **/
std::string
PartSectionName (
  const std::string  &JsonKey
  )
{
  for (const PART_SECTION &Row : PART_SECTIONS) {
    if (JsonKey == Row.JsonKey) {
      return Row.Name;
    }
  }
  return "";
}

/**
  The members of the JSON report in their order, which programs see and
  which stays as it is (keys may be added, never moved). The board parts'
  members take the place of the nullptr, in part order.
**/
constexpr const char *JSON_ORDER[] = {
  "status", "status_name", "board", "module_ran", "boot_errors", "identification_path", "identification_source",
  "first_failure", "fru_source", "pdr_source", "flash_source", "setup_defaults_source", "attribute_source",
  "attribute_bytes_source", "foreign_record_hobs", "record", "record_fields", "board_id", "expectations",
  "setup_byte_reason", "cmos_extended", "cmos_extended_writes", "serial", "hobs", "all_hobs", "ppis", "post_codes", "status_codes", nullptr,
  "assertions", "elapsed_us", "smbus_transactions", "mm7", "ap_mm7", "trace", "trace_omitted", "trace_dropped", "timeline",
};

/** Place of a member in JSON_ORDER; a key the list does not hold is a board part's. **/
size_t
JsonPlace (
  const std::string  &Key
  )
{
  size_t Parts = 0;
  for (size_t Index = 0; Index < std::size (JSON_ORDER); Index++) {
    if (JSON_ORDER[Index] == nullptr) {
      Parts = Index;
    } else if (Key == JSON_ORDER[Index]) {
      return Index;
    }
  }
  return Parts;
}

bool
Wanted (
  const REPORT_OPTIONS  &Options,
  const std::string     &Name
  )
{
  // An empty list means that no sections were chosen, and then each name passes, the empty one of
  // an unknown board part included.
  return Options.Sections.empty () ||
         std::find (Options.Sections.begin (), Options.Sections.end (), Name) != Options.Sections.end ();
}

/** Every section --show asks for (all without it), in report order. **/
std::vector<SECTION_OUTPUT>
MakeSections (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result,
  const REPORT_OPTIONS          &Options,
  bool                          Json
  )
{
  const REPORT_INPUT In{ Board, Result, Options,
                         Options.IdentificationPath.empty () ? IdentificationPath (Result) : Options.IdentificationPath,
                         Json };
  std::vector<SECTION_OUTPUT> Sections;
  for (const SECTION &Section : SECTIONS) {
    if (Section.Name == nullptr) {
      for (const sim::REPORT_PART &Part : Result.Parts) {
        if (Wanted (Options, PartSectionName (Part.JsonKey))) {
          BoardPartSection (Part, Sections.emplace_back ());
        }
      }
    } else if (Wanted (Options, Section.Name)) {
      Section.Produce (In, Sections.emplace_back ());
    }
  }
  return Sections;
}

} // namespace

std::string
IdentificationPath (
  const sim::BOOT_RESULT  &Result
  )
{
  std::string Path = PathInMessages ({ Result.Com1 });
  if (Path.empty ()) {
    // The board debug PPI gets the module's error and info messages whatever the debug level.
    Path = PathInMessages (Result.BoardDebugMessages);
  }
  if (!Path.empty ()) {
    return Path;
  }

  return UNKNOWN_PATH;
}

const std::vector<std::string> &
SectionNames (
  VOID
  )
{
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> List;
    for (const SECTION &Section : SECTIONS) {
      if (Section.Name != nullptr) {
        List.push_back (Section.Name);
        continue;
      }
      for (const PART_SECTION &Part : PART_SECTIONS) {
        List.push_back (Part.Name);
      }
    }
    return List;
  }();
  return Names;
}

bool
IsSectionName (
  const std::string  &Name
  )
{
  const std::vector<std::string> &Names = SectionNames ();
  return std::find (Names.begin (), Names.end (), Name) != Names.end ();
}

// Works as a run-length pass: a line is held in Previous with its Count until a different one
// arrives, and Flush then writes it. The lines "a", "a", "a", "b" become "a  [repeated 3 times]"
// and "b". Only neighbouring lines are joined, so two lines that alternate are left as they are.
std::string
CountRepeatedLines (
  const std::string  &Text
  )
{
  std::string Out;
  size_t      Start = 0;
  std::string Previous;
  size_t      Count = 0;
  auto        Flush = [&]() {
    if (Count > 1) {
      Out += Previous + Format ("  [repeated %zu times]\n", Count);
    } else if (Count == 1) {
      Out += Previous + "\n";
    }
  };
  while (Start < Text.size ()) {
    size_t      End  = Text.find ('\n', Start);
    std::string Line = Text.substr (Start, End == std::string::npos ? std::string::npos : End - Start);
    Start = End == std::string::npos ? Text.size () : End + 1;
    // Blank lines separate messages; they are kept as they are.
    if (Count != 0 && Line == Previous && !Line.empty ()) {
      Count++;
      continue;
    }
    Flush ();
    Previous = Line;
    Count    = 1;
  }
  // A text that lacks its last line end keeps lacking it, unless its last line was repeated:
  // "a\nb" comes back unchanged, while "a\na" gives the repeat line with a line end.
  if (Count > 1 || Text.empty () || Text.back () == '\n') {
    Flush ();
  } else {
    Out += Previous;      // the last line had no line end
  }
  return Out;
}

std::string
GuidName (
  const EFI_GUID  &Guid
  )
{
  const std::string Text = sim::GuidToString (Guid);
  for (const NAMED_GUID &Row : KNOWN_GUIDS) {
    if (Text == Row.Text) {
      return Row.Name;
    }
  }

  return "";
}

std::string
SetupApplyText (
  const std::vector<sim::SETUP_APPLY_RESULT>  &Results,
  size_t                                      BytesPerLine
  )
{
  // Lists the status of every variable first and then dumps those that have a HOB. BytesPerLine is
  // the step of the dump loop and must be above zero for that loop to end.
  std::string Out;
  Section (&Out, "Setup variables after the overlays (ReadSetupField, offset 0, 1 byte)");
  for (const sim::SETUP_APPLY_RESULT &Result : Results) {
    Out += Format ("  %-28s 0x%08X %-22s %s\n", Result.Variable.c_str (), Result.Status,
                   StatusName (Result.Status).c_str (),
                   Result.Data.has_value () ? Format ("HOB of %zu bytes", Result.Data->size ()).c_str () : "no HOB");
  }

  for (const sim::SETUP_APPLY_RESULT &Result : Results) {
    if (!Result.Data.has_value ()) {
      continue;
    }

    Section (&Out, (Result.Variable + " " + sim::GuidToString (Result.Guid)).c_str ());
    const std::vector<UINT8> &Data = *Result.Data;
    // The last row may be short: 40 bytes at 16 per line give rows 0000, 0010 and 0020, the last
    // with 8 bytes. An empty HOB leaves a title with no rows.
    for (size_t Offset = 0; Offset < Data.size (); Offset += BytesPerLine) {
      Out += Format ("  %04zX:", Offset);
      for (size_t Index = Offset; Index < Data.size () && Index < Offset + BytesPerLine; Index++) {
        Out += Format (" %02x", Data[Index]);
      }
      Out += "\n";
    }
  }

  return Out;
}

std::string
SetupApplyJson (
  const std::vector<sim::SETUP_APPLY_RESULT>  &Results
  )
{
  using json = nlohmann::ordered_json;

  json Out = json::object ();
  for (const sim::SETUP_APPLY_RESULT &Result : Results) {
    // Variables are the keys, so a second result for the same name replaces the first. "data"
    // tells a missing HOB (null) from an empty one (an empty string).
    Out[Result.Variable] = { { "status", Format ("0x%08X", Result.Status) },
                             { "status_name", StatusName (Result.Status) },
                             { "guid", sim::GuidToString (Result.Guid) },
                             { "data", Result.Data.has_value () ? json (HexBytes (*Result.Data)) : json (nullptr) } };
  }

  return Out.dump (2) + "\n";
}

std::string
StatusName (
  UINT32  Status
  )
{
  for (const NAMED_STATUS &Row : STATUS_NAMES) {
    if (Row.Value == Status) {
      return Row.Name;
    }
  }

  return "unknown status";
}

std::string
BoardIdName (
  UINT8  BoardId
  )
{
  for (const NAMED_BOARD_ID &Row : BOARD_ID_NAMES) {
    if (Row.Id == BoardId) {
      return Row.Name;
    }
  }

  // Only ids with no row get here: 0x20 lies in the range and gets the general text, while 0 and
  // 0x30 give an empty string, which AppendRecord takes as no name to show.
  return BoardId >= 1 && BoardId <= 0x25 ? "Platform Data region type" : "";
}

std::string
HobTypeName (
  UINT16  Type
  )
{
  switch (Type) {
    case 0x0001:  return "HANDOFF";
    case 0x0002:  return "MEMORY_ALLOCATION";
    case 0x0003:  return "RESOURCE_DESCRIPTOR";
    case 0x0004:  return "GUID_EXTENSION";
    case 0x0005:  return "FV";
    case 0x0006:  return "CPU";
    case 0x0007:  return "MEMORY_POOL";
    case 0x0009:  return "FV2";
    case 0x000A:  return "LOAD_PEIM_UNUSED";
    case 0x000B:  return "UEFI_CAPSULE";
    case 0x000C:  return "FV3";
    case 0xFFFE:  return "UNUSED";
    case 0xFFFF:  return "END_OF_HOB_LIST";
    default:      return "type " + Hex (Type, 4);
  }
}

std::string
SectionText (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result,
  const REPORT_OPTIONS          &Options,
  const std::string             &Name
  )
{
  REPORT_OPTIONS One = Options;
  One.Sections       = { Name };
  std::string Text;
  for (const SECTION_OUTPUT &Section : MakeSections (Board, Result, One, false)) {
    Text += Section.Text;
  }
  return Text;
}

std::string
HumanReport (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result,
  const REPORT_OPTIONS          &Options
  )
{
  std::string Out;
  for (const SECTION_OUTPUT &Section : MakeSections (Board, Result, Options, false)) {
    Out += Section.Text;
  }

  //
  // A board part's section asked for by --show that this board does not
  // have says so, rather than printing nothing.
  //
  for (const std::string &Name : Options.Sections) {
    bool Part  = false;
    bool Shown = false;
    for (const PART_SECTION &Row : PART_SECTIONS) {
      Part = Part || Name == Row.Name;
    }
    for (const sim::REPORT_PART &Reported : Result.Parts) {
      Shown = Shown || (PartSectionName (Reported.JsonKey) == Name && !Reported.Lines.empty ());
    }
    if (Part && !Shown) {
      Out += "\n(--show " + Name + ": this board has none" +
             (Name == "flash" ? std::string (": no flash image; --flash or [flash] image gives one") : "") + ")\n";
    }
  }

  // A report that starts with a section (--show without the headline) starts with its title.
  if (!Out.empty () && Out[0] == '\n') {
    Out.erase (0, 1);
  }
  return Out;
}

std::string
JsonReport (
  const sim::BOARD_DESCRIPTION  &Board,
  const sim::BOOT_RESULT        &Result,
  const REPORT_OPTIONS          &Options
  )
{
  //
  // The members of the sections in JSON_ORDER. A key that two sections
  // give (status, board_id, module_ran) is there once; --show leaves out
  // the members that belong to the whole report only.
  //
  std::vector<SECTION_OUTPUT> Sections = MakeSections (Board, Result, Options, true);
  std::vector<MEMBER *>       Members;
  for (SECTION_OUTPUT &Section : Sections) {
    for (MEMBER &Member : Section.Members) {
      if (!Member.WholeReportOnly || Options.Sections.empty ()) {
        Members.push_back (&Member);
      }
    }
  }
  std::stable_sort (Members.begin (), Members.end (), [](const MEMBER *A, const MEMBER *B) {
    return JsonPlace (A->Key) < JsonPlace (B->Key);
  });

  json Report = json::object ();
  for (MEMBER *Member : Members) {
    Report[Member->Key] = std::move (Member->Value);
  }

  //
  // Console and FRU texts come from the board and need not be UTF-8: replace
  // what is not, rather than fail the whole report.
  //
  return Report.dump (2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace report
