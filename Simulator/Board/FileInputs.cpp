/** @file
  The kind check of every file the simulator takes (see FileInputs.h).
**/
#include "FileInputs.h"

#include <Devices/FruEepromPart.h>
#include <Formats/Fru/FruImage.h>
#include <Formats/SetupDefaults/SetupImage.h>
#include <Providers/SpiFlashPpi.h>

namespace sim {

namespace {

/** "; give it to ..." when some option takes the file, else nothing. **/
std::string
Elsewhere (
  const FILE_LOOK  &Look
  )
{
  std::string Where = WhereItGoes (Look);
  return Where.empty () ? std::string () : "; " + Where;
}

} // namespace

bool
CheckFruDumpKind (
  const FILE_LOOK    &Look,
  const std::string  &Shown,
  std::string        *Error
  )
{
  switch (Look.Kind) {
    case FILE_KIND::FfsFile:
    case FILE_KIND::FirmwareVolume:
    case FILE_KIND::FlashImage:
    case FILE_KIND::BoardDescription:
    case FILE_KIND::SetupDescription:
    case FILE_KIND::OtherToml:
    case FILE_KIND::Text:
      *Error = Shown + " is " + Look.Text + ", not a FRU EEPROM dump" + Elsewhere (Look);
      return false;
    default:
      return true;
  }
}

bool
FitFruDump (
  std::vector<UINT8>  *Bytes,
  const std::string   &Shown,
  std::string         *Error,
  DESCRIPTION_NOTES   *Notes
  )
{
  if (Bytes->size () > MAX_FRU_DUMP_BYTES) {
    *Error = Shown + " is larger than " + std::to_string (MAX_FRU_DUMP_BYTES) + " bytes";
    return false;
  }
  if (Bytes->empty ()) {
    Notes->Warnings.push_back (Shown + " is an empty FRU dump: the board EEPROM reads erased (FFh)");
  } else if (Bytes->size () > FRU_EEPROM_SIZE) {
    Notes->Notices.push_back (Shown + " holds " + std::to_string (Bytes->size ()) + " bytes (a larger device's "
                              "dump); the board EEPROM holds " + std::to_string (FRU_EEPROM_SIZE) + ", so its first " +
                              std::to_string (FRU_EEPROM_SIZE) + " bytes are used");
    Bytes->resize (FRU_EEPROM_SIZE);
  }
  if (!FitFruImage (Bytes, Error)) {
    return false;
  }

  // The module reads a damaged image as it is; say what is wrong with it.
  fru::FRU_IMAGE_VIEW View = fru::ViewFruImage (*Bytes);
  if (!View.Blank && !View.Problems.empty ()) {
    std::string Problems;
    for (const std::string &Problem : View.Problems) {
      Problems += (Problems.empty () ? "" : "; ") + Problem;
    }
    Notes->Warnings.push_back (Shown + " is a damaged FRU image (" + Problems + "): the board boots with it as it is");
  }
  return true;
}

bool
CheckSetupDefaultsKind (
  const FILE_LOOK    &Look,
  size_t             Size,
  const std::string  &Shown,
  std::string        *Error,
  DESCRIPTION_NOTES  *Notes
  )
{
  switch (Look.Kind) {
    case FILE_KIND::FfsFile:
      if (!Look.SetupDefaultsName) {
        Notes->Warnings.push_back (Shown + " is " + Look.Text + ", not the setup defaults file (" +
                                   setup::GuidText (setup::gSetupDefaultsFileGuid) +
                                   "): the module will not find it by name");
      }
      break;

    case FILE_KIND::Other:
      Notes->Warnings.push_back (Shown + " holds no sound FFS file header (checksum or size wrong): it is taken as a "
                                 "damaged setup defaults file");
      break;

    case FILE_KIND::Empty:
      *Error = Shown + " is empty: no setup defaults file; for a board without one give --board setup-none, or "
               "[setup] defaults = \"none\" in a board description";
      return false;

    default:
      *Error = Shown + " is " + Look.Text + ", not a setup defaults file (an FFS file, a firmware volume or a flash "
               "image)" + Elsewhere (Look);
      return false;
  }

  if (Size > MAX_SETUP_FILE_BYTES) {
    *Error = Shown + " is larger than " + std::to_string (MAX_SETUP_FILE_BYTES) + " bytes";
    return false;
  }
  return true;
}

bool
CheckPdrImage (
  const FILE_LOOK    &Look,
  size_t             Size,
  const std::string  &Shown,
  std::string        *Error
  )
{
  if (Look.Kind != FILE_KIND::Other) {
    *Error = Shown + " is " + Look.Text + ", not a Platform Data region image" + Elsewhere (Look);
    return false;
  }
  if (Size < PDR_IMAGE_SIZE) {
    *Error = Shown + " holds " + std::to_string (Size) + " bytes; the region image is " +
             std::to_string (PDR_IMAGE_SIZE);
    return false;
  }
  return true;
}

bool
CheckDescriptionFile (
  FILE_USE            Use,
  const std::string   &Shown,
  const std::string   &BaseDir,
  std::vector<UINT8>  *Bytes,
  std::string         *Error,
  DESCRIPTION_NOTES   *Notes
  )
{
  FILE_LOOK Look = LookAtFile (*Bytes, BaseDir);
  switch (Use) {
    case FILE_USE::FruImage:
      if (!CheckFruDumpKind (Look, Shown, Error)) {
        return false;
      }
      if (Look.Kind == FILE_KIND::FruDescription) {
        // As --fru takes one from a pipe: the image is built from it.
        fru::FRU_DESCRIPTION Description;
        std::vector<uint8_t> Image;
        if (!fru::ParseFruToml (std::string (Bytes->begin (), Bytes->end ()), &Description, Error) ||
            !fru::BuildFruImage (Description, &Image, Error)) {
          *Error = Shown + ": " + *Error;
          return false;
        }
        Notes->Notices.push_back (Shown + " is a FRU description: the image is built from it");
        Bytes->assign (Image.begin (), Image.end ());
        return FitFruImage (Bytes, Error);
      }
      return FitFruDump (Bytes, Shown, Error, Notes);

    case FILE_USE::SetupDefaults:
      if (Look.Kind == FILE_KIND::FirmwareVolume || Look.Kind == FILE_KIND::FlashImage) {
        *Error = Shown + " is " + Look.Text + ", not a setup defaults file (an FFS file); a volume or flash image "
                 "goes to [flash] image";
        return false;
      }
      if (Look.Kind == FILE_KIND::SetupDescription) {
        // As --setup-defaults takes one: the defaults file is built from it.
        setup::SETUP_FILE    File;
        std::vector<uint8_t> Built;
        if (!setup::ParseSetupToml (std::string (Bytes->begin (), Bytes->end ()), &File, Error) ||
            !setup::BuildSetupFile (File, &Built, Error)) {
          *Error = Shown + ": " + *Error;
          return false;
        }
        Notes->Notices.push_back (Shown + " is a setup defaults file description: the defaults file is built from it");
        Bytes->assign (Built.begin (), Built.end ());
        return true;
      }
      return CheckSetupDefaultsKind (Look, Bytes->size (), Shown, Error, Notes);

    case FILE_USE::PdrImage:
      return CheckPdrImage (Look, Bytes->size (), Shown, Error);
  }
  return true;
}

} // namespace sim
