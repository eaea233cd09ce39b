/** @file
  HobLib and the PEI Services wrappers on a small hand-made HOB list: the
  fake services table answers GetHobList with the list and CreateHob by
  appending before the end-of-list HOB, as the PEI Foundation does.
**/
#include "FakePlatform.h"

#include <Library/BaseMemoryLib.h>
#include <Library/HobLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/PeiServicesTablePointerLib.h>

#include <cstring>
#include <string>

namespace {

using fake::FakePlatformTest;

constexpr EFI_GUID mSetupGuid = { 0xEC87D643, 0xEBA4, 0x4BB5, { 0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9 } };
constexpr EFI_GUID mOtherGuid = { 0x1E2ACC41, 0xE26A, 0x483D, { 0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B } };
constexpr EFI_GUID mMissingGuid = { 0x12345678, 0x1234, 0x1234, { 1, 2, 3, 4, 5, 6, 7, 8 } };

constexpr size_t HOB_AREA_BYTES = 0x12000;

/** The HOB area and the services that manage it; one per test. **/
struct HOB_AREA {
  alignas (8) UINT8 Bytes[HOB_AREA_BYTES];
  size_t            Limit      = HOB_AREA_BYTES;  // CreateHob refuses to grow past this
  size_t            CreateHobs = 0;
  UINT16            LastType   = 0;
  UINT16            LastLength = 0;
};

HOB_AREA *mArea = nullptr;

EFI_HOB_HANDOFF_INFO_TABLE *
Phit ()
{
  return reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(mArea->Bytes);
}

/** Append a HOB in front of the end-of-list HOB; NULL when the area is full. **/
VOID *
AppendHob (
  UINT16  Type,
  UINT16  Length
  )
{
  UINT8  *End    = reinterpret_cast<UINT8 *>((UINTN)Phit ()->EfiEndOfHobList);
  size_t Offset  = End - mArea->Bytes;

  if (Offset + Length + sizeof (EFI_HOB_GENERIC_HEADER) > mArea->Limit) {
    return nullptr;
  }
  auto *Hob      = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(End);
  Hob->HobType   = Type;
  Hob->HobLength = Length;
  Hob->Reserved  = 0;
  auto *NewEnd   = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(End + Length);
  *NewEnd        = { EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER), 0 };
  Phit ()->EfiEndOfHobList = (EFI_PHYSICAL_ADDRESS)(UINTN)NewEnd;
  return Hob;
}

/** A GUID HOB put straight into the list (not through CreateHob). **/
VOID
AddGuidHob (
  const EFI_GUID  &Guid,
  UINT8           Fill,
  UINT16          DataLength
  )
{
  auto *Hob = static_cast<EFI_HOB_GUID_TYPE *>(AppendHob (EFI_HOB_TYPE_GUID_EXTENSION,
                                                            (UINT16)(sizeof (EFI_HOB_GUID_TYPE) + DataLength)));
  Hob->Name = Guid;
  std::memset (Hob + 1, Fill, DataLength);
}

class HobLibTest : public FakePlatformTest {
protected:
  HOB_AREA  Area;

  void
  SetUp () override
  {
    FakePlatformTest::SetUp ();
    mArea = &Area;
    ResetList ();

    Fake.Services.GetHobList = [](CONST EFI_PEI_SERVICES **PeiServices, VOID **HobList) -> EFI_STATUS {
      *HobList = mArea->Bytes;
      return EFI_SUCCESS;
    };
    Fake.Services.CreateHob = [](CONST EFI_PEI_SERVICES **PeiServices, UINT16 Type, UINT16 Length,
                                 VOID **Hob) -> EFI_STATUS {
      mArea->CreateHobs++;
      mArea->LastType   = Type;
      mArea->LastLength = Length;
      *Hob              = AppendHob (Type, Length);
      return (*Hob == nullptr) ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
    };
  }

  /** A list of only the PHIT and the end-of-list HOB. **/
  void
  ResetList ()
  {
    std::memset (Area.Bytes, 0xCC, sizeof (Area.Bytes));
    auto *Handoff            = Phit ();
    *Handoff                 = {};
    Handoff->Header          = { EFI_HOB_TYPE_HANDOFF, sizeof (EFI_HOB_HANDOFF_INFO_TABLE), 0 };
    Handoff->Version         = EFI_HOB_HANDOFF_TABLE_VERSION;
    auto *End                = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(Area.Bytes + sizeof (EFI_HOB_HANDOFF_INFO_TABLE));
    *End                     = { EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER), 0 };
    Handoff->EfiEndOfHobList = (EFI_PHYSICAL_ADDRESS)(UINTN)End;
  }

  void
  TearDown () override
  {
    mArea = nullptr;
    FakePlatformTest::TearDown ();
  }

  std::string AssertText () const { return Fake.Com1Text (); }
};

TEST_F (HobLibTest, FindsGuidHobsInOrderAndStopsAtTheEnd)
{
  AddGuidHob (mOtherGuid, 0x11, 8);
  AddGuidHob (mSetupGuid, 0x22, 16);
  AddGuidHob (mSetupGuid, 0x33, 4);

  auto *First = static_cast<EFI_HOB_GUID_TYPE *>(GetFirstGuidHob (&mSetupGuid));
  ASSERT_NE (First, nullptr);
  EXPECT_EQ (GET_GUID_HOB_DATA_SIZE (First), 16);
  EXPECT_EQ (*static_cast<UINT8 *>(GET_GUID_HOB_DATA (First)), 0x22);

  EFI_PEI_HOB_POINTERS Hob;
  Hob.Guid = First;
  auto *Second = static_cast<EFI_HOB_GUID_TYPE *>(GetNextGuidHob (&mSetupGuid, GET_NEXT_HOB (Hob)));
  ASSERT_NE (Second, nullptr);
  EXPECT_EQ (*static_cast<UINT8 *>(GET_GUID_HOB_DATA (Second)), 0x33);
  Hob.Guid = Second;
  EXPECT_EQ (GetNextGuidHob (&mSetupGuid, GET_NEXT_HOB (Hob)), nullptr);

  EXPECT_EQ (GetFirstGuidHob (&mMissingGuid), nullptr);
  EXPECT_EQ (GetHobList (), Area.Bytes);
  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

/**
  A GUID HOB whose length field reads 0, left in the list as it is: the
  end-of-list HOB comes 24 bytes later, where a HOB of that name with data
  follows. A walk cannot step past the broken HOB.
**/
VOID
AddBrokenGuidHob (
  const EFI_GUID  &Guid
  )
{
  auto *Broken = static_cast<EFI_HOB_GUID_TYPE *>(AppendHob (EFI_HOB_TYPE_GUID_EXTENSION,
                                                               sizeof (EFI_HOB_GUID_TYPE)));
  Broken->Name             = Guid;
  Broken->Header.HobLength = 0;
}

TEST_F (HobLibTest, ZeroLengthHobEndsTheSearch)
{
  AddGuidHob (mOtherGuid, 0x11, 8);
  AddBrokenGuidHob (mSetupGuid);                // a broken HOB in the middle, named as the one asked for
  AddGuidHob (mSetupGuid, 0x22, 16);

  // The broken HOB is really there, with its name and a length of 0.
  const UINT8 *Second = Area.Bytes + sizeof (EFI_HOB_HANDOFF_INFO_TABLE) + sizeof (EFI_HOB_GUID_TYPE) + 8;
  EXPECT_EQ (reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Second)->HobLength, 0);
  EXPECT_EQ (reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Second)->HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_TRUE (CompareGuid (&reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Second)->Name, &mSetupGuid));

  // HOBs before it are found; it and everything after it are not. (Only
  // its own name is asked for past it: a walk that did not stop there
  // would find the broken HOB itself rather than loop on it.)
  EXPECT_NE (GetFirstGuidHob (&mOtherGuid), nullptr);
  EXPECT_EQ (GetFirstGuidHob (&mSetupGuid), nullptr);
  EXPECT_EQ (GetNextGuidHob (&mSetupGuid, Second), nullptr);
}

TEST_F (HobLibTest, BuildGuidHobRoundsTheLengthAndNamesTheHob)
{
  struct CASE {
    UINTN     DataLength;
    UINT16    HobLength;
  };

  const CASE Cases[] = {
    { 0,      24     },
    { 1,      32     },
    { 5,      32     },
    { 8,      32     },
    { 264,    288    },
    { 0xFFE0, 0xFFF8 },
  };

  for (const CASE &Case : Cases) {
    UINT8 *Data = static_cast<UINT8 *>(BuildGuidHob (&mSetupGuid, Case.DataLength));
    ASSERT_NE (Data, nullptr) << Case.DataLength;
    auto *Hob = reinterpret_cast<EFI_HOB_GUID_TYPE *>(Data - sizeof (EFI_HOB_GUID_TYPE));
    EXPECT_EQ (Area.LastType, EFI_HOB_TYPE_GUID_EXTENSION);
    EXPECT_EQ (Area.LastLength, Case.HobLength) << Case.DataLength;
    EXPECT_EQ (Hob->Header.HobLength, Case.HobLength);
    EXPECT_TRUE (CompareGuid (&Hob->Name, &mSetupGuid));

    //
    // The new HOB is the last one of its name in the list.
    //
    EFI_PEI_HOB_POINTERS Found;
    Found.Raw = static_cast<UINT8 *>(GetFirstGuidHob (&mSetupGuid));
    EFI_HOB_GUID_TYPE *Last = nullptr;
    while (Found.Raw != nullptr) {
      Last      = Found.Guid;
      Found.Raw = static_cast<UINT8 *>(GetNextGuidHob (&mSetupGuid, GET_NEXT_HOB (Found)));
    }
    EXPECT_EQ (Last, Hob);
    ResetList ();
  }
  EXPECT_EQ (Fake.AssertionCount (), 0u);
}

TEST_F (HobLibTest, BuildGuidHobRefusesTooMuchDataWithTheAssertion)
{
  EXPECT_EQ (BuildGuidHob (&mSetupGuid, 0xFFE1), nullptr);
  EXPECT_EQ (Area.CreateHobs, 0u) << "no HOB is asked for";
  EXPECT_EQ (Fake.AssertionCount (), 1u);
  EXPECT_NE (AssertText ().find ("DataLength <= (0xFFF8 - sizeof (EFI_HOB_GUID_TYPE))"), std::string::npos)
    << AssertText ();
  EXPECT_NE (AssertText ().find ("MdePkg/Library/PeiHobLib/HobLib("), std::string::npos) << AssertText ();
}

TEST_F (HobLibTest, BuildGuidHobReturnsNullWhenTheFoundationCannotCreateIt)
{
  Area.Limit = sizeof (EFI_HOB_HANDOFF_INFO_TABLE) + 40;
  EXPECT_EQ (BuildGuidHob (&mSetupGuid, 64), nullptr);
  EXPECT_EQ (Area.CreateHobs, 1u);
  EXPECT_EQ (GetFirstGuidHob (&mSetupGuid), nullptr);
}

TEST_F (HobLibTest, BuildGuidDataHobCopiesTheData)
{
  const UINT8 Data[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

  UINT8 *HobData = static_cast<UINT8 *>(BuildGuidDataHob (&mOtherGuid, const_cast<UINT8 *>(Data), sizeof (Data)));
  ASSERT_NE (HobData, nullptr);
  EXPECT_EQ (std::memcmp (HobData, Data, sizeof (Data)), 0);
  EXPECT_EQ (GET_GUID_HOB_DATA (GetFirstGuidHob (&mOtherGuid)), HobData);
  EXPECT_EQ (Area.LastLength, 40);
}

TEST_F (HobLibTest, ServicesPointerLivesBelowTheIdtBase)
{
  EXPECT_EQ (GetPeiServicesTablePointer (), &Fake.ServicesPointer);

  CONST EFI_PEI_SERVICES *Other = &Fake.Services;
  SetPeiServicesTablePointer (&Other);
  EXPECT_EQ (Fake.Idt[0], reinterpret_cast<UINTN>(&Other));
  EXPECT_EQ (GetPeiServicesTablePointer (), &Other);
  EXPECT_EQ (Fake.AssertionCount (), 0u);

  //
  // No pointer stored: asserted, and the wrappers answer with an error
  // instead of calling through NULL.
  //
  Fake.Idt[0] = 0;
  VOID *HobList = nullptr;
  EXPECT_EQ (GetPeiServicesTablePointer (), nullptr);
  EXPECT_EQ (PeiServicesGetHobList (&HobList), EFI_NOT_READY);
  EXPECT_GE (Fake.AssertionCount (), 1u);
}

TEST_F (HobLibTest, PoolAllocationThroughTheServices)
{
  alignas (8) static UINT8 Pool[64];
  static BOOLEAN           Fail;

  Fake.Services.AllocatePool = [](CONST EFI_PEI_SERVICES **, UINTN Size, VOID **Buffer) -> EFI_STATUS {
    if (Fail || Size > sizeof (Pool)) {
      return EFI_OUT_OF_RESOURCES;
    }
    std::memset (Pool, 0xCC, sizeof (Pool));
    *Buffer = Pool;
    return EFI_SUCCESS;
  };

  Fail = FALSE;
  UINT8 *Buffer = static_cast<UINT8 *>(AllocateZeroPool (48));
  ASSERT_EQ (Buffer, Pool);
  for (int Index = 0; Index < 48; Index++) {
    EXPECT_EQ (Buffer[Index], 0) << Index;
  }
  EXPECT_EQ (Buffer[48], 0xCC);
  EXPECT_EQ (AllocatePool (16), Pool);

  EXPECT_EQ (AllocateZeroPool (65), nullptr);
  Fail = TRUE;
  EXPECT_EQ (AllocatePool (8), nullptr);
}

} // namespace
