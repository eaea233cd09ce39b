/** @file
  Progress codes: the PEI status code service, with the board post-code
  fallback when no status code handler is installed yet.
**/
#ifndef LIBRARY_PROGRESS_CODE_H_
#define LIBRARY_PROGRESS_CODE_H_

#include <PiPei.h>

/** Progress code of PlatformInfoInit. **/
constexpr EFI_STATUS_CODE_VALUE PLATFORM_INFO_PROGRESS_CODE = 0x00060001;

/** Report Value as a progress code (type 1, instance 0). Always EFI_SUCCESS. **/
EFI_STATUS EFIAPI ReportProgressCode (IN EFI_STATUS_CODE_VALUE Value);

#endif
