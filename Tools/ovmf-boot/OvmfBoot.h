/** @file
  Test tooling of the OVMF boot (scripts/run-ovmf.sh): what the earlier-
  firmware PEIM and the HOB reader application share, and the processor
  port accesses both use. Neither is part of the module.
**/
#ifndef TOOLS_OVMF_BOOT_OVMF_BOOT_H_
#define TOOLS_OVMF_BOOT_OVMF_BOOT_H_

#include <PiPei.h>

/**
  GUID HOB the earlier-firmware PEIM builds at the end of PEI: what it saw
  of the module's boot (OVMF_BOOT_OBSERVATIONS).
**/
inline constexpr EFI_GUID gOvmfBootObservationsHobGuid =
  { 0xD9197831, 0xDBC6, 0x4281, { 0x8E, 0x9E, 0xD8, 0xB8, 0xFC, 0xC4, 0x32, 0x85 } };

struct OVMF_BOOT_OBSERVATIONS {
  UINT32    Breakpoints;          // INT3 taken between the PEIM's entry and the end of PEI
  UINT32    PciExpressBarLow;     // PCIEXBAR low half as OVMF left it at the PEIM's entry
  UINT32    PmBase;               // PMBASE as OVMF left it
  UINT32    ModuleRecordSeen;     // 1: the record HOB was in the HOB list at the end of PEI
  //
  // The machine as the PEIM found it at its entry, before it changed anything.
  //
  UINT32    CpuidSignature;       // CPUID leaf 1 EAX
  UINT32    LpcIdentity;          // 0:1f.0 register 0 (device id << 16 | vendor id)
  UINT32    LpcClassRevision;     // 0:1f.0 register 8
  UINT32    SidebandIdentity;     // 0:1f.1 register 0 (all ones: no function)
  UINT32    SmbusIdentity;        // 0:1f.4 register 0, where the module looks for the SMBus
  UINT32    Smbus1f3Base;         // 0:1f.3 register 20h, q35's own SMBus function
  UINT32    DebugLevelCmos;       // CMOS 7Ah-7Dh before the PEIM writes the level
  UINT32    ExtendedCmosBoardId;  // extended bank (72h/73h) index 18h as read
  UINT32    Com1LineControl;      // 3FBh
  UINT32    Com2LineControl;      // 2FBh
  //
  // At the end of PEI.
  //
  UINT32    Mm7Low;               // MM7 (the host-state pointer), low half
  UINT32    Mm7High;
  UINT32    TableAddress;         // data address of the host-state table HOB in PEI's HOB list
};

/**
  Free-form FFS file (its data a raw section) that carries a FRU image for
  q35's SMBus EEPROM: when the earlier-firmware PEIM finds it in a firmware
  volume, it writes the image into the EEPROM at 7-bit address 57h through
  the ICH9 SMBus controller before the module runs (run-ovmf.sh --fru).
**/
inline constexpr EFI_GUID gOvmfBootFruFileGuid =
  { 0x7C7B1F0E, 0x5E3A, 0x4C55, { 0x9A, 0x43, 0x2D, 0x4F, 0x0E, 0x6B, 0x1A, 0x57 } };
#define OVMF_BOOT_FRU_FILE_GUID_TEXT  "7C7B1F0E-5E3A-4C55-9A43-2D4F0E6B1A57"

/**
  The ICH9 SMBus controller (0:1f.3) as the earlier-firmware PEIM sets it
  up for the q35 build of the module: I/O base, and the EEPROM it writes.
**/
constexpr UINT16 OVMF_BOOT_SMBUS_IO_BASE      = 0x0700;   // QEMU's BAR is 64 bytes: a 40h-aligned base
constexpr UINT8  OVMF_BOOT_FRU_EEPROM_ADDRESS = 0x57;   // 7-bit; AEh as an 8-bit address

/**
  QEMU's debug console port (-debugcon): the earlier-firmware PEIM writes
  its SMBus measurements and the FRU write's outcome there, apart from the
  module's consoles.
**/
constexpr UINT16 OVMF_BOOT_DEBUGCON_PORT = 0x0402;

/**
  Earlier-firmware PEIM (FruWriter.cpp): write the boot's FRU file, when
  there is one, into EEPROM 57h over the ICH9 SMBus. Returns the number of
  SMBus transactions it ran (0: no FRU file, the controller untouched).
**/
UINT32 OvmfBootWriteFru (IN CONST EFI_PEI_SERVICES **PeiServices);

/**
  The same for an image in memory (the QEMU boot stub's FRU module): base,
  enable, measurements, the 256 EEPROM bytes. Returns the transactions run.
**/
UINT32 OvmfBootWriteFruImage (IN CONST UINT8 *Image, IN UINTN Size);

/**
  Port the earlier-firmware PEIM writes a marker to when it is done (right
  before the module is dispatched) and when the end of PEI comes, so that a
  recording of the machine's I/O writes can be cut to what happened in
  between; the same port and values as the QEMU boot stub's. Nothing
  decodes it on q35.
**/
constexpr UINT16 OVMF_BOOT_MARKER_PORT  = 0x0460;
constexpr UINT32 OVMF_BOOT_MARKER_BEGIN = 0x51424F31;   // "QBO1"
constexpr UINT32 OVMF_BOOT_MARKER_END   = 0x51424F32;   // "QBO2"

/**
  Line the earlier-firmware PEIM writes on COM1 and COM2 at the end of PEI:
  what comes before it is the module's (OVMF's terminal writes to both
  ports afterwards).
**/
#define OVMF_BOOT_END_OF_PEI_LINE  "@@ ovmf-boot end of PEI\n"

namespace ovmfboot {

inline UINT8
In8 (
  UINT16  Port
  )
{
  UINT8 Value;
  __asm__ __volatile__ ("inb %w1, %b0" : "=a" (Value) : "Nd" (Port));
  return Value;
}

inline UINT32
In32 (
  UINT16  Port
  )
{
  UINT32 Value;
  __asm__ __volatile__ ("inl %w1, %0" : "=a" (Value) : "Nd" (Port));
  return Value;
}

inline VOID
Out8 (
  UINT16  Port,
  UINT8   Value
  )
{
  __asm__ __volatile__ ("outb %b0, %w1" : : "a" (Value), "Nd" (Port));
}

inline VOID
Out32 (
  UINT16  Port,
  UINT32  Value
  )
{
  __asm__ __volatile__ ("outl %0, %w1" : : "a" (Value), "Nd" (Port));
}

inline UINT16
In16 (
  UINT16  Port
  )
{
  UINT16 Value;
  __asm__ __volatile__ ("inw %w1, %w0" : "=a" (Value) : "Nd" (Port));
  return Value;
}

//
// PCI configuration space of bus 0 through the CF8h/CFCh ports.
//
constexpr UINT16 PCI_CONFIG_ADDRESS = 0xCF8;
constexpr UINT16 PCI_CONFIG_DATA    = 0xCFC;
constexpr UINT32 PCI_CONFIG_ENABLE  = 0x80000000;

inline UINT32
PciConfigRead32 (
  UINT8  Device,
  UINT8  Function,
  UINT8  Register
  )
{
  Out32 (PCI_CONFIG_ADDRESS, PCI_CONFIG_ENABLE | ((UINT32)Device << 11) | ((UINT32)Function << 8) | Register);
  return In32 (PCI_CONFIG_DATA);
}

inline VOID
PciConfigWrite32 (
  UINT8   Device,
  UINT8   Function,
  UINT8   Register,
  UINT32  Value
  )
{
  Out32 (PCI_CONFIG_ADDRESS, PCI_CONFIG_ENABLE | ((UINT32)Device << 11) | ((UINT32)Function << 8) | Register);
  Out32 (PCI_CONFIG_DATA, Value);
}

constexpr UINT16 COM1_BASE       = 0x3F8;
constexpr UINT16 COM2_BASE       = 0x2F8;
constexpr UINT16 R_UART_THR      = 0;
constexpr UINT16 R_UART_LSR      = 5;
constexpr UINT8  B_LSR_THRE      = 0x20;
/** Line status reads before a byte is sent anyway: the emulated UART is never busy for long. **/
constexpr UINT32 LSR_POLL_LIMIT  = 100000;

/** Write text on a UART (COM1 unless told otherwise) at whatever rate it is set to. **/
inline VOID
SerialWrite (
  CONST CHAR8  *Text,
  UINT16       Base = COM1_BASE
  )
{
  for (; *Text != '\0'; Text++) {
    for (UINT32 Poll = 0; Poll < LSR_POLL_LIMIT; Poll++) {
      if ((In8 ((UINT16)(Base + R_UART_LSR)) & B_LSR_THRE) != 0) {
        break;
      }
    }
    Out8 ((UINT16)(Base + R_UART_THR), (UINT8)*Text);
  }
}

/** Two GUIDs byte for byte. **/
inline BOOLEAN
SameGuid (
  CONST EFI_GUID  *Left,
  CONST EFI_GUID  *Right
  )
{
  CONST UINT8  *A = (CONST UINT8 *)Left;
  CONST UINT8  *B = (CONST UINT8 *)Right;
  for (UINTN Index = 0; Index < sizeof (EFI_GUID); Index++) {
    if (A[Index] != B[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

} // namespace ovmfboot

#endif // TOOLS_OVMF_BOOT_OVMF_BOOT_H_
