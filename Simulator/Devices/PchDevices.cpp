/** @file
  Attach the legacy and PCH devices of a board description.
**/
#include "PchDevices.h"

namespace sim {

namespace {

constexpr UINT8  PCI_BUS_0     = 0;
constexpr UINT8  DEVICE_HOST   = 0;
constexpr UINT8  DEVICE_PCH    = 31;
constexpr UINT8  FUNCTION_LPC  = 0;
constexpr UINT8  FUNCTION_P2SB = 1;
constexpr UINT32 PCR_SERIAL_IOE_MIRROR = 0x0B;

/** LPC bridge registers that a machine without LPC decode logic keeps as plain storage. **/
constexpr UINT16 mLpcStorageRegisters[] = { 0x80, 0x84, 0x88, 0x8C, 0x90, 0xA0, 0xA4, 0xDC };
constexpr UINT32 ALL_BITS               = 0xFFFFFFFF;

} // namespace

PCH_DEVICE_SET
AttachPchDevices (
  BOARD                          &Board,
  const PCH_DEVICES_DESCRIPTION  &Description
  )
{
  PCH_DEVICE_SET       Set{};
  const MACHINE_SHAPE  &Shape = Description.Machine;

  Board.SetUnassignedMmioValue (Shape.UnassignedMmio);

  //
  // CMOS.
  //
  Set.Cmos = Board.Own<CMOS> ();
  Set.Cmos->SetDebugLevel (Description.DebugLevel);
  Set.Cmos->SetLevelInvalid (Description.CmosStatusBit7);
  Set.Cmos->SetExtendedBankPresent (Shape.CmosExtendedBank);
  for (const auto &[Index, Value] : Description.CmosStandard) {
    Set.Cmos->SetStandard (Index, Value);
  }
  for (const auto &[Index, Value] : Description.CmosExtended) {
    Set.Cmos->SetExtended (Index, Value);
  }
  Board.MapIo (CMOS::PORT_BASE, CMOS::PORT_COUNT, Set.Cmos, "CMOS");

  //
  // Post codes and PM timer.
  //
  Set.PostCodes = Board.Own<POST_CODE_PORTS> ();
  Set.PostCodes->Attach (Board);
  Set.PmTimer = Board.Own<PM_TIMER> (Board.Clock ());
  Board.MapIo (PM_TIMER::PORT_BASE, PM_TIMER::PORT_COUNT, Set.PmTimer, "ACPI");

  //
  // PCI functions and the PCR window.
  //
  Set.HostBridge = Board.Own<HOST_BRIDGE> ();
  Board.MapPci (PCI_BUS_0, DEVICE_HOST, 0, Set.HostBridge, "HOST");
  Set.Lpc = Board.Own<LPC_BRIDGE> (Description.PchDeviceId, Description.PchRevisionId, Description.EspiMode);
  Board.MapPci (PCI_BUS_0, DEVICE_PCH, FUNCTION_LPC, Set.Lpc, "LPC");
  if (Shape.LpcPlainStorage) {
    for (UINT16 Register : mLpcStorageRegisters) {
      Set.Lpc->Space ().SetWritable (Register, 4, ALL_BITS);
    }
    Set.Lpc->Space ().Set (LPC_BRIDGE::R_IOD, 4, Shape.LpcIoDecode);
    Set.Lpc->Space ().Set (LPC_BRIDGE::R_CONTROL_A0, 4, Shape.LpcControlA0);
  }
  //
  // The sideband bridge and the PCR window are kept as objects even where
  // the machine lacks them, so that callers always find them in the set;
  // they are then simply not mapped.
  //
  Set.P2sb = Board.Own<P2SB> (Board.Clock ());
  if (Shape.SidebandBridge) {
    Board.MapPci (PCI_BUS_0, DEVICE_PCH, FUNCTION_P2SB, Set.P2sb, "P2SB");
  }
  Set.Pcr = Board.Own<PCR_SPACE> ();
  if (Shape.PcrWindow) {
    Board.MapMmio (PCR_SPACE::WINDOW_BASE, PCR_SPACE::WINDOW_LENGTH, Set.Pcr, "PCR");
  }

  //
  // Super I/O and the UARTs behind it, gated by the LPC decode.
  //
  LPC_BRIDGE *Lpc     = Set.Lpc;
  SUPER_IO   *SuperIo = Board.Own<SUPER_IO> ();
  Set.SuperIo         = SuperIo;
  SuperIo->SetDecodeGate ([Lpc]() { return Lpc->DecodesSuperIoConfig (); });
  if (Shape.SuperIo) {
    Board.MapIo (SUPER_IO::PORT_BASE, SUPER_IO::PORT_COUNT, SuperIo, "SIO");
  }

  Set.Com1 = Board.Own<UART_16550> (Board.Clock (), "COM1");
  Set.Com2 = Board.Own<UART_16550> (Board.Clock (), "COM2");
  if (Shape.UartsBehindLpc) {
    Set.Com1->SetDecodeGate ([Lpc, SuperIo]() {
      return Lpc->DecodesComRange (COM1_BASE) && SuperIo->LdnActiveAt (SUPER_IO::LDN_COM1, COM1_BASE);
    });
    Set.Com2->SetDecodeGate ([Lpc, SuperIo]() {
      return Lpc->DecodesComRange (COM2_BASE) && SuperIo->LdnActiveAt (SUPER_IO::LDN_COM2, COM2_BASE);
    });
  }
  Set.Com1->PresetControl (Shape.Com1Lcr, Shape.UartMcr);
  Set.Com2->PresetControl (Shape.Com2Lcr, Shape.UartMcr);
  Board.MapIo (COM1_BASE, UART_16550::PORT_COUNT, Set.Com1, "COM1");
  Board.MapIo (COM2_BASE, UART_16550::PORT_COUNT, Set.Com2, "COM2");

  if (Description.SuperIoUartsActive) {
    // Firmware that ran before opened the LPC decode and activated both UARTs.
    Set.Lpc->SetIoDecode (LPC_SERIAL_DECODE_RANGES, LPC_SERIAL_DECODE_ENABLES);
    Set.Pcr->Set (PCR_SPACE::PORT_LPC, PCR_SPACE::LPC_IOD_MIRROR, LPC_SERIAL_DECODE_RANGES);
    Set.Pcr->Set (PCR_SPACE::PORT_LPC, PCR_SPACE::LPC_IOE_MIRROR, PCR_SERIAL_IOE_MIRROR);
    SuperIo->ActivateLdn (SUPER_IO::LDN_COM1, COM1_BASE, COM1_IRQ);
    SuperIo->ActivateLdn (SUPER_IO::LDN_COM2, COM2_BASE, COM2_IRQ);
  }
  if (Description.UartsPreset115200) {
    Set.Com1->Preset115200 ();
    Set.Com2->Preset115200 ();
  }
  return Set;
}

} // namespace sim
