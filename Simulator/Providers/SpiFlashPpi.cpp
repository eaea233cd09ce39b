/** @file
  The SPI flash access PPI: reads of the Platform Data region come from the
  board's region image; bytes past the image read as erased flash. [pdr]
  gives the image (a file, or a type byte and flavour word) and the faults.
**/
#include "SpiFlashPpi.h"

#include <Part/BinaryFile.h>
#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <Providers/ProvidedPpi.h>

#include <Ppi/SpiFlash.h>

namespace sim {

namespace {

/** Sanity bound for a region file named by a description. **/
constexpr size_t MAX_PDR_FILE_BYTES = 64u << 20;

// An absent [pdr] table is no mistake: Board keeps the values it came in with. False is returned
// once the reader has found a problem with a key or with the file.
bool
ReadToml (
  BOARD_TOML         &Toml,
  SPI_FLASH_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Reader = Toml.Section ("pdr");
  if (Reader == nullptr) {
    return true;
  }

  std::string  File;
  UINT8        Type      = 0;
  UINT32       Flavor    = 0;
  // Presence is kept apart from the values because zero is a valid type and a valid flavour: "type
  // = 0" alone must still build an image.
  bool         HasFile   = Reader->String ("file", &File);
  bool         HasType   = Reader->Has ("type");
  bool         HasFlavor = Reader->Has ("flavor");
  Reader->Unsigned ("type", &Type);
  Reader->Unsigned ("flavor", &Flavor);
  Reader->Bool ("spi_ppi", &Board.SpiPpiPresent);
  Reader->Bool ("read_fails", &Board.SpiReadFails);
  if (!Reader->CheckUnknown ()) {
    return false;
  }

  const toml::table &Table = Reader->Table ();
  if (HasFile && (HasType || HasFlavor)) {
    return Reader->Fail (Table.source (), "[pdr] takes either 'file' or 'type'/'flavor', not both");
  }

  if (HasFile) {
    std::vector<UINT8> Image;
    // The same kind check as --pdr.
    if (!Toml.ReadFileFor (*Reader, "file", File, FILE_USE::PdrImage, MAX_PDR_FILE_BYTES, &Image)) {
      return false;
    }

    // The check is a minimum. 271 bytes are refused, 272 pass, and a longer file is kept whole, so
    // Read also serves the bytes behind the first 272.
    if (Image.size () < PDR_IMAGE_SIZE) {
      return Reader->Fail (Table.get ("file")->source (), "pdr.file: " + File + " holds " +
                           std::to_string (Image.size ()) + " bytes; the region image is " +
                           std::to_string (PDR_IMAGE_SIZE));
    }

    Board.PdrImage = std::move (Image);
  } else if (HasType || HasFlavor) {
    // The key that was left out counts as zero. With none of the three keys, this branch is
    // skipped too and PdrImage stays as it was.
    Board.PdrImage = MakePdrImage (Type, Flavor);
  }

  return true;
}

// Read is a static function with no pointer to the part, so it finds the description, wiring and
// board through mActive. That allows one live part at a time: constructing a part points mActive
// at it and destroying one clears it.
class SPI_FLASH : public BOARD_PART {
public:
  explicit SPI_FLASH (const SPI_FLASH_DESCRIPTION &Description, SPI_FLASH_WIRING Wiring = {})
    : mDescription (Description), mWiring (std::move (Wiring)) { mActive = this; }
  ~SPI_FLASH () override { mActive = nullptr; }

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Set before the PPI is installed, because Read traces through mBoard on its first line of
    // work.
    mBoard = &Boot.Board;
    if (mDescription.SpiPpiPresent) {
      CheckFoundationCall (Boot, mPpi.Install (*Boot.Foundation), "install the SPI flash PPI");
    }
  }

private:
  static EFI_STATUS EFIAPI
  Read (
    PCH_SPI_PPI  *This,
    UINT32       FlashRegionType,
    UINT32       Address,
    UINT32       ByteCount,
    UINT8        *Buffer
    )
  {
    const SPI_FLASH_DESCRIPTION &Description = mActive->mDescription;
    // The trace comes before the checks, so refused reads show up in it as well.
    mActive->mBoard->TraceEvent ("SPI flash read: region " + std::to_string (FlashRegionType) + " offset " +
                                 std::to_string (Address) + " count " + std::to_string (ByteCount));
    if (Buffer == nullptr || Description.SpiReadFails) {
      return EFI_DEVICE_ERROR;
    }
    //
    // A [pdr] image stands for region 4; else a full SPI image gives every
    // region it defines, at the region's offset in the image.
    //
    const SPI_FLASH_WIRING &Wiring = mActive->mWiring;
    // Region 4 with a [pdr] image skips this branch; region 4 without one is read from the full
    // image like the other regions.
    if (!(FlashRegionType == FlashRegionPlatformData && Description.PdrImage.has_value ()) && Wiring.Image != nullptr) {
      if (FlashRegionType >= Wiring.Regions.size () || !Wiring.Regions[FlashRegionType].Defined) {
        mActive->mBoard->TraceEvent ("SPI flash read: the descriptor defines no region " +
                                     std::to_string (FlashRegionType));
        return EFI_DEVICE_ERROR;
      }
      const SPI_FLASH_WIRING::REGION &Region = Wiring.Regions[FlashRegionType];
      // Limit is the last byte of the region, not one past it: Base 0x1000 and Limit 0x1FFF give
      // 0x1000 bytes.
      const UINT64                   Size    = static_cast<UINT64>(Region.Limit) - Region.Base + 1;
      // Summed in 64 bits, since Address 0xFFFFFFFF plus a count of 2 would wrap to 1 in 32 bits
      // and pass. A read ending exactly at the region's end is accepted.
      if (static_cast<UINT64>(Address) + ByteCount > Size) {
        return EFI_INVALID_PARAMETER;
      }
      for (UINT32 Index = 0; Index < ByteCount; Index++) {
        // A region can reach past the end of the image it is defined in; those bytes read as 0xFF.
        UINT64 Offset = static_cast<UINT64>(Region.Base) + Address + Index;
        Buffer[Index] = Offset < Wiring.Image->size () ? (*Wiring.Image)[Offset] : 0xFF;
      }
      return EFI_SUCCESS;
    }
    if (FlashRegionType != FlashRegionPlatformData || !Description.PdrImage.has_value ()) {
      return EFI_DEVICE_ERROR;
    }
    const std::vector<UINT8> &Region = *Description.PdrImage;
    //
    // The region is larger than its image: bytes past the image read as erased flash.
    //
    for (UINT32 Index = 0; Index < ByteCount; Index++) {
      // No upper bound applies here: with a 272-byte image, 4 bytes from address 270 give two
      // image bytes and two of 0xFF.
      UINT64 Offset = static_cast<UINT64>(Address) + Index;
      Buffer[Index] = Offset < Region.size () ? Region[Offset] : 0xFF;
    }
    return EFI_SUCCESS;
  }

  static inline SPI_FLASH  *mActive = nullptr;

  // A reference, so the description has to outlive the part.
  const SPI_FLASH_DESCRIPTION  &mDescription;
  SPI_FLASH_WIRING             mWiring;
  BOARD                        *mBoard = nullptr;
  // Read is the one member filled in; the other three are null and must not be called.
  PROVIDED_PPI<PCH_SPI_PPI>    mPpi{ gPchSpiPpiGuid, { nullptr, Read, nullptr, nullptr } };
};

} // namespace

std::unique_ptr<BOARD_PART>
CreateSpiFlashPart (
  const SPI_FLASH_DESCRIPTION  &Description,
  SPI_FLASH_WIRING             Wiring
  )
{
  return std::make_unique<SPI_FLASH> (Description, std::move (Wiring));
}

// The flavour is stored low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22
// 11 at 0x64 to 0x67, and the type byte follows directly at 0x68.
std::vector<UINT8>
MakePdrImage (
  UINT8   Type,
  UINT32  Flavor
  )
{
  std::vector<UINT8> Image (PDR_IMAGE_SIZE, 0);
  for (size_t Index = 0; Index < sizeof Flavor; Index++) {
    Image[PDR_FLAVOR_OFFSET + Index] = static_cast<UINT8>(Flavor >> (8 * Index));
  }

  Image[PDR_TYPE_OFFSET] = Type;
  return Image;
}

const BOARD_PART_TYPE<SPI_FLASH_DESCRIPTION> gSpiFlashPpi = { "spi-flash-ppi", ReadToml, CreatePart<SPI_FLASH> };

} // namespace sim
