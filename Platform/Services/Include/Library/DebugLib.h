/** @file
  Debug print and assertion.

  Assertions name the source file and line that a firmware log reports; the
  names and lines are fixed per call site (ASSERT_AT and friends), since logs
  and tools match on them.
**/
#ifndef PLATFORM_SERVICES_DEBUG_LIB_H_
#define PLATFORM_SERVICES_DEBUG_LIB_H_

#include <Base.h>

#define DEBUG_INIT      0x00000001u
#define DEBUG_WARN      0x00000002u
#define DEBUG_INFO      0x00000040u
#define DEBUG_VERBOSE   0x00400000u
#define DEBUG_ERROR     0x80000000u

/** Module name printed in every assertion. **/
#define DEBUG_MODULE_NAME  "PlatformInfo"

/** Active error level (a message prints when its level shares a bit with it). **/
UINT32 EFIAPI GetDebugPrintErrorLevel (VOID);

VOID EFIAPI DebugPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);
VOID EFIAPI DebugVPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, IN VA_LIST Marker);

/**
  Report a broken promise: print "ASSERT [PlatformInfo] File(Line): Expression",
  write post code 0xD2 and execute a breakpoint. Returns to the caller.
**/
VOID EFIAPI DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description);

#define DEBUG(Expression)  DebugPrint Expression

/** Assertion text of ASSERT (FALSE). **/
#define ASSERT_FALSE_TEXT  "((BOOLEAN)(0==1))"

#define ASSERT_AT(File, Line, Expression)                 \
  do {                                                    \
    if (!(Expression)) {                                  \
      DebugAssert ((File), (Line), #Expression);          \
    }                                                     \
  } while (FALSE)

/** Assertion with an explicit expression text. **/
#define ASSERT_TEXT_AT(File, Line, Condition, Text)       \
  do {                                                    \
    if (!(Condition)) {                                   \
      DebugAssert ((File), (Line), (Text));               \
    }                                                     \
  } while (FALSE)

#define ASSERT_EFI_ERROR_AT(File, Line, StatusParameter)                            \
  do {                                                                              \
    if (EFI_ERROR (StatusParameter)) {                                              \
      DebugPrint (DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", (StatusParameter)); \
      DebugAssert ((File), (Line), "!EFI_ERROR (Status)");                          \
    }                                                                               \
  } while (FALSE)

#define ASSERT_RETURN_ERROR_AT(File, Line, StatusParameter)                            \
  do {                                                                                 \
    if (RETURN_ERROR (StatusParameter)) {                                              \
      DebugPrint (DEBUG_ERROR, "\nASSERT_RETURN_ERROR (Status = %r)\n", (StatusParameter)); \
      DebugAssert ((File), (Line), "!RETURN_ERROR (Status)");                          \
    }                                                                                  \
  } while (FALSE)

#endif // PLATFORM_SERVICES_DEBUG_LIB_H_
