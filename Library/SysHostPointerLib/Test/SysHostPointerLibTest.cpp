/** @file
  Shared host-state pointer on a simulated board with the PEI Foundation
  model: the table check of a table another module built, a migration that
  finds no table, and the dead stop.
**/
#include <Library/SysHostPointerLib/SysHostPointerLib.h>
#include <Library/SerialConsole/SerialConsole.h>

#include <Devices/PostCodePorts.h>
#include <TestBench/TestBench.h>
#include <Ppi/MemoryDiscovered.h>
#include <Ppi/MpServices.h>

#include <gtest/gtest.h>

#include <Library/HobLib.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::BOARD;

// A GUID HOB header is 24 bytes and the table is 264, so a table HOB of the right size has a
// HobLength of 24 + 264 = 288.
constexpr UINTN TABLE_HOB_LENGTH = sizeof (EFI_HOB_GUID_TYPE) + SYS_HOST_POINTER_TABLE_SIZE;

class SysHostPointerLibTest : public ::testing::Test {
protected:
  SysHostPointerLibTest ()
  {
    mMovedHobs.assign (8192, 0);
    SerialPortInitialize ();
    mConsoleStart = mPch.Com1->Transmitted ().size ();
  }

  std::string Console () const { return mPch.Com1->Transmitted ().substr (mConsoleStart); }

  /** A GUID HOB of the table GUID as another module may have built it. **/
  UINT8 *
  BuildTableHob (
    UINTN  DataLength
    )
  {
    VOID *Hob = nullptr;
    // EXPECT does not leave the function, so the null check that follows is what keeps a failed
    // creation from being written through. Callers get nullptr then and must test it.
    EXPECT_EQ ((*mFoundation.Services ())->CreateHob (mFoundation.Services (), EFI_HOB_TYPE_GUID_EXTENSION,
                                                       static_cast<UINT16>(sizeof (EFI_HOB_GUID_TYPE) + DataLength), &Hob),
               EFI_SUCCESS);
    if (Hob == nullptr) {
      return nullptr;
    }
    static_cast<EFI_HOB_GUID_TYPE *>(Hob)->Name = gSysHostPointerTableHobGuid;
    auto *Data = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob));
    // Free HOB space is filled with 0xA5 bytes, so the data is cleared to give the caller a known
    // starting content.
    std::memset (Data, 0, DataLength);
    return Data;
  }

  /** The table HOB in the current HOB list. **/
  EFI_HOB_GUID_TYPE *
  TableHob ()
  {
    EFI_PEI_HOB_POINTERS Hob;
    // The list start is fetched on each call, so a call after the migration walks the moved list;
    // a pointer obtained before it must not be reused. The first match wins, which matters when
    // two HOBs carry the table GUID.
    for (Hob.Raw = static_cast<UINT8 *>(mFoundation.HobList ()); !END_OF_HOB_LIST (Hob);
         Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob))) {
      if (Hob.Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
          std::memcmp (&Hob.Guid->Name, &gSysHostPointerTableHobGuid, sizeof (EFI_GUID)) == 0) {
        return Hob.Guid;
      }
    }
    return nullptr;
  }

  sim::TEST_BENCH          mBench;
  BOARD                    &mBoard = mBench.Board ();
  // Free HOB space is not zero.
  peicore::PEI_FOUNDATION  &mFoundation = mBench.WithPch ()
                                                .WithFoundation ({ .HobBytes = 32768, .HobFill = 0xA5A5A5A5A5A5A5A5ULL })
                                                .Bind ()
                                                .Foundation ();
  sim::PCH_DEVICE_SET      mPch = mBench.Pch ();
  std::vector<UINT64>      mMovedHobs;
  size_t                   mConsoleStart = 0;
};

TEST_F (SysHostPointerLibTest, NewTableIsA288ByteHobInMm7WithTheMigrationRegistered)
{
  // The Foundation may already hold notifications, so later checks count from this baseline, which
  // is also the index of the next one registered.
  UINTN Notifies = mFoundation.NotifyCount ();
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  EFI_HOB_GUID_TYPE *Hob = TableHob ();
  ASSERT_NE (Hob, nullptr);
  EXPECT_EQ (Hob->Header.HobLength, TABLE_HOB_LENGTH);
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(GET_GUID_HOB_DATA (Hob)));
  const UINT8 *Table = static_cast<const UINT8 *>(GET_GUID_HOB_DATA (Hob));
  // Since the free space was not zero beforehand, an all-zero table proves that the library
  // cleared it.
  EXPECT_EQ (std::vector<UINT8>(Table, Table + SYS_HOST_POINTER_TABLE_SIZE), std::vector<UINT8>(SYS_HOST_POINTER_TABLE_SIZE, 0));
  ASSERT_EQ (mFoundation.NotifyCount (), Notifies + 1);
  // 0x80000000 ends the descriptor list and 0x20 marks a call-back notification; together they
  // give 0x80000020.
  EXPECT_EQ (mFoundation.Notify (Notifies)->Flags, 0x80000020u);
  EXPECT_EQ (std::memcmp (mFoundation.Notify (Notifies)->Guid, &gEfiPeiMemoryDiscoveredPpiGuid, sizeof (EFI_GUID)), 0);
  EXPECT_EQ (Console (), "");

  // Memory without the MP services yet: the synchronization waits for them.
  ASSERT_EQ (mFoundation.InstallPermanentMemory (reinterpret_cast<UINT8 *>(mMovedHobs.data ()), mMovedHobs.size () * 8),
             EFI_SUCCESS);
  ASSERT_EQ (mFoundation.NotifyCount (), Notifies + 2);
  EXPECT_EQ (mFoundation.Notify (Notifies + 1)->Flags, 0x80000020u);
  EXPECT_EQ (std::memcmp (mFoundation.Notify (Notifies + 1)->Guid, &gEfiPeiMpServicesPpiGuid, sizeof (EFI_GUID)), 0);
  // The HOB is looked up again because the list has moved; MM7 must now point into the new copy,
  // not the old one.
  Hob = TableHob ();
  ASSERT_NE (Hob, nullptr);
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(GET_GUID_HOB_DATA (Hob)));
}

/** MP services that record how they were asked to start the application processors. **/
struct MP_CALL {
  // The defaults for SingleThread and Timeout are the opposite of what the tests expect (FALSE and
  // 0), so those checks pass only if the service was really called.
  UINTN    Calls        = 0;
  BOOLEAN  SingleThread = TRUE;
  UINTN    Timeout      = 1;
  UINT64   Argument     = 0;
} mMpCall;

EFI_STATUS EFIAPI
RecordStartupAllAPs (
  CONST EFI_PEI_SERVICES   **PeiServices,
  EFI_PEI_MP_SERVICES_PPI  *This,
  EFI_AP_PROCEDURE         Procedure,
  BOOLEAN                  SingleThread,
  UINTN                    TimeoutInMicroSeconds,
  VOID                     *ProcedureArgument
  )
{
  mMpCall.Calls++;
  mMpCall.SingleThread = SingleThread;
  mMpCall.Timeout      = TimeoutInMicroSeconds;
  // The argument is read as a 64-bit value during the call instead of keeping the pointer, so the
  // record does not depend on how long the caller's storage lives. A null argument is recorded as
  // 0, which cannot match a loaded MM7.
  mMpCall.Argument     = ProcedureArgument != nullptr ? *static_cast<UINT64 *>(ProcedureArgument) : 0;
  return EFI_SUCCESS;
}

TEST_F (SysHostPointerLibTest, MpServicesAlreadyInstalledAreUsedAtOnce)
{
  // Only the start-all-processors entry is filled in; the library must not call through the other
  // entries, which are null.
  static EFI_PEI_MP_SERVICES_PPI      MpServices = { nullptr, nullptr, RecordStartupAllAPs, nullptr, nullptr, nullptr, nullptr };
  static const EFI_PEI_PPI_DESCRIPTOR MpList     = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMpServicesPpiGuid, &MpServices
  };
  // The record is shared by the tests of this program, so each one that counts calls must clear it
  // first.
  mMpCall = MP_CALL{};
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  ASSERT_EQ (mFoundation.InstallPpi (&MpList), EFI_SUCCESS);
  UINTN Notifies = mFoundation.NotifyCount ();
  ASSERT_EQ (mFoundation.InstallPermanentMemory (reinterpret_cast<UINT8 *>(mMovedHobs.data ()), mMovedHobs.size () * 8),
             EFI_SUCCESS);
  EXPECT_EQ (mFoundation.NotifyCount (), Notifies);   // located, not waited for
  EXPECT_EQ (mMpCall.Calls, 1u);
  EXPECT_FALSE (mMpCall.SingleThread);
  EXPECT_EQ (mMpCall.Timeout, 0u);
  EXPECT_EQ (mMpCall.Argument, mBoard.Cpu (0).Mm[7]);
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(GET_GUID_HOB_DATA (TableHob ())));
}

class SysHostPointerLibNullMpTest : public SysHostPointerLibTest, public ::testing::WithParamInterface<BOOLEAN> {};

TEST_P (SysHostPointerLibNullMpTest, MpServicesWithoutAnInterfaceCountAsAbsent)
{
  // The MP services PPI installed with a NULL interface, before permanent
  // memory (the migration locates it) or after it (the notification hands
  // it over). Either way nothing is called through it, it is reported, and
  // a real instance installed later still synchronizes the processors.
  static EFI_PEI_MP_SERVICES_PPI      MpServices = { nullptr, nullptr, RecordStartupAllAPs, nullptr, nullptr, nullptr, nullptr };
  static const EFI_PEI_PPI_DESCRIPTOR NullList   = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMpServicesPpiGuid, nullptr
  };
  static const EFI_PEI_PPI_DESCRIPTOR RealList   = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMpServicesPpiGuid, &MpServices
  };
  // The text is searched for, not compared with the whole console, because other output may
  // surround it.
  const std::string Report = "MP services PPI has no interface: MM7 not synchronized\n";
  BOOLEAN BeforeMemory = GetParam ();
  mMpCall = MP_CALL{};
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  if (BeforeMemory) {
    ASSERT_EQ (mFoundation.InstallPpi (&NullList), EFI_SUCCESS);
  }
  ASSERT_EQ (mFoundation.InstallPermanentMemory (reinterpret_cast<UINT8 *>(mMovedHobs.data ()), mMovedHobs.size () * 8),
             EFI_SUCCESS);
  if (!BeforeMemory) {
    ASSERT_EQ (mFoundation.InstallPpi (&NullList), EFI_SUCCESS);
  }
  EXPECT_NE (Console ().find (Report), std::string::npos) << Console ();
  EXPECT_EQ (Console ().find ("Sync MM7"), std::string::npos) << Console ();
  EXPECT_EQ (mMpCall.Calls, 0u);

  // The count is still 0 here, so reaching exactly 1 shows that the null instance neither used up
  // the notification nor caused a second synchronization.
  ASSERT_EQ (mFoundation.InstallPpi (&RealList), EFI_SUCCESS);
  EXPECT_EQ (mMpCall.Calls, 1u);
  EXPECT_EQ (mMpCall.Argument, mBoard.Cpu (0).Mm[7]);
}

INSTANTIATE_TEST_SUITE_P (InstalledWhen, SysHostPointerLibNullMpTest, ::testing::Values (TRUE, FALSE),
                          [](const ::testing::TestParamInfo<BOOLEAN> &Info) {
                            // The suffix becomes part of the test name, where only letters, digits
                            // and underscores are allowed.
                            return std::string (Info.param ? "BeforeMemory" : "AfterMemory");
                          });

TEST_F (SysHostPointerLibTest, TableOfTheWrongLengthIsReportedAndStillLoaded)
{
  // The GUID matches and the length does not: reported, no stop.
  UINT8 *Table   = BuildTableHob (SYS_HOST_POINTER_TABLE_SIZE - 8);
  ASSERT_NE (Table, nullptr);
  UINTN Notifies = mFoundation.NotifyCount ();
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  EXPECT_EQ (Console (), "ASSERT [PlatformInfo] SysHostPointerLibMm7(186): DoesGuidMatch && DoesSizeMatch\n");
  EXPECT_EQ (mBoard.DeadLoopCount (), 0u);
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(Table));
  EXPECT_EQ (mFoundation.NotifyCount (), Notifies);   // an existing table registers nothing
}

TEST_F (SysHostPointerLibTest, TableTooShortForTheSlotsIsReportedAndReplaced)
{
  // Another module built the table HOB with two of the 13 slots (16 bytes);
  // a HOB of its own follows, so whatever lies past the table is not zero.
  constexpr EFI_GUID NEIGHBOUR_GUID = { 0x0badf00d, 0x0005, 0x0006, { 1, 2, 3, 4, 5, 6, 7, 8 } };
  UINT8 *Short = BuildTableHob (16);
  ASSERT_NE (Short, nullptr);
  // A marker in slot 1, at offset 8. If the library kept the short table, GetSysHostPointer (1)
  // would return this value instead of 0.
  UINT64 Slot1 = 0x12345678;
  std::memcpy (Short + 8, &Slot1, sizeof Slot1);
  std::array<UINT8, 160> Pattern;
  Pattern.fill (0x5A);
  ASSERT_NE (BuildGuidDataHob (&NEIGHBOUR_GUID, Pattern.data (), Pattern.size ()), nullptr);

  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  EXPECT_EQ (Console (), "ASSERT [PlatformInfo] SysHostPointerLibMm7(186): DoesGuidMatch && DoesSizeMatch\n");
  EXPECT_EQ (mBoard.DeadLoopCount (), 0u);
  // MM7 holds a table of the full 264 bytes, not the short one: a read of
  // slot 2 (the register-access service) stays inside it.
  ASSERT_NE (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(Short));
  // The header is reached by stepping back 24 bytes from MM7, because TableHob () would return the
  // short HOB, which comes first in the list.
  auto *Own = reinterpret_cast<EFI_HOB_GUID_TYPE *>(static_cast<UINTN>(mBoard.Cpu (0).Mm[7]) - 24);
  EXPECT_EQ (Own->Header.HobLength, 288u);
  EXPECT_EQ (GetSysHostPointer (1), 0u);
  EXPECT_EQ (GetSysHostPointer (2), 0u);

  // The migration moves the full table; the short HOB and its neighbour keep
  // their bytes.
  EXPECT_EQ (mFoundation.InstallPermanentMemory (reinterpret_cast<UINT8 *>(mMovedHobs.data ()), mMovedHobs.size () * 8),
             EFI_SUCCESS);
  EFI_PEI_HOB_POINTERS Hob;
  Hob.Raw = static_cast<UINT8 *>(GetFirstGuidHob (&NEIGHBOUR_GUID));
  ASSERT_NE (Hob.Raw, nullptr);
  // 160 is already a multiple of 8, so the HOB length needs no padding and is exactly 184.
  ASSERT_EQ (GET_HOB_LENGTH (Hob), 24u + 160u);
  EXPECT_EQ (std::memcmp (GET_GUID_HOB_DATA (Hob.Raw), Pattern.data (), Pattern.size ()), 0);
  auto *Moved = reinterpret_cast<EFI_HOB_GUID_TYPE *>(static_cast<UINTN>(mBoard.Cpu (0).Mm[7]) - 24);
  EXPECT_EQ (Moved->Header.HobLength, 288u);
  // TableHob () finds the short HOB again, now in the moved list, so this checks that the
  // migration did not write into the wrong table.
  EXPECT_EQ (std::memcmp (static_cast<UINT8 *>(GET_GUID_HOB_DATA (TableHob ())) + 8, &Slot1, sizeof Slot1), 0)
    << "the short HOB's second slot is unchanged";
}

/**
  Table HOBs other modules built before this one (data sizes, in HOB order),
  and which of them the constructor and the migration must both use.
**/
struct TABLE_CHOICE_CASE {
  const char           *Name;
  std::vector<UINTN>   Sizes;
  int                  Chosen;     // index into Sizes, -1 for a table of its own
  UINTN                Reports;    // length reports (the short HOBs and a chosen one not 264 bytes)
};

void
PrintTo (
  const TABLE_CHOICE_CASE  &Case,
  std::ostream             *Stream
  )
{
  *Stream << Case.Name;
}

class SysHostPointerLibChoiceTest : public SysHostPointerLibTest, public ::testing::WithParamInterface<TABLE_CHOICE_CASE> {
protected:
  /** The table HOBs of the current HOB list, in order. **/
  std::vector<EFI_HOB_GUID_TYPE *>
  TableHobs ()
  {
    std::vector<EFI_HOB_GUID_TYPE *> Hobs;
    for (VOID *Hob = GetFirstGuidHob (&gSysHostPointerTableHobGuid); Hob != nullptr;
         Hob = GetNextGuidHob (&gSysHostPointerTableHobGuid, static_cast<UINT8 *>(Hob) + static_cast<EFI_HOB_GUID_TYPE *>(Hob)->Header.HobLength)) {
      Hobs.push_back (static_cast<EFI_HOB_GUID_TYPE *>(Hob));
    }
    return Hobs;
  }

  static size_t
  Count (
    const std::string  &Text,
    const std::string  &Part
    )
  {
    size_t N = 0;
    for (size_t At = Text.find (Part); At != std::string::npos; At = Text.find (Part, At + Part.size ())) {
      N++;
    }
    return N;
  }
};

TEST_P (SysHostPointerLibChoiceTest, ConstructorAndMigrationUseTheFirstTableLargeEnough)
{
  const TABLE_CHOICE_CASE &Case = GetParam ();
  const std::string LengthReport = "ASSERT [PlatformInfo] SysHostPointerLibMm7(186): DoesGuidMatch && DoesSizeMatch\n";
  for (UINTN Size : Case.Sizes) {
    ASSERT_NE (BuildTableHob (Size), nullptr);
  }
  UINTN Notifies = mFoundation.NotifyCount ();
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  std::vector<EFI_HOB_GUID_TYPE *> Hobs = TableHobs ();
  size_t ChosenIndex = Case.Chosen < 0 ? Case.Sizes.size () : static_cast<size_t>(Case.Chosen);
  ASSERT_EQ (Hobs.size (), Case.Sizes.size () + (Case.Chosen < 0 ? 1 : 0));
  auto *Table = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hobs[ChosenIndex]));
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(Table));
  // A module that finds a usable table only loads MM7; one that builds its
  // own follows the HOB list's move.
  EXPECT_EQ (mFoundation.NotifyCount (), Notifies + (Case.Chosen < 0 ? 1 : 0));
  EXPECT_EQ (Count (Console (), LengthReport), Case.Reports) << Console ();

  // A silicon module stores a pointer in slot 3 before memory, with the
  // value it has after the move in its migration record (offset 70h + 12 x 3)
  // when the table has room for the records.
  const UINT64 Before = 0xFEF01000;
  const UINT32 After  = 0x7F001000;
  std::memcpy (Table + 3 * 8, &Before, sizeof Before);
  if (GetGuidHobDataSize (Hobs[ChosenIndex]) >= 0x70 + 12 * 3 + sizeof After) {
    std::memcpy (Table + 0x70 + 12 * 3, &After, sizeof After);
  }
  ASSERT_EQ (mFoundation.InstallPermanentMemory (reinterpret_cast<UINT8 *>(mMovedHobs.data ()), mMovedHobs.size () * 8),
             EFI_SUCCESS);
  Hobs = TableHobs ();
  ASSERT_GT (Hobs.size (), ChosenIndex);
  auto *Moved = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hobs[ChosenIndex]));
  UINT64 Slot3 = 0;
  std::memcpy (&Slot3, Moved + 3 * 8, sizeof Slot3);
  if (Case.Chosen < 0) {
    EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(Moved));
    EXPECT_EQ (Slot3, After);
  } else {
    // The table's own module moves it; this one left MM7 and the slot alone.
    EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(Table));
    EXPECT_EQ (Slot3, Before);
    EXPECT_EQ (Console ().find ("Reload MM7"), std::string::npos) << Console ();
  }
  // Each short table is reported once, not again by the migration.
  EXPECT_EQ (Count (Console (), LengthReport), Case.Reports) << Console ();
}

INSTANTIATE_TEST_SUITE_P (
  TableHobs, SysHostPointerLibChoiceTest,
  ::testing::Values (
    TABLE_CHOICE_CASE{ "ShortHob", { 16 }, -1, 1 },
    TABLE_CHOICE_CASE{ "ShortThenFull", { 16, SYS_HOST_POINTER_TABLE_SIZE }, 1, 1 },
    TABLE_CHOICE_CASE{ "TwoShortThenFull", { 96, 8, SYS_HOST_POINTER_TABLE_SIZE }, 2, 2 },
    TABLE_CHOICE_CASE{ "TwoFull", { SYS_HOST_POINTER_TABLE_SIZE, SYS_HOST_POINTER_TABLE_SIZE }, 0, 0 },
    TABLE_CHOICE_CASE{ "SlotsOnlyThenFull", { 104, SYS_HOST_POINTER_TABLE_SIZE }, 0, 1 }),
  [](const ::testing::TestParamInfo<TABLE_CHOICE_CASE> &Info) { return std::string (Info.param.Name); });

TEST_F (SysHostPointerLibTest, MigrationThatFindsNoTableIsReportedAndLeavesMm7)
{
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  UINT64 Mm7 = mBoard.Cpu (0).Mm[7];
  // Another module renamed the HOB before memory arrived.
  EFI_HOB_GUID_TYPE *Hob = TableHob ();
  ASSERT_NE (Hob, nullptr);
  // One changed bit is enough to make the GUID search miss; the table's data and MM7 are left as
  // they were.
  Hob->Name.Data1 ^= 1;
  EXPECT_EQ (mFoundation.InstallPermanentMemory (reinterpret_cast<UINT8 *>(mMovedHobs.data ()), mMovedHobs.size () * 8),
             EFI_SUCCESS);
  EXPECT_EQ (Console (), "ASSERT [PlatformInfo] SysHostPointerLibMm7(961): GuidHob != ((void *) 0)\n");
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], Mm7);
}

EFI_STATUS EFIAPI
IgnoreNotify (
  IN CONST EFI_PEI_SERVICES   **PeiServices,
  IN EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
  IN VOID                      *Ppi
  )
{
  return EFI_SUCCESS;
}

constexpr EFI_GUID UNUSED_PPI_GUID = { 0x0badf00d, 0x0003, 0x0004, { 0, 1, 2, 3, 4, 5, 6, 7 } };

TEST_F (SysHostPointerLibTest, FullNotifyDatabaseIsReportedAndMm7StillFollows)
{
  static const EFI_PEI_NOTIFY_DESCRIPTOR Filler = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &UNUSED_PPI_GUID, IgnoreNotify
  };

  // Room for the migration call-back only: the synchronization call-back
  // cannot be registered when memory arrives before the MP services.
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  // Registers the same filler until the Foundation refuses it. The constructor ran first, so its
  // migration call-back already has its place.
  while (mFoundation.NotifyPpi (&Filler) == EFI_SUCCESS) {
  }
  ASSERT_EQ (mFoundation.InstallPermanentMemory (reinterpret_cast<UINT8 *>(mMovedHobs.data ()), mMovedHobs.size () * 8),
             EFI_SUCCESS);
  EXPECT_NE (Console ().find ("\nASSERT_EFI_ERROR (Status = Out of Resources)\n"
                              "ASSERT [PlatformInfo] SysHostPointerLibMm7(997): !EFI_ERROR (Status)\n"),
             std::string::npos)
    << Console ();
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(GET_GUID_HOB_DATA (TableHob ())));
}

TEST_F (SysHostPointerLibTest, FullNotifyDatabaseAtTheConstructorIsReportedAndMm7IsLoaded)
{
  static const EFI_PEI_NOTIFY_DESCRIPTOR Filler = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &UNUSED_PPI_GUID, IgnoreNotify
  };
  // Here the database is filled before the constructor runs, so it is the migration call-back
  // itself that cannot be registered. The constructor must still return success with the table
  // built.
  while (mFoundation.NotifyPpi (&Filler) == EFI_SUCCESS) {
  }
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_SUCCESS);
  EXPECT_EQ (Console (), "\nASSERT_EFI_ERROR (Status = Out of Resources)\n"
                         "ASSERT [PlatformInfo] SysHostPointerLibMm7(1055): !EFI_ERROR (Status)\n");
  ASSERT_NE (TableHob (), nullptr);
  EXPECT_EQ (mBoard.Cpu (0).Mm[7], reinterpret_cast<UINTN>(GET_GUID_HOB_DATA (TableHob ())));
}

TEST_F (SysHostPointerLibTest, DeadStopWaitsPostsLoopAndReportsItsEnd)
{
  mBoard.EnableTrace (FALSE);
  SysHostDeadStop ();
  EXPECT_EQ (mPch.PostCodes->DelayReads (), 200000u);
  const std::vector<sim::POST_CODE_WRITE> &Log = mPch.PostCodes->Log ();
  // Exactly three writes are logged, in order: a one-byte code, then two 32-bit codes whose bytes
  // spell text from the highest byte down, 0x4C being "L". The delay reads are counted separately.
  ASSERT_EQ (Log.size (), 3u);
  EXPECT_EQ (Log[0].Port, 0xCB0);
  EXPECT_EQ (Log[0].Value, 0xD2u);
  EXPECT_EQ (Log[0].Width, 1);
  EXPECT_EQ (Log[1].Port, 0xE8);
  EXPECT_EQ (Log[1].Value, 0x4C6F6F70u);   // "Loop"
  EXPECT_EQ (Log[1].Width, 4);
  EXPECT_EQ (Log[2].Port, 0xE8);
  EXPECT_EQ (Log[2].Value, 0x4C456E64u);   // "LEnd", once a debugger let it go
  EXPECT_EQ (Log[2].Width, 4);
  EXPECT_EQ (mBoard.DeadLoopCount (), 1u);
}

} // namespace
