/** @file
  The TOML helpers of board descriptions: the description as a whole (its
  sections and files) on the checked table reader of Formats/Toml.
**/
#include "TomlReader.h"
#include "BinaryFile.h"

#include <filesystem>

namespace sim {

// Reads a board description through one shared reader per table and loads the files it names.
// Section fills mSections as parts ask for tables; Ok and CheckUnknown walk that list, so they
// cover just the tables asked for by then, plus the top level.
EFI_STATUS
NativeStatus (
  UINT32  Status
  )
{
  EFI_STATUS Native = Status & 0x1FFFFFFFu;
  if ((Status & 0x80000000u) != 0) {
    Native |= MAX_BIT;
  }
  // Bit 29 moves to the third bit from the top: with an 8-byte EFI_STATUS, 0xA0000007 becomes
  // 0xA000000000000007.
  if ((Status & 0x20000000u) != 0) {
    Native |= static_cast<EFI_STATUS>(1) << (sizeof (EFI_STATUS) * 8 - 3);
  }

  return Native;
}

BOARD_TOML::BOARD_TOML (
  const toml::table  &Root,
  std::string        BaseDir,
  std::string        *Error
  )
  : mBaseDir (std::move (BaseDir)), mTop (Root, "", Error)
{
}

TOML_TABLE *
BOARD_TOML::Section (
  const char  *Name
  )
{
  for (SECTION &Known : mSections) {
    if (std::string_view (Known.Name) == Name) {
      return Known.Reader.get ();
    }
  }

  // A null reader is stored too, so an absent table is looked up once. Readers handed out survive
  // growth of the vector, but Name is kept as a pointer and must outlive this object.
  mSections.push_back (SECTION{ Name, mTop.SubTable (Name) });
  return mSections.back ().Reader.get ();
}
std::string
BOARD_TOML::Resolve (
  const std::string  &Name
  ) const
{
  std::filesystem::path Path (Name);
  if (Path.is_absolute () || mBaseDir.empty ()) {
    return Path.string ();
  }

  return (std::filesystem::path (mBaseDir) / Path).string ();
}

bool
BOARD_TOML::ReadFile (
  TOML_TABLE          &Reader,
  const char          *Key,
  const std::string   &Name,
  size_t              MaxBytes,
  std::vector<UINT8>  *Out
  ) const
{
  std::string FileError;
  if (!ReadBinaryFile (Resolve (Name), MaxBytes, Out, &FileError)) {
    // Key must be present in the table, as its node is dereferenced for the position.
    return Reader.Fail (Reader.Table ().get (Key)->source (), Reader.KeyName (Key) + ": " + FileError);
  }

  return true;
}

bool
BOARD_TOML::ReadFileFor (
  TOML_TABLE          &Reader,
  const char          *Key,
  const std::string   &Name,
  FILE_USE            Use,
  size_t              MaxBytes,
  std::vector<UINT8>  *Out
  )
{
  if (!ReadFile (Reader, Key, Name, MaxBytes, Out)) {
    return false;
  }
  if (mFileCheck == nullptr) {
    return true;
  }

  DESCRIPTION_NOTES Notes;
  std::string       Error;
  std::string       Where = Reader.KeyName (Key) + ": ";
  // The check gets the named file's own folder: with base /b, fw/x.bin gives /b/fw. Notes stay
  // local until it passes, so a refused file adds none.
  if (!mFileCheck (Use, "'" + Name + "'", std::filesystem::path (Resolve (Name)).parent_path ().string (), Out,
                   &Error, &Notes)) {
    return Reader.Fail (Reader.Table ().get (Key)->source (), Where + Error);
  }
  for (const std::string &Warning : Notes.Warnings) {
    mNotes.Warnings.push_back (Where + Warning);
  }
  for (const std::string &Notice : Notes.Notices) {
    mNotes.Notices.push_back (Where + Notice);
  }
  return true;
}

bool
BOARD_TOML::Ok () const
{
  if (!mTop.Ok ()) {
    return false;
  }

  for (const SECTION &Known : mSections) {
    if (Known.Reader != nullptr && !Known.Reader->Ok ()) {
      return false;
    }
  }

  return true;
}

bool
BOARD_TOML::CheckUnknown ()
{
  // The first table that fails ends the check.
  for (SECTION &Known : mSections) {
    if (Known.Reader != nullptr && !Known.Reader->CheckUnknown ()) {
      return false;
    }
  }

  return mTop.CheckUnknown ();
}

} // namespace sim
