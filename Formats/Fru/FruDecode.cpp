/** @file
  FRU image tool: the description an image holds (the strict inverse of
  building it).
**/
#include "FruLayout.h"

namespace fru {

using namespace layout;

namespace {

/**
  The fields of one area, checked: fixed bytes present, inside the image,
  zero checksum, 8-bit ASCII fields closed by C1h.
**/
bool
DecodeArea (
  const std::vector<uint8_t>  &Image,
  const char                  *Name,
  size_t                      Units,
  size_t                      FirstField,
  std::vector<std::string>    *Fields,
  const uint8_t               **Area,
  std::string                 *Error,
  size_t                      LanguageOffset = 0
  )
{
  std::string Where = std::string (Name) + " info area";
  size_t      Start = Units * FRU_UNIT;
  if (Start + AREA_LENGTH >= Image.size ()) {
    return Fail (Error, Where + " at byte " + std::to_string (Start) + " lies outside the image");
  }
  size_t Length = Image[Start + AREA_LENGTH] * FRU_UNIT;
  if (Length < FirstField + 2 || Start + Length > Image.size ()) {
    return Fail (Error, Where + " of " + std::to_string (Length) + " bytes does not fit the image");
  }
  const uint8_t *Bytes = Image.data () + Start;
  if (ZeroChecksum (Bytes, Length) != 0) {
    return Fail (Error, Where + " checksum is wrong");
  }
  if (Bytes[AREA_VERSION] != FRU_FORMAT_VERSION) {
    return Fail (Error, Where + " has format version " + std::to_string (Bytes[AREA_VERSION]));
  }
  size_t End    = Length - 1;   // the checksum byte is no field
  size_t Cursor = FirstField;
  for (;;) {
    if (Cursor >= End) {
      return Fail (Error, Where + " fields end without C1h");
    }
    uint8_t TypeLength = Bytes[Cursor];
    if (TypeLength == FIELD_END_OF_FIELDS) {
      break;
    }
    size_t Count = TypeLength & FIELD_LENGTH_MASK;
    if ((TypeLength >> FIELD_TYPE_SHIFT) != FIELD_TYPE_ASCII8) {
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " is not 8-bit ASCII");
    }
    if (Cursor + 1 + Count > End) {
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " runs past the area");
    }
    if (Count > 0 && LanguageOffset != 0 && !IsEnglish (Bytes[LanguageOffset])) {
      // 16-bit Unicode by the standard: BuildFruImage writes 8-bit text only.
      return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " is 16-bit Unicode (language " +
                   std::to_string (Bytes[LanguageOffset]) + " is not English), which a description does not hold");
    }
    for (size_t Index = 0; Index < Count; Index++) {
      if (Bytes[Cursor + 1 + Index] < FIELD_FIRST_PRINTABLE) {
        // BuildFruImage refuses such text, so no description can hold it.
        return Fail (Error, Where + " field " + std::to_string (Fields->size () + 1) + " contains a control character");
      }
    }
    Fields->push_back (Latin1ToUtf8 (std::string (reinterpret_cast<const char *>(Bytes + Cursor + 1), Count)));
    Cursor += 1 + Count;
  }
  *Area = Bytes;
  return true;
}

/** Field Index of Fields, or "" when the area has fewer. **/
std::string
Take (
  const std::vector<std::string>  &Fields,
  size_t                          Index
  )
{
  return Index < Fields.size () ? Fields[Index] : std::string ();
}

std::vector<std::string>
Rest (
  const std::vector<std::string>  &Fields,
  size_t                          From
  )
{
  return From < Fields.size () ? std::vector<std::string>(Fields.begin () + static_cast<std::ptrdiff_t>(From), Fields.end ())
                               : std::vector<std::string>();
}

} // namespace

bool
DecodeFruImage (
  const std::vector<uint8_t>  &Image,
  FRU_DESCRIPTION             *Out,
  std::string                 *Error
  )
{
  if (Image.size () < FRU_HEADER_SIZE) {
    return Fail (Error, "image of " + std::to_string (Image.size ()) + " bytes has no common header");
  }
  if (ZeroChecksum (Image.data (), FRU_HEADER_SIZE) != 0) {
    return Fail (Error, "common header checksum is wrong");
  }
  if (Image[HDR_VERSION] != FRU_FORMAT_VERSION) {
    return Fail (Error, "common header has format version " + std::to_string (Image[HDR_VERSION]));
  }
  if (Image[HDR_INTERNAL_USE] != 0 || Image[HDR_MULTIRECORD] != 0) {
    return Fail (Error, "internal use and multirecord areas cannot be described");
  }

  FRU_DESCRIPTION          Description;
  std::vector<std::string> Fields;
  const uint8_t            *Area = nullptr;
  if (Image[HDR_CHASSIS] != 0) {
    if (!DecodeArea (Image, "chassis", Image[HDR_CHASSIS], CHASSIS_FIRST_FIELD, &Fields, &Area, Error)) {
      return false;
    }
    CHASSIS_AREA Chassis;
    Chassis.Type         = Area[CHASSIS_TYPE];
    Chassis.PartNumber   = Take (Fields, 0);
    Chassis.SerialNumber = Take (Fields, 1);
    Chassis.Custom       = Rest (Fields, 2);
    Description.Chassis  = Chassis;
  }
  if (Image[HDR_BOARD] != 0) {
    Fields.clear ();
    if (!DecodeArea (Image, "board", Image[HDR_BOARD], BOARD_FIRST_FIELD, &Fields, &Area, Error, BOARD_LANGUAGE)) {
      return false;
    }
    BOARD_AREA Board;
    Board.Language            = Area[BOARD_LANGUAGE];
    Board.ManufacturedMinutes = Area[BOARD_DATE] | (Area[BOARD_DATE + 1] << 8) | (Area[BOARD_DATE + 2] << 16);
    Board.Manufacturer        = Take (Fields, 0);
    Board.ProductName         = Take (Fields, 1);
    Board.SerialNumber        = Take (Fields, 2);
    Board.PartNumber          = Take (Fields, 3);
    Board.FruFileId           = Take (Fields, 4);
    Board.Custom              = Rest (Fields, 5);
    Description.Board         = Board;
  }
  if (Image[HDR_PRODUCT] != 0) {
    Fields.clear ();
    if (!DecodeArea (Image, "product", Image[HDR_PRODUCT], PRODUCT_FIRST_FIELD, &Fields, &Area, Error,
                     PRODUCT_LANGUAGE)) {
      return false;
    }
    PRODUCT_AREA Product;
    Product.Language     = Area[PRODUCT_LANGUAGE];
    Product.Manufacturer = Take (Fields, 0);
    Product.ProductName  = Take (Fields, 1);
    Product.PartNumber   = Take (Fields, 2);
    Product.Version      = Take (Fields, 3);
    Product.SerialNumber = Take (Fields, 4);
    Product.AssetTag     = Take (Fields, 5);
    Product.FruFileId    = Take (Fields, 6);
    Product.Custom       = Rest (Fields, 7);
    Description.Product  = Product;
  }
  *Out = std::move (Description);
  return true;
}

} // namespace fru
