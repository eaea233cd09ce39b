/** @file
  Fuzz target: the module's FRU reader and board identification, with the
  EEPROM content as the input, run on the small firmware machine instead of
  the simulated board. The SMBus library here answers each byte-data read
  of slave FEh from the image at once (the command byte is the EEPROM
  offset, so it wraps at 256): no bus timing, no controller.

  Input: the EEPROM image (its first 256 bytes; a shorter input is padded
  with erased bytes FFh). Bytes after the first 256, when present, are
  faults: bit 0 of byte 256 makes the device absent (every read is refused);
  otherwise every further pair of bytes is the number (16 bits, low byte
  first) of one SMBus read that fails once, which the reader retries.

  What must hold, as on the whole-boot target: the identification returns
  success and raises no assertion; only the serial text (10h), the flavour
  word (64h, 0) and the board id (68h) of the record change; the serial
  text is NUL-terminated with at most 62 characters. Beyond that, the board
  id and the serial text are those the image gives by the board tables and
  the FRU layout (header sum 0, board info area at header byte 3 in 8-byte
  units with its length at its byte 1, fields from byte 6 with 6-bit
  lengths, a field cut at the end of the area), decoded here on their own;
  the console names the path taken; and without faults each field read
  transfers exactly the header, the length byte and the area.
**/
#include "FirmwareMachine.h"
#include "FuzzSupport.h"

#include <Library/BaseSmbusLib/BaseSmbusLib.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr size_t  EEPROM_SIZE       = fuzz::FRU_EEPROM::SIZE;
constexpr UINT8   FAULT_ABSENT      = 0x01;
/** Fewer failing reads than the reader's 100 attempts of one transfer: every transfer ends well. **/
constexpr size_t  MAX_FAILING_READS = fuzz::FRU_EEPROM::MAX_FAILING;

fuzz::FIRMWARE_MACHINE mMachine (16 * 1024, 4096);

/** The board tables as the product documentation lists them. **/
struct NAME_ID {
  const char  *Name;
  UINT8       Id;
};
constexpr NAME_ID PRODUCT_NAMES[] = {
  { "SNR SVP", 0x11 }, { "SNR SVP SODIMM", 0x12 }, { "SNR SVP SODIMM FAB B", 0x1F }, { "FROST CREEK", 0x14 },
  { "VICTORIA CANYON", 0x15 }, { "BRIGHTONCITY", 0x0F }, { "MOROCITY", 0x0E },
};
constexpr NAME_ID PART_NUMBERS[] = {
  { "K79546", 0x0F }, { "K79534", 0x0F }, { "K79922", 0x0F }, { "K81809", 0x0F },
  { "K91082", 0x0E }, { "K88661", 0x0E }, { "K88953", 0x0E }, { "M13473", 0x0E },
};
constexpr UINT8 DEFAULT_ID = 0x0E;

/** What the image gives. **/
struct EXPECTED {
  bool         Readable = false;   // header read and summed to 0
  bool         HasArea  = false;   // board info area present with a non-zero length
  size_t       AreaSize = 0;
  std::string  Field[5];           // 1 manufacturer .. 4 part number
};

EXPECTED
Decode (
  const std::array<UINT8, EEPROM_SIZE>  &Eeprom,
  bool                                  Absent
  )
{
  EXPECTED Out;
  if (Absent) {
    return Out;
  }
  UINT8 Sum = 0;
  for (size_t Index = 0; Index < 8; Index++) {
    Sum = static_cast<UINT8>(Sum + Eeprom[Index]);
  }
  if (Sum != 0) {
    return Out;
  }
  Out.Readable = true;
  const size_t Start = Eeprom[3] * 8u;
  if (Start == 0 || Eeprom[(Start + 1) % EEPROM_SIZE] == 0) {
    return Out;
  }
  Out.HasArea  = true;
  Out.AreaSize = Eeprom[(Start + 1) % EEPROM_SIZE] * 8u;
  std::vector<UINT8> Area (Out.AreaSize);
  for (size_t Index = 0; Index < Area.size (); Index++) {
    Area[Index] = Eeprom[(Start + Index) % EEPROM_SIZE];
  }
  size_t Cursor = 6;
  for (int Number = 1; Number <= 4; Number++) {
    if (Cursor >= Area.size ()) {
      break;
    }
    size_t Length = std::min<size_t>(Area[Cursor] & 0x3F, Area.size () - Cursor - 1);
    std::string Text (reinterpret_cast<const char *>(&Area[Cursor + 1]), Length);
    Out.Field[Number] = Text.substr (0, Text.find ('\0'));
    Cursor += Length + 1;
  }
  return Out;
}

bool
Contains (
  const std::string  &Text,
  const char         *Part
  )
{
  return Text.find (Part) != std::string::npos;
}

} // namespace

/** SMBus byte-data read, from the machine's EEPROM: the library class the FRU reader calls. **/
UINT8
EFIAPI
SmBusReadDataByte (
  IN  UINTN          SmBusAddress,
  OUT RETURN_STATUS  *Status OPTIONAL
  )
{
  return mMachine.SmbusReadDataByte (SmBusAddress, Status);
}

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  fuzz::FIRMWARE_MACHINE &Machine = mMachine;
  fuzz::FRU_EEPROM       &Eeprom  = Machine.Eeprom;
  Eeprom.Bytes.fill (0xFF);
  std::copy_n (Data, std::min (Size, EEPROM_SIZE), Eeprom.Bytes.data ());
  Eeprom.Absent       = Size > EEPROM_SIZE && (Data[EEPROM_SIZE] & FAULT_ABSENT) != 0;
  Eeprom.FailingCount = 0;
  for (size_t Index = EEPROM_SIZE + 1; Index + 1 < Size && Eeprom.FailingCount < MAX_FAILING_READS; Index += 2) {
    Eeprom.Failing[Eeprom.FailingCount++] = Data[Index] | (static_cast<UINT32>(Data[Index + 1]) << 8);
  }
  Eeprom.Reads      = 0;
  Eeprom.OtherSlave = false;
  FUZZ_CHECK (Machine.Start (), "the PEI Foundation model did not start");

  PLATFORM_INFO_RECORD Record;
  std::memset (&Record, 0, sizeof (Record));
  EFI_STATUS Status = IdentifyBoardFromFru (&Record);
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(&Record);

  FUZZ_CHECK (Status == EFI_SUCCESS, "identification returned " + std::to_string (Status));
  FUZZ_CHECK (Machine.Assertions == 0 && Machine.Breakpoints == 0,
              std::to_string (Machine.Assertions) + " assertions:\n" + Machine.Console);
  FUZZ_CHECK (!Eeprom.OtherSlave, "a read of another SMBus slave than FEh");
  for (size_t Offset = 0; Offset < sizeof (Record); Offset++) {
    const bool Written = (Offset >= fuzz::RECORD_SERIAL && Offset < fuzz::RECORD_SERIAL + fuzz::RECORD_SERIAL_SIZE) ||
                         Offset == fuzz::RECORD_BOARD_ID;
    FUZZ_CHECK (Written || Bytes[Offset] == 0, "record byte " + std::to_string (Offset) + " written");
  }
  const void *Nul = std::memchr (Record.SerialNumberType, 0, sizeof (Record.SerialNumberType));
  FUZZ_CHECK (Nul != nullptr, "serial text not NUL-terminated");
  const std::string Serial (Record.SerialNumberType);
  FUZZ_CHECK (Serial.size () <= fuzz::RECORD_SERIAL_MAX, "serial text of " + std::to_string (Serial.size ()) + " characters");
  FUZZ_CHECK (fuzz::IsFruBoardId (Record.BoardId), "board id " + std::to_string (Record.BoardId));
  FUZZ_CHECK (Record.PlatformFlavor == 0, "flavour word set");

  // The same image decoded here: serial text, board id, the path's message.
  const EXPECTED Expected = Decode (Eeprom.Bytes, Eeprom.Absent);
  std::string ExpectedSerial = "Unknown";
  if (Expected.HasArea) {
    ExpectedSerial = Expected.Field[3].size () <= fuzz::RECORD_SERIAL_MAX ? Expected.Field[3] : "";
  }
  FUZZ_CHECK (Serial == ExpectedSerial, "serial text \"" + Serial + "\", the image gives \"" + ExpectedSerial + "\"");
  UINT8       ExpectedId = DEFAULT_ID;
  const char  *Message   = "FRU device not reachable. Setting default board id";
  size_t      FieldReads = 3;
  bool        Matched    = false;
  if (Expected.HasArea) {
    for (const NAME_ID &Row : PRODUCT_NAMES) {
      if (Expected.Field[2] == Row.Name) {
        ExpectedId = Row.Id;
        Message    = "Board product name: ";
        FieldReads = 2;
        Matched    = true;
        break;
      }
    }
    if (!Matched) {
      Message = "Matching part number not found. Setting default board id";
      for (const NAME_ID &Row : PART_NUMBERS) {
        if (Expected.Field[4].compare (0, 6, Row.Name) == 0) {
          ExpectedId = Row.Id;
          Message    = "Board id fetched using part number: ";
          break;
        }
      }
    }
  }
  FUZZ_CHECK (Record.BoardId == ExpectedId, "board id " + std::to_string (Record.BoardId) + ", the image gives " +
                                                std::to_string (ExpectedId));
  FUZZ_CHECK (Contains (Machine.Console, Message), std::string ("no \"") + Message + "\" on the console:\n" + Machine.Console);
  FUZZ_CHECK (Contains (Machine.Console, "Platform SerialNumber Type = "), "no serial text message");

  // Every field read transfers the header, then the length byte and the whole area; nothing else.
  if (!Eeprom.Absent && Eeprom.FailingCount == 0) {
    size_t PerRead = 8;
    if (Expected.Readable) {
      PerRead += (Eeprom.Bytes[3] != 0 ? 1 : 0) + Expected.AreaSize;
    }
    FUZZ_CHECK (Eeprom.Reads == FieldReads * PerRead,
                std::to_string (Eeprom.Reads) + " SMBus reads for " + std::to_string (FieldReads) + " field reads of " +
                  std::to_string (PerRead) + " bytes");
  }
  return 0;
}
