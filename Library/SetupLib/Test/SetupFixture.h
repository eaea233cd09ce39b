/** @file
  Fixture of the setup library tests: a simulated board (PCH devices, COM1
  for the messages), the PEI Foundation model with the defaults file in a
  firmware volume, and fake PPIs of the modules the overlays rely on: an
  attribute store behind the read and direct PPIs, platform id, namespace
  map and PCD. Tests change the fields, then call Start().
**/
#ifndef LIBRARY_SETUP_LIB_TEST_SETUP_FIXTURE_H_
#define LIBRARY_SETUP_LIB_TEST_SETUP_FIXTURE_H_

#include "SetupDefaultsFile.h"

#include <Library/HobLib.h>
#include <Library/SerialConsole/SerialConsole.h>
#include <Ppi/AttributeDirect.h>
#include <Ppi/AttributeRead.h>
#include <Ppi/Pcd.h>
#include <Ppi/PlatformId.h>
#include <Ppi/PlatformNamespaceMap.h>

#include <Board/PeiFoundationPart.h>
#include <Host/HostPlatform.h>
#include <Formats/FirmwareVolume/FvBuilder.h>
#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define SETUP_FIXTURE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SETUP_FIXTURE_ASAN 1
#endif
#endif
#ifdef SETUP_FIXTURE_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace setup_test {

//
// GUIDs written out again: the PPIs, the attribute namespace and the setup variables.
//
inline constexpr EFI_GUID ATTRIBUTE_READ_PPI_GUID =
  { 0xFB8FA83B, 0xA221, 0x4A10, { 0xB4, 0xEC, 0x95, 0xFA, 0xFD, 0x91, 0xA9, 0x28 } };
inline constexpr EFI_GUID ATTRIBUTE_DIRECT_PPI_GUID =
  { 0x63D1E4D5, 0x7CC4, 0x4711, { 0xAF, 0xB7, 0x25, 0xE0, 0xC3, 0xB5, 0x19, 0xD6 } };
inline constexpr EFI_GUID ATTRIBUTE_NAMESPACE_GUID =
  { 0xDB4B9AA9, 0x459A, 0x488C, { 0xA3, 0xE6, 0x07, 0xE6, 0x3C, 0xF2, 0x03, 0x08 } };
inline constexpr EFI_GUID PLATFORM_ID_PPI_GUID =
  { 0x1EA7FB30, 0x3641, 0x42BD, { 0xAA, 0xD6, 0x15, 0xDC, 0x60, 0x9F, 0xF8, 0x57 } };
inline constexpr EFI_GUID NAMESPACE_MAP_PPI_GUID =
  { 0x36E34795, 0xED1A, 0x47DA, { 0xBA, 0xBE, 0xE7, 0x0F, 0xEF, 0xAA, 0xB1, 0x88 } };
inline constexpr EFI_GUID PCD_PPI_GUID =
  { 0x06E81C58, 0x4AD7, 0x44BC, { 0x83, 0x90, 0xF1, 0x02, 0x65, 0xF7, 0x24, 0x80 } };

struct VARIABLE {
  const char16_t  *Name;
  EFI_GUID        Guid;
  UINT32          Size;
};

inline const VARIABLE VARIABLES[] = {
  { u"SocketIioConfig",             { 0xDD84017E, 0x7F52, 0x48F9, { 0xB1, 0x6E, 0x50, 0xED, 0x9E, 0x0D, 0xBE, 0x27 } }, 3111 },
  { u"SocketCommonRcConfig",        { 0x4402CA38, 0x808F, 0x4279, { 0xBC, 0xEC, 0x5B, 0xAF, 0x8D, 0x59, 0x09, 0x2F } }, 60   },
  { u"SocketMpLinkConfig",          { 0x2B9B22DE, 0x2AD4, 0x4ABC, { 0x95, 0x7D, 0x5F, 0x18, 0xC5, 0x04, 0xA0, 0x5C } }, 105  },
  { u"SocketMemoryConfig",          { 0x98CF19ED, 0x4109, 0x4681, { 0xB7, 0x9D, 0x91, 0x96, 0x75, 0x7C, 0x78, 0x24 } }, 746  },
  { u"SocketPowerManagementConfig", { 0xA1047342, 0xBDBA, 0x4DAE, { 0xA6, 0x7A, 0x40, 0x97, 0x9B, 0x65, 0xC7, 0xF8 } }, 237  },
  { u"SocketProcessorCoreConfig",   { 0x07013588, 0xC789, 0x4E12, { 0xA7, 0xC3, 0x88, 0xFA, 0xFA, 0xE7, 0x9F, 0x7C } }, 249  },
  { u"Setup",                       { 0xEC87D643, 0xEBA4, 0x4BB5, { 0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9 } }, 537  },
  { u"PchSetup",                    { 0x4570B7F1, 0xADE8, 0x4943, { 0x8D, 0xC3, 0x40, 0x64, 0x72, 0x84, 0x23, 0x84 } }, 2933 },
  { u"MemBootHealthConfig",         { 0xACD56900, 0xDEFC, 0x4127, { 0xDE, 0x12, 0x32, 0xA0, 0xD2, 0x69, 0x46, 0x2F } }, 19   },
  { u"MeRcConfiguration",           { 0x2B26358D, 0xF899, 0x41C4, { 0x9B, 0xC2, 0x82, 0xA3, 0x38, 0xB9, 0x93, 0xD8 } }, 85   },
};

/** The variable of that name (the test fails when there is none). **/
inline const VARIABLE &
Variable (
  const std::u16string  &Name
  )
{
  for (const VARIABLE &One : VARIABLES) {
    if (Name == One.Name) {
      return One;
    }
  }
  ADD_FAILURE () << "no such variable";
  return VARIABLES[0];
}

inline BOOLEAN
SameGuid (
  const EFI_GUID  &A,
  const EFI_GUID  &B
  )
{
  return std::memcmp (&A, &B, sizeof (EFI_GUID)) == 0;
}

/** UTF-16 text with its NUL, as the attribute store keeps a text value. **/
inline std::vector<UINT8>
Utf16 (
  const std::u16string  &Text
  )
{
  std::vector<UINT8> Bytes;
  for (char16_t Character : Text) {
    Bytes.push_back (static_cast<UINT8>(Character));
    Bytes.push_back (static_cast<UINT8>(Character >> 8));
  }
  Bytes.push_back (0);
  Bytes.push_back (0);
  return Bytes;
}

inline std::string
Narrow (
  const std::u16string  &Text
  )
{
  return std::string (Text.begin (), Text.end ());
}

/** One stored attribute: its value bytes, or a status its reads fail with. **/
struct FAKE_ATTRIBUTE {
  std::vector<UINT8>  Value;
  EFI_STATUS          Status = EFI_SUCCESS;
  UINT16              Overstate = 0;   // a lying store: success with a size this much larger than the buffer
};

/** Everything the fake PPIs hold and saw. **/
struct FAKE_PPIS {
  std::map<std::u16string, FAKE_ATTRIBUTE>  Attributes;
  BOOLEAN                                   ReadPpi   = TRUE;
  BOOLEAN                                   DirectPpi = TRUE;
  std::vector<std::u16string>               Reads;          // read PPI, in order
  std::vector<std::u16string>               DirectReads;    // direct PPI, in order
  std::vector<UINT16>                       ReadSizesIn;    // buffer size of each read
  std::vector<std::string>                  Log;            // "read:Name" and "direct:Name", in order
  BOOLEAN                                   NamespaceWrong = FALSE;
  /**
    Buffers whose capacity is known: every pool allocation (recorded as it
    is made) and any buffer a test adds. A read into a buffer is held to
    its capacity, not to the size the caller claims.
  **/
  std::vector<std::pair<const UINT8 *, size_t>> Buffers;
  std::vector<std::u16string>               OverWrites;     // reads that would have written past their buffer

  BOOLEAN                                   PlatformIdPpi = FALSE;
  UINT16                                    PlatformId    = 0;

  BOOLEAN                                   NamespaceMapPpi = FALSE;
  EFI_STATUS                                MapStatus       = EFI_SUCCESS;
  std::vector<PLATFORM_NAMESPACE_MAP_ENTRY> Map;
  std::vector<UINT16>                       MapRequests;    // platform id of each call

  BOOLEAN                                   PcdPpi = TRUE;
  std::map<UINTN, UINT8>                    Pcd;
  std::vector<std::pair<UINTN, UINT8>>      PcdSets;

  VOID SetText (const std::u16string &Name, const std::u16string &Text) { Attributes[Name] = { Utf16 (Text) }; }
  VOID SetBytes (const std::u16string &Name, const std::vector<UINT8> &Bytes) { Attributes[Name] = { Bytes }; }
  VOID Fail (const std::u16string &Name, EFI_STATUS Status) { Attributes[Name] = { {}, Status }; }

  size_t
  ReadCount (
    const std::u16string  &Name
    ) const
  {
    return static_cast<size_t>(std::count (Reads.begin (), Reads.end (), Name));
  }
};

inline FAKE_PPIS *mFakePpis = nullptr;

/**
  Bytes that fit from Buffer on: up to the end of a known buffer (a pool
  allocation or one a test added), else, in the sanitizer build, up to the
  first byte the sanitizer guards (a stack or heap red zone); else Claimed.
**/
inline size_t
BufferCapacity (
  const VOID  *Buffer,
  size_t      Claimed
  )
{
  const UINT8 *Start = static_cast<const UINT8 *>(Buffer);
  for (const auto &[Base, Size] : mFakePpis->Buffers) {
    if (Start >= Base && Start < Base + Size) {
      return static_cast<size_t>(Base + Size - Start);
    }
  }
#ifdef SETUP_FIXTURE_ASAN
  if (Claimed != 0) {
    const VOID *Guarded = __asan_region_is_poisoned (const_cast<VOID *>(Buffer), Claimed);
    if (Guarded != nullptr) {
      return static_cast<size_t>(static_cast<const UINT8 *>(Guarded) - Start);
    }
  }
#endif
  return Claimed;
}

/** The PEI Foundation's AllocatePool, which the fixture's own one wraps. **/
inline EFI_PEI_ALLOCATE_POOL mFoundationAllocatePool = nullptr;

/** AllocatePool that records each allocation's address and size. **/
inline EFI_STATUS EFIAPI
RecordingAllocatePool (
  IN CONST EFI_PEI_SERVICES  **PeiServices,
  IN UINTN                   Size,
  OUT VOID                   **Buffer
  )
{
  EFI_STATUS Status = mFoundationAllocatePool (PeiServices, Size, Buffer);
  if (!EFI_ERROR (Status) && (mFakePpis != nullptr) && (*Buffer != nullptr)) {
    mFakePpis->Buffers.emplace_back (static_cast<const UINT8 *>(*Buffer), Size);
  }
  return Status;
}

inline EFI_STATUS EFIAPI
FakeReadAttribute (
  IN ATTRIBUTE_READ_PPI  *This,
  IN CONST EFI_GUID      *Namespace,
  IN CONST CHAR16        *Name,
  OUT UINT32             *Attributes,
  IN OUT UINT16          *Size,
  OUT VOID               *Buffer
  )
{
  std::u16string Key (Name);
  mFakePpis->Reads.push_back (Key);
  mFakePpis->ReadSizesIn.push_back (*Size);
  mFakePpis->Log.push_back ("read:" + Narrow (Key));
  if (!SameGuid (*Namespace, ATTRIBUTE_NAMESPACE_GUID) || Attributes != nullptr) {
    mFakePpis->NamespaceWrong = TRUE;
  }
  auto Found = mFakePpis->Attributes.find (Key);
  if (Found == mFakePpis->Attributes.end ()) {
    return EFI_NOT_FOUND;
  }
  const FAKE_ATTRIBUTE &Attribute = Found->second;
  if (EFI_ERROR (Attribute.Status)) {
    return Attribute.Status;
  }
  const UINT16 ValueSize = static_cast<UINT16>(Attribute.Value.size ());
  const size_t Capacity  = BufferCapacity (Buffer, *Size);
  if (Capacity < *Size && ValueSize > Capacity) {
    // The caller claimed room it does not have: a store that trusts the
    // claim would write past the buffer.
    mFakePpis->OverWrites.push_back (Key);
    ADD_FAILURE () << "read of \"" << Narrow (Key) << "\" claims " << *Size << " bytes for a buffer of " << Capacity
                   << "; the value has " << ValueSize;
    return EFI_DEVICE_ERROR;
  }
  if (Attribute.Overstate != 0) {
    std::memcpy (Buffer, Attribute.Value.data (), std::min<size_t>({ *Size, Capacity, ValueSize }));
    *Size = static_cast<UINT16>(*Size + Attribute.Overstate);
    return EFI_SUCCESS;
  }
  if (*Size < ValueSize) {
    *Size = ValueSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (ValueSize != 0) {
    std::memcpy (Buffer, Attribute.Value.data (), ValueSize);
  }
  *Size = ValueSize;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI
FakeDirectAttribute (
  IN ATTRIBUTE_DIRECT_PPI  *This,
  IN CONST EFI_GUID        *Namespace,
  IN CONST CHAR16          *Name,
  OUT UINT16               *Size,
  OUT VOID                 **Value
  )
{
  std::u16string Key (Name);
  mFakePpis->DirectReads.push_back (Key);
  mFakePpis->Log.push_back ("direct:" + Narrow (Key));
  if (!SameGuid (*Namespace, ATTRIBUTE_DIRECT_PPI_GUID)) {
    mFakePpis->NamespaceWrong = TRUE;
  }
  auto Found = mFakePpis->Attributes.find (Key);
  if (Found == mFakePpis->Attributes.end ()) {
    return EFI_NOT_FOUND;
  }
  if (EFI_ERROR (Found->second.Status)) {
    return Found->second.Status;
  }
  *Size  = static_cast<UINT16>(Found->second.Value.size ());
  *Value = Found->second.Value.data ();
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI
FakeGetPlatformId (
  OUT UINT16  *PlatformId
  )
{
  *PlatformId = mFakePpis->PlatformId;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI
FakeGetMap (
  IN PLATFORM_NAMESPACE_MAP_PPI           *This,
  IN UINT16                               PlatformId,
  OUT CONST PLATFORM_NAMESPACE_MAP_ENTRY  **Map,
  OUT UINT32                              *Count
  )
{
  mFakePpis->MapRequests.push_back (PlatformId);
  if (EFI_ERROR (mFakePpis->MapStatus)) {
    return mFakePpis->MapStatus;
  }
  *Map   = mFakePpis->Map.data ();
  *Count = static_cast<UINT32>(mFakePpis->Map.size ());
  return mFakePpis->MapStatus;
}

inline UINT8 EFIAPI
FakePcdGet8 (
  IN UINTN  TokenNumber
  )
{
  return mFakePpis->Pcd[TokenNumber];
}

inline EFI_STATUS EFIAPI
FakePcdSet8 (
  IN UINTN  TokenNumber,
  IN UINT8  Value
  )
{
  mFakePpis->PcdSets.emplace_back (TokenNumber, Value);
  mFakePpis->Pcd[TokenNumber] = Value;
  return EFI_SUCCESS;
}

/** What these tests set: the PCH device set (the CMOS debug level) and the HOB and pool budgets. **/
struct SETUP_FIXTURE_DESCRIPTION : sim::PCH_DEVICES_DESCRIPTION, sim::PEI_FOUNDATION_DESCRIPTION {
};

class SETUP_FIXTURE : public ::testing::Test {
protected:
  /** A firmware volume holding these files (added in order by Start). **/
  VOID
  AddVolume (
    const std::vector<peicore::FV_FILE_ENTRY>  &Files
    )
  {
    mVolumeFiles.push_back (Files);
  }

  /** The defaults file with these sections, alone in a volume. **/
  VOID
  AddDefaultsFile (
    const std::vector<SECTION>  &Sections
    )
  {
    mBodies.push_back (std::make_unique<std::vector<UINT8>>(FileBody (Sections)));
    AddVolume ({ { DEFAULTS_FILE_NAME, FFS_TYPE_FREEFORM, mBodies.back ()->data (), mBodies.back ()->size () } });
  }

  /** A body kept alive for the volumes. **/
  const std::vector<UINT8> &
  Keep (
    std::vector<UINT8>  Body
    )
  {
    mBodies.push_back (std::make_unique<std::vector<UINT8>>(std::move (Body)));
    return *mBodies.back ();
  }

  /** Board, PEI Foundation, volumes, fake PPIs and console. **/
  VOID
  Start ()
  {
    mFakePpis = &Ppis;
    mBench.reset ();
    mBench = std::make_unique<sim::TEST_BENCH> ();
    // Pool bytes outside an allocation read 0x51, so a read past a buffer shows.
    mBench->WithPch (Description).WithFoundation ({ .HobBytes  = Description.HobBudget,
                                                    .PoolBytes = Description.PoolBudget,
                                                    .PoolFill  = 0x5151515151515151ULL });
    mBoard = &mBench->Board ();
    mPch   = mBench->Pch ();
    peicore::PEI_FOUNDATION &Foundation = mBench->Foundation ();
    EFI_PEI_SERVICES        *Table      = const_cast<EFI_PEI_SERVICES *>(*Foundation.Services ());
    if (Table->AllocatePool != RecordingAllocatePool) {
      mFoundationAllocatePool = Table->AllocatePool;
      Table->AllocatePool     = RecordingAllocatePool;
    }
    Ppis.Buffers.clear ();

    for (const auto &Files : mVolumeFiles) {
      size_t Bytes = 4096;
      for (const auto &File : Files) {
        Bytes += File.BodySize + 32;
      }
      std::vector<UINT64> Image (Bytes / 8, 0);
      UINTN Used = peicore::BuildFirmwareVolume (reinterpret_cast<UINT8 *>(Image.data ()), Image.size () * 8,
                                                 Files.data (), Files.size ());
      ASSERT_NE (Used, 0u);
      // Exactly the volume's bytes, so a read past its end meets the allocation's end.
      mVolumes.push_back (std::make_unique<std::vector<UINT64>>(Image.begin (), Image.begin () + (Used + 7) / 8));
      ASSERT_EQ (Foundation.AddFirmwareVolume (mVolumes.back ()->data (), Used), EFI_SUCCESS);
    }

    mReadPpi      = { nullptr, FakeReadAttribute };
    mDirectPpi    = { nullptr, FakeDirectAttribute };
    mPlatformId   = {};
    mPlatformId.GetPlatformId = FakeGetPlatformId;
    mMapPpi       = { nullptr, FakeGetMap };
    mPcdPpi       = {};
    mPcdPpi.Get8  = FakePcdGet8;
    mPcdPpi.Set8  = FakePcdSet8;
    Install (Ppis.ReadPpi, 0, &ATTRIBUTE_READ_PPI_GUID, &mReadPpi);
    Install (Ppis.DirectPpi, 1, &ATTRIBUTE_DIRECT_PPI_GUID, &mDirectPpi);
    Install (Ppis.PlatformIdPpi, 2, &PLATFORM_ID_PPI_GUID, &mPlatformId);
    Install (Ppis.NamespaceMapPpi, 3, &NAMESPACE_MAP_PPI_GUID, &mMapPpi);
    Install (Ppis.PcdPpi, 4, &PCD_PPI_GUID, &mPcdPpi);

    mBench->Bind ();
    SerialPortInitialize ();
    Mark ();
  }

  /** Power off and forget the volumes, so that Start () builds a fresh board. **/
  VOID
  Reset ()
  {
    TearDown ();
    mVolumeFiles.clear ();
    mVolumes.clear ();
  }

  VOID
  TearDown () override
  {
    mBench.reset ();
    HostModuleGlobalsReset ();
    mFakePpis = nullptr;
  }

  /** Forget the console text, PPI calls and breakpoints seen so far. **/
  VOID
  Mark ()
  {
    mConsoleStart     = mPch.Com1->Transmitted ().size ();
    mBreakpointsStart = mBoard->Cpu (0).BreakpointCount;
    Ppis.Reads.clear ();
    Ppis.DirectReads.clear ();
    Ppis.ReadSizesIn.clear ();
    Ppis.Log.clear ();
    Ppis.MapRequests.clear ();
    Ppis.PcdSets.clear ();
  }

  std::string Console () const { return mPch.Com1->Transmitted ().substr (mConsoleStart); }
  UINT64      Assertions () const { return mBoard->Cpu (0).BreakpointCount - mBreakpointsStart; }

  /** Data of the first GUID HOB of that name, or nothing. **/
  std::optional<std::vector<UINT8>>
  HobData (
    const EFI_GUID  &Guid
    )
  {
    const UINT8 *Hob = static_cast<const UINT8 *>(GetFirstGuidHob (&Guid));
    if (Hob == nullptr) {
      return std::nullopt;
    }
    UINT16 Length = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength;
    return std::vector<UINT8>(Hob + 24, Hob + Length);
  }

  /** Number of GUID HOBs of that name. **/
  size_t
  HobCount (
    const EFI_GUID  &Guid
    )
  {
    size_t       Count = 0;
    const VOID   *Hob  = GetFirstGuidHob (&Guid);
    while (Hob != nullptr) {
      Count++;
      Hob = GetNextGuidHob (&Guid, static_cast<const UINT8 *>(Hob) +
                                   reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength);
    }
    return Count;
  }

  SETUP_FIXTURE_DESCRIPTION     Description;
  FAKE_PPIS                     Ppis;

private:
  VOID
  Install (
    BOOLEAN         Present,
    size_t          Slot,
    const EFI_GUID  *Guid,
    VOID            *Ppi
    )
  {
    mDescriptors[Slot] = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, Guid, Ppi };
    if (Present) {
      ASSERT_EQ (mBench->Foundation ().InstallPpi (&mDescriptors[Slot]), EFI_SUCCESS);
    }
  }

  std::vector<std::vector<peicore::FV_FILE_ENTRY>>  mVolumeFiles;
  std::vector<std::unique_ptr<std::vector<UINT8>>>  mBodies;
  std::vector<std::unique_ptr<std::vector<UINT64>>> mVolumes;
  std::unique_ptr<sim::TEST_BENCH>                  mBench;   // after the volumes: goes before them
  sim::BOARD                                        *mBoard = nullptr;
  sim::PCH_DEVICE_SET                               mPch{};
  ATTRIBUTE_READ_PPI                                mReadPpi{};
  ATTRIBUTE_DIRECT_PPI                              mDirectPpi{};
  PLATFORM_ID_PPI                                   mPlatformId{};
  PLATFORM_NAMESPACE_MAP_PPI                        mMapPpi{};
  PCD_PPI                                           mPcdPpi{};
  EFI_PEI_PPI_DESCRIPTOR                            mDescriptors[5]{};
  size_t                                            mConsoleStart     = 0;
  UINT64                                            mBreakpointsStart = 0;
};

} // namespace setup_test

#endif
