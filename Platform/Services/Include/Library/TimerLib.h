/** @file
  Busy-wait delays on the 24-bit ACPI power-management timer (I/O 0x508,
  3579545 Hz).
**/
#ifndef PLATFORM_SERVICES_TIMER_LIB_H_
#define PLATFORM_SERVICES_TIMER_LIB_H_

#include <Base.h>

constexpr UINT16 R_ACPI_PM_TIMER       = 0x508;
constexpr UINT32 ACPI_PM_TIMER_HZ      = 3579545;
constexpr UINT32 ACPI_PM_TIMER_MASK    = 0x00FFFFFF;
/** Largest wait done in one piece; the counter may wrap once inside it. **/
constexpr UINT32 ACPI_PM_TIMER_CHUNK   = 1u << 22;

UINTN EFIAPI MicroSecondDelay (IN UINTN MicroSeconds);

#endif // PLATFORM_SERVICES_TIMER_LIB_H_
