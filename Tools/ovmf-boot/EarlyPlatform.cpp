/** @file
  OvmfEarlyPlatform: a PEIM of the OVMF test boot that plays the board's
  earlier platform code on QEMU's q35 machine. It is dispatched before
  PlatformInfo (it comes first in the volume and needs nothing) and leaves
  the machine as the board's earlier firmware leaves it:

  - a breakpoint (INT3, vector 3) gate that counts and returns, because the
    module executes INT3 on every assertion and OVMF's own handler stops
    the processor on it;
  - the PCI Express configuration window at 80000000h (PCIEXBAR) and the
    ACPI PM timer at 508h (PMBASE 500h), where the module expects them;
    OVMF puts them at B0000000h and 600h;
  - the debug error level in CMOS 7Ah-7Dh;
  - with a FRU file in the boot (run-ovmf.sh --fru), that FRU image in
    q35's SMBus EEPROM 57h, written through the ICH9 SMBus controller
    (FruWriter.cpp), for the q35 build of the module.

  At the end of PEI it puts OVMF's window and PMBASE back, so that OVMF's
  DXE phase finds PCI where it left it, records what it saw in a GUID HOB
  (the breakpoint count, OVMF's settings, which PPIs the module could
  find) for the reader application, and writes a line on COM1 and COM2
  that ends the module's part of each console.
**/
#include "OvmfBoot.h"

#include <Platform/Pei/PlatformInfo/PlatformInfo.h>
#include <Ppi/AttributeDirect.h>
#include <Ppi/AttributeRead.h>
#include <Ppi/BoardDebug.h>
#include <Ppi/MemoryDiscovered.h>
#include <Ppi/MpServices.h>
#include <Ppi/Pcd.h>
#include <Ppi/PlatformId.h>
#include <Ppi/PlatformNamespaceMap.h>
#include <Ppi/ReadOnlyVariable2.h>
#include <Ppi/SpiFlash.h>

using namespace ovmfboot;

namespace {

//
// Host bridge 0:0.0: PCIEXBAR, 64 bits; bit 0 enables the window, bits 2:1
// = 00b give 256 buses (256 MiB). The board's window is at 80000000h.
//
constexpr UINT8  R_PCIEXBAR_LOW         = 0x60;
constexpr UINT8  R_PCIEXBAR_HIGH        = 0x64;
constexpr UINT32 BOARD_PCIEXBAR         = 0x80000000;
constexpr UINT32 B_PCIEXBAR_ENABLE      = 0x00000001;

//
// LPC bridge 0:1f.0: PMBASE (bits 15:7 the I/O base; bit 0 reads 1) and
// ACPI_CNTL bit 7, which decodes the PM block. The timer is at PMBASE + 8,
// 508h on the board.
//
constexpr UINT8  LPC_DEVICE             = 31;
constexpr UINT8  R_PMBASE               = 0x40;
constexpr UINT32 BOARD_PMBASE           = 0x00000501;
constexpr UINT8  R_ACPI_CNTL            = 0x44;
constexpr UINT32 B_ACPI_CNTL_ACPI_EN    = 0x00000080;

//
// The debug error level the board keeps in CMOS 7Ah-7Dh (7Ah the least
// significant byte): errors, information and verbose messages.
//
constexpr UINT32 DEBUG_LEVEL            = 0x80400042;
constexpr UINT8  CMOS_DEBUG_LEVEL_INDEX = 0x7A;
constexpr UINT16 CMOS_INDEX             = 0x70;
constexpr UINT16 CMOS_DATA              = 0x71;

constexpr UINT8  VECTOR_BREAKPOINT      = 3;
constexpr UINT8  IDT_GATE_INTERRUPT_32  = 0x8E;     // present, DPL 0, 32-bit interrupt gate

/** The module's host-state pointer table HOB. **/
constexpr EFI_GUID gHostStateTableHobGuid =
  { 0xA6A8D25B, 0xFAB2, 0x411A, { 0x98, 0x77, 0xFE, 0x9F, 0xE4, 0x07, 0xC7, 0xBA } };

constexpr EFI_GUID gEfiEndOfPeiSignalPpiGuid =
  { 0x605EA650, 0xC65C, 0x42E1, { 0xBA, 0x80, 0x91, 0xA5, 0x2A, 0xB6, 0x18, 0xC6 } };

struct __attribute__ ((packed)) DESCRIPTOR_REGISTER {
  UINT16    Limit;
  UINT32    Base;
};

struct IDT_GATE {
  UINT16    OffsetLow;
  UINT16    Selector;
  UINT8     Reserved;
  UINT8     Type;
  UINT16    OffsetHigh;
};

OVMF_BOOT_OBSERVATIONS  mSeen;
UINT32  mOvmfPciExpressBarLow;
UINT32  mOvmfPciExpressBarHigh;
UINT32  mOvmfPmBase;

UINT32
PciRead32 (
  UINT8  Device,
  UINT8  Register,
  UINT8  Function = 0
  )
{
  return PciConfigRead32 (Device, Function, Register);
}

VOID
PciWrite32 (
  UINT8   Device,
  UINT8   Register,
  UINT32  Value
  )
{
  PciConfigWrite32 (Device, 0, Register, Value);
}

/** Point the PCI Express window at Low/High (the high half first, so it never points above 4 GiB while enabled). **/
VOID
SetPciExpressBar (
  UINT32  Low,
  UINT32  High
  )
{
  PciWrite32 (0, R_PCIEXBAR_LOW, Low & ~B_PCIEXBAR_ENABLE);
  PciWrite32 (0, R_PCIEXBAR_HIGH, High);
  PciWrite32 (0, R_PCIEXBAR_LOW, Low);
}

VOID
InstallBreakpointGate (
  VOID
  );

EFI_STATUS EFIAPI
EndOfPeiNotify (
  IN CONST EFI_PEI_SERVICES     **PeiServices,
  IN EFI_PEI_NOTIFY_DESCRIPTOR  *NotifyDescriptor,
  IN VOID                       *Ppi
  );

CONST EFI_PEI_NOTIFY_DESCRIPTOR mEndOfPeiNotify = {
  EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
  &gEfiEndOfPeiSignalPpiGuid,
  EndOfPeiNotify
};

} // namespace

extern "C" {

/** Breakpoints taken; the INT3 handler counts them. **/
volatile UINT32  OvmfBootBreakpoints;

VOID OvmfBootBreakpointHandler (VOID);

}

//
// INT3: count it and return to the instruction after the breakpoint.
//
__asm__ (
  ".text\n"
  ".globl OvmfBootBreakpointHandler\n"
  "OvmfBootBreakpointHandler:\n"
  "  lock incl OvmfBootBreakpoints\n"
  "  iret\n"
  );

namespace {

VOID
InstallBreakpointGate (
  VOID
  )
{
  DESCRIPTOR_REGISTER  Idtr;
  UINT16               CodeSelector;

  __asm__ __volatile__ ("sidt %0" : "=m" (Idtr));
  __asm__ __volatile__ ("movw %%cs, %0" : "=r" (CodeSelector));
  if (Idtr.Limit < (VECTOR_BREAKPOINT + 1) * sizeof (IDT_GATE) - 1) {
    return;
  }

  IDT_GATE  *Gate   = (IDT_GATE *)(UINTN)Idtr.Base + VECTOR_BREAKPOINT;
  UINT32    Handler = (UINT32)(UINTN)&OvmfBootBreakpointHandler;
  Gate->OffsetLow  = (UINT16)Handler;
  Gate->Selector   = CodeSelector;
  Gate->Reserved   = 0;
  Gate->Type       = IDT_GATE_INTERRUPT_32;
  Gate->OffsetHigh = (UINT16)(Handler >> 16);
}

/** The PPIs the module looks for, in the order of the observations' bit mask. **/
CONST EFI_GUID  *CONST  mModulePpis[] = {
  &gEfiPeiReadOnlyVariable2PpiGuid, &gPchSpiPpiGuid,          &gAttributeReadPpiGuid,
  &gAttributeDirectPpiGuid,         &gPlatformIdPpiGuid,      &gPlatformNamespaceMapPpiGuid,
  &gPcdPpiGuid,                     &gEfiPeiPcdPpiGuid,       &gEfiPeiMpServicesPpiGuid,
  &gEfiPeiMemoryDiscoveredPpiGuid,  &gBoardDebugPpiGuid,
};

EFI_STATUS EFIAPI
EndOfPeiNotify (
  IN CONST EFI_PEI_SERVICES     **PeiServices,
  IN EFI_PEI_NOTIFY_DESCRIPTOR  *NotifyDescriptor,
  IN VOID                       *Ppi
  )
{
  CONST EFI_PEI_SERVICES  **Services = PeiServices;
  OVMF_BOOT_OBSERVATIONS  Seen       = mSeen;
  EFI_PEI_HOB_POINTERS    Hob;
  EFI_STATUS              Status;

  Out32 (OVMF_BOOT_MARKER_PORT, OVMF_BOOT_MARKER_END);
  Seen.Breakpoints      = OvmfBootBreakpoints;
  //
  // MM7 as the module left it: the host-state pointer (EMMS after the MMX access).
  //
  UINT32  Mm7[2];
  __asm__ __volatile__ ("movq %%mm7, %0\n\temms" : "=m" (Mm7));
  Seen.Mm7Low  = Mm7[0];
  Seen.Mm7High = Mm7[1];
  Seen.PciExpressBarLow = mOvmfPciExpressBarLow;
  Seen.PmBase           = mOvmfPmBase;

  //
  // Did the module leave its record? (A PEIM that was never dispatched is
  // silent, so this is asked positively.)
  //
  if (!EFI_ERROR ((*Services)->GetHobList (Services, (VOID **)&Hob.Raw))) {
    while (!END_OF_HOB_LIST (Hob) && GET_HOB_LENGTH (Hob) >= sizeof (EFI_HOB_GENERIC_HEADER)) {
      if (GET_HOB_TYPE (Hob) == EFI_HOB_TYPE_GUID_EXTENSION && SameGuid (&Hob.Guid->Name, &gPlatformInfoRecordGuid)) {
        Seen.ModuleRecordSeen = 1;
      }
      if (GET_HOB_TYPE (Hob) == EFI_HOB_TYPE_GUID_EXTENSION && SameGuid (&Hob.Guid->Name, &gHostStateTableHobGuid) &&
          Seen.TableAddress == 0) {
        Seen.TableAddress = (UINT32)(UINTN)GET_GUID_HOB_DATA (Hob.Raw);
      }
      Hob.Raw = (UINT8 *)GET_NEXT_HOB (Hob);
    }
  }

  //
  // OVMF's DXE phase programs PCI through its own window and PM block.
  //
  SetPciExpressBar (mOvmfPciExpressBarLow, mOvmfPciExpressBarHigh);
  PciWrite32 (LPC_DEVICE, R_PMBASE, mOvmfPmBase);

  struct OBSERVATIONS_HOB {
    EFI_HOB_GUID_TYPE         Header;
    OVMF_BOOT_OBSERVATIONS    Data;
    UINT32                    PpiPresent;     // bit i: mModulePpis[i] found at the end of PEI
  };
  OBSERVATIONS_HOB  *Out = NULL;
  Status = (*Services)->CreateHob (Services, EFI_HOB_TYPE_GUID_EXTENSION, (UINT16)sizeof (OBSERVATIONS_HOB),
                                   (VOID **)&Out);
  if (!EFI_ERROR (Status) && Out != NULL) {
    Out->Header.Name = gOvmfBootObservationsHobGuid;
    Out->Data        = Seen;
    Out->PpiPresent  = 0;
    for (UINT32 Index = 0; Index < sizeof (mModulePpis) / sizeof (mModulePpis[0]); Index++) {
      VOID  *Interface = NULL;
      if (!EFI_ERROR ((*Services)->LocatePpi (Services, mModulePpis[Index], 0, NULL, &Interface))) {
        Out->PpiPresent |= 1u << Index;
      }
    }
  }

  SerialWrite (OVMF_BOOT_END_OF_PEI_LINE, COM1_BASE);
  SerialWrite (OVMF_BOOT_END_OF_PEI_LINE, COM2_BASE);
  return EFI_SUCCESS;
}

UINT8
CmosRead (
  UINT16  IndexPort,
  UINT8   Index
  )
{
  Out8 (IndexPort, Index);
  return In8 ((UINT16)(IndexPort + 1));
}

/** What OVMF left, read before anything is changed (the reader prints it). **/
VOID
MeasureMachine (
  VOID
  )
{
  UINT32  Eax, Ebx, Ecx, Edx;
  __asm__ __volatile__ ("cpuid" : "=a" (Eax), "=b" (Ebx), "=c" (Ecx), "=d" (Edx) : "a" (1), "c" (0));
  mSeen.CpuidSignature   = Eax;
  mSeen.LpcIdentity      = PciRead32 (LPC_DEVICE, 0x00);
  mSeen.LpcClassRevision = PciRead32 (LPC_DEVICE, 0x08);
  mSeen.SidebandIdentity = PciRead32 (LPC_DEVICE, 0x00, 1);
  mSeen.SmbusIdentity    = PciRead32 (LPC_DEVICE, 0x00, 4);
  mSeen.Smbus1f3Base     = PciRead32 (LPC_DEVICE, 0x20, 3);
  for (UINT8 Index = 0; Index < 4; Index++) {
    mSeen.DebugLevelCmos |= (UINT32)CmosRead (CMOS_INDEX, (UINT8)(CMOS_DEBUG_LEVEL_INDEX + Index)) << (8 * Index);
  }
  mSeen.ExtendedCmosBoardId = CmosRead (0x72, 0x18);
  mSeen.Com1LineControl     = In8 (0x3FB);
  mSeen.Com2LineControl     = In8 (0x2FB);
}

} // namespace

/**
  Entry of the PEIM.

  @param[in] FileHandle   This file.
  @param[in] PeiServices  The PEI Services table.

  @retval EFI_SUCCESS  The machine is set up for the module.
**/
extern "C" EFI_STATUS EFIAPI
OvmfEarlyPlatformEntry (
  IN EFI_PEI_FILE_HANDLE     FileHandle,
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  MeasureMachine ();
  InstallBreakpointGate ();

  mOvmfPciExpressBarLow  = PciRead32 (0, R_PCIEXBAR_LOW);
  mOvmfPciExpressBarHigh = PciRead32 (0, R_PCIEXBAR_HIGH);
  mOvmfPmBase            = PciRead32 (LPC_DEVICE, R_PMBASE);
  SetPciExpressBar (BOARD_PCIEXBAR | B_PCIEXBAR_ENABLE, 0);
  PciWrite32 (LPC_DEVICE, R_PMBASE, BOARD_PMBASE);
  PciWrite32 (LPC_DEVICE, R_ACPI_CNTL, PciRead32 (LPC_DEVICE, R_ACPI_CNTL) | B_ACPI_CNTL_ACPI_EN);

  for (UINT8 Index = 0; Index < sizeof (DEBUG_LEVEL); Index++) {
    Out8 (CMOS_INDEX, (UINT8)(CMOS_DEBUG_LEVEL_INDEX + Index));
    Out8 (CMOS_DATA, (UINT8)(DEBUG_LEVEL >> (8 * Index)));
  }

  //
  // A FRU file in the boot goes into q35's SMBus EEPROM 57h, where the q35
  // build of the module reads its board FRU.
  //
  OvmfBootWriteFru (PeiServices);

  EFI_STATUS  Status = (*PeiServices)->NotifyPpi (PeiServices, &mEndOfPeiNotify);
  Out32 (OVMF_BOOT_MARKER_PORT, OVMF_BOOT_MARKER_BEGIN);
  return Status;
}
