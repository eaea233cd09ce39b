/** @file
  Part of the earlier-firmware PEIM (OvmfEarlyPlatform): puts a board FRU
  image into one of q35's SMBus EEPROMs before the module runs, so that the
  q35 build of the module (PlatformInfoQ35.ffs: SMBus controller at 0:1f.3,
  FRU at 8-bit address AEh) finds a board FRU there.

  The image comes from a free-form file (gOvmfBootFruFileGuid, a raw
  section) in a firmware volume of the boot. The controller is QEMU's ICH9
  SMBus function (8086:2930); OVMF assigns it no I/O base in PEI, so this
  code gives it one (BAR at 20h), enables the host controller (host
  configuration 40h bit 0) and I/O decoding (command register bit 0), then
  writes every byte of the image with a write-byte-data transaction
  (command = EEPROM offset), FFh into the rest of the 256 bytes (what an
  erased EEPROM holds past the image; QEMU's start zeroed), and reads all
  of it back.

  Before writing it measures the controller (the in-use semaphore, status
  bits after a transaction, a read from an address with no device, kill,
  pin control, the time of one transaction) and prints one "smbus ..." line
  per measurement on QEMU's debug console (port 402h), where the module's
  consoles do not see it. This is the test tooling's own SMBus code, not the
  module's library.
**/
#include "OvmfBoot.h"

using namespace ovmfboot;

namespace {

//
// ICH9 SMBus function 0:1f.3: command register (bit 0 I/O space), the I/O
// base register (BAR 4 at 20h) and the host configuration register (bit 0
// host enable).
//
constexpr UINT8  SMBUS_DEVICE           = 31;
constexpr UINT8  SMBUS_FUNCTION         = 3;
constexpr UINT8  R_PCI_COMMAND          = 0x04;
constexpr UINT32 B_PCI_COMMAND_IO       = 0x00000001;
constexpr UINT8  R_SMBUS_BASE           = 0x20;
constexpr UINT8  R_SMBUS_HOSTC          = 0x40;
constexpr UINT32 B_SMBUS_HOSTC_HST_EN   = 0x00000001;

//
// Host register file, offsets from the I/O base.
//
constexpr UINT16 R_HSTS                 = 0x00;
constexpr UINT16 R_HCTL                 = 0x02;
constexpr UINT16 R_HCMD                 = 0x03;
constexpr UINT16 R_TSA                  = 0x04;
constexpr UINT16 R_HD0                  = 0x05;
constexpr UINT16 R_HD1                  = 0x06;
constexpr UINT16 R_AUXS                 = 0x0C;
constexpr UINT16 R_AUXC                 = 0x0D;
constexpr UINT16 R_PINCTL               = 0x0F;

constexpr UINT8  B_HSTS_HBSY            = 0x01;
constexpr UINT8  B_HSTS_INTR            = 0x02;
constexpr UINT8  B_HSTS_DERR            = 0x04;
constexpr UINT8  B_HSTS_BERR            = 0x08;
constexpr UINT8  B_HSTS_FAILED          = 0x10;
constexpr UINT8  B_HSTS_INUSE           = 0x40;
constexpr UINT8  HSTS_CLEAR_ALL         = 0xFF;
constexpr UINT8  HSTS_DONE_BITS         = B_HSTS_INTR | B_HSTS_DERR | B_HSTS_BERR | B_HSTS_FAILED;

constexpr UINT8  B_HCTL_KILL            = 0x02;
constexpr UINT8  B_HCTL_START           = 0x40;
constexpr UINT8  HCTL_BYTE_DATA         = 0x08;
constexpr UINT8  B_TSA_READ             = 0x01;

/** Status reads while waiting for a transaction; QEMU completes one at the start write. **/
constexpr UINT32 SMBUS_POLL_LIMIT       = 100000;
/** An address where q35 has no SMBus device (7-bit 7Fh: 8-bit FEh, the server board's FRU). **/
constexpr UINT8  ABSENT_DEVICE_ADDRESS  = 0x7F;

constexpr UINT8  EFI_SECTION_RAW          = 0x19;
constexpr UINTN  FRU_EEPROM_SIZE          = 256;
constexpr UINT8  ERASED_BYTE              = 0xFF;

UINT32 SmbusConfigRead32 (UINT8 Register) { return PciConfigRead32 (SMBUS_DEVICE, SMBUS_FUNCTION, Register); }
VOID   SmbusConfigWrite32 (UINT8 Register, UINT32 Value) { PciConfigWrite32 (SMBUS_DEVICE, SMBUS_FUNCTION, Register, Value); }

UINT64
ReadTsc (
  VOID
  )
{
  UINT32 Low, High;
  __asm__ __volatile__ ("rdtsc" : "=a" (Low), "=d" (High));
  return ((UINT64)High << 32) | Low;
}

//
// Debug console lines: text and hexadecimal numbers.
//
VOID
DebugText (
  CONST CHAR8  *Text
  )
{
  for (; *Text != '\0'; Text++) {
    Out8 (OVMF_BOOT_DEBUGCON_PORT, (UINT8)*Text);
  }
}

VOID
DebugHex (
  UINT64  Value,
  UINT8   Digits
  )
{
  CHAR8 Text[17];
  for (UINT8 Index = 0; Index < Digits; Index++) {
    UINT8 Nibble = (UINT8)((Value >> (4 * (Digits - 1 - Index))) & 0xF);
    Text[Index]  = (CHAR8)(Nibble < 10 ? '0' + Nibble : 'A' + Nibble - 10);
  }
  Text[Digits] = '\0';
  DebugText ("0x");
  DebugText (Text);
}

VOID
DebugDecimal (
  UINT32  Value
  )
{
  CHAR8 Text[11];
  UINTN At = sizeof (Text) - 1;
  Text[At] = '\0';
  do {
    Text[--At] = (CHAR8)('0' + Value % 10);
    Value     /= 10;
  } while (Value != 0);
  DebugText (&Text[At]);
}

/** What one transaction showed. **/
struct TRANSACTION {
  UINT8     StatusAtStart;    // host status read right after the start write
  UINT8     StatusDone;       // host status once a done bit was set (or the last read)
  UINT32    Polls;            // status reads until then
  UINT32    Ticks;            // time stamp counter from the start write to the done status
  UINT8     Data0;
};

/** Run one byte-data transaction (write when Write is TRUE) and leave its status unclear. **/
TRANSACTION
SmbusByteData (
  UINT8    Address,
  UINT8    Command,
  UINT8    Data,
  BOOLEAN  Write
  )
{
  CONST UINT16 Base = OVMF_BOOT_SMBUS_IO_BASE;
  TRANSACTION  Result{};

  for (UINT32 Poll = 0; Poll < SMBUS_POLL_LIMIT && (In8 ((UINT16)(Base + R_HSTS)) & B_HSTS_HBSY) != 0; Poll++) {
  }
  Out8 ((UINT16)(Base + R_HSTS), HSTS_CLEAR_ALL);
  Out8 ((UINT16)(Base + R_HCMD), Command);
  Out8 ((UINT16)(Base + R_HD0), Data);
  Out8 ((UINT16)(Base + R_TSA), (UINT8)((Address << 1) | (Write ? 0 : B_TSA_READ)));
  UINT64 Start = ReadTsc ();
  Out8 ((UINT16)(Base + R_HCTL), HCTL_BYTE_DATA | B_HCTL_START);
  Result.StatusAtStart = In8 ((UINT16)(Base + R_HSTS));
  Result.StatusDone    = Result.StatusAtStart;
  Result.Polls         = 1;
  while ((Result.StatusDone & HSTS_DONE_BITS) == 0 && Result.Polls < SMBUS_POLL_LIMIT) {
    Result.StatusDone = In8 ((UINT16)(Base + R_HSTS));
    Result.Polls++;
  }
  Result.Ticks = (UINT32)(ReadTsc () - Start);
  Result.Data0 = In8 ((UINT16)(Base + R_HD0));
  return Result;
}

VOID
ReportTransaction (
  CONST CHAR8        *What,
  CONST TRANSACTION  &T
  )
{
  DebugText ("smbus ");
  DebugText (What);
  DebugText (": status after the start write ");
  DebugHex (T.StatusAtStart, 2);
  DebugText (", when done ");
  DebugHex (T.StatusDone, 2);
  DebugText (" after ");
  DebugDecimal (T.Polls);
  DebugText (" status reads, ");
  DebugDecimal (T.Ticks);
  DebugText (" TSC ticks, data 0 ");
  DebugHex (T.Data0, 2);
  DebugText ("\n");
}

VOID
ReportRegister (
  CONST CHAR8  *What,
  UINT32       Value,
  UINT8        Digits
  )
{
  DebugText ("smbus ");
  DebugText (What);
  DebugText (" ");
  DebugHex (Value, Digits);
  DebugText ("\n");
}

/** Measure QEMU's controller before the FRU goes in (debug console lines). **/
VOID
MeasureController (
  VOID
  )
{
  CONST UINT16 Base = OVMF_BOOT_SMBUS_IO_BASE;

  //
  // The in-use semaphore: a read of host status while it is clear claims
  // the controller on the datasheet's part (the next read shows it set);
  // writing 1 to it releases.
  //
  ReportRegister ("host status, first read", In8 ((UINT16)(Base + R_HSTS)), 2);
  ReportRegister ("host status, second read", In8 ((UINT16)(Base + R_HSTS)), 2);
  Out8 ((UINT16)(Base + R_HSTS), B_HSTS_INUSE);
  ReportRegister ("host status after writing in use (40h)", In8 ((UINT16)(Base + R_HSTS)), 2);
  ReportRegister ("host control", In8 ((UINT16)(Base + R_HCTL)), 2);
  ReportRegister ("auxiliary status", In8 ((UINT16)(Base + R_AUXS)), 2);
  ReportRegister ("auxiliary control", In8 ((UINT16)(Base + R_AUXC)), 2);
  ReportRegister ("pin control", In8 ((UINT16)(Base + R_PINCTL)), 2);
  ReportRegister ("host status and control as one 16-bit read", In16 ((UINT16)(Base + R_HSTS)), 4);

  //
  // Transactions: a read of the EEPROM before it is written (QEMU's
  // EEPROMs start zeroed), a read from an address with no device.
  //
  TRANSACTION Present = SmbusByteData (OVMF_BOOT_FRU_EEPROM_ADDRESS, 0, 0, FALSE);
  ReportTransaction ("byte-data read, EEPROM 57h offset 0", Present);
  Out8 ((UINT16)(Base + R_HSTS), HSTS_CLEAR_ALL);
  ReportRegister ("host status after writing FFh", In8 ((UINT16)(Base + R_HSTS)), 2);

  Out8 ((UINT16)(Base + R_HD0), 0x5A);
  TRANSACTION Absent = SmbusByteData (ABSENT_DEVICE_ADDRESS, 0, 0x5A, FALSE);
  ReportTransaction ("byte-data read, no device at 7Fh (data 0 preset 5Ah)", Absent);
  ReportRegister ("auxiliary status after it", In8 ((UINT16)(Base + R_AUXS)), 2);
  Out8 ((UINT16)(Base + R_HSTS), HSTS_CLEAR_ALL);

  //
  // Kill with no transaction running, then the kill bit cleared again.
  //
  Out8 ((UINT16)(Base + R_HCTL), B_HCTL_KILL);
  ReportRegister ("host status after kill (idle)", In8 ((UINT16)(Base + R_HSTS)), 2);
  ReportRegister ("host control after kill", In8 ((UINT16)(Base + R_HCTL)), 2);
  Out8 ((UINT16)(Base + R_HCTL), 0);
  Out8 ((UINT16)(Base + R_HSTS), HSTS_CLEAR_ALL);
  ReportRegister ("host status after clearing kill and writing FFh", In8 ((UINT16)(Base + R_HSTS)), 2);

  //
  // Kill written together with start: a transaction that is killed as it starts.
  //
  Out8 ((UINT16)(Base + R_HCMD), 0);
  Out8 ((UINT16)(Base + R_TSA), (UINT8)((OVMF_BOOT_FRU_EEPROM_ADDRESS << 1) | B_TSA_READ));
  Out8 ((UINT16)(Base + R_HCTL), HCTL_BYTE_DATA | B_HCTL_START | B_HCTL_KILL);
  ReportRegister ("host status after start with kill", In8 ((UINT16)(Base + R_HSTS)), 2);
  Out8 ((UINT16)(Base + R_HCTL), 0);
  Out8 ((UINT16)(Base + R_HSTS), HSTS_CLEAR_ALL);
  ReportRegister ("host status at the end of the measurements", In8 ((UINT16)(Base + R_HSTS)), 2);
}

/** The FRU file's raw section in any volume of the boot, or NULL. **/
CONST UINT8 *
FindFruImage (
  IN  CONST EFI_PEI_SERVICES  **PeiServices,
  OUT UINTN                   *Size
  )
{
  for (UINTN Instance = 0;; Instance++) {
    EFI_PEI_FV_HANDLE Volume = NULL;
    if (EFI_ERROR ((*PeiServices)->FfsFindNextVolume (PeiServices, Instance, &Volume))) {
      return NULL;
    }
    EFI_PEI_FILE_HANDLE File = NULL;
    while (!EFI_ERROR ((*PeiServices)->FfsFindNextFile (PeiServices, EFI_FV_FILETYPE_FREEFORM, Volume, &File))) {
      // The file handle is the FFS file header, whose first field is the name.
      if (!SameGuid ((CONST EFI_GUID *)File, &gOvmfBootFruFileGuid)) {
        continue;
      }
      VOID *Data = NULL;
      if (EFI_ERROR ((*PeiServices)->FfsFindSectionData (PeiServices, EFI_SECTION_RAW, File, &Data)) || Data == NULL) {
        return NULL;
      }
      // The section header right before the data: a 24-bit size that counts the 4 header bytes.
      CONST UINT8 *Header = (CONST UINT8 *)Data - 4;
      *Size = ((UINTN)Header[0] | ((UINTN)Header[1] << 8) | ((UINTN)Header[2] << 16)) - 4;
      return (CONST UINT8 *)Data;
    }
  }
}

} // namespace

/**
  Write the FRU image of the boot, when there is one, into EEPROM 57h
  through the ICH9 SMBus controller (measuring the controller first).

  @return The number of SMBus transactions this code ran (0 with no FRU file).
**/
UINT32
OvmfBootWriteFru (
  IN CONST EFI_PEI_SERVICES  **PeiServices
  )
{
  UINTN       Size  = 0;
  CONST UINT8 *Image = FindFruImage (PeiServices, &Size);
  if (Image == NULL) {
    DebugText ("fru no FRU file in the boot: EEPROM 57h left as it is\n");
    return 0;
  }
  return OvmfBootWriteFruImage (Image, Size);
}

/**
  Give the ICH9 SMBus controller its I/O base, enable it, measure it, and
  write Image into EEPROM 57h (FFh past its end).

  @return The number of SMBus transactions this code ran.
**/
UINT32
OvmfBootWriteFruImage (
  IN CONST UINT8  *Image,
  IN UINTN        Size
  )
{
  if (Size > FRU_EEPROM_SIZE) {
    DebugText ("fru the FRU file is larger than the EEPROM's 256 bytes: only those are written\n");
    Size = FRU_EEPROM_SIZE;
  }

  ReportRegister ("function 0:1f.3 identity", SmbusConfigRead32 (0x00), 8);
  ReportRegister ("base register 20h as the firmware before left it", SmbusConfigRead32 (R_SMBUS_BASE), 8);
  ReportRegister ("host configuration 40h as the firmware before left it", SmbusConfigRead32 (R_SMBUS_HOSTC), 8);
  SmbusConfigWrite32 (R_SMBUS_BASE, OVMF_BOOT_SMBUS_IO_BASE | 1);
  SmbusConfigWrite32 (R_SMBUS_HOSTC, SmbusConfigRead32 (R_SMBUS_HOSTC) | B_SMBUS_HOSTC_HST_EN);
  SmbusConfigWrite32 (R_PCI_COMMAND, SmbusConfigRead32 (R_PCI_COMMAND) | B_PCI_COMMAND_IO);
  ReportRegister ("base register 20h as set", SmbusConfigRead32 (R_SMBUS_BASE), 8);

  MeasureController ();
  UINT32 Transactions = 3;   // the measurements' three transactions (the killed one included)

  //
  // All 256 bytes: the image, then FFh as an erased EEPROM reads past it
  // (QEMU's EEPROMs start zeroed).
  //
  auto ByteAt = [&] (UINTN Offset) { return Offset < Size ? Image[Offset] : (UINT8)ERASED_BYTE; };
  UINT32 Failed = 0;
  for (UINTN Offset = 0; Offset < FRU_EEPROM_SIZE; Offset++) {
    TRANSACTION T = SmbusByteData (OVMF_BOOT_FRU_EEPROM_ADDRESS, (UINT8)Offset, ByteAt (Offset), TRUE);
    Out8 (OVMF_BOOT_SMBUS_IO_BASE + R_HSTS, HSTS_CLEAR_ALL);
    Transactions++;
    if ((T.StatusDone & (B_HSTS_DERR | B_HSTS_BERR | B_HSTS_FAILED)) != 0 || (T.StatusDone & B_HSTS_INTR) == 0) {
      Failed++;
    }
  }
  UINT32 Different = 0;
  for (UINTN Offset = 0; Offset < FRU_EEPROM_SIZE; Offset++) {
    TRANSACTION T = SmbusByteData (OVMF_BOOT_FRU_EEPROM_ADDRESS, (UINT8)Offset, 0, FALSE);
    Out8 (OVMF_BOOT_SMBUS_IO_BASE + R_HSTS, HSTS_CLEAR_ALL);
    Transactions++;
    if (T.Data0 != ByteAt (Offset)) {
      Different++;
    }
  }
  (VOID)R_HD1;

  DebugText ("fru wrote ");
  DebugDecimal ((UINT32)Size);
  DebugText (" bytes of FRU image and ");
  DebugDecimal ((UINT32)(FRU_EEPROM_SIZE - Size));
  DebugText (" of FFh into EEPROM 57h: ");
  DebugDecimal (Failed);
  DebugText (" writes failed, ");
  DebugDecimal (Different);
  DebugText (" bytes read back differently; ");
  DebugDecimal (Transactions);
  DebugText (" SMBus transactions\n");
  // Leave the controller released and idle, as firmware before the module
  // would: the read above may have claimed the in-use semaphore.
  UINT8 Left = In8 (OVMF_BOOT_SMBUS_IO_BASE + R_HSTS);
  Out8 (OVMF_BOOT_SMBUS_IO_BASE + R_HSTS, HSTS_CLEAR_ALL);
  ReportRegister ("host status before the release", Left, 2);
  ReportRegister ("host status left for the module", In8 (OVMF_BOOT_SMBUS_IO_BASE + R_HSTS), 2);
  Out8 (OVMF_BOOT_SMBUS_IO_BASE + R_HSTS, HSTS_CLEAR_ALL);
  return Transactions;
}
