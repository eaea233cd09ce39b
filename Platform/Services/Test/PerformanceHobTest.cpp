/** @file
  The performance GUID HOB of an image built with its step markers recorded:
  markers in order with their stamps, the name table, the count of markers
  that found no room, and the HOB found again after the HOB list moved to
  permanent memory.
**/
#include <Guid/PerformanceHob.h>
#include <Library/HobLib.h>

#include <TestBench/TestBench.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Enough for the performance HOB, which does not fit in the 4096 bytes that the no-room test gives
// the foundation.
constexpr size_t HOB_BYTES = 64 * 1024;

// Searches the HOB list again on every call and keeps no pointer, so a test sees NULL before the
// first marker and the moved HOB after the list is copied to permanent memory.
const PERFORMANCE_HOB *
Hob ()
{
  VOID *GuidHob = GetFirstGuidHob (&gPlatformInfoPerformanceHobGuid);
  return GuidHob == nullptr ? nullptr : static_cast<const PERFORMANCE_HOB *>(GET_GUID_HOB_DATA (GuidHob));
}

// Turns one record into text such as "begin FruReadAttempt". Record.Name is an index into the
// HOB's name table, not a string, and any kind other than PERFORMANCE_HOB_BEGIN reads as "end".
// Index is not checked, so callers compare Records first.
std::string
Marker (const PERFORMANCE_HOB &Performance, size_t Index)
{
  const PERFORMANCE_HOB_RECORD &Record = Performance.Record[Index];
  return std::string (Record.Kind == PERFORMANCE_HOB_BEGIN ? "begin " : "end ") + Performance.Name[Record.Name];
}

TEST (PerformanceHob, MarkersInOrderWithTheirStampsAndOneNameEach)
{
  sim::TEST_BENCH Bench;
  Bench.WithFoundation ({ .HobBytes = HOB_BYTES }).Bind ();
  ASSERT_EQ (Hob (), nullptr) << "the first marker builds the HOB";

  // The stamp is wider than 32 bits on purpose: 0x100000005 must come back as TimeStampHigh 1 and
  // TimeStampLow 5.
  EXPECT_EQ (PerformanceHobRecord (TRUE, "PlatformInfoInit", 0x100000000ULL + 5), RETURN_SUCCESS);
  EXPECT_EQ (PerformanceHobRecord (TRUE, "FruReadAttempt", 7), RETURN_SUCCESS);
  EXPECT_EQ (PerformanceHobRecord (FALSE, "FruReadAttempt", 9), RETURN_SUCCESS);
  EXPECT_EQ (PerformanceHobRecord (TRUE, "FruReadAttempt", 11), RETURN_SUCCESS);
  EXPECT_EQ (PerformanceHobRecord (FALSE, "FruReadAttempt", 13), RETURN_SUCCESS);
  EXPECT_EQ (PerformanceHobRecord (FALSE, "PlatformInfoInit", 15), RETURN_SUCCESS);
  // A name longer than the table's 31 characters is cut; NULL is "(unnamed)".
  EXPECT_EQ (PerformanceHobRecord (TRUE, "AStepNameOfMoreThanThirtyOneCharacters", 17), RETURN_SUCCESS);
  EXPECT_EQ (PerformanceHobRecord (TRUE, nullptr, 19), RETURN_SUCCESS);

  const PERFORMANCE_HOB *Performance = Hob ();
  ASSERT_NE (Performance, nullptr);
  EXPECT_EQ (Performance->Signature, 0x42484650u);      // "PFHB"
  // Asserted rather than expected, because the loop below reads eight records.
  ASSERT_EQ (Performance->Records, 8u);
  EXPECT_EQ (Performance->Dropped, 0u);
  // Eight markers need four names: PlatformInfoInit, FruReadAttempt, the cut name and "(unnamed)".
  // The four FruReadAttempt markers share one entry.
  EXPECT_EQ (Performance->Names, 4u);
  const char *Want[] = { "begin PlatformInfoInit", "begin FruReadAttempt", "end FruReadAttempt",
                         "begin FruReadAttempt",   "end FruReadAttempt",   "end PlatformInfoInit",
                         "begin AStepNameOfMoreThanThirtyOneCha" /* its first 31 characters */, "begin (unnamed)" };
  for (size_t Index = 0; Index < 8; Index++) {
    EXPECT_EQ (Marker (*Performance, Index), Want[Index]) << Index;
  }
  EXPECT_EQ (Performance->Record[0].TimeStampHigh, 1u);
  EXPECT_EQ (Performance->Record[0].TimeStampLow, 5u);
  EXPECT_EQ (Performance->Record[5].TimeStampLow, 15u);
}

TEST (PerformanceHob, MarkersPastTheRoomAreCountedNotKept)
{
  sim::TEST_BENCH Bench;
  Bench.WithFoundation ({ .HobBytes = HOB_BYTES }).Bind ();
  // One name is used throughout, so the record array fills up while the name table holds a single
  // entry. The last three calls find no room; their status is ignored here and shows up as
  // Dropped.
  for (UINTN Index = 0; Index < PERFORMANCE_HOB_RECORDS + 3; Index++) {
    (VOID)PerformanceHobRecord ((Index % 2) == 0, "GetFruData", Index);
  }
  const PERFORMANCE_HOB *Performance = Hob ();
  ASSERT_NE (Performance, nullptr);
  EXPECT_EQ (Performance->Records, PERFORMANCE_HOB_RECORDS);
  EXPECT_EQ (Performance->Dropped, 3u);
  // Dropped is read through the pointer taken before this call, so the count has to be raised in
  // the existing HOB.
  EXPECT_EQ (PerformanceHobRecord (TRUE, "GetFruData", 0), RETURN_OUT_OF_RESOURCES);
  EXPECT_EQ (Performance->Dropped, 4u);
}

TEST (PerformanceHob, NamesPastTheTableAreDropped)
{
  sim::TEST_BENCH Bench;
  Bench.WithFoundation ({ .HobBytes = HOB_BYTES }).Bind ();
  // Each marker brings a new name, so this fills the name table exactly, with one record per name.
  for (UINTN Index = 0; Index < PERFORMANCE_HOB_NAMES; Index++) {
    std::string Name = "Step" + std::to_string (Index);
    EXPECT_EQ (PerformanceHobRecord (TRUE, Name.c_str (), Index), RETURN_SUCCESS);
  }
  // A record would still fit, as the next call shows; the marker is refused only because its name
  // has no entry.
  EXPECT_EQ (PerformanceHobRecord (TRUE, "OneTooMany", 0), RETURN_OUT_OF_RESOURCES);
  EXPECT_EQ (PerformanceHobRecord (FALSE, "Step0", 0), RETURN_SUCCESS);    // a known name still goes in
  const PERFORMANCE_HOB *Performance = Hob ();
  ASSERT_NE (Performance, nullptr);
  EXPECT_EQ (Performance->Names, PERFORMANCE_HOB_NAMES);
  // One record for each name plus the end of Step0; the refused marker left none.
  EXPECT_EQ (Performance->Records, PERFORMANCE_HOB_NAMES + 1);
  EXPECT_EQ (Performance->Dropped, 1u);
}

TEST (PerformanceHob, NoRoomForTheHobRecordsNothing)
{
  sim::TEST_BENCH Bench;
  Bench.WithFoundation ({ .HobBytes = 4096 }).Bind ();     // less than the HOB takes
  EXPECT_EQ (PerformanceHobRecord (TRUE, "PlatformInfoInit", 1), RETURN_OUT_OF_RESOURCES);
  // A failed marker must not leave a partly built HOB that a later search would find.
  EXPECT_EQ (Hob (), nullptr);
}

TEST (PerformanceHob, FoundAgainAfterTheHobListMoved)
{
  sim::TEST_BENCH Bench;
  Bench.WithFoundation ({ .HobBytes = HOB_BYTES }).Bind ();
  ASSERT_EQ (PerformanceHobRecord (TRUE, "PlatformInfoInit", 1), RETURN_SUCCESS);
  std::vector<UINT8> Permanent (2 * HOB_BYTES, 0);
  ASSERT_EQ (Bench.Foundation ().InstallPermanentMemory (Permanent.data (), Permanent.size ()), EFI_SUCCESS);
  // Recorded after the move, so this marker must land in the moved HOB, behind the one made before
  // it.
  ASSERT_EQ (PerformanceHobRecord (TRUE, "MigrationCallback", 2), RETURN_SUCCESS);
  const PERFORMANCE_HOB *Performance = Hob ();
  ASSERT_NE (Performance, nullptr);
  // These two bounds show that the HOB found lies inside the permanent memory buffer and is not
  // the copy left in the old list.
  EXPECT_GE (reinterpret_cast<const UINT8 *>(Performance), Permanent.data ());
  EXPECT_LT (reinterpret_cast<const UINT8 *>(Performance), Permanent.data () + Permanent.size ());
  // Two records mean the first marker moved along with the list and the second did not start a new
  // HOB.
  ASSERT_EQ (Performance->Records, 2u);
  EXPECT_EQ (Marker (*Performance, 1), "begin MigrationCallback");
}

} // namespace
