/** @file
  Performance measurement: begin and end of a named step of a module, in the
  manner of the EDK II PerformanceLib class (StartPerformanceMeasurement,
  EndPerformanceMeasurement, PERF_START / PERF_END).

  A measurement is identified by the module id (the caller-id GUID of the
  module's firmware file, gEfiCallerIdGuid), the step name (Token) and the
  module name. An end closes the most recent open begin of the same token;
  steps opened inside another step are nested in it.

  Whether the markers exist at all is a build setting,
  PLATFORMINFO_PERFORMANCE:
  - 0 (the default, and the firmware image): the macros expand to nothing;
    the image holds no marker, no call and no step name.
  - 1 (host builds): the macros call the instance the build links. The host
    backend's instance hands each marker to the bound simulated board,
    which stamps it with its virtual clock; a board that does not record
    answers FALSE to PerformanceMeasurementEnabled and a marker costs that
    one call.
**/
#ifndef PLATFORM_SERVICES_PERFORMANCE_LIB_H_
#define PLATFORM_SERVICES_PERFORMANCE_LIB_H_

#include <Base.h>

#ifndef PLATFORMINFO_PERFORMANCE
#define PLATFORMINFO_PERFORMANCE  0
#endif

/** Module name that the module's markers carry. **/
#define PERF_MODULE_NAME  "PlatformInfo"

/** The module id: name GUID of the module's firmware file. **/
extern CONST EFI_GUID gEfiCallerIdGuid;

/**
  TRUE when the platform records measurements now.
**/
BOOLEAN EFIAPI PerformanceMeasurementEnabled (VOID);

/**
  Begin a measurement.

  @param[in] Handle     Module id (a pointer to the caller-id GUID), or NULL.
  @param[in] Token      Step name.
  @param[in] Module     Module name.
  @param[in] TimeStamp  0: now; otherwise the time stamp to record.

  @retval RETURN_SUCCESS           Recorded.
  @retval RETURN_OUT_OF_RESOURCES  No room to record it.
**/
RETURN_STATUS EFIAPI StartPerformanceMeasurement (
  IN CONST VOID   *Handle  OPTIONAL,
  IN CONST CHAR8  *Token   OPTIONAL,
  IN CONST CHAR8  *Module  OPTIONAL,
  IN UINT64       TimeStamp
  );

/**
  End the most recent open measurement of the same Handle, Token and Module.

  @retval RETURN_SUCCESS    Recorded.
  @retval RETURN_NOT_FOUND  No such measurement is open.
**/
RETURN_STATUS EFIAPI EndPerformanceMeasurement (
  IN CONST VOID   *Handle  OPTIONAL,
  IN CONST CHAR8  *Token   OPTIONAL,
  IN CONST CHAR8  *Module  OPTIONAL,
  IN UINT64       TimeStamp
  );

#if PLATFORMINFO_PERFORMANCE

#define PERF_START(Handle, Token, Module, TimeStamp)                           \
  do {                                                                         \
    if (PerformanceMeasurementEnabled ()) {                                    \
      (VOID)StartPerformanceMeasurement ((Handle), (Token), (Module), (TimeStamp)); \
    }                                                                          \
  } while (FALSE)

#define PERF_END(Handle, Token, Module, TimeStamp)                             \
  do {                                                                         \
    if (PerformanceMeasurementEnabled ()) {                                    \
      (VOID)EndPerformanceMeasurement ((Handle), (Token), (Module), (TimeStamp)); \
    }                                                                          \
  } while (FALSE)

/**
  A step that lasts until the end of the enclosing scope, for routines with
  more than one return.
**/
class PERFORMANCE_SCOPE {
public:
  explicit PERFORMANCE_SCOPE (CONST CHAR8 *Token) : mToken (Token)
  {
    PERF_START (&gEfiCallerIdGuid, mToken, PERF_MODULE_NAME, 0);
  }

  ~PERFORMANCE_SCOPE ()
  {
    PERF_END (&gEfiCallerIdGuid, mToken, PERF_MODULE_NAME, 0);
  }

  PERFORMANCE_SCOPE (CONST PERFORMANCE_SCOPE &)            = delete;
  PERFORMANCE_SCOPE &operator= (CONST PERFORMANCE_SCOPE &) = delete;

private:
  CONST CHAR8  *mToken;
};

#define PERF_SCOPE_NAME_(Line)  PerformanceScope##Line
#define PERF_SCOPE_NAME(Line)   PERF_SCOPE_NAME_ (Line)
#define PERF_SCOPE(Token)       PERFORMANCE_SCOPE PERF_SCOPE_NAME (__LINE__) (Token)

#else

#define PERF_START(Handle, Token, Module, TimeStamp)  do { } while (FALSE)
#define PERF_END(Handle, Token, Module, TimeStamp)    do { } while (FALSE)
#define PERF_SCOPE(Token)                             do { } while (FALSE)

#endif

/** Begin and end of a step of this module. **/
#define PERF_INMODULE_BEGIN(Token)  PERF_START (&gEfiCallerIdGuid, (Token), PERF_MODULE_NAME, 0)
#define PERF_INMODULE_END(Token)    PERF_END (&gEfiCallerIdGuid, (Token), PERF_MODULE_NAME, 0)

#endif // PLATFORM_SERVICES_PERFORMANCE_LIB_H_
