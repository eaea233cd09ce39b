/** @file
  PCH private configuration register access through the PCR window.

  An offset that fails the check is reported (message and assertion) and the
  register is not touched: a read then gives all ones, as a read that
  reaches no register does, so a caller testing a lock bit sees it set and
  writes nothing.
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
/** What a read gives when its offset is refused. **/
constexpr UINT32      PCR_READ_REFUSED    = 0xFFFFFFFF;

} // namespace

/**
  Check a PCR register offset: a multiple of 4 and not above FFFFh.

  @param[in] Offset  Register offset.
  @param[in] Size    Access size in bytes (printed only).

  @retval TRUE   The offset can be used.
  @retval FALSE  It cannot; the offset and size were printed.
**/
BOOLEAN
EFIAPI
PchIsPcrOffsetValid (
  IN UINT32  Offset,
  IN UINTN   Size
  )
{
  if ((Offset & (PCR_ACCESS_SIZE - 1)) != 0 || Offset > PCR_OFFSET_LIMIT) {
    DEBUG ((DEBUG_ERROR, "PCR offset error. Invalid Offset: %x Size: %x", Offset, (UINT32)Size));
    return FALSE;
  }
  return TRUE;
}

/**
  Read a 32-bit PCR register.

  @param[in] Pid     Sideband port id.
  @param[in] Offset  Register offset.

  @return The register value; FFFFFFFFh without an access when the offset is refused.
**/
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
    return PCR_READ_REFUSED;
  }
  return MmioRead32 (PCH_PCR_ADDRESS (Pid, (UINT16)Offset));
}

/**
  Write a 32-bit PCR register.

  @param[in] Pid     Sideband port id.
  @param[in] Offset  Register offset.
  @param[in] Data    Value written.

  @return Data, also when the offset is refused and nothing was written.
**/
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
