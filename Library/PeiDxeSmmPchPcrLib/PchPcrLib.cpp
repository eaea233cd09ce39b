/** @file
  PCH private configuration register access through the PCR window.
**/
#include <Library/PeiDxeSmmPchPcrLib/PchPcrLib.h>

#include <Library/DebugLib.h>
#include <Library/IoLib.h>

namespace {

constexpr CONST CHAR8 *PCR_LIB_FILE       = "Library/PeiDxeSmmPchPcrLib/PeiDxeSmmPchPcrLib";
constexpr UINTN       PCR_LIB_LINE_READ   = 86;
constexpr UINTN       PCR_LIB_LINE_WRITE  = 167;
constexpr UINT32      PCR_OFFSET_LIMIT    = 0xFFFF;
constexpr UINT32      PCR_ACCESS_SIZE     = 4;

} // namespace

BOOLEAN
EFIAPI
PchIsPcrOffsetValid (
  IN UINT32  Offset,
  IN UINTN   Size
  )
{
  if ((Offset & (PCR_ACCESS_SIZE - 1)) != 0 || Offset > PCR_OFFSET_LIMIT) {
    DEBUG ((DEBUG_ERROR, "PCR offset error. Invalid Offset: %x Size: %x", Offset, Size));
    return FALSE;
  }
  return TRUE;
}

UINT32
EFIAPI
PcrRead32 (
  IN UINT8   Pid,
  IN UINT32  Offset
  )
{
  if (!PchIsPcrOffsetValid (Offset, PCR_ACCESS_SIZE)) {
    DebugAssert (PCR_LIB_FILE, PCR_LIB_LINE_READ, "PchIsPcrOffsetValid (Offset, 4)");
    //
    // Every caller passes a constant offset; a bad one is a programming
    // error, and touching a register other than the one meant is worse
    // than reading nothing.
    //
    return 0;
  }
  return MmioRead32 (PCH_PCR_ADDRESS (Pid, (UINT16)Offset));
}

UINT32
EFIAPI
PcrWrite32 (
  IN UINT8   Pid,
  IN UINT32  Offset,
  IN UINT32  Data
  )
{
  if (!PchIsPcrOffsetValid (Offset, PCR_ACCESS_SIZE)) {
    DebugAssert (PCR_LIB_FILE, PCR_LIB_LINE_WRITE, "PchIsPcrOffsetValid (Offset, 4)");
    return Data;
  }
  MmioWrite32 (PCH_PCR_ADDRESS (Pid, (UINT16)Offset), Data);
  return Data;
}
