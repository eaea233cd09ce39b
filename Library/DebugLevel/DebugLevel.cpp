/** @file
  DebugLib instance over the serial console.

  The error level comes from CMOS 7Ah-7Dh (7Ah least significant), valid
  only while bit 7 of the CMOS status byte 0Eh is clear, and is cached in
  MM0 with a "$D" signature so that later calls do not touch the CMOS. A
  module-global override takes precedence when it is non-zero.

  Error, warning and info messages are also copied to the board debug PPI,
  whatever the error level; the serial console gets the messages whose
  level shares a bit with the error level. An assertion always prints,
  writes post code D2h and then does what the platform setting
  PcdAssertAction says (PlatformSettings.h): executes a breakpoint (the
  default) or nothing; then it returns.
**/
#include "DebugLevel.h"

#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/ModuleGlobal.h>
#include <Library/PeiServicesLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialConsole/SerialConsole.h>
#include <PlatformSettings.h>

namespace {

//
// CMOS standard bank: index port (bit 7 disables NMI), data port, the
// status byte and the four level bytes.
//
constexpr UINT16 CMOS_INDEX_PORT        = 0x70;
constexpr UINT16 CMOS_DATA_PORT         = 0x71;
constexpr UINT8  CMOS_STATUS_INDEX_NMI_OFF = 0x8E;   // status byte 0Eh, NMI disabled
constexpr UINT8  B_CMOS_STATUS_INVALID  = 0x80;
constexpr UINT8  CMOS_DEBUG_LEVEL_INDEX = 0x7A;      // 7Ah-7Dh
constexpr UINT8  CMOS_DEBUG_LEVEL_BYTES = 4;

//
// MM0 cache: "$D" in bits 15:0, valid in bit 31, level in bits 63:32; bits
// 30:16 belong to someone else and are kept.
//
constexpr UINT64 MM0_SIGNATURE          = SIGNATURE_16 ('$', 'D');
constexpr UINT64 MM0_SIGNATURE_MASK     = 0x000000000000FFFFULL;
constexpr UINT64 MM0_VALID              = 0x0000000080000000ULL;
constexpr UINT64 MM0_PRESERVED_MASK     = 0x000000007FFF0000ULL;
constexpr UINT32 MM0_LEVEL_SHIFT        = 32;

static_assert (MM0_SIGNATURE == 0x4424, "level cache signature is \"$D\"");

/** Message levels that are copied to the board debug PPI. **/
constexpr UINTN  DEBUG_BOARD_COPY_LEVELS = DEBUG_ERROR | DEBUG_INFO | DEBUG_WARN;

constexpr UINTN  DEBUG_MESSAGE_BUFFER_SIZE = 256;

//
// Assertion.
//
constexpr CONST CHAR8 *DEBUG_LIB_FILE   = "MdePkg/Library/BaseDebugLibSerialPort/DebugLib";
constexpr UINTN  DEBUG_LIB_FORMAT_LINE  = 101;
constexpr CONST CHAR8 *FORMAT_NOT_NULL_TEXT = "Format != ((void *) 0)";
constexpr UINT16 BOARD_POST_CODE_PORT   = 0xCB0;
constexpr UINT8  POST_CODE_ASSERT       = 0xD2;

constinit MODULE_GLOBAL<UINT32> mDebugLevelOverride (0);

/**
  Format a message into Buffer.

  @return The number of characters, without the terminating NUL.
**/
UINTN
DebugFormat (
  OUT CHAR8        *Buffer,
  IN  CONST CHAR8  *Format,
  IN  VA_LIST      Marker
  )
{
  VA_LIST  Copy;
  UINTN    Length;

  VA_COPY (Copy, Marker);
  Length = AsciiVSPrint (Buffer, DEBUG_MESSAGE_BUFFER_SIZE, Format, Copy);
  VA_END (Copy);
  return Length;
}

} // namespace

/**
  Set the module-global override of the error level (0: use the CMOS).
  On execute-in-place flash the store may be lost; the CMOS level then
  stays in force.

  @param[in] Level  Error level.
**/
VOID
EFIAPI
DebugLevelOverrideSet (
  IN UINT32  Level
  )
{
  mDebugLevelOverride.Set (Level);
}

/**
  The active error level: the override, else the MM0 cache, else the CMOS
  level (0 when the CMOS is marked invalid), which is then cached.

  @return The error level.
**/
UINT32
EFIAPI
GetDebugPrintErrorLevel (
  VOID
  )
{
  UINT32  Override;
  UINT64  Mm0;
  UINT32  Level;

  Override = mDebugLevelOverride.Get ();
  if (Override != 0) {
    return Override;
  }

  Mm0 = AsmReadMm0 ();
  if (((Mm0 & MM0_SIGNATURE_MASK) == MM0_SIGNATURE) && ((Mm0 & MM0_VALID) != 0)) {
    return (UINT32)(Mm0 >> MM0_LEVEL_SHIFT);
  }

  Level = 0;
  IoWrite8 (CMOS_INDEX_PORT, CMOS_STATUS_INDEX_NMI_OFF);
  if ((IoRead8 (CMOS_DATA_PORT) & B_CMOS_STATUS_INVALID) == 0) {
    for (UINT8 Index = 0; Index < CMOS_DEBUG_LEVEL_BYTES; Index++) {
      IoWrite8 (CMOS_INDEX_PORT, (UINT8)(CMOS_DEBUG_LEVEL_INDEX + Index));
      Level |= (UINT32)IoRead8 (CMOS_DATA_PORT) << (8 * Index);
    }
  }

  Mm0 = ((UINT64)Level << MM0_LEVEL_SHIFT) | (Mm0 & MM0_PRESERVED_MASK) | MM0_VALID | MM0_SIGNATURE;
  AsmWriteMm0 (Mm0);
  return Level;
}

/**
  Locate the board debug PPI without going through an assertion when the
  PEI Services table pointer is not there yet (the pointer library would
  assert, and an assertion prints through this library).

  @return The PPI, or NULL.
**/
CONST BOARD_DEBUG_PPI *
EFIAPI
BoardDebugPpiLocate (
  VOID
  )
{
  UINTN                   IdtBase;
  CONST EFI_PEI_SERVICES  **PeiServices;
  VOID                    *Ppi;
  EFI_STATUS              Status;

  IdtBase = AsmReadIdtBase ();
  if (IdtBase < sizeof (UINTN)) {
    return NULL;
  }

  PeiServices = *(CONST EFI_PEI_SERVICES ***)(IdtBase - sizeof (UINTN));
  if ((PeiServices == NULL) || (*PeiServices == NULL)) {
    return NULL;
  }

  Ppi    = NULL;
  Status = PeiServicesLocatePpi (&gBoardDebugPpiGuid, 0, NULL, &Ppi);
  if (EFI_ERROR (Status)) {
    return NULL;
  }

  return (CONST BOARD_DEBUG_PPI *)Ppi;
}

/**
  Print a message.

  @param[in] ErrorLevel  Message level.
  @param[in] Format      PrintLib format.
  @param[in] ...         Arguments.
**/
VOID
EFIAPI
DebugPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  ...
  )
{
  VA_LIST  Marker;

  VA_START (Marker, Format);
  DebugVPrint (ErrorLevel, Format, Marker);
  VA_END (Marker);
}

/**
  Print a message: a copy to the board debug PPI for error, warning and
  info messages, and to the serial console when the level matches.

  @param[in] ErrorLevel  Message level.
  @param[in] Format      PrintLib format; NULL is asserted and nothing printed.
  @param[in] Marker      Arguments.
**/
VOID
EFIAPI
DebugVPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8  *Format,
  IN VA_LIST      Marker
  )
{
  CHAR8                  Buffer[DEBUG_MESSAGE_BUFFER_SIZE];
  UINTN                  Length;
  BOOLEAN                Formatted;
  CONST BOARD_DEBUG_PPI  *BoardDebug;

  ASSERT_TEXT_AT (DEBUG_LIB_FILE, DEBUG_LIB_FORMAT_LINE, Format != NULL, FORMAT_NOT_NULL_TEXT);
  if (Format == NULL) {
    return;
  }

  Length    = 0;
  Formatted = FALSE;
  if ((ErrorLevel & DEBUG_BOARD_COPY_LEVELS) != 0) {
    Length     = DebugFormat (Buffer, Format, Marker);
    Formatted  = TRUE;
    BoardDebug = BoardDebugPpiLocate ();
    if ((BoardDebug != NULL) && (BoardDebug->Message != NULL)) {
      BoardDebug->Message (Buffer, Length);
    }
  }

  if ((ErrorLevel & GetDebugPrintErrorLevel ()) != 0) {
    if (!Formatted) {
      Length = DebugFormat (Buffer, Format, Marker);
    }

    SerialPortWrite ((CONST UINT8 *)Buffer, Length);
  }
}

/**
  Report a broken promise: print "ASSERT [PlatformInfo] File(Line):
  Expression" on the serial console whatever the level, write post code
  D2h and execute a breakpoint (PcdAssertAction: breakpoint, the default,
  or nothing). Returns when the breakpoint handler returns.

  @param[in] FileName     Source file.
  @param[in] LineNumber   Line.
  @param[in] Description  Expression text.
**/
VOID
EFIAPI
DebugAssert (
  IN CONST CHAR8  *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8  *Description
  )
{
  CHAR8  Buffer[DEBUG_MESSAGE_BUFFER_SIZE];
  UINTN  Length;

  Length = AsciiSPrint (
             Buffer,
             sizeof (Buffer),
             "ASSERT [%a] %a(%d): %a\n",
             DEBUG_MODULE_NAME,
             FileName,
             (UINT32)LineNumber,
             Description
             );
  SerialPortWrite ((CONST UINT8 *)Buffer, Length);

  IoWrite8 (BOARD_POST_CODE_PORT, POST_CODE_ASSERT);
  if (FixedPcdGet8 (PcdAssertAction) == ASSERT_ACTION_BREAKPOINT) {
    CpuBreakpoint ();
  }
}
