/** @file
  PerformanceLib instance of a firmware image built with its step markers
  recorded (PLATFORMINFO_IMAGE_PERFORMANCE=ON): each marker goes into the
  performance GUID HOB with the time-stamp counter (Guid/PerformanceHob.h),
  so that a real boot leaves its steps for a later reader. The default image
  compiles the markers out and does not link this file.
**/
#include <Guid/PerformanceHob.h>
#include <Library/PerformanceLib.h>

namespace {

UINT64
ReadTimeStampCounter (
  VOID
  )
{
  UINT32  Low;
  UINT32  High;

  __asm__ __volatile__ ("rdtsc" : "=a" (Low), "=d" (High));
  return ((UINT64)High << 32) | Low;
}

} // namespace

BOOLEAN
EFIAPI
PerformanceMeasurementEnabled (
  VOID
  )
{
  return TRUE;
}

RETURN_STATUS
EFIAPI
StartPerformanceMeasurement (
  IN CONST VOID   *Handle  OPTIONAL,
  IN CONST CHAR8  *Token   OPTIONAL,
  IN CONST CHAR8  *Module  OPTIONAL,
  IN UINT64       TimeStamp
  )
{
  return PerformanceHobRecord (TRUE, Token, (TimeStamp != 0) ? TimeStamp : ReadTimeStampCounter ());
}

RETURN_STATUS
EFIAPI
EndPerformanceMeasurement (
  IN CONST VOID   *Handle  OPTIONAL,
  IN CONST CHAR8  *Token   OPTIONAL,
  IN CONST CHAR8  *Module  OPTIONAL,
  IN UINT64       TimeStamp
  )
{
  return PerformanceHobRecord (FALSE, Token, (TimeStamp != 0) ? TimeStamp : ReadTimeStampCounter ());
}
