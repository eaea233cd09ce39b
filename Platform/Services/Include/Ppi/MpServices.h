/** @file
  MP services PPI (PI specification, volume 1): run a procedure on the
  application processors.
**/
#ifndef PLATFORM_SERVICES_PPI_MP_SERVICES_H_
#define PLATFORM_SERVICES_PPI_MP_SERVICES_H_

#include <PiPei.h>

/* Lets the boot processor count the processors, hand one procedure to the application processors,
   and have code ask which processor it is running on; the table holding these calls is located by
   this GUID. */
inline constexpr EFI_GUID gEfiPeiMpServicesPpiGuid =
  { 0xee16160a, 0xe8be, 0x47a6, { 0x82, 0x0a, 0xc6, 0x90, 0x0d, 0xb0, 0x25, 0x0a } };

typedef struct EFI_PEI_MP_SERVICES_PPI EFI_PEI_MP_SERVICES_PPI;

typedef VOID (EFIAPI *EFI_AP_PROCEDURE)(IN OUT VOID *Buffer);

typedef EFI_STATUS (EFIAPI *PEI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_PEI_MP_SERVICES_PPI *This,
  OUT UINTN *NumberOfProcessors, OUT UINTN *NumberOfEnabledProcessors);
/* ProcedureArgument reaches every processor as the same Buffer pointer, so with SingleThread FALSE
   the procedure runs concurrently and must synchronize its writes to shared data. */
typedef EFI_STATUS (EFIAPI *PEI_MP_SERVICES_STARTUP_ALL_APS)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_PEI_MP_SERVICES_PPI *This,
  IN EFI_AP_PROCEDURE Procedure, IN BOOLEAN SingleThread, IN UINTN TimeoutInMicroSeconds,
  IN VOID *ProcedureArgument OPTIONAL);
typedef EFI_STATUS (EFIAPI *PEI_MP_SERVICES_WHOAMI)(
  IN CONST EFI_PEI_SERVICES **PeiServices, IN EFI_PEI_MP_SERVICES_PPI *This, OUT UINTN *ProcessorNumber);

/* Member order is the binary interface: the opaque pointers hold places, so removing one shifts
   later calls. With 8-byte pointers, StartupAllAPs sits at offset 16 and WhoAmI at 48. */
struct EFI_PEI_MP_SERVICES_PPI {
  PEI_MP_SERVICES_GET_NUMBER_OF_PROCESSORS    GetNumberOfProcessors;
  VOID                                        *GetProcessorInfo;
  PEI_MP_SERVICES_STARTUP_ALL_APS             StartupAllAPs;
  VOID                                        *StartupThisAP;
  VOID                                        *SwitchBSP;
  VOID                                        *EnableDisableAP;
  PEI_MP_SERVICES_WHOAMI                      WhoAmI;
};

#endif
