/** @file
  The flash descriptor of a full SPI flash image, as the PCH's flash
  controller reads it: the signature 0FF0A55Ah at offset 10h, the flash
  map words after it, and the region table (FLREG0, FLREG1, ...) at the
  region base the first map word gives. Each region entry holds its base
  (bits 14:0) and limit (bits 30:16) in 4 KiB units; a region whose base
  lies above its limit is not defined.

  Regions: 0 descriptor, 1 BIOS, 2 ME, 3 GbE, 4 Platform Data, 5 device
  expansion, 6 second BIOS, 7 reserved, 8 EC, later ones by number. The
  BIOS region is the one the processor maps below 4 GiB (its last byte at
  FFFFFFFFh); the module reads the Platform Data region (4) through the
  SPI flash PPI.

  Nothing is read outside the bytes given.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_FLASH_DESCRIPTOR_H_
#define FORMATS_FIRMWARE_VOLUME_FLASH_DESCRIPTOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flash {

constexpr size_t   DESCRIPTOR_SIGNATURE_OFFSET = 0x10;
constexpr uint32_t DESCRIPTOR_SIGNATURE        = 0x0FF0A55A;
constexpr uint32_t REGION_GRANULE              = 0x1000;
/** Region entries read at most. **/
constexpr size_t   MAX_FLASH_REGIONS           = 16;

enum FLASH_REGION_INDEX : int {
  RegionDescriptor   = 0,
  RegionBios         = 1,
  RegionMe           = 2,
  RegionGbe          = 3,
  RegionPlatformData = 4,
};

struct FLASH_REGION {
  int          Index = 0;
  std::string  Name;
  bool         Defined = false;   // base not above limit
  uint32_t     Base = 0;          // first byte
  uint32_t     Limit = 0;         // last byte
  bool         InImage = false;   // Limit lies within the image
  bool         Empty = false;     // every byte erased (FFh)
  uint64_t     Size () const { return Defined ? static_cast<uint64_t>(Limit) - Base + 1 : 0; }
};

struct FLASH_DESCRIPTOR {
  bool                       Found = false;    // the signature at 10h
  std::string                Problem;          // found, but its maps or table cannot be read
  uint32_t                   RegionTable = 0;  // FRBA: offset of FLREG0
  std::vector<FLASH_REGION>  Regions;          // in index order
  /** The region Index when it is defined and within the image; nullptr otherwise. **/
  const FLASH_REGION *Region (int Index) const;
};

/** The descriptor of Image, when it has one. **/
FLASH_DESCRIPTOR ReadFlashDescriptor (const uint8_t *Image, size_t Size);

/** Region name for listings: "Descriptor", "BIOS", "ME", "GbE", "Platform Data", ...; "region N" past the known ones. **/
std::string FlashRegionName (int Index);

/** The listing of the regions, one line each (indented by two spaces). **/
std::string ShowFlashDescriptor (const FLASH_DESCRIPTOR &Descriptor);

} // namespace flash

#endif // FORMATS_FIRMWARE_VOLUME_FLASH_DESCRIPTOR_H_
