/** @file
  The built-in boards. Each FRU image is built by the FRU image tool from
  board-area fields, so the EEPROM contents are those a real board carries.
**/
#include "BuiltinBoards.h"
#include "BoardToml.h"

#include <Formats/Fru/FruImage.h>
#include <Formats/SetupDefaults/SetupImage.h>

#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

constexpr UINT8 BOARD_ID_SNR_SVP              = 0x11;
constexpr UINT8 BOARD_ID_SNR_SVP_SODIMM       = 0x12;
constexpr UINT8 BOARD_ID_SNR_SVP_SODIMM_FAB_B = 0x1F;
constexpr UINT8 BOARD_ID_FROST_CREEK          = 0x14;
constexpr UINT8 BOARD_ID_VICTORIA_CANYON      = 0x15;
constexpr UINT8 BOARD_ID_BRIGHTONCITY         = 0x0F;
constexpr UINT8 BOARD_ID_DEFAULT              = 0x0E;
constexpr UINT8 BOARD_ID_NONE                 = 0xFF;

/** Platform Data region type of the "pdr" board: inside the accepted 1..0x25. **/
constexpr UINT8  PDR_BOARD_TYPE         = 0x1A;
constexpr UINT32 PDR_BOARD_FLAVOR       = 0x00000003;
/** The emulated q35 machine: its processor, its LPC bridge, the level its boot stub writes to CMOS. **/
constexpr UINT32 QEMU_Q35_CPUID_SIGNATURE = 0x00000663;
constexpr UINT16 QEMU_Q35_LPC_DEVICE_ID   = 0x2918;
constexpr UINT8  QEMU_Q35_LPC_REVISION_ID = 0x02;
constexpr UINT32 QEMU_Q35_DEBUG_LEVEL     = 0x80400042;
/** q35's SMBus as the earlier firmware leaves it, and the EEPROM the FRU goes into. **/
constexpr UINT8  Q35_SMBUS_PCI_FUNCTION   = 3;
constexpr UINT16 Q35_SMBUS_IO_BASE        = 0x0700;
constexpr UINT8  Q35_FRU_SMBUS_ADDRESS    = 0xAE;

/** COM1 line control as OVMF leaves it when the earlier-firmware PEIM runs. **/
constexpr UINT8  OVMF_Q35_COM1_LCR        = 0x00;

/** First type above the accepted range. **/
constexpr UINT8  PDR_UNKNOWN_TYPE       = 0x26;

/**
  Setup boards. The HOB an earlier module built for "SocketCommonRcConfig"
  holds this byte everywhere, so byte 8 (and the record's setup byte) is it.
**/
constexpr UINT8 EARLIER_HOB_FILL = 0x3C;
constexpr size_t SOCKET_COMMON_RC_CONFIG_BYTES = 60;
/** The namespace map board: its platform id and the byte its map writes at byte 8 of "SocketCommonRcConfig". **/
constexpr UINT16 MAP_BOARD_PLATFORM_ID = 0x0102;
constexpr UINT8  MAP_BOARD_SETUP_BYTE  = 0x5A;

/** Product name that is in neither table, for the part-number boards. **/
constexpr const char *VALIDATION_PRODUCT_NAME = "VALIDATION PLATFORM";
constexpr const char *BOARD_MANUFACTURER      = "Vinq";

/**
  A FRU image with the given board-area texts. The image tool is the one that
  `platforminfo-sim fru build` uses; a failure here is a bug in the table
  below, so it stops the program.
**/
std::vector<UINT8>
BuildFru (
  const char  *ProductName,
  const char  *SerialNumber,
  const char  *PartNumber
  )
{
  fru::BOARD_AREA Area;
  Area.Manufacturer = BOARD_MANUFACTURER;
  Area.ProductName  = ProductName;
  Area.SerialNumber = SerialNumber;
  Area.PartNumber   = PartNumber;

  fru::FRU_DESCRIPTION Description;
  Description.Board = Area;

  std::vector<UINT8> Image;
  std::string        Error;
  if (!fru::BuildFruImage (Description, &Image, &Error) || !FitFruImage (&Image, &Error)) {
    std::fprintf (stderr, "built-in FRU for '%s': %s\n", ProductName, Error.c_str ());
    std::abort ();
  }

  return Image;
}

/** A built-in board's setup: the built-in defaults file and the default attributes. **/
VOID
AddBuiltinSetup (
  BOARD_DESCRIPTION  &Board
  )
{
  UseBuiltinSetupDefaults (Board);
  AddDefaultAttributes (Board);
}

BOARD_DESCRIPTION
FruBoard (
  const char  *Name,
  const char  *Description,
  const char  *ProductName,
  const char  *SerialNumber,
  const char  *PartNumber
  )
{
  BOARD_DESCRIPTION Board;
  Board.Name        = Name;
  Board.Description = Description;
  Board.FruImage    = BuildFru (ProductName, SerialNumber, PartNumber);
  AddBuiltinSetup (Board);
  return Board;
}

BOARD_DESCRIPTION
DefaultBoard ()
{
  return FruBoard ("default", "Default board", DEFAULT_BOARD_PRODUCT_NAME, DEFAULT_BOARD_SERIAL,
                   DEFAULT_BOARD_PART_NUMBER);
}

BOARD_DESCRIPTION
NoFruBoard ()
{
  BOARD_DESCRIPTION Board;
  Board.Name        = "no-fru";
  Board.Description = "No FRU EEPROM on the SMBus";
  Board.FruImage.reset ();
  AddBuiltinSetup (Board);
  return Board;
}

BOARD_DESCRIPTION
PdrBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name             = "pdr";
  Board.Description      = "GPIO step fails; identity from the Platform Data region";
  Board.GpioProgramFails = TRUE;
  Board.PdrImage         = MakePdrImage (PDR_BOARD_TYPE, PDR_BOARD_FLAVOR);
  return Board;
}

BOARD_DESCRIPTION
PdrUnknownBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name             = "pdr-unknown";
  Board.Description      = "GPIO step fails; Platform Data region type out of range";
  Board.GpioProgramFails = TRUE;
  Board.PdrImage         = MakePdrImage (PDR_UNKNOWN_TYPE, 0);
  return Board;
}

BOARD_DESCRIPTION
EspiBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name        = "espi";
  Board.Description = "Bridge strapped for eSPI: CPLD window on CS1#";
  Board.EspiMode    = TRUE;
  return Board;
}

/** GPP_C 12 and 13, the SMBus pads, and GPP_C 23 (one past the group's last pad). **/
constexpr UINT32 GPIO_PAD_SMBUS_CLOCK   = 0x0302000C;
constexpr UINT32 GPIO_PAD_SMBUS_DATA    = 0x0302000D;
constexpr UINT32 GPIO_PAD_PAST_GPP_C    = 0x03020017;
/** Pad function native 3, with the reset domain 07h that no pad of this PCH may use. **/
constexpr UINT32 GPIO_CFG_NATIVE3       = 0x00000007;
constexpr UINT32 GPIO_CFG_NATIVE3_DSW   = 0x07000007;
constexpr UINT8  GPIO_OWNER_OTHER_AGENT = 1;

/** The default board with both SMBus pads in the given reset state. **/
BOARD_DESCRIPTION
GpioPadsBoard (
  const char  *Name,
  const char  *Description,
  UINT8       Owner,
  BOOLEAN     Locked
  )
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name        = Name;
  Board.Description = Description;
  for (UINT8 Pad : { GPIO_SMBUS_CLOCK_PAD, GPIO_SMBUS_DATA_PAD }) {
    GPIO_PAD_STATE State = GpioDefaultPadState (GPIO_SMBUS_GROUP, Pad);
    State.Owner          = Owner;
    State.ConfigLocked   = Locked;
    State.OutputLocked   = Locked;
    Board.GpioPads.push_back (State);
  }
  return Board;
}

BOARD_DESCRIPTION
GpioOwnedBoard ()
{
  return GpioPadsBoard ("gpio-owned", "SMBus pads owned by another agent: left alone, FRU not reachable",
                        GPIO_OWNER_OTHER_AGENT, FALSE);
}

BOARD_DESCRIPTION
GpioLockedBoard ()
{
  BOARD_DESCRIPTION Board = GpioPadsBoard ("gpio-locked",
                                           "SMBus pads locked and the sideband bridge refuses their unlock: FRU not reachable",
                                           0, TRUE);
  Board.SidebandFault = SIDEBAND_FAULT::Refuses;
  return Board;
}

BOARD_DESCRIPTION
GpioBadResetBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name           = "gpio-bad-reset";
  Board.Description    = "Board GPIO table asks for reset domain 07h: pads unchanged, FRU not reachable";
  Board.GpioBoardTable = std::vector<GPIO_TABLE_ROW>{ { GPIO_PAD_SMBUS_CLOCK, GPIO_CFG_NATIVE3_DSW, 0 },
                                                      { GPIO_PAD_SMBUS_DATA, GPIO_CFG_NATIVE3_DSW, 0 } };
  return Board;
}

BOARD_DESCRIPTION
GpioPadRangeBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name           = "gpio-pad-range";
  Board.Description    = "Board GPIO table names GPP_C 23 after the SMBus pads: identity from the Platform Data region";
  Board.GpioBoardTable = std::vector<GPIO_TABLE_ROW>{ { GPIO_PAD_SMBUS_CLOCK, GPIO_CFG_NATIVE3, 0 },
                                                      { GPIO_PAD_SMBUS_DATA, GPIO_CFG_NATIVE3, 0 },
                                                      { GPIO_PAD_PAST_GPP_C, GPIO_CFG_NATIVE3, 0 } };
  Board.PdrImage       = MakePdrImage (PDR_BOARD_TYPE, PDR_BOARD_FLAVOR);
  return Board;
}

BOARD_DESCRIPTION
EspiCs1LockedBoard ()
{
  BOARD_DESCRIPTION Board = EspiBoard ();
  Board.Name          = "espi-cs1-locked";
  Board.Description   = "eSPI strap with the CS1# registers locked (PCR[4Dh] 2234h bit 31): CPLD not decoded";
  Board.EspiCs1Locked = TRUE;
  return Board;
}

/** LPC generic ranges other devices of the board already use (A00h-A3Fh, 16 ports each). **/
constexpr UINT32 USED_LPC_RANGES[] = { 0x000C0A01, 0x000C0A11, 0x000C0A21, 0x000C0A31 };

BOARD_DESCRIPTION
LpcRangeUsedBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name                = "lpc-range-used";
  Board.Description         = "One LPC generic range already in use: no range is left for the CPLD";
  Board.LpcGenericRanges[0] = USED_LPC_RANGES[0];
  return Board;
}

BOARD_DESCRIPTION
LpcRangesFullBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name        = "lpc-ranges-full";
  Board.Description = "All four LPC generic ranges already in use: no window is decoded";
  for (size_t Index = 0; Index < Board.LpcGenericRanges.size (); Index++) {
    Board.LpcGenericRanges[Index] = USED_LPC_RANGES[Index];
  }
  return Board;
}

BOARD_DESCRIPTION
LpcLockedBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name            = "lpc-locked";
  Board.Description     = "LPC range mirrors locked (PCR[4Dh] EFCh bit 31): no window is decoded";
  Board.LpcRangesLocked = TRUE;
  return Board;
}

BOARD_DESCRIPTION
XipBoard ()
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name                  = "xip";
  Board.Description           = "Module runs in place from flash: writes to its globals are lost";
  Board.ModuleGlobalsWritable = FALSE;
  return Board;
}

/**
  The emulated q35 machine that scripts/run-qemu.sh boots the image on, as
  measured there (docs/qemu.md): one processor, the LPC bridge's own ids,
  the machine shape without Super I/O, sideband bridge, PCR window, SMBus
  function and extended CMOS bank, no FRU, the debug level the boot stub
  leaves in CMOS, and only the PPIs the stub installs.
**/
BOARD_DESCRIPTION
QemuQ35Board ()
{
  BOARD_DESCRIPTION Board;
  Board.Name                  = "qemu-q35";
  Board.Description           = "Emulated q35 machine (QEMU) as measured there";
  Board.Machine               = Q35_MACHINE_SHAPE;
  Board.CpuidSignature        = QEMU_Q35_CPUID_SIGNATURE;
  Board.ApplicationProcessors = 0;
  Board.PchDeviceId           = QEMU_Q35_LPC_DEVICE_ID;
  Board.PchRevisionId         = QEMU_Q35_LPC_REVISION_ID;
  Board.DebugLevel            = QEMU_Q35_DEBUG_LEVEL;
  Board.FruImage.reset ();
  //
  // The boot stub installs only the read-only variable, SPI flash and MP
  // services PPIs: no attribute store, PCD or platform id module runs there,
  // and no setup-defaults file is in its flash unless one is handed over.
  //
  Board.AttributeReadPpi   = FALSE;
  Board.AttributeDirectPpi = FALSE;
  Board.PcdPpi             = FALSE;
  Board.SetupDefaultsFile.reset ();
  return Board;
}

/**
  The q35 machine as the module finds it when OVMF's PEI Foundation
  dispatches it, after OvmfEarlyPlatform (scripts/run-ovmf.sh; measured
  there, docs/ovmf.md): the qemu-q35 machine, with COM1's line control as
  OVMF leaves it (00h), and the module dispatched after permanent memory
  (its read-only variable PPI dependency is met only then), with OVMF's
  read-only variable, both PCD and MP services PPIs already installed.
  OVMF has no SPI flash PPI of this PCH. The module reads no PCD on this
  machine: its one PCD read belongs to the SocketIioConfig overlay, and no
  setup-defaults file is there.
**/
BOARD_DESCRIPTION
OvmfQ35Board ()
{
  BOARD_DESCRIPTION Board          = QemuQ35Board ();
  Board.Name                       = "ovmf-q35";
  Board.Description                = "q35 machine under OVMF with the earlier-firmware PEIM, as measured there";
  Board.Machine.Com1Lcr            = OVMF_Q35_COM1_LCR;
  Board.PermanentMemoryBeforeEntry = TRUE;
  Board.MpServicesBeforeMemory     = TRUE;
  Board.PcdPpi                     = TRUE;
  Board.PiPcdPpi                   = TRUE;
  Board.SpiPpiPresent              = FALSE;
  return Board;
}

/**
  The q35 machine with a board FRU in its SMBus EEPROM and the q35 build of
  the module (run-ovmf.sh --fru, run-qemu.sh --fru; docs/ovmf.md): QEMU's
  ICH9 SMBus controller at B0:D31:F3 with the I/O base 700h the earlier
  firmware gives it, the FRU image in the EEPROM at 8-bit AEh (7-bit 57h;
  the earlier firmware fills the 256 bytes, FFh past the image), and the
  module built with those two settings and no breakpoint after an
  assertion. The built-in FRU is a FROST CREEK board's; --fru replaces it.
**/
VOID
UseQ35Fru (
  BOARD_DESCRIPTION  &Board
  )
{
  Board.SmbusPresent          = TRUE;   // the machine shape has none at F4; this one is at F3
  Board.SmbusPresentSet       = TRUE;
  Board.SmbusPciFunction      = Q35_SMBUS_PCI_FUNCTION;
  Board.SmbusIoBase           = Q35_SMBUS_IO_BASE;
  Board.FruSmbusAddress       = Q35_FRU_SMBUS_ADDRESS;
  Board.FruImage              = BuildFru ("FROST CREEK", "FC2026-000789", "K81809-100");
  Board.ModuleSettings        = { 31, Q35_SMBUS_PCI_FUNCTION, Q35_FRU_SMBUS_ADDRESS, ASSERT_ACTION_NONE };
}

BOARD_DESCRIPTION
OvmfQ35FruBoard ()
{
  BOARD_DESCRIPTION Board = OvmfQ35Board ();
  Board.Name              = "ovmf-q35-fru";
  Board.Description       = "q35 under OVMF, q35 build of the module, board FRU in SMBus EEPROM 57h";
  UseQ35Fru (Board);
  return Board;
}

/** The same with the build that looks for its FRU at FEh, where q35 has no SMBus device (run-ovmf.sh --fru-absent). **/
BOARD_DESCRIPTION
OvmfQ35FruAbsentBoard ()
{
  BOARD_DESCRIPTION Board                 = OvmfQ35FruBoard ();
  Board.Name                              = "ovmf-q35-fru-absent";
  Board.Description                       = "ovmf-q35-fru with the module built for a FRU at FEh: no device there";
  Board.ModuleSettings.PcdFruSmbusAddress = 0xFE;
  return Board;
}

/** The boot stub's machine with the FRU and the q35 build (run-qemu.sh --fru). **/
BOARD_DESCRIPTION
QemuQ35FruBoard ()
{
  BOARD_DESCRIPTION Board = QemuQ35Board ();
  Board.Name              = "qemu-q35-fru";
  Board.Description       = "Emulated q35 machine, q35 build of the module, board FRU in SMBus EEPROM 57h";
  UseQ35Fru (Board);
  return Board;
}

BOARD_DESCRIPTION
SetupBoard (
  const char  *Name,
  const char  *Description
  )
{
  BOARD_DESCRIPTION Board = DefaultBoard ();
  Board.Name        = Name;
  Board.Description = Description;
  return Board;
}

BOARD_DESCRIPTION
NoSetupDefaultsBoard ()
{
  BOARD_DESCRIPTION Board = SetupBoard ("setup-none", "No setup defaults file in any firmware volume");
  Board.SetupDefaultsFile.reset ();
  Board.SetupDefaultsSource.clear ();
  return Board;
}

BOARD_DESCRIPTION
NoStandardSectionBoard ()
{
  BOARD_DESCRIPTION Board = SetupBoard ("setup-no-standard-section",
                                        "Setup defaults file whose only section is for default id 1");
  setup::SETUP_FILE File = setup::DefaultSetupFile ();
  for (setup::SETUP_SECTION &Section : File.Sections) {
    Section.DefaultInfo = { setup::DEFAULT_INFO{ 1, 0 } };
  }

  std::vector<uint8_t> Bytes;
  std::string          Error;
  if (!setup::BuildSetupFile (File, &Bytes, &Error)) {
    std::fprintf (stderr, "built-in setup file of setup-no-standard-section: %s\n", Error.c_str ());
    std::abort ();
  }

  Board.SetupDefaultsFile   = std::vector<UINT8>(Bytes.begin (), Bytes.end ());
  Board.SetupDefaultsSource = "built-in, default-info (1, 0) only";
  return Board;
}

BOARD_DESCRIPTION
EarlierSetupHobBoard ()
{
  BOARD_DESCRIPTION Board = SetupBoard ("setup-hob-present",
                                        "An earlier module built the SocketCommonRcConfig HOB (all bytes 0x3C)");
  SETUP_HOB_DESCRIPTION Hob;
  Hob.VariableGuid = sim::SetupVariableGuid ("SocketCommonRcConfig");
  Hob.Data.assign (SOCKET_COMMON_RC_CONFIG_BYTES, EARLIER_HOB_FILL);
  Board.SetupHobs.push_back (std::move (Hob));
  return Board;
}

BOARD_DESCRIPTION
NoAttributePpisBoard ()
{
  BOARD_DESCRIPTION Board = SetupBoard ("setup-no-attribute-ppis", "Neither attribute PPI is installed");
  Board.AttributeReadPpi   = FALSE;
  Board.AttributeDirectPpi = FALSE;
  return Board;
}

BOARD_DESCRIPTION
SgxFactoryResetBoard ()
{
  BOARD_DESCRIPTION Board = SetupBoard ("sgx-factory-reset", "SgxFactoryReset is On: the SGX numeric options are zeroed");
  SetAttributeText (Board, "SgxFactoryReset", "On");
  return Board;
}

BOARD_DESCRIPTION
NamespaceMapBoard ()
{
  BOARD_DESCRIPTION Board = SetupBoard ("namespace-map",
                                        "Platform id 0x0102 and a namespace map that writes SocketCommonRcConfig");
  Board.PlatformId      = MAP_BOARD_PLATFORM_ID;
  Board.NamespaceMapPpi = TRUE;
  Board.NamespaceMapFor = MAP_BOARD_PLATFORM_ID;

  NAMESPACE_MAP_ENTRY_DESCRIPTION Entry;
  Entry.VariableGuid = sim::SetupVariableGuid ("SocketCommonRcConfig");
  Entry.Rows.push_back (NAMESPACE_MAP_ROW_DESCRIPTION{ 8, 1, { MAP_BOARD_SETUP_BYTE } });
  Entry.Rows.push_back (NAMESPACE_MAP_ROW_DESCRIPTION{ 16, 4, { 0x01, 0x02, 0x03, 0x04 } });
  Board.NamespaceMap.push_back (std::move (Entry));
  return Board;
}

const std::vector<BUILTIN_BOARD> &
Boards ()
{
  static const std::vector<BUILTIN_BOARD> List = {
    { "default", "FRU product \"FROST CREEK\", serial FC2026-000123, part K81809-100", BOARD_ID_FROST_CREEK,
      DefaultBoard },

    //
    // One board per product-name row.
    //
    { "snr-svp", "FRU product \"SNR SVP\" (product-name row 0)", BOARD_ID_SNR_SVP,
      [] { return FruBoard ("snr-svp", "SNR SVP", "SNR SVP", "SVP0001", "K79546-201"); } },
    { "snr-svp-sodimm", "FRU product \"SNR SVP SODIMM\" (row 1: whole-string match)", BOARD_ID_SNR_SVP_SODIMM,
      [] { return FruBoard ("snr-svp-sodimm", "SNR SVP SODIMM", "SNR SVP SODIMM", "SVS0002", "K79534-202"); } },
    { "snr-svp-sodimm-fab-b", "FRU product \"SNR SVP SODIMM FAB B\" (row 2)", BOARD_ID_SNR_SVP_SODIMM_FAB_B,
      [] {
        return FruBoard ("snr-svp-sodimm-fab-b", "SNR SVP SODIMM FAB B", "SNR SVP SODIMM FAB B", "SVB0003",
                         "K79922-203");
      } },
    { "frost-creek", "FRU product \"FROST CREEK\" (row 3)", BOARD_ID_FROST_CREEK,
      [] { return FruBoard ("frost-creek", "FROST CREEK", "FROST CREEK", "FC2026-000777", "K81809-204"); } },
    { "victoria-canyon", "FRU product \"VICTORIA CANYON\" (row 4)", BOARD_ID_VICTORIA_CANYON,
      [] { return FruBoard ("victoria-canyon", "VICTORIA CANYON", "VICTORIA CANYON", "VC0005", "K91082-205"); } },
    { "brightoncity", "FRU product \"BRIGHTONCITY\" (row 5)", BOARD_ID_BRIGHTONCITY,
      [] { return FruBoard ("brightoncity", "BRIGHTONCITY", "BRIGHTONCITY", "BC0006", "K88661-206"); } },
    { "morocity", "FRU product \"MOROCITY\" (row 6)", BOARD_ID_DEFAULT,
      [] { return FruBoard ("morocity", "MOROCITY", "MOROCITY", "MC0007", "K88953-207"); } },

    //
    // One board per part-number row: a product name outside the table, so the
    // part number decides.
    //
    { "pn-k79546", "Unlisted product, part K79546-301 (part-number row 0)", BOARD_ID_BRIGHTONCITY,
      [] { return FruBoard ("pn-k79546", "Part K79546", VALIDATION_PRODUCT_NAME, "PN0001", "K79546-301"); } },
    { "pn-k79534", "Unlisted product, part K79534-302 (row 1)", BOARD_ID_BRIGHTONCITY,
      [] { return FruBoard ("pn-k79534", "Part K79534", VALIDATION_PRODUCT_NAME, "PN0002", "K79534-302"); } },
    { "pn-k79922", "Unlisted product, part K79922-303 (row 2)", BOARD_ID_BRIGHTONCITY,
      [] { return FruBoard ("pn-k79922", "Part K79922", VALIDATION_PRODUCT_NAME, "PN0003", "K79922-303"); } },
    { "pn-k81809", "Unlisted product, part K81809-304 (row 3)", BOARD_ID_BRIGHTONCITY,
      [] { return FruBoard ("pn-k81809", "Part K81809", VALIDATION_PRODUCT_NAME, "PN0004", "K81809-304"); } },
    { "pn-k91082", "Unlisted product, part K91082-305 (row 4)", BOARD_ID_DEFAULT,
      [] { return FruBoard ("pn-k91082", "Part K91082", VALIDATION_PRODUCT_NAME, "PN0005", "K91082-305"); } },
    { "pn-k88661", "Unlisted product, part K88661-306 (row 5)", BOARD_ID_DEFAULT,
      [] { return FruBoard ("pn-k88661", "Part K88661", VALIDATION_PRODUCT_NAME, "PN0006", "K88661-306"); } },
    { "pn-k88953", "Unlisted product, part K88953-307 (row 6)", BOARD_ID_DEFAULT,
      [] { return FruBoard ("pn-k88953", "Part K88953", VALIDATION_PRODUCT_NAME, "PN0007", "K88953-307"); } },
    { "pn-m13473", "Unlisted product, part M13473-308 (row 7)", BOARD_ID_DEFAULT,
      [] { return FruBoard ("pn-m13473", "Part M13473", VALIDATION_PRODUCT_NAME, "PN0008", "M13473-308"); } },

    //
    // Other paths.
    //
    { "no-fru", "No FRU EEPROM: serial \"Unknown\", default board id", BOARD_ID_DEFAULT, NoFruBoard },
    { "pdr", "GPIO step fails: Platform Data region type 0x1A", PDR_BOARD_TYPE, PdrBoard },
    { "pdr-unknown", "GPIO step fails: Platform Data region type 0x26 (out of range)", BOARD_ID_NONE,
      PdrUnknownBoard },
    { "espi", "Default board strapped for eSPI (CPLD on CS1#)", BOARD_ID_FROST_CREEK, EspiBoard },
    { "xip", "Default board, module globals not writable (execute in place)", BOARD_ID_FROST_CREEK, XipBoard },

    //
    // Board GPIO: the FRU is read only once both SMBus pads are in native function 3.
    //
    { "gpio-owned", "SMBus pads owned by another agent: FRU not reachable, default board id", BOARD_ID_DEFAULT,
      GpioOwnedBoard },
    { "gpio-locked", "SMBus pads locked, unlock refused: FRU not reachable, default board id", BOARD_ID_DEFAULT,
      GpioLockedBoard },
    { "gpio-bad-reset", "Board GPIO table with reset domain 07h: FRU not reachable, default board id",
      BOARD_ID_DEFAULT, GpioBadResetBoard },
    { "gpio-pad-range", "Board GPIO table with GPP_C 23: Platform Data region type 0x1A", PDR_BOARD_TYPE,
      GpioPadRangeBoard },

    //
    // PCH I/O decode: the bridge state decides whether the CPLD and the board windows answer.
    //
    { "espi-cs1-locked", "eSPI strap, CS1# registers locked: CPLD not decoded", BOARD_ID_FROST_CREEK,
      EspiCs1LockedBoard },
    { "lpc-range-used", "One LPC generic range already used: CPLD not decoded", BOARD_ID_FROST_CREEK,
      LpcRangeUsedBoard },
    { "lpc-ranges-full", "All four LPC generic ranges used: no window decoded", BOARD_ID_FROST_CREEK,
      LpcRangesFullBoard },
    { "lpc-locked", "LPC range mirrors locked (EFCh bit 31): no window decoded", BOARD_ID_FROST_CREEK,
      LpcLockedBoard },

    //
    // Setup defaults and attribute overlays.
    //
    { "setup-none", "No setup defaults file: setup byte 0x01", BOARD_ID_FROST_CREEK, NoSetupDefaultsBoard,
      SETUP_BYTE_UNREAD },
    { "setup-no-standard-section", "Defaults file without a (0, 0) section: setup byte 0x01", BOARD_ID_FROST_CREEK,
      NoStandardSectionBoard, SETUP_BYTE_UNREAD },
    { "setup-hob-present", "SocketCommonRcConfig HOB already built (0x3C bytes): setup byte 0x3C",
      BOARD_ID_FROST_CREEK, EarlierSetupHobBoard, EARLIER_HOB_FILL },
    { "setup-no-attribute-ppis", "Attribute PPIs absent: the overlays find nothing, setup byte 0x01",
      BOARD_ID_FROST_CREEK, NoAttributePpisBoard, SETUP_BYTE_UNREAD },
    { "sgx-factory-reset", "\"SgxFactoryReset\" = \"On\": SGX numeric options zeroed", BOARD_ID_FROST_CREEK,
      SgxFactoryResetBoard },
    { "namespace-map", "Namespace map for platform id 0x0102 writes byte 8: setup byte 0x5A", BOARD_ID_FROST_CREEK,
      NamespaceMapBoard, MAP_BOARD_SETUP_BYTE },

    //
    // The emulated q35 machine of scripts/run-qemu.sh.
    //
    { "qemu-q35", "Emulated q35 machine (scripts/run-qemu.sh): no SMBus function, no FRU", BOARD_ID_DEFAULT,
      QemuQ35Board, SETUP_BYTE_UNREAD },
    { "ovmf-q35", "q35 under OVMF (scripts/run-ovmf.sh): module dispatched after memory, no FRU", BOARD_ID_DEFAULT,
      OvmfQ35Board, SETUP_BYTE_UNREAD },
    { "ovmf-q35-fru", "q35 under OVMF, FRU over QEMU's SMBus (run-ovmf.sh --fru): q35 build, FRU at AEh",
      BOARD_ID_FROST_CREEK, OvmfQ35FruBoard, SETUP_BYTE_UNREAD },
    { "ovmf-q35-fru-absent", "ovmf-q35-fru, module built for a FRU at FEh (run-ovmf.sh --fru-absent): default board id",
      BOARD_ID_DEFAULT, OvmfQ35FruAbsentBoard, SETUP_BYTE_UNREAD },
    { "qemu-q35-fru", "Emulated q35 machine, FRU over QEMU's SMBus (run-qemu.sh --fru): q35 build, FRU at AEh",
      BOARD_ID_FROST_CREEK, QemuQ35FruBoard, SETUP_BYTE_UNREAD },
  };
  return List;
}

} // namespace

VOID
AddDefaultAttributes (
  BOARD_DESCRIPTION  &Board
  )
{
  // "SocketCommonRcConfig": byte 9 = 1, byte 11 = 1, 16-bit field at byte 4 = 4; byte 8 is left alone.
  SetAttributeText (Board, "NodeInterleave", "Disabled");
  SetAttributeText (Board, "MemOpMode", "MirrorMode");
  SetAttributeText (Board, "MemoryMappedIOH", "12TB");
  // "Setup": byte 138 = 1; SGX off and NVDIMM error injection requested, so byte 146 = 1.
  SetAttributeText (Board, "LmceEn", "Enabled");
  SetAttributeText (Board, "IntelSgx", "Off");
  SetAttributeBytes (Board, "NvdimmErrInj", { 0x02 });
  // "SocketProcessorCoreConfig": the SGX epoch at bytes 92..99 (little-endian 0x1122334455667788).
  SetAttributeText (Board, "SgxFactoryReset", "Off");
  SetAttributeBytes (Board, "SgxEpoch0", { 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11 });
  // "MeRcConfiguration": bytes 33, 34 and 35 = 1.
  SetAttributeText (Board, "InBandManageabilityInterface", "Disabled");
}

const std::vector<BUILTIN_BOARD> &
BuiltinBoards ()
{
  return Boards ();
}

const BUILTIN_BOARD *
FindBuiltinBoard (
  const std::string  &Name
  )
{
  for (const BUILTIN_BOARD &Board : Boards ()) {
    if (Board.Name == Name) {
      return &Board;
    }
  }

  return nullptr;
}

std::string
BuiltinBoardNames ()
{
  std::string Names;
  for (const BUILTIN_BOARD &Board : Boards ()) {
    Names += (Names.empty () ? "" : ", ") + Board.Name;
  }

  return Names;
}

} // namespace sim
