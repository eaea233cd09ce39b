/** @file
  FRU image tool: the image of a description (common header, then the
  chassis, board and product info areas, each padded and checksummed).
**/
#include "FruLayout.h"

namespace fru {

using namespace layout;

namespace {

class AREA_BUILDER {
public:
  AREA_BUILDER (std::string Name, std::string *Error) : mName (std::move (Name)), mError (Error)
  {
    mBytes.push_back (FRU_FORMAT_VERSION);
    mBytes.push_back (0);   // length, once known
  }

  void Byte (uint8_t Value) { mBytes.push_back (Value); }

  /**
    Language code of the area. Only English (0 or 25) keeps the 8-bit field
    type as 8-bit text; any other language makes readers take it as 16-bit
    Unicode, which this tool does not write, so such an area holds no text.
  **/
  void Language (uint8_t Code) { mLanguage = Code; Byte (Code); }

  /** One 8-bit text field of UTF-8 text, stored as Latin-1. **/
  bool
  Field (
    const std::string  &FieldName,
    const std::string  &Utf8
    )
  {
    std::string Where = mName + " " + FieldName;
    std::string Text;
    std::string Problem;
    if (!Utf8ToLatin1 (Utf8, &Text, &Problem)) {
      return Fail (mError, Where + ": " + Problem);
    }
    if (!Text.empty () && mLanguage != FRU_LANGUAGE_ENGLISH && mLanguage != FRU_LANGUAGE_ENGLISH_CODE) {
      return Fail (mError, Where + ": language " + std::to_string (mLanguage) + " is not English (0 or 25); "
                   "readers take 8-bit fields of such an area as 16-bit Unicode, which this tool does not write");
    }
    if (Text.size () > FRU_FIELD_MAX_LENGTH) {
      return Fail (mError, Where + " is " + std::to_string (Text.size ()) + " characters long; a field holds at most " +
                   std::to_string (FRU_FIELD_MAX_LENGTH));
    }
    if (Text.size () == 1) {
      // Type 11b with length 1 is the end-of-fields marker C1h.
      return Fail (mError, Where + " has one character; 8-bit ASCII fields need 0 or at least 2 (C1h ends the fields)");
    }
    for (unsigned char Character : Text) {
      if (Character < FIELD_FIRST_PRINTABLE) {
        return Fail (mError, Where + " contains a control character");
      }
    }
    mBytes.push_back (static_cast<uint8_t>((FIELD_TYPE_ASCII8 << FIELD_TYPE_SHIFT) | Text.size ()));
    mBytes.insert (mBytes.end (), Text.begin (), Text.end ());
    return true;
  }

  bool
  Custom (
    const std::vector<std::string>  &Texts
    )
  {
    for (size_t Index = 0; Index < Texts.size (); Index++) {
      if (!Field ("custom field " + std::to_string (Index + 1), Texts[Index])) {
        return false;
      }
    }
    return true;
  }

  /** End of fields, zero padding to 8 bytes, length and checksum. **/
  bool
  Finish (
    std::vector<uint8_t>  *Area
    )
  {
    mBytes.push_back (FIELD_END_OF_FIELDS);
    while ((mBytes.size () + 1) % FRU_UNIT != 0) {
      mBytes.push_back (0);
    }
    size_t Units = (mBytes.size () + 1) / FRU_UNIT;
    if (Units > FRU_UNITS_MAX) {
      return Fail (mError, mName + " info area would be " + std::to_string (Units * FRU_UNIT) + " bytes; at most " +
                   std::to_string (FRU_UNITS_MAX * FRU_UNIT) + " fit its length byte");
    }
    mBytes[AREA_LENGTH] = static_cast<uint8_t>(Units);
    mBytes.push_back (ZeroChecksum (mBytes.data (), mBytes.size ()));
    *Area = std::move (mBytes);
    return true;
  }

private:
  std::string           mName;
  std::string           *mError;
  std::vector<uint8_t>  mBytes;
  uint8_t               mLanguage = FRU_LANGUAGE_ENGLISH;
};

bool
BuildBoard (
  const BOARD_AREA      &Board,
  std::vector<uint8_t>  *Area,
  std::string           *Error
  )
{
  if (Board.ManufacturedMinutes > FRU_MINUTES_MAX) {
    return Fail (Error, "board manufacturing time does not fit 3 bytes of minutes");
  }
  AREA_BUILDER Builder ("board", Error);
  Builder.Language (Board.Language);
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes));
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes >> 8));
  Builder.Byte (static_cast<uint8_t>(Board.ManufacturedMinutes >> 16));
  return Builder.Field ("manufacturer", Board.Manufacturer) &&
         Builder.Field ("product name", Board.ProductName) &&
         Builder.Field ("serial number", Board.SerialNumber) &&
         Builder.Field ("part number", Board.PartNumber) &&
         Builder.Field ("FRU file id", Board.FruFileId) &&
         Builder.Custom (Board.Custom) &&
         Builder.Finish (Area);
}

bool
BuildProduct (
  const PRODUCT_AREA    &Product,
  std::vector<uint8_t>  *Area,
  std::string           *Error
  )
{
  AREA_BUILDER Builder ("product", Error);
  Builder.Language (Product.Language);
  return Builder.Field ("manufacturer", Product.Manufacturer) &&
         Builder.Field ("product name", Product.ProductName) &&
         Builder.Field ("part number", Product.PartNumber) &&
         Builder.Field ("version", Product.Version) &&
         Builder.Field ("serial number", Product.SerialNumber) &&
         Builder.Field ("asset tag", Product.AssetTag) &&
         Builder.Field ("FRU file id", Product.FruFileId) &&
         Builder.Custom (Product.Custom) &&
         Builder.Finish (Area);
}

bool
BuildChassis (
  const CHASSIS_AREA    &Chassis,
  std::vector<uint8_t>  *Area,
  std::string           *Error
  )
{
  AREA_BUILDER Builder ("chassis", Error);
  Builder.Byte (Chassis.Type);
  return Builder.Field ("part number", Chassis.PartNumber) &&
         Builder.Field ("serial number", Chassis.SerialNumber) &&
         Builder.Custom (Chassis.Custom) &&
         Builder.Finish (Area);
}

} // namespace

bool
BuildFruImage (
  const FRU_DESCRIPTION  &Description,
  std::vector<uint8_t>   *Image,
  std::string            *Error
  )
{
  std::vector<uint8_t> Chassis;
  std::vector<uint8_t> Board;
  std::vector<uint8_t> Product;
  if (Description.Chassis.has_value () && !BuildChassis (*Description.Chassis, &Chassis, Error)) {
    return false;
  }
  if (Description.Board.has_value () && !BuildBoard (*Description.Board, &Board, Error)) {
    return false;
  }
  if (Description.Product.has_value () && !BuildProduct (*Description.Product, &Product, Error)) {
    return false;
  }

  std::vector<uint8_t> Bytes (FRU_HEADER_SIZE, 0);
  Bytes[HDR_VERSION] = FRU_FORMAT_VERSION;
  // Areas follow the header in the order chassis, board, product.
  struct { const std::vector<uint8_t> *Area; size_t Slot; } Order[] = {
    { &Chassis, HDR_CHASSIS },
    { &Board,   HDR_BOARD   },
    { &Product, HDR_PRODUCT },
  };
  for (const auto &Entry : Order) {
    if (Entry.Area->empty ()) {
      continue;
    }
    size_t Units = Bytes.size () / FRU_UNIT;
    if (Units > FRU_UNITS_MAX) {
      return Fail (Error, "areas reach beyond the offsets a common header can express");
    }
    Bytes[Entry.Slot] = static_cast<uint8_t>(Units);
    Bytes.insert (Bytes.end (), Entry.Area->begin (), Entry.Area->end ());
  }
  Bytes[HDR_CHECKSUM] = ZeroChecksum (Bytes.data (), HDR_CHECKSUM);
  if (Bytes.size () > FRU_EEPROM_BYTES) {
    return Fail (Error, "image of " + std::to_string (Bytes.size ()) + " bytes does not fit the " +
                 std::to_string (FRU_EEPROM_BYTES) + "-byte board EEPROM");
  }
  *Image = std::move (Bytes);
  return true;
}

} // namespace fru
