/** @file
  The flash descriptor and its region table (FlashDescriptor.h).
**/
#include "FlashDescriptor.h"

#include "ByteFields.h"

#include <algorithm>
#include <cstdio>

namespace flash {

namespace {

using namespace bytes;

constexpr size_t   FLMAP0_OFFSET       = 0x14;
constexpr size_t   FLMAP1_OFFSET       = 0x18;
constexpr size_t   FLMAP2_OFFSET       = 0x1C;
/** The descriptor region's first 4 KiB hold the maps and tables. **/
constexpr size_t   DESCRIPTOR_BYTES    = 0x1000;
constexpr uint32_t REGION_FIELD_MASK   = 0x7FFF;

constexpr const char *REGION_NAMES[] = {
  "Descriptor", "BIOS", "ME", "GbE", "Platform Data", "Device Expansion", "Second BIOS", "Reserved", "EC",
};

/** A base address field of a map word (bits Shift+7:Shift), in 16-byte units. **/
uint32_t
MapBase (
  uint32_t  Word,
  unsigned  Shift
  )
{
  return ((Word >> Shift) & 0xFF) << 4;
}

} // namespace

const FLASH_REGION *
FLASH_DESCRIPTOR::Region (
  int  Index
  ) const
{
  for (const FLASH_REGION &Entry : Regions) {
    if (Entry.Index == Index) {
      return Entry.Defined && Entry.InImage ? &Entry : nullptr;
    }
  }
  return nullptr;
}

std::string
FlashRegionName (
  int  Index
  )
{
  if (Index >= 0 && static_cast<size_t>(Index) < sizeof REGION_NAMES / sizeof REGION_NAMES[0]) {
    return REGION_NAMES[Index];
  }
  return "region " + std::to_string (Index);
}

FLASH_DESCRIPTOR
ReadFlashDescriptor (
  const uint8_t  *Image,
  size_t         Size
  )
{
  FLASH_DESCRIPTOR Descriptor;
  if (Size < FLMAP2_OFFSET + 4 || GetLe (Image + DESCRIPTOR_SIGNATURE_OFFSET, 4) != DESCRIPTOR_SIGNATURE) {
    return Descriptor;
  }
  Descriptor.Found = true;
  const uint32_t Map0 = static_cast<uint32_t>(GetLe (Image + FLMAP0_OFFSET, 4));
  const uint32_t Map1 = static_cast<uint32_t>(GetLe (Image + FLMAP1_OFFSET, 4));
  const uint32_t Map2 = static_cast<uint32_t>(GetLe (Image + FLMAP2_OFFSET, 4));
  Descriptor.RegionTable = MapBase (Map0, 16);

  //
  // The table runs up to the next structure the maps place after it
  // (component, master, PCH straps, processor straps), at most 16 entries;
  // the number-of-regions field (FLMAP0 bits 26:24) is read as a lower
  // bound only, since later descriptors leave it 0.
  //
  const uint32_t Starts[] = { MapBase (Map0, 0), MapBase (Map1, 0), MapBase (Map1, 16), MapBase (Map2, 0) };
  uint32_t       End      = static_cast<uint32_t>(DESCRIPTOR_BYTES);
  for (uint32_t Start : Starts) {
    if (Start > Descriptor.RegionTable) {
      End = std::min (End, Start);
    }
  }
  size_t Count = std::min<size_t> (MAX_FLASH_REGIONS, (End - Descriptor.RegionTable) / 4);
  Count        = std::max<size_t> (Count, ((Map0 >> 24) & 0x7) + 1);
  if (Descriptor.RegionTable == 0 || Descriptor.RegionTable + 4 * Count > std::min (Size, DESCRIPTOR_BYTES)) {
    Descriptor.Problem = "its region table (FLMAP0 gives " + Hex (Descriptor.RegionTable) +
                         ") does not lie within the descriptor's first 4 KiB of the image";
    return Descriptor;
  }

  for (size_t Index = 0; Index < Count; Index++) {
    const uint32_t Word = static_cast<uint32_t>(GetLe (Image + Descriptor.RegionTable + 4 * Index, 4));
    FLASH_REGION   Region;
    Region.Index   = static_cast<int>(Index);
    Region.Name    = FlashRegionName (Region.Index);
    const uint32_t BaseField  = Word & REGION_FIELD_MASK;
    const uint32_t LimitField = (Word >> 16) & REGION_FIELD_MASK;
    Region.Defined = BaseField <= LimitField;
    if (Region.Defined) {
      Region.Base    = BaseField * REGION_GRANULE;
      Region.Limit   = LimitField * REGION_GRANULE + (REGION_GRANULE - 1);
      Region.InImage = Region.Limit < Size;
      Region.Empty   = Region.InImage && std::all_of (Image + Region.Base, Image + Region.Limit + 1,
                                                       [](uint8_t Byte) { return Byte == 0xFF; });
    }
    Descriptor.Regions.push_back (Region);
  }
  return Descriptor;
}

std::string
ShowFlashDescriptor (
  const FLASH_DESCRIPTOR  &Descriptor
  )
{
  if (!Descriptor.Found) {
    return std::string ();
  }
  std::string Text = "Flash descriptor: signature 0x0FF0A55A at 0x10, region table at " +
                     Hex (Descriptor.RegionTable);
  if (!Descriptor.Problem.empty ()) {
    return Text + ": " + Descriptor.Problem + "\n";
  }
  Text += "\n";
  for (const FLASH_REGION &Region : Descriptor.Regions) {
    char Line[160];
    if (!Region.Defined) {
      std::snprintf (Line, sizeof Line, "  region %d %s: not defined\n", Region.Index, Region.Name.c_str ());
    } else {
      std::snprintf (Line, sizeof Line, "  region %d %s: 0x%08X-0x%08X, 0x%llX bytes, %s\n", Region.Index,
                     Region.Name.c_str (), Region.Base, Region.Limit, static_cast<unsigned long long>(Region.Size ()),
                     !Region.InImage ? "past the end of the image" : Region.Empty ? "empty" : "not empty");
    }
    Text += Line;
  }
  return Text;
}

} // namespace flash
