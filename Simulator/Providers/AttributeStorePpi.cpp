/** @file
  The attribute store of the board and its two PPIs.

  The read PPI copies a value into the caller's buffer and, when the buffer
  is too small, gives back EFI_BUFFER_TOO_SMALL with the size needed. The
  direct PPI hands out a pointer to the stored value. Each PPI serves one
  namespace: the read PPI the board's attribute namespace, the direct PPI
  its own GUID; a read in another namespace finds nothing. A failure named
  by the board description ends every read of that attribute with its
  status. Every read is traced and counted for the report.

  [attributes] read_ppi, direct_ppi, clear; [attributes.text] NAME = "text";
  [attributes.bytes] NAME = "hex"; [attributes.fail] NAME = status.
**/
#include "AttributeStorePpi.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <Providers/ProvidedPpi.h>

#include <Ppi/AttributeDirect.h>
#include <Ppi/AttributeRead.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace sim {

namespace {

/** Longest attribute name read from the module (characters). **/
constexpr size_t MAX_ATTRIBUTE_NAME_CHARS = 1024;

// Statuses are kept in the 32-bit EFI form, where bit 31 marks an error, so the report shows the
// same numbers whatever the host's word size. Finish converts them with NativeStatus just before
// they go back to the caller.
constexpr UINT32 STATUS32_SUCCESS          = 0x00000000u;
constexpr UINT32 STATUS32_INVALID_PARAMETER = 0x80000002u;
constexpr UINT32 STATUS32_BUFFER_TOO_SMALL = 0x80000005u;
constexpr UINT32 STATUS32_NOT_FOUND        = 0x8000000Eu;

/** UTF-16 code units of UTF-8 text; a malformed sequence becomes U+FFFD. **/
std::u16string
Utf8ToUtf16 (
  const std::string  &Text
  )
{
  // Each pass decodes one sequence: Extra is the number of continuation bytes the lead byte
  // announces, and 4 marks a byte that cannot start a sequence. For C3 A9, Extra is 1, Code starts
  // as 3 and becomes (3 << 6) | 0x29 = 0xE9.
  std::u16string Out;
  for (size_t Index = 0; Index < Text.size ();) {
    unsigned char Lead  = static_cast<unsigned char>(Text[Index]);
    size_t        Extra = Lead < 0x80 ? 0 : (Lead >> 5) == 0x6 ? 1 : (Lead >> 4) == 0xE ? 2 : (Lead >> 3) == 0x1E ? 3 : 4;
    char32_t      Code  = Extra == 0 ? Lead : Extra == 1 ? (Lead & 0x1F) : Extra == 2 ? (Lead & 0x0F) : (Lead & 0x07);
    // This bound must hold before the loop below reads the continuation bytes; a sequence cut off
    // by the end of the text fails here instead of being read past the end.
    bool          Ok    = Extra < 4 && Index + Extra < Text.size () + (Extra == 0 ? 1 : 0);
    for (size_t Next = 1; Ok && Next <= Extra; Next++) {
      unsigned char C = static_cast<unsigned char>(Text[Index + Next]);
      Ok   = (C & 0xC0) == 0x80;
      Code = (Code << 6) | (C & 0x3F);
    }

    // Only the lead byte is skipped on failure, so decoding resumes at the very next byte and a
    // valid character right after a broken sequence is kept.
    if (!Ok || Code > 0x10FFFF) {
      Out += u'\uFFFD';
      Index++;
      continue;
    }

    // Code points above the 16-bit range need a surrogate pair. U+1F600 leaves 0xF600 after the
    // subtraction, which splits into 0xD83D and 0xDE00.
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (Code >> 10));
      Out += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
    } else {
      Out += static_cast<char16_t>(Code);
    }

    Index += Extra + 1;
  }

  return Out;
}

/** UTF-8 of UTF-16 code units; an unpaired surrogate becomes U+FFFD. **/
std::string
Utf16ToUtf8 (
  const char16_t  *Text,
  size_t          Length
  )
{
  std::string Out;
  for (size_t Index = 0; Index < Length; Index++) {
    char32_t Code = Text[Index];
    // The Index + 1 < Length test comes before the look at the following unit, so a high surrogate
    // at the very end counts as unpaired. A valid pair consumes two units through the ++Index
    // below: D83D DE00 gives 0x1F600.
    if (Code >= 0xD800 && Code <= 0xDBFF && Index + 1 < Length && Text[Index + 1] >= 0xDC00 &&
        Text[Index + 1] <= 0xDFFF) {
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[++Index] - 0xDC00);
    } else if (Code >= 0xD800 && Code <= 0xDFFF) {
      Code = 0xFFFD;
    }

    // The size of Code selects one to four output bytes, six payload bits in each continuation
    // byte. U+20AC takes the three-byte branch and becomes E2 82 AC.
    if (Code < 0x80) {
      Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
      Out += static_cast<char>(0xC0 | (Code >> 6));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Out += static_cast<char>(0xE0 | (Code >> 12));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (Code >> 18));
      Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }

  return Out;
}

/** The module's NUL-terminated UTF-16 name as UTF-8, read at most MAX_ATTRIBUTE_NAME_CHARS far. **/
std::string
NameFromModule (
  CONST CHAR16  *Name
  )
{
  // The length test stands before the read, so a name without a terminator is cut at the limit.
  // Such a cut name is then looked up, traced and counted in its shortened form. Name must not be
  // null; both PPI functions check that first.
  size_t Length = 0;
  while (Length < MAX_ATTRIBUTE_NAME_CHARS && Name[Length] != 0) {
    Length++;
  }

  return Utf16ToUtf8 (reinterpret_cast<const char16_t *>(Name), Length);
}

// Gives the four statuses this store produces itself by name. Other values, which can come from
// the board's fail table, are shown as hex.
std::string
StatusText (
  UINT32  Status
  )
{
  switch (Status) {
    case STATUS32_SUCCESS:           return "EFI_SUCCESS";
    case STATUS32_INVALID_PARAMETER: return "EFI_INVALID_PARAMETER";
    case STATUS32_BUFFER_TOO_SMALL:  return "EFI_BUFFER_TOO_SMALL";
    case STATUS32_NOT_FOUND:         return "EFI_NOT_FOUND";
    default:                         return TomlHex (Status);
  }
}

// Finds the attribute by exact name, or appends an empty one, so setting a name twice replaces its
// value and does not add a second entry. The reference points into the vector and is valid only
// until the next attribute is added or the list is cleared.
ATTRIBUTE &
AttributeNamed (
  ATTRIBUTE_STORE_DESCRIPTION  &Store,
  const std::string            &Name
  )
{
  for (ATTRIBUTE &Attribute : Store.Attributes) {
    if (Attribute.Name == Name) {
      return Attribute;
    }
  }

  Store.Attributes.push_back (ATTRIBUTE{ Name, {}, FALSE });
  return Store.Attributes.back ();
}

/** One sub-table of name = value keys; each value goes through Add (false: Fail was called). **/
template <typename ADD>
bool
ReadNamedValues (
  TOML_TABLE  &Attributes,
  const char  *Key,
  ADD         Add
  )
{
  // A missing sub-table is not an error in itself: Add is never called and the result is the
  // parent table's own state.
  std::unique_ptr<TOML_TABLE> Table = Attributes.SubTable (Key);
  if (Table == nullptr) {
    return Attributes.Ok ();
  }

  for (auto &&[Name, Value] : Table->Table ()) {
    const std::string Text (Name.str ());
    if (Text.empty ()) {
      return Table->Fail (Name.source (), "an attribute name cannot be empty");
    }
    if (!Add (*Table, Text, Value)) {
      return false;
    }
  }

  return Table->Ok ();
}

// Applies the [attributes] section on top of what the description already holds; without the
// section nothing changes. The sub-tables are read in the order text, bytes, fail, and the first
// one that fails stops the rest.
bool
ReadToml (
  BOARD_TOML         &Toml,
  ATTRIBUTE_STORE_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Attributes = Toml.Section ("attributes");
  if (Attributes == nullptr) {
    return true;
  }

  BOOLEAN Clear = FALSE;
  Attributes->Bool ("read_ppi", &Board.AttributeReadPpi);
  Attributes->Bool ("direct_ppi", &Board.AttributeDirectPpi);
  Attributes->Bool ("clear", &Clear);
  // Clearing has to happen before the sub-tables are read, otherwise it would also drop the
  // entries this same section adds.
  if (Clear) {
    Board.Attributes.clear ();
    Board.AttributeFailures.clear ();
  }

  // Given collects only names from this section's text and bytes tables. Replacing an attribute
  // the description already had is therefore allowed, while naming one in both tables is an error.
  std::vector<std::string> Given;
  auto                     Once = [&Given](TOML_TABLE &Table, const std::string &Name, const toml::node &Value) {
    for (const std::string &Seen : Given) {
      if (Seen == Name) {
        return Table.Fail (Value.source (), "attribute '" + Name + "' is given in both [attributes.text] and "
                           "[attributes.bytes]");
      }
    }
    Given.push_back (Name);
    return true;
  };

  bool Ok = ReadNamedValues (*Attributes, "text", [&](TOML_TABLE &Table, const std::string &Name, const toml::node &Value) {
    if (!Value.is_string ()) {
      return Table.Fail (Value.source (), Table.KeyName (Name.c_str ()) + " must be a string (the UTF-16 text value)");
    }
    SetAttributeText (Board, Name, Value.as_string ()->get ());
    // The limit applies to the stored UTF-16 form, so it is tested after the conversion. Each unit
    // takes two bytes and the terminator two more: under the 65535 bytes of the message, 32766
    // units fit (65534 bytes) and 32767 do not.
    if (AttributeNamed (Board, Name).Value.size () > MAX_ATTRIBUTE_VALUE_BYTES) {
      return Table.Fail (Value.source (), Table.KeyName (Name.c_str ()) + " is longer than 65535 bytes in UTF-16");
    }
    return Once (Table, Name, Value);
  });
  Ok = Ok && ReadNamedValues (*Attributes, "bytes", [&](TOML_TABLE &Table, const std::string &Name, const toml::node &Value) {
    std::vector<UINT8> Bytes;
    // The type test must come first, because as_string gives a null pointer for a node that is not
    // a string.
    if (!Value.is_string () || !ParseHexBytes (Value.as_string ()->get (), &Bytes)) {
      return Table.Fail (Value.source (), Table.KeyName (Name.c_str ()) + " must be a string of hex bytes (for "
                         "example \"02\" or \"88 77 66 55 44 33 22 11\")");
    }
    if (Bytes.size () > MAX_ATTRIBUTE_VALUE_BYTES) {
      return Table.Fail (Value.source (), Table.KeyName (Name.c_str ()) + " holds more than 65535 bytes");
    }
    SetAttributeBytes (Board, Name, std::move (Bytes));
    return Once (Table, Name, Value);
  });
  Ok = Ok && ReadNamedValues (*Attributes, "fail", [&](TOML_TABLE &Table, const std::string &Name, const toml::node &Value) {
    // Zero is refused because it is the success status: Find would return no attribute together
    // with success, and the module would see a successful read that delivered nothing. The range
    // is checked on the 64-bit TOML integer, before the cast to UINT32 could drop high bits.
    if (!Value.is_integer () || Value.as_integer ()->get () <= 0 || Value.as_integer ()->get () > 0xFFFFFFFF) {
      return Table.Fail (Value.source (), Table.KeyName (Name.c_str ()) + " must be a status from 0x1 to 0xFFFFFFFF "
                         "(for example 0x80000007, EFI_DEVICE_ERROR)");
    }
    SetAttributeFailure (Board, Name, static_cast<UINT32>(Value.as_integer ()->get ()));
    return true;
  });
  return Ok && Attributes->CheckUnknown ();
}

/** One kind of read as the report counts it. **/
struct READ_COUNT {
  const char    *Ppi;
  std::string   Name;
  UINT32        Status;
  UINT32        Size;      // value size (or the size needed)
  UINT64        Count;
};

// Serves both PPIs from one description and records the reads for the report. The PPI functions
// are static and find their object through mActive, so only one store may exist at a time, and it
// must outlive the last call a module makes through either PPI.
class ATTRIBUTE_STORE : public BOARD_PART {
public:
  explicit ATTRIBUTE_STORE (const ATTRIBUTE_STORE_DESCRIPTION &Description) : mDescription (Description)
  {
    mActive = this;
  }
  ~ATTRIBUTE_STORE () override { mActive = nullptr; }

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Finish traces through mBoard, so it has to be set before a module can reach either PPI.
    mBoard = &Boot.Board;
    if (mDescription.AttributeReadPpi) {
      CheckFoundationCall (Boot, mReadPpi.Install (*Boot.Foundation), "install the attribute read PPI");
    }
    if (mDescription.AttributeDirectPpi) {
      CheckFoundationCall (Boot, mDirectPpi.Install (*Boot.Foundation), "install the attribute direct PPI");
    }
  }

  // Builds the report twice from the same counts: aligned text lines for people and a JSON object
  // for tools. Reads appear in the order in which each kind first occurred.
  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    std::vector<std::string> Lines;
    nlohmann::ordered_json   Reads = nlohmann::ordered_json::array ();
    Lines.push_back (std::string ("read PPI ") + (mDescription.AttributeReadPpi ? "installed" : "absent") +
                     ", direct PPI " + (mDescription.AttributeDirectPpi ? "installed" : "absent") + "; " +
                     std::to_string (mDescription.Attributes.size ()) + " attributes, " +
                     std::to_string (mDescription.AttributeFailures.size ()) + " set to fail");
    for (const READ_COUNT &Read : mReads) {
      // snprintf cuts the line to the buffer, so a very long attribute name is shortened in the
      // text report; the JSON entry below keeps the full name.
      char Line[256];
      std::snprintf (Line, sizeof Line, "%-6s %-28s %-21s %5u bytes%s", Read.Ppi, Read.Name.c_str (),
                     StatusText (Read.Status).c_str (), Read.Size,
                     Read.Count > 1 ? ("  x" + std::to_string (Read.Count)).c_str () : "");
      Lines.push_back (Line);
      char Status[16];
      std::snprintf (Status, sizeof Status, "0x%08X", Read.Status);
      // Each element is a pair that starts with a string, which makes the JSON library build an
      // object and not a nested array.
      Reads.push_back ({ { "ppi", Read.Ppi }, { "name", Read.Name }, { "status", Status },
                         { "size", Read.Size }, { "count", Read.Count } });
    }

    Boot.Result.Parts.push_back (MakeReportPart ("Attribute store reads", std::move (Lines), "attribute_store",
                                                 nlohmann::ordered_json{
                                                   { "read_ppi", mDescription.AttributeReadPpi != FALSE },
                                                   { "direct_ppi", mDescription.AttributeDirectPpi != FALSE },
                                                   { "attributes", mDescription.Attributes.size () },
                                                   { "reads", std::move (Reads) } }));
  }

private:
  /** The stored attribute, or nullptr; *Failure set when the description makes it fail. **/
  const ATTRIBUTE *
  Find (
    const std::string  &Name,
    UINT32             *Failure
    ) const
  {
    *Failure = STATUS32_SUCCESS;
    // Failures are searched before the values, so a failing attribute hides its stored value, and
    // a name that has no value at all still returns the chosen status instead of EFI_NOT_FOUND.
    for (const ATTRIBUTE_FAILURE &Entry : mDescription.AttributeFailures) {
      if (Entry.Name == Name) {
        *Failure = Entry.Status;
        return nullptr;
      }
    }

    for (const ATTRIBUTE &Attribute : mDescription.Attributes) {
      if (Attribute.Name == Name) {
        return &Attribute;
      }
    }

    *Failure = STATUS32_NOT_FOUND;
    return nullptr;
  }

  /** Trace and count one read; returns Status in the host's form. **/
  EFI_STATUS
  Finish (
    const char         *Ppi,
    const std::string  &Name,
    UINT32             Status,
    UINT32             Size,
    const std::string  &Detail
    )
  {
    mBoard->TraceEvent (std::string ("attribute ") + Ppi + " \"" + Name + "\": " + StatusText (Status) + ", " +
                        std::to_string (Size) + " bytes" + Detail);
    // Detail is traced but is not part of the key. A miss caused by a foreign namespace and a miss
    // of an unknown name therefore share one entry if PPI and name are equal.
    for (READ_COUNT &Read : mReads) {
      if (std::strcmp (Read.Ppi, Ppi) == 0 && Read.Name == Name && Read.Status == Status && Read.Size == Size) {
        Read.Count++;
        return NativeStatus (Status);
      }
    }

    mReads.push_back (READ_COUNT{ Ppi, Name, Status, Size, 1 });
    return NativeStatus (Status);
  }

  // Follows the usual two-call pattern. For the text "AB", stored as 6 bytes, a call with *Size 4
  // returns EFI_BUFFER_TOO_SMALL and sets *Size to 6; a second call with 6 copies the value. Where
  // the lookup fails, *Size is left as the caller set it.
  static EFI_STATUS EFIAPI
  ReadAttribute (
    ATTRIBUTE_READ_PPI  *This,
    CONST EFI_GUID      *Namespace,
    CONST CHAR16        *Name,
    UINT32              *Attributes,
    UINT16              *Size,
    VOID                *Buffer
    )
  {
    ATTRIBUTE_STORE &Store = *mActive;
    if (Name == nullptr || Size == nullptr || Namespace == nullptr) {
      return Store.Finish ("read", Name == nullptr ? "" : NameFromModule (Name), STATUS32_INVALID_PARAMETER, 0,
                           " (null argument)");
    }

    const std::string Text = NameFromModule (Name);
    // Namespaces are compared by content, because the module passes a pointer to its own copy of
    // the GUID.
    if (std::memcmp (Namespace, &gAttributeNamespaceGuid, sizeof (EFI_GUID)) != 0) {
      return Store.Finish ("read", Text, STATUS32_NOT_FOUND, 0, " (not in the attribute namespace)");
    }

    UINT32          Failure;
    const ATTRIBUTE *Attribute = Store.Find (Text, &Failure);
    if (Attribute == nullptr) {
      // An attribute set to fail with EFI_NOT_FOUND is traced without the remark, just like one
      // that does not exist.
      return Store.Finish ("read", Text, Failure, 0, Failure == STATUS32_NOT_FOUND ? "" : " (set to fail)");
    }

    // The cast keeps the size intact only up to 65535 bytes. ReadToml enforces its limit, while
    // the setters accept any length, so code that calls them directly has to respect it.
    const UINT16 Needed = static_cast<UINT16>(Attribute->Value.size ());
    // The caller's capacity must be saved first, since *Size is both input and output and is
    // overwritten on the next line.
    const UINT16 Room   = *Size;
    *Size = Needed;
    if (Room < Needed) {
      return Store.Finish ("read", Text, STATUS32_BUFFER_TOO_SMALL, Needed,
                           " needed, buffer " + std::to_string (Room));
    }
    // Tested after the room check, so a size query with a null buffer and size 0 gets
    // EFI_BUFFER_TOO_SMALL and the needed size. A null buffer is an invalid parameter only when
    // the stated size would have been enough. An empty value needs no buffer and succeeds.
    if (Buffer == nullptr && Needed != 0) {
      return Store.Finish ("read", Text, STATUS32_INVALID_PARAMETER, Needed, " (no buffer)");
    }

    if (Needed != 0) {
      std::memcpy (Buffer, Attribute->Value.data (), Needed);
    }
    // The attributes output is optional and is written only when the read succeeds.
    if (Attributes != nullptr) {
      *Attributes = 0;
    }
    return Store.Finish ("read", Text, STATUS32_SUCCESS, Needed, " " + AttributeValueText (*Attribute));
  }

  // Gives out the address of the stored bytes without a copy, so there is no buffer to size. The
  // pointer stays good only while the description keeps that value: setting the attribute again or
  // clearing the list would invalidate it. *Value and *Size are written only on success.
  static EFI_STATUS EFIAPI
  GetAttribute (
    ATTRIBUTE_DIRECT_PPI  *This,
    CONST EFI_GUID        *Namespace,
    CONST CHAR16          *Name,
    UINT16                *Size,
    VOID                  **Value
    )
  {
    ATTRIBUTE_STORE &Store = *mActive;
    if (Name == nullptr || Size == nullptr || Value == nullptr || Namespace == nullptr) {
      return Store.Finish ("direct", Name == nullptr ? "" : NameFromModule (Name), STATUS32_INVALID_PARAMETER, 0,
                           " (null argument)");
    }

    const std::string Text = NameFromModule (Name);
    if (std::memcmp (Namespace, &gAttributeDirectPpiGuid, sizeof (EFI_GUID)) != 0) {
      return Store.Finish ("direct", Text, STATUS32_NOT_FOUND, 0, " (not in the direct PPI's namespace)");
    }

    UINT32          Failure;
    const ATTRIBUTE *Attribute = Store.Find (Text, &Failure);
    if (Attribute == nullptr) {
      return Store.Finish ("direct", Text, Failure, 0, Failure == STATUS32_NOT_FOUND ? "" : " (set to fail)");
    }

    // The value stays owned by the store: the module only reads it.
    *Value = const_cast<UINT8 *>(Attribute->Value.data ());
    *Size  = static_cast<UINT16>(Attribute->Value.size ());
    return Store.Finish ("direct", Text, STATUS32_SUCCESS, *Size, " " + AttributeValueText (*Attribute));
  }

  // Set by the constructor and reset by the destructor; both PPI functions dereference it without
  // a test.
  static inline ATTRIBUTE_STORE  *mActive = nullptr;

  // Held by reference, so the description must outlive the store. Find hands out pointers into it,
  // and Collect reads its counts at the end.
  const ATTRIBUTE_STORE_DESCRIPTION     &mDescription;
  BOARD                                 *mBoard = nullptr;
  std::vector<READ_COUNT>               mReads;
  PROVIDED_PPI<ATTRIBUTE_READ_PPI>      mReadPpi{ gAttributeReadPpiGuid, { nullptr, ReadAttribute } };
  PROVIDED_PPI<ATTRIBUTE_DIRECT_PPI>    mDirectPpi{ gAttributeDirectPpiGuid, { nullptr, GetAttribute } };
};

} // namespace

// Stores the text as a module expects a CHAR16 string in memory: low byte first, with a two-byte
// terminator that counts towards the size. "AB" becomes 41 00 42 00 00 00, and an empty text still
// takes two bytes.
VOID
SetAttributeText (
  ATTRIBUTE_STORE_DESCRIPTION  &Store,
  const std::string            &Name,
  const std::string            &Text
  )
{
  std::u16string     Wide = Utf8ToUtf16 (Text);
  std::vector<UINT8> Bytes;
  for (char16_t Unit : Wide) {
    Bytes.push_back (static_cast<UINT8>(Unit & 0xFF));
    Bytes.push_back (static_cast<UINT8>(Unit >> 8));
  }

  Bytes.push_back (0);
  Bytes.push_back (0);
  ATTRIBUTE &Attribute = AttributeNamed (Store, Name);
  Attribute.Value      = std::move (Bytes);
  Attribute.IsText     = TRUE;
}

// Stores the bytes exactly as given, with no terminator. If the name held text before, the value
// is replaced and is shown as hex from then on.
VOID
SetAttributeBytes (
  ATTRIBUTE_STORE_DESCRIPTION  &Store,
  const std::string            &Name,
  std::vector<UINT8>           Bytes
  )
{
  ATTRIBUTE &Attribute = AttributeNamed (Store, Name);
  Attribute.Value      = std::move (Bytes);
  Attribute.IsText     = FALSE;
}

// Keeps one entry per name, and the last status set wins. A stored value of the same name is left
// in place, though Find no longer reaches it.
VOID
SetAttributeFailure (
  ATTRIBUTE_STORE_DESCRIPTION  &Store,
  const std::string            &Name,
  UINT32                       Status
  )
{
  for (ATTRIBUTE_FAILURE &Entry : Store.AttributeFailures) {
    if (Entry.Name == Name) {
      Entry.Status = Status;
      return;
    }
  }

  Store.AttributeFailures.push_back (ATTRIBUTE_FAILURE{ Name, Status });
}

// Makes the value readable for the trace: text in quotes, bytes as hex. The bytes 02 1f give "hex
// 02 1f", and an empty byte value gives just "hex".
std::string
AttributeValueText (
  const ATTRIBUTE  &Attribute
  )
{
  if (Attribute.IsText) {
    std::u16string Wide;
    // Joins two bytes to one unit, low byte first, reversing SetAttributeText. The Index + 1 test
    // keeps the second read inside the value.
    for (size_t Index = 0; Index + 1 < Attribute.Value.size (); Index += 2) {
      Wide += static_cast<char16_t>(Attribute.Value[Index] | (Attribute.Value[Index + 1] << 8));
    }
    // Removes only the one terminator that SetAttributeText appended; a NUL that belongs to the
    // text itself stays.
    if (!Wide.empty () && Wide.back () == 0) {
      Wide.pop_back ();
    }

    return "\"" + Utf16ToUtf8 (Wide.data (), Wide.size ()) + "\"";
  }

  std::string Text = "hex";
  for (UINT8 Byte : Attribute.Value) {
    // Room for exactly one space, two hex digits and the terminating NUL.
    char Pair[4];
    std::snprintf (Pair, sizeof Pair, " %02x", Byte);
    Text += Pair;
  }

  return Text;
}

// Ties the part's name to its two steps: ReadToml fills the description from the board file, and
// CreatePart makes the ATTRIBUTE_STORE that serves it.
const BOARD_PART_TYPE<ATTRIBUTE_STORE_DESCRIPTION> gAttributeStorePpi = { "attribute-store-ppi", ReadToml, CreatePart<ATTRIBUTE_STORE> };

} // namespace sim
