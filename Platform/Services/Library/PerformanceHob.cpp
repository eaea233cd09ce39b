/** @file
  The performance GUID HOB (Guid/PerformanceHob.h): the recording side of a
  firmware image built with its step markers recorded. The HOB is looked up
  at every marker, so that it is found again after the HOB list moved to
  permanent memory.
**/
#include <Guid/PerformanceHob.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HobLib.h>

namespace {

constexpr CONST CHAR8 *UNNAMED_STEP = "(unnamed)";

PERFORMANCE_HOB *
PerformanceHob (
  VOID
  )
{
  VOID             *GuidHob;
  PERFORMANCE_HOB  *Hob;

  GuidHob = GetFirstGuidHob (&gPlatformInfoPerformanceHobGuid);
  if ((GuidHob != NULL) && (GetGuidHobDataSize (GuidHob) >= sizeof (PERFORMANCE_HOB))) {
    return static_cast<PERFORMANCE_HOB *>(GET_GUID_HOB_DATA (GuidHob));
  }
  Hob = static_cast<PERFORMANCE_HOB *>(BuildGuidHob (&gPlatformInfoPerformanceHobGuid, sizeof (PERFORMANCE_HOB)));
  if (Hob != NULL) {
    ZeroMem (Hob, sizeof (PERFORMANCE_HOB));
    Hob->Signature = PERFORMANCE_HOB_SIGNATURE;
  }
  return Hob;
}

/** Index of Token in the name table, added when new; PERFORMANCE_HOB_NAMES when the table is full. **/
UINTN
NameIndex (
  IN OUT PERFORMANCE_HOB  *Hob,
  IN     CONST CHAR8      *Token
  )
{
  UINTN  Index;

  for (Index = 0; Index < Hob->Names && Index < PERFORMANCE_HOB_NAMES; Index++) {
    if (AsciiStrnCmp (Hob->Name[Index], Token, PERFORMANCE_HOB_NAME_SIZE - 1) == 0) {
      return Index;
    }
  }
  if (Index >= PERFORMANCE_HOB_NAMES) {
    return PERFORMANCE_HOB_NAMES;
  }
  // A longer name is cut: the table keeps the first 31 characters.
  CopyMem (Hob->Name[Index], Token, AsciiStrnLenS (Token, PERFORMANCE_HOB_NAME_SIZE - 1));
  Hob->Names = (UINT32)(Index + 1);
  return Index;
}

} // namespace

RETURN_STATUS
EFIAPI
PerformanceHobRecord (
  IN BOOLEAN      Begin,
  IN CONST CHAR8  *Token,
  IN UINT64       TimeStamp
  )
{
  PERFORMANCE_HOB         *Hob;
  PERFORMANCE_HOB_RECORD  *Record;
  UINTN                   Name;

  Hob = PerformanceHob ();
  if (Hob == NULL) {
    return RETURN_OUT_OF_RESOURCES;
  }
  Name = NameIndex (Hob, (Token != NULL) ? Token : UNNAMED_STEP);
  if ((Name >= PERFORMANCE_HOB_NAMES) || (Hob->Records >= PERFORMANCE_HOB_RECORDS)) {
    Hob->Dropped++;
    return RETURN_OUT_OF_RESOURCES;
  }
  Record                = &Hob->Record[Hob->Records];
  Record->TimeStampLow  = (UINT32)TimeStamp;
  Record->TimeStampHigh = (UINT32)(TimeStamp >> 32);
  Record->Name          = (UINT16)Name;
  Record->Kind          = Begin ? PERFORMANCE_HOB_BEGIN : PERFORMANCE_HOB_END;
  Hob->Records++;
  return RETURN_SUCCESS;
}
