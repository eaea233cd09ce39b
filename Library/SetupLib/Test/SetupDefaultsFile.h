/** @file
  Test-only builder of setup defaults files, laid out byte by byte from the
  file format: FFS file header, sections (length, type, HeaderSize,
  default-info list, 28-byte variable store header) and authenticated
  variable records (60-byte header, UTF-16 name, data), each 4-byte aligned.
  Every field can be overridden, so damaged files are as easy to make as
  good ones.
**/
#ifndef LIBRARY_SETUP_LIB_TEST_SETUP_DEFAULTS_FILE_H_
#define LIBRARY_SETUP_LIB_TEST_SETUP_DEFAULTS_FILE_H_

#include <Base.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace setup_test {

/** Name of the defaults file, written out here a second time. **/
inline constexpr EFI_GUID DEFAULTS_FILE_NAME =
  { 0x1AE42876, 0x008F, 0x4161, { 0xB2, 0xB7, 0x1C, 0x0D, 0x15, 0xC5, 0xEF, 0x43 } };

constexpr UINT8  FFS_TYPE_FREEFORM = 0x02;
constexpr UINT8  SECTION_TYPE_RAW  = 0x19;
constexpr UINT16 RECORD_START_ID   = 0x55AA;
constexpr UINT8  RECORD_STATE_ADDED = 0x3F;
constexpr size_t RECORD_HEADER     = 60;
constexpr size_t STORE_HEADER      = 28;

/** One variable record. Overrides replace the computed field values. **/
struct RECORD {
  EFI_GUID                 Guid{};
  std::vector<UINT8>       Data;
  std::u16string           Name       = u"Var";
  UINT16                   StartId    = RECORD_START_ID;
  UINT8                    State      = RECORD_STATE_ADDED;
  UINT32                   Attributes = 0x00000007;
  std::optional<UINT32>    NameSize;                   // default: bytes of Name with its NUL
  std::optional<UINT32>    DataSize;                   // default: bytes of Data
  BOOLEAN                  HeaderOnly = FALSE;         // only the 60-byte header, no name or data bytes
};

/** One section: default-info list, store header, records, then raw bytes. **/
struct SECTION {
  std::vector<std::pair<UINT16, UINT16>>  DefaultInfo;
  std::vector<RECORD>                     Records;
  std::vector<UINT8>                      Tail;        // raw bytes after the last record, 4-byte aligned
  std::optional<UINT32>                   Length;      // default: the bytes built (24 bits)
  std::optional<UINT16>                   HeaderSize;  // default: 2 + 4 per default-info entry

  SECTION (
    std::vector<std::pair<UINT16, UINT16>>  DefaultInfoIn = { { 0, 0 } },
    std::vector<RECORD>                     RecordsIn     = {},
    std::vector<UINT8>                      TailIn        = {},
    std::optional<UINT32>                   LengthIn      = std::nullopt,
    std::optional<UINT16>                   HeaderSizeIn  = std::nullopt
    ) : DefaultInfo (std::move (DefaultInfoIn)), Records (std::move (RecordsIn)), Tail (std::move (TailIn)),
        Length (LengthIn), HeaderSize (HeaderSizeIn) {}
};

inline VOID
Put16 (
  std::vector<UINT8>  &Bytes,
  size_t              At,
  UINT16              Value
  )
{
  Bytes[At]     = static_cast<UINT8>(Value);
  Bytes[At + 1] = static_cast<UINT8>(Value >> 8);
}

inline VOID
Put32 (
  std::vector<UINT8>  &Bytes,
  size_t              At,
  UINT32              Value
  )
{
  Put16 (Bytes, At, static_cast<UINT16>(Value));
  Put16 (Bytes, At + 2, static_cast<UINT16>(Value >> 16));
}

/** Pad with erased flash (0xFF) to a multiple of 4. **/
inline VOID
Align4 (
  std::vector<UINT8>  &Bytes
  )
{
  while (Bytes.size () % 4 != 0) {
    Bytes.push_back (0xFF);
  }
}

/** A record's bytes: header, name, data (not padded). **/
inline std::vector<UINT8>
RecordBytes (
  const RECORD  &Record
  )
{
  std::vector<UINT8> Bytes (RECORD_HEADER, 0);
  Put16 (Bytes, 0, Record.StartId);
  Bytes[2] = Record.State;
  Put32 (Bytes, 4, Record.Attributes);
  const UINT32 NameBytes = static_cast<UINT32>((Record.Name.size () + 1) * 2);
  Put32 (Bytes, 36, Record.NameSize.value_or (NameBytes));
  Put32 (Bytes, 40, Record.DataSize.value_or (static_cast<UINT32>(Record.Data.size ())));
  std::memcpy (&Bytes[44], &Record.Guid, sizeof (EFI_GUID));
  if (Record.HeaderOnly) {
    return Bytes;
  }
  for (char16_t Character : Record.Name) {
    Bytes.push_back (static_cast<UINT8>(Character));
    Bytes.push_back (static_cast<UINT8>(Character >> 8));
  }
  Bytes.push_back (0);
  Bytes.push_back (0);
  Bytes.insert (Bytes.end (), Record.Data.begin (), Record.Data.end ());
  return Bytes;
}

/** A section's bytes, starting at a 4-byte aligned file offset. **/
inline std::vector<UINT8>
SectionBytes (
  const SECTION  &Section
  )
{
  std::vector<UINT8> Bytes (6, 0);
  Bytes[3] = SECTION_TYPE_RAW;
  Put16 (Bytes, 4, Section.HeaderSize.value_or (static_cast<UINT16>(2 + 4 * Section.DefaultInfo.size ())));
  for (const auto &[DefaultId, BoardId] : Section.DefaultInfo) {
    size_t At = Bytes.size ();
    Bytes.resize (At + 4);
    Put16 (Bytes, At, DefaultId);
    Put16 (Bytes, At + 2, BoardId);
  }
  // Variable store header: signature GUID, size, format, state, reserved. Not examined.
  std::vector<UINT8> Store (STORE_HEADER, 0);
  Store[0] = 0x78;
  Store[20] = 0x5A;
  Store[21] = 0xFE;
  Bytes.insert (Bytes.end (), Store.begin (), Store.end ());
  for (const RECORD &Record : Section.Records) {
    Align4 (Bytes);
    std::vector<UINT8> One = RecordBytes (Record);
    Bytes.insert (Bytes.end (), One.begin (), One.end ());
  }
  Align4 (Bytes);
  Bytes.insert (Bytes.end (), Section.Tail.begin (), Section.Tail.end ());
  const UINT32 Length = Section.Length.value_or (static_cast<UINT32>(Bytes.size ()));
  Bytes[0] = static_cast<UINT8>(Length);
  Bytes[1] = static_cast<UINT8>(Length >> 8);
  Bytes[2] = static_cast<UINT8>(Length >> 16);
  return Bytes;
}

/** What follows the 24-byte FFS header: the sections, each 4-byte aligned. **/
inline std::vector<UINT8>
FileBody (
  const std::vector<SECTION>  &Sections
  )
{
  std::vector<UINT8> Body;
  for (const SECTION &Section : Sections) {
    Align4 (Body);
    std::vector<UINT8> One = SectionBytes (Section);
    Body.insert (Body.end (), One.begin (), One.end ());
  }
  return Body;
}

/** A whole FFS file (header and body), as a board's raw defaults file. **/
inline std::vector<UINT8>
FfsFile (
  const std::vector<UINT8>  &Body,
  const EFI_GUID            &Name = DEFAULTS_FILE_NAME,
  UINT8                     Type  = FFS_TYPE_FREEFORM
  )
{
  constexpr size_t HeaderSize = 24;
  std::vector<UINT8> File (HeaderSize + Body.size (), 0);
  std::memcpy (File.data (), &Name, sizeof (EFI_GUID));
  File[18] = Type;
  const UINT32 Size = static_cast<UINT32>(File.size ());
  File[20] = static_cast<UINT8>(Size);
  File[21] = static_cast<UINT8>(Size >> 8);
  File[22] = static_cast<UINT8>(Size >> 16);
  File[23] = 0xF8;
  std::copy (Body.begin (), Body.end (), File.begin () + HeaderSize);
  return File;
}

/** Size bytes counting up from First: byte i holds First + i. **/
inline std::vector<UINT8>
Counting (
  size_t  Size,
  UINT8   First = 0
  )
{
  std::vector<UINT8> Bytes (Size);
  for (size_t Index = 0; Index < Size; Index++) {
    Bytes[Index] = static_cast<UINT8>(First + Index);
  }
  return Bytes;
}

} // namespace setup_test

#endif
