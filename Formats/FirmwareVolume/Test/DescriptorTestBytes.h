/** @file
  A full SPI flash image with a flash descriptor, written from the
  descriptor's published layout for the tests (not from the library):

  - 0x00-0x0F erased; 0x10 the signature 0FF0A55Ah;
  - FLMAP0 at 14h: component base 30h (bits 7:0, in 16-byte units), one
    component (bits 9:8 = 0), region base 40h (bits 23:16), 5 regions
    (bits 26:24 = 4, counted from 0);
  - FLMAP1 at 18h: master base 60h (bits 7:0), 3 masters (bits 10:8 = 2),
    PCH strap base 100h (bits 23:16), 18 straps (bits 31:24);
  - FLMAP2 at 1Ch: processor strap base 200h (bits 7:0), none;
  - FLCOMP at 30h 0: one component of the density in bits 2:0 and the
    read clock field (bits 19:17) 0, as descriptors of that generation
    hold it;
  - FLREG0..7 at 40h: base in bits 14:0, limit in bits 30:16, both in
    4 KiB units; an undefined region has base 7FFFh and limit 0;
  - FLMSTR1..3 at 60h: read and write access of each master.
**/
#ifndef FORMATS_FIRMWARE_VOLUME_TEST_DESCRIPTOR_TEST_BYTES_H_
#define FORMATS_FIRMWARE_VOLUME_TEST_DESCRIPTOR_TEST_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace descriptor_test {

using BYTES = std::vector<uint8_t>;

struct REGION {
  int       Index;
  uint32_t  Base;       // first byte, a multiple of 4 KiB
  uint32_t  Size;       // bytes, a multiple of 4 KiB
};

constexpr uint32_t UNDEFINED_REGION = 0x00007FFF;

inline void
Put32 (
  BYTES     *Image,
  size_t    Offset,
  uint32_t  Value
  )
{
  for (size_t Index = 0; Index < 4; Index++) {
    (*Image)[Offset + Index] = static_cast<uint8_t>(Value >> (8 * Index));
  }
}

/**
  An erased image of Size bytes (a power of two from 512 KiB to 16 MiB)
  with a descriptor defining Regions; the rest of the 8 region entries
  undefined. The caller fills the regions.
**/
inline BYTES
DescriptorImage (
  uint32_t                    Size,
  const std::vector<REGION>   &Regions
  )
{
  BYTES Image (Size, 0xFF);
  std::fill (Image.begin () + 0x10, Image.begin () + 0x1000, 0x00);
  std::fill (Image.begin () + 0x100, Image.begin () + 0x200, 0xFF);
  Put32 (&Image, 0x10, 0x0FF0A55A);
  Put32 (&Image, 0x14, (4u << 24) | (0x04u << 16) | (0u << 8) | 0x03u);
  Put32 (&Image, 0x18, (18u << 24) | (0x10u << 16) | (2u << 8) | 0x06u);
  Put32 (&Image, 0x1C, 0x20u);
  uint32_t Density = 0;                     // 0: 512 KiB, 1: 1 MiB, ... 5: 16 MiB
  while ((512u << 10 << Density) < Size) {
    Density++;
  }
  Put32 (&Image, 0x30, Density);
  for (int Index = 0; Index < 8; Index++) {
    Put32 (&Image, 0x40 + 4 * static_cast<size_t>(Index), UNDEFINED_REGION);
  }
  for (const REGION &Region : Regions) {
    uint32_t Base  = Region.Base >> 12;
    uint32_t Limit = (Region.Base + Region.Size - 1) >> 12;
    Put32 (&Image, 0x40 + 4 * static_cast<size_t>(Region.Index), (Limit << 16) | Base);
  }
  // Masters: host processor, ME, GbE; read bits 23:16 and write bits 31:24 by region.
  Put32 (&Image, 0x60, 0xFFFF0000);
  Put32 (&Image, 0x64, 0x0D0D0000);
  Put32 (&Image, 0x68, 0x08080000);
  return Image;
}

} // namespace descriptor_test

#endif // FORMATS_FIRMWARE_VOLUME_TEST_DESCRIPTOR_TEST_BYTES_H_
