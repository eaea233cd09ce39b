/** @file
  Board descriptions in TOML: every table mapped to its fields, the errors a
  person makes (unknown key, value out of range, wrong type, bad syntax),
  image files beside the description, and the example boards of the
  repository.
**/
#include <Board/BoardToml.h>
#include <Board/Boot.h>
#include <Board/BuiltinBoards.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

using sim::BOARD_DESCRIPTION;

/** The repository root, found from this file's own path. **/
fs::path
SourceRoot ()
{
  // The four steps go from the file to Test, Board, Simulator and then the root. Moving this file
  // to another depth means changing their number.
  return fs::path (__FILE__).parent_path ().parent_path ().parent_path ().parent_path ();   // Simulator/Board/Test/
}

// Puts the output arguments before BaseDir so that tests whose description names no file can leave
// the folder out.
bool
Parse (
  const std::string  &Text,
  BOARD_DESCRIPTION  *Board,
  std::string        *Error,
  const std::string  &BaseDir = ""
  )
{
  return sim::ParseBoardDescription (Text, BaseDir, Board, Error);
}

// One description sets keys in many tables at once, and the checks then go field by field. Where a
// key has a default, a value that differs from it shows that the key was really read: hob_budget
// is 0x2000 here against a default of 64 KiB, and module_globals_writable is false against TRUE.
TEST (BoardTomlTest, EveryTableSetsItsFields)
{
  // The two FRU addresses differ on purpose of the check: 0xAE under [module] is what the module
  // is set to use, 0xA0 under [fru] is where the device answers. Swapping the two fields would
  // fail. Numbers appear in hex and in decimal, also as keys of the CMOS tables.
  const char *Text = R"(
    name = "lab-7"
    description = "Bench board in lab 7"

    [cpu]
    signature = 0x000606A6
    application_processors = 7

    [pch]
    device_id = 0x18DD
    revision_id = 0x02
    espi = true

    [cmos]
    debug_level = 0x80000004
    status_bit7 = true
    standard = { 0x40 = 0x12, 65 = 0x34 }
    extended = { 0x19 = 0x21 }

    [superio]
    uarts_active = true
    uarts_115200 = true

    [pei]
    module_globals_writable = false
    pci_cfg = false
    status_code = false
    board_debug_ppi = true
    read_only_variable_ppi = false
    mp_services_ppi = false
    mp_services_before_memory = true
    install_permanent_memory = false
    hob_budget = 0x2000
    pool_budget = 4096
    sys_host_table_present = true

    [smbus]
    present = false
    function = 3
    io_base = 0xF000
    bar_raw = 0xFFFF
    controller_stuck_busy = true
    controller_stuck_in_use = true
    clock_held_low = true
    clock_low_forever = true
    data_held_low = true
    never_completes = true

    [module]
    smbus_pci_device = 30
    smbus_pci_function = 3
    fru_smbus_address = 0xAE
    assert_action = "none"

    [fru]
    nak = true
    fail_first = 2
    crc_error = true
    address = 0xA0
    [fru.board]
    product_name = "SNR SVP"
    serial_number = "S1"
    part_number = "K79546-100"

    [pdr]
    type = 0x1A
    flavor = 0x12345678
    spi_ppi = false
    read_fails = true

    [gpio]
    program_fails = true
  )";

  BOARD_DESCRIPTION Board;
  std::string       Error;
  // Stops the test here on failure, with the parser's message, because the checks below would only
  // report default values.
  ASSERT_TRUE (Parse (Text, &Board, &Error)) << Error;

  EXPECT_EQ (Board.Name, "lab-7");
  EXPECT_EQ (Board.Description, "Bench board in lab 7");
  EXPECT_EQ (Board.CpuidSignature, 0x000606A6u);
  EXPECT_EQ (Board.ApplicationProcessors, 7u);
  EXPECT_EQ (Board.PchDeviceId, 0x18DD);
  EXPECT_EQ (Board.PchRevisionId, 0x02);
  EXPECT_TRUE (Board.EspiMode);
  {
    // The machine on its own: its GPIO switches above would be refused there.
    BOARD_DESCRIPTION Q35;
    std::string       Q35Error;
    // Naming the kind is enough to change the machine's defaults: no Super I/O, no SMBus function
    // and a value of 0 for unassigned MMIO.
    ASSERT_TRUE (Parse ("[machine]\nkind = \"q35\"\n", &Q35, &Q35Error)) << Q35Error;
    EXPECT_FALSE (Q35.Machine.SuperIo);
    EXPECT_FALSE (Q35.Machine.SmbusFunction);
    EXPECT_EQ (Q35.Machine.UnassignedMmio, 0u);
  }
  EXPECT_EQ (Board.DebugLevel, 0x80000004u);
  EXPECT_TRUE (Board.CmosStatusBit7);
  // The key 65 is decimal and comes out as index 0x41, beside 0x40 that was written in hex.
  EXPECT_EQ (Board.CmosStandard, (std::vector<std::pair<UINT8, UINT8>>{ { 0x40, 0x12 }, { 0x41, 0x34 } }));
  EXPECT_EQ (Board.CmosExtended, (std::vector<std::pair<UINT8, UINT8>>{ { 0x19, 0x21 } }));
  EXPECT_TRUE (Board.SuperIoUartsActive);
  EXPECT_TRUE (Board.UartsPreset115200);
  EXPECT_FALSE (Board.ModuleGlobalsWritable);
  EXPECT_FALSE (Board.PciCfgPresent);
  EXPECT_FALSE (Board.StatusCodePresent);
  EXPECT_TRUE (Board.BoardDebugPpi);
  EXPECT_FALSE (Board.ReadOnlyVariablePpi);
  EXPECT_FALSE (Board.MpServicesPpi);
  EXPECT_TRUE (Board.MpServicesBeforeMemory);
  EXPECT_FALSE (Board.InstallPermanentMemory);
  EXPECT_EQ (Board.HobBudget, 0x2000u);
  EXPECT_EQ (Board.PoolBudget, 4096u);
  EXPECT_TRUE (Board.SysHostTablePresent);
  // A separate flag records that the key was given, so that a stated false can be told from a key
  // left out.
  EXPECT_TRUE (Board.SmbusPresentSet);
  EXPECT_FALSE (Board.SmbusPresent);
  EXPECT_EQ (Board.SmbusPciFunction, 3);
  EXPECT_EQ (Board.ModuleSettings.PcdSmbusPciDevice, 30);
  EXPECT_EQ (Board.ModuleSettings.PcdSmbusPciFunction, 3);
  // Checked together with FruSmbusAddress below: each table must reach its own field.
  EXPECT_EQ (Board.ModuleSettings.PcdFruSmbusAddress, 0xAE);
  EXPECT_EQ (Board.ModuleSettings.PcdAssertAction, ASSERT_ACTION_NONE);
  EXPECT_EQ (Board.FruSmbusAddress, 0xA0);
  EXPECT_EQ (Board.SmbusIoBase, 0xF000);
  // As with the present key, the raw BAR value has a flag of its own that says it was given.
  EXPECT_TRUE (Board.SmbusBarRawSet);
  EXPECT_EQ (Board.SmbusBarRaw, 0xFFFFu);
  EXPECT_TRUE (Board.SmbusFaults.ControllerStuckBusy);
  EXPECT_TRUE (Board.SmbusFaults.ControllerStuckInUse);
  EXPECT_TRUE (Board.SmbusFaults.ClockHeldLow);
  EXPECT_TRUE (Board.SmbusFaults.ClockLowForever);
  EXPECT_TRUE (Board.SmbusFaults.DataHeldLow);
  EXPECT_TRUE (Board.SmbusFaults.NeverCompletes);
  EXPECT_TRUE (Board.FruFaults.Nak);
  EXPECT_EQ (Board.FruFaults.FailFirst, 2u);
  EXPECT_TRUE (Board.FruFaults.CrcError);
  EXPECT_FALSE (Board.SpiPpiPresent);
  EXPECT_TRUE (Board.SpiReadFails);
  EXPECT_TRUE (Board.GpioProgramFails);

  // The inline FRU becomes a full EEPROM: IPMI common header version 1, erased tail.
  ASSERT_TRUE (Board.FruImage.has_value ());
  // Must hold before the first and last bytes are read below.
  ASSERT_EQ (Board.FruImage->size (), sim::FRU_EEPROM_SIZE);
  EXPECT_EQ ((*Board.FruImage)[0], 0x01);
  EXPECT_EQ (Board.FruImage->back (), 0xFF);
  // Built from the iterators so that zero bytes in the image do not end the string before the text
  // is reached.
  const std::string Eeprom (Board.FruImage->begin (), Board.FruImage->end ());
  EXPECT_NE (Eeprom.find ("SNR SVP"), std::string::npos);

  // The inline PDR: 272 bytes, type at 0x68, flavour little-endian at 0x64, the rest zero.
  ASSERT_TRUE (Board.PdrImage.has_value ());
  // The expected image is put together by hand and not with MakePdrImage, so the layout is checked
  // on its own: flavor 0x12345678 is stored as 78 56 34 12.
  std::vector<UINT8> Pdr (sim::PDR_IMAGE_SIZE, 0);
  Pdr[0x64] = 0x78; Pdr[0x65] = 0x56; Pdr[0x66] = 0x34; Pdr[0x67] = 0x12;
  Pdr[0x68] = 0x1A;
  // Comparing the whole image also covers its size and the bytes that must stay zero.
  EXPECT_EQ (*Board.PdrImage, Pdr);
}

// The board is given a name beforehand to show that a successful parse replaces the whole
// structure and does not merge into what was there.
TEST (BoardTomlTest, AnEmptyDescriptionIsTheDefaultStructure)
{
  BOARD_DESCRIPTION Board;
  Board.Name = "changed";
  std::string Error;
  ASSERT_TRUE (Parse ("# nothing but a comment\n", &Board, &Error)) << Error;
  EXPECT_EQ (Board.Name, BOARD_DESCRIPTION{}.Name);
  EXPECT_FALSE (Board.FruImage.has_value ());
  EXPECT_EQ (Board.PchDeviceId, BOARD_DESCRIPTION{}.PchDeviceId);
}

// Walks through the three outcomes for the FRU image: kept from the base, removed by present =
// false, and blank when there is no base to take it from.
TEST (BoardTomlTest, BaseStartsFromABuiltinBoard)
{
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (Parse ("base = \"default\"\n[fru]\nfail_first = 2\n[pch]\nespi = true\n", &Board, &Error)) << Error;
  // A freshly made copy of the same built-in board is the reference, so the test does not depend
  // on what its FRU holds.
  const BOARD_DESCRIPTION Default = sim::FindBuiltinBoard ("default")->Make ();
  ASSERT_TRUE (Board.FruImage.has_value ());
  EXPECT_EQ (*Board.FruImage, *Default.FruImage) << "device keys alone keep the base board's FRU";
  EXPECT_EQ (Board.FruFaults.FailFirst, 2u);
  EXPECT_TRUE (Board.EspiMode);

  // The same Board is used again; the base brings the image back, and present = false has to take
  // it away.
  ASSERT_TRUE (Parse ("base = \"default\"\n[fru]\npresent = false\n", &Board, &Error)) << Error;
  EXPECT_FALSE (Board.FruImage.has_value ());

  // A device without an image: blank EEPROM, every byte erased.
  ASSERT_TRUE (Parse ("[fru]\npresent = true\n", &Board, &Error)) << Error;
  // Compares the optional itself with a vector: a board without an image would be unequal, so no
  // separate has_value check is needed.
  EXPECT_EQ (Board.FruImage, std::vector<UINT8>(sim::FRU_EEPROM_SIZE, 0xFF));
}

/** Each bad description fails with a message holding every listed piece. **/
/** [expect] holds what the boot should give; it is the description's own, never its base's. **/
TEST (BoardTomlTest, ExpectTableIsTheDescriptionsOwn)
{
  BOARD_DESCRIPTION Board;
  std::string       Error;
  // The base is a built-in board, which supplies the device data, while every expectation checked
  // below is written in the text.
  ASSERT_TRUE (Parse ("base = \"pdr\"\n[expect]\nboard_id = 0x1A\nidentification_path = \"Platform Data region\"\n"
                      "setup_byte = 0xA5\nassertions = 0\nstatus = 0x8000000E\nrecord = { 0x10F = 0x00, 0x70 = 0x11 }\n",
                      &Board, &Error)) << Error;
  EXPECT_EQ (Board.Expect.BoardId, 0x1A);
  EXPECT_EQ (Board.Expect.IdentificationPath, "Platform Data region");
  EXPECT_EQ (Board.Expect.SetupByte, 0xA5);
  EXPECT_EQ (Board.Expect.Assertions, 0u);
  EXPECT_EQ (Board.Expect.Status, 0x8000000Eu);
  // The entries come out in ascending order of index although the text names 0x10F first.
  EXPECT_EQ (Board.Expect.RecordBytes, (std::vector<std::pair<size_t, UINT8>>{ { 0x70, 0x11 }, { 0x10F, 0x00 } }));

  BOARD_DESCRIPTION Based;
  // The base alone must leave the expectations empty, so a board built on another does not inherit
  // them.
  ASSERT_TRUE (Parse ("base = \"pdr\"\n", &Based, &Error)) << Error;
  EXPECT_TRUE (Based.Expect.Empty ());
  ASSERT_TRUE (Parse ("[expect]\n", &Based, &Error)) << Error;
  EXPECT_TRUE (Based.Expect.Empty ()) << "an empty table states nothing";
}

// Covers both arrays of tables: pads, which describe the state of single pads, and board_table,
// whose entries are kept as raw words. The second entry of each leaves keys out to show what then
// applies.
TEST (BoardTomlTest, GpioPadsAndBoardTable)
{
  const char *Text = R"(
[gpio]
unlock_refused = true

[[gpio.pads]]
pad = "GPP_C12"
dw0 = 0x44000F00
dw1 = 0x3000
owner = 1
config_lock = true

[[gpio.pads]]
pad = "GPP_O10"
output_lock = true

[[gpio.board_table]]
pad = 0x0302000D
word0 = 0x07000007

[[gpio.board_table]]
pad = 0x030F0000
)";
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (Parse (Text, &Board, &Error)) << Error;
  EXPECT_TRUE (Board.GpioUnlockRefused);
  // The sizes are asserted before the entries are indexed.
  ASSERT_EQ (Board.GpioPads.size (), 2u);
  // The letter of the pad name becomes the group, counted from A as 0: C gives 2, and O further
  // down gives 14. The digits give the pad number.
  EXPECT_EQ (Board.GpioPads[0].Group, 2);
  EXPECT_EQ (Board.GpioPads[0].Pad, 12);
  EXPECT_EQ (Board.GpioPads[0].Dw0, 0x44000F00u);
  EXPECT_EQ (Board.GpioPads[0].Dw1, 0x3000u);
  EXPECT_EQ (Board.GpioPads[0].Owner, 1);
  EXPECT_TRUE (Board.GpioPads[0].ConfigLocked);
  // The two locks are independent: this pad sets config_lock alone and the other one output_lock
  // alone.
  EXPECT_FALSE (Board.GpioPads[0].OutputLocked);
  // Keys left out keep the pad's default reset state.
  EXPECT_EQ (Board.GpioPads[1].Group, 14);
  EXPECT_EQ (Board.GpioPads[1].Pad, 10);
  // The value for a pad that gives no dw0; the first pad replaced it with 0x44000F00.
  EXPECT_EQ (Board.GpioPads[1].Dw0, 0x44000300u);
  EXPECT_TRUE (Board.GpioPads[1].OutputLocked);
  // The table is optional, so a description that gives none can be told from one that does.
  ASSERT_TRUE (Board.GpioBoardTable.has_value ());
  ASSERT_EQ (Board.GpioBoardTable->size (), 2u);
  EXPECT_EQ ((*Board.GpioBoardTable)[0].GpioPad, 0x0302000Du);
  EXPECT_EQ ((*Board.GpioBoardTable)[0].Word0, 0x07000007u);
  // A word left out of an entry is 0.
  EXPECT_EQ ((*Board.GpioBoardTable)[0].Word1, 0u);
  EXPECT_EQ ((*Board.GpioBoardTable)[1].GpioPad, 0x030F0000u);   // any pad id: the module decides
}

TEST (BoardTomlTest, GpioMistakesAreNamed)
{
  // Expected lists pieces of the message and not the whole of it, so the wording around them may
  // change. The pad names cover a number that the group does not have, an unknown group, a missing
  // number and trailing characters. The pad id 0x100000000 is one more than 32 bits can hold.
  struct CASE {
    const char                 *Text;
    std::vector<std::string>   Expected;
  } Cases[] = {
    { "[[gpio.pads]]\npad = \"GPP_C23\"\n",                { "line 2", "gpio.pads[0].pad = \"GPP_C23\" names no pad" } },
    { "[[gpio.pads]]\npad = \"GPP_Z1\"\n",                 { "names no pad" } },
    { "[[gpio.pads]]\npad = \"GPP_C\"\n",                  { "names no pad" } },
    { "[[gpio.pads]]\npad = \"GPP_C1x\"\n",                { "names no pad" } },
    { "[[gpio.pads]]\ndw0 = 1\n",                          { "gpio.pads[0].pad is missing" } },
    { "[[gpio.pads]]\npad = \"GPP_A0\"\nowner = 4\n",       { "line 3", "gpio.pads[0].owner = 4 is out of range (0 to 3)" } },
    { "[[gpio.pads]]\npad = \"GPP_A0\"\nlocked = true\n",   { "line 3", "unknown key 'locked' in [gpio.pads[0]]" } },
    { "[[gpio.pads]]\npad = \"GPP_A0\"\n[[gpio.pads]]\npad = \"GPP_A0\"\n", { "line 4", "described twice" } },
    { "[gpio]\npads = 3\n",                                { "gpio.pads must be an array of tables" } },
    { "[[gpio.board_table]]\npad = 0x100000000\n",         { "gpio.board_table[0].pad", "0xFFFFFFFF" } },
    { "[[gpio.board_table]]\nword0 = 7\n",                 { "gpio.board_table[0].pad is missing" } },
    { "[gpio]\nprogram_fails = true\n[[gpio.board_table]]\npad = 1\n", { "exclude each other" } },
    // The q35 machine has no GPIO communities: its switches would do nothing.
    { "[machine]\nkind = \"q35\"\n[gpio]\nprogram_fails = true\n",   { "[gpio]: this machine has no sideband bridge" } },
    { "[machine]\nkind = \"q35\"\n[[gpio.board_table]]\npad = 0x0302000C\n", { "no GPIO communities" } },
    { "[machine]\nkind = \"q35\"\n[[gpio.pads]]\npad = \"GPP_C12\"\nowner = 1\n", { "cannot act there" } },
    { "base = \"qemu-q35\"\n[gpio]\nunlock_refused = true\n",       { "no sideband bridge" } },
  };
  for (const CASE &Case : Cases) {
    BOARD_DESCRIPTION Board;
    std::string       Error;
    // An EXPECT and not an ASSERT, so that one failing case does not hide the cases after it.
    EXPECT_FALSE (Parse (Case.Text, &Board, &Error)) << Case.Text;
    for (const std::string &Piece : Case.Expected) {
      // Prints the case along with the message, since the line of the check is the same for all
      // cases.
      EXPECT_NE (Error.find (Piece), std::string::npos) << Case.Text << "\nexpected '" << Piece << "' in: " << Error;
    }
  }
}

// The same scheme as for the GPIO tables, here for the other tables and for the syntax of TOML
// itself, with a further check that a refused description changes nothing in the caller's
// structure.
TEST (BoardTomlTest, MistakesAreNamed)
{
  struct CASE {
    const char                 *Text;
    std::vector<std::string>   Expected;
  };
  // A range error repeats the number as it was written and gives the limits in the same base: 1000
  // is answered with 0 to 255, 0x10000 with 0x0 to 0xFFFF, and a binary number with binary limits.
  // Several values sit right at a limit: hob_budget 0x3F is one below the minimum of 64, SMBus
  // function 8 one above 7, and record index 0x110 one above the last index, 0x10F.
  const CASE Cases[] = {
    { "[pch]\ndevice_id = 1\ndevcie_id = 2\n",      { "line 3", "unknown key 'devcie_id' in [pch]", "device_id" } },
    { "[pcj]\ndevice_id = 1\n",                    { "line 1", "unknown table [pcj]", "pch" } },
    { "colour = \"red\"\n",                         { "line 1", "unknown key 'colour'" } },
    { "[pch]\ndevice_id = 0x10000\n",              { "line 2", "pch.device_id = 0x10000 is out of range (0x0 to 0xFFFF)" } },
    { "[pch]\nrevision_id = -1\n",                 { "pch.revision_id = -1 is out of range" } },
    { "[cpu]\napplication_processors = 1000\n",    { "cpu.application_processors = 1000 is out of range (0 to 255)" } },
    { "[cpu]\napplication_processors = 0b100000000\n", { "= 0b100000000 is out of range (0b0 to 0b11111111)" } },
    { "[fru]\ntoml = \"a.toml\"\nfile = \"b.bin\"\n", { "line 3, column 8: [fru] takes one image source" } },
    { "[fru]\npresent = false\n[fru.board]\nproduct_name = \"X\"\n", { "line 3, column 1: [fru] present = false cannot take" } },
    { "[pei]\nhob_budget = 0x7FFFFFFF\n",          { "pei.hob_budget", "out of range" } },
    // Less than the PEI Foundation needs for its PHIT and end-of-list HOBs.
    { "[pei]\nhob_budget = 0\n",                   { "line 2", "pei.hob_budget = 0 is out of range (64 to 16777216)" } },
    { "[pei]\nhob_budget = 0x3F\n",                { "line 2", "pei.hob_budget = 0x3F is out of range (0x40 to 0x1000000)" } },
    { "[pch]\nespi = 1\n",                         { "pch.espi must be true or false, not an integer" } },
    { "[machine]\nkind = \"q36\"\n",                { "line 2", "machine.kind", "q36", "server, q35" } },
    { "[machine]\nkinds = \"q35\"\n",               { "line 2", "unknown key 'kinds' in [machine]" } },
    { "[pch]\ndevice_id = \"0x18DC\"\n",           { "pch.device_id must be an integer, not a string" } },
    { "pch = 3\n",                                 { "'pch' must be a table" } },
    { "[cmos]\nstandard = { 0x80 = 1 }\n",         { "cmos.standard", "'0x80'", "0x7F" } },
    { "[cmos]\nextended = { zz = 1 }\n",           { "cmos.extended", "'zz'" } },
    { "[cmos]\nextended = { 0x18 = 0x100 }\n",     { "cmos.extended.0x18 = 0x100 is out of range (0x0 to 0xFF)" } },
    { "[pdr]\ntype = 0x100\n",                     { "pdr.type", "0xFF" } },
    { "[pdr]\nfile = \"x.bin\"\ntype = 1\n",       { "either 'file' or 'type'/'flavor'" } },
    { "[fru]\nfile = \"a.bin\"\n[fru.board]\nproduct_name = \"X\"\n", { "one image source" } },
    { "[fru]\npresent = false\nfile = \"a.bin\"\n", { "present = false" } },
    { "[fru.board]\nproduct_nam = \"X\"\n",         { "line 2, column 1: unknown key 'product_nam' in [fru.board] (did you mean product_name?)" } },
    { "[fru.board]\nlanguage = 256\n",               { "line 2, column 12: fru.board.language = 256 is out of range (0 to 255)" } },
    { "[fru.product]\ncustom = [\"a\", 1]\n",        { "line 2, column 16: fru.product.custom[1] must be a string, not an integer" } },
    { "[fru]\nfil = \"a.bin\"\n",                 { "line 2", "unknown key 'fil' in [fru]" } },
    { "[fru]\naddress = 0xAF\n",                  { "line 2", "fru.address", "bit 0 must be 0" } },
    { "[smbus]\nfunction = 8\n",                  { "line 2", "smbus.function = 8 is out of range (0 to 7)" } },
    { "[module]\nfru_smbus_address = 0x57\n",     { "line 2", "module.fru_smbus_address", "bit 0 must be 0" } },
    { "[module]\nassert_action = \"halt\"\n",     { "line 2", "module.assert_action = \"halt\"", "breakpoint, none" } },
    { "[module]\nsmbus_pci_device = 32\n",        { "line 2", "module.smbus_pci_device = 32 is out of range (0 to 31)" } },
    { "base = \"no-such-board\"\n",                 { "no-such-board", "is not a built-in board", "no-fru" } },
    { "[pch]\ndevice_id = = 3\n",                  { "line 2" } },
    { "[pch\n",                                    { "line 1" } },
    { "name = \"a\"\nname = \"b\"\n",              { "line 2" } },
    { "[expect]\nsetup_bite = 1\n",              { "line 2", "unknown key 'setup_bite' in [expect] (did you mean setup_byte?)" } },
    { "[expect]\nboard_id = 0x100\n",            { "expect.board_id = 0x100 is out of range (0x0 to 0xFF)" } },
    { "[expect]\nrecord = { 0x110 = 1 }\n",      { "expect.record: index '0x110' is out of range (0x0 to 0x10F)" } },
    { "[expect]\nidentification_path = \"FRU product nam\"\n",
      { "line 2", "is not a way the module identifies a board (did you mean FRU product name?)", "Platform Data region" } },
  };

  for (const CASE &Case : Cases) {
    BOARD_DESCRIPTION Board;
    // A marker that a parse would overwrite; it is looked at again once the parse has failed.
    Board.Name = "untouched";
    std::string Error;
    EXPECT_FALSE (Parse (Case.Text, &Board, &Error)) << Case.Text;
    for (const std::string &Piece : Case.Expected) {
      EXPECT_NE (Error.find (Piece), std::string::npos) << Case.Text << "\nexpected '" << Piece << "' in: " << Error;
    }

    EXPECT_EQ (Board.Name, "untouched") << "a failed parse leaves the output alone";
  }
}

// Gives each test a folder of its own for descriptions and images, made before the test and
// removed with everything in it afterwards. Tests hand the folder over as BaseDir or load a
// description stored in it.
class BoardTomlFilesTest : public ::testing::Test {
protected:
  VOID
  SetUp () override
  {
    // The process id and the test name keep the folders apart when several tests run at the same
    // time.
    mDir = fs::temp_directory_path () /
           ("board-toml-test-" + std::to_string (::getpid ()) + "-" +
            ::testing::UnitTest::GetInstance ()->current_test_info ()->name ());
    // Creates the folder itself along with the subfolder.
    fs::create_directories (mDir / "images");
  }

  VOID
  TearDown () override
  {
    // With an error code the removal does not throw, so a failed clean-up does not fail the test.
    std::error_code Code;
    fs::remove_all (mDir, Code);
  }

  // Name is relative to the test folder, and its directory must exist already; images is the one
  // subfolder that SetUp makes. Binary mode keeps the bytes as they are on every platform.
  VOID
  Write (
    const std::string         &Name,
    const std::vector<UINT8>  &Bytes
    )
  {
    std::ofstream File (mDir / Name, std::ios::binary);
    File.write (reinterpret_cast<const char *>(Bytes.data ()), static_cast<std::streamsize>(Bytes.size ()));
  }

  fs::path    mDir;
};

// The description names its images with relative paths and is loaded from the test folder, so they
// are found only if the paths are taken from the description's folder and not from the working
// directory.
TEST_F (BoardTomlFilesTest, ImagesAreReadBesideTheDescription)
{
  // A common header that passes the check of the file's kind: 01, 01 and FE add up to 0x100, which
  // is 0 in eight bits.
  std::vector<UINT8> Fru = { 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE };
  std::vector<UINT8> Pdr = sim::MakePdrImage (0x05, 0xA5A5A5A5);
  Pdr.resize (4096, 0xFF);   // a whole region dump: the module reads its first 272 bytes
  Write ("images/fru.bin", Fru);
  Write ("images/pdr.bin", Pdr);
  const std::string Text = "[fru]\nfile = \"images/fru.bin\"\n[pdr]\nfile = \"images/pdr.bin\"\n";
  // The unnamed stream is destroyed at the end of the statement, so the file is written out and
  // closed before it is loaded.
  std::ofstream (mDir / "board.toml") << Text;

  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (sim::LoadBoardDescription ((mDir / "board.toml").string (), &Board, &Error)) << Error;
  EXPECT_EQ (Board.Name, "board") << "a file that names no board is known by its file name";
  ASSERT_TRUE (Board.FruImage.has_value ());
  ASSERT_EQ (Board.FruImage->size (), sim::FRU_EEPROM_SIZE);
  EXPECT_TRUE (std::equal (Fru.begin (), Fru.end (), Board.FruImage->begin ()));
  // Index 8 is the first byte after the eight that the file holds.
  EXPECT_EQ ((*Board.FruImage)[Fru.size ()], 0xFF) << "padded as an erased EEPROM";
  // The region image keeps all of its 4096 bytes, whereas the FRU image is brought to the size of
  // the EEPROM.
  EXPECT_EQ (Board.PdrImage, Pdr);
}

// Covers files that are missing, have a wrong size or are of another kind than the key takes. Size
// and kind are told apart: a file can be refused for what it is before its length matters.
TEST_F (BoardTomlFilesTest, BadImagesAreRefused)
{
  // 65537 bytes, one more than the limit of 65536.
  Write ("big-fru.bin", std::vector<UINT8>((64u << 10) + 1, 0));
  // One byte short of the 272 that the region image needs.
  Write ("short-pdr.bin", std::vector<UINT8>(271, 0));
  // Both TOML files are valid board descriptions, so they are recognised as such and the message
  // can point to --board.
  std::ofstream (mDir / "text.toml") << "name = \"not a region\"\n";
  std::ofstream (mDir / "other.toml") << "[pdr]\ntype = 5\n";
  // The checksum is right on purpose of the test: otherwise the bytes would not be recognised as a
  // FRU image.
  Write ("fru-header.bin", { 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE });
  struct CASE {
    const char    *Text;
    const char    *Expected;
  };
  // For a wrong kind the message joins two texts: what LookAtFile says the file looks like and,
  // after the semicolon, the option that WhereItGoes names for it.
  const CASE Cases[] = {
    { "[fru]\nfile = \"missing.bin\"\n", "no such file" },
    { "[fru]\nfile = \"big-fru.bin\"\n", "fru.file: 'big-fru.bin' is larger than 65536 bytes" },
    // Each file is looked at as the option for it looks at it.
    { "[fru]\nfile = \"other.toml\"\n",
      "fru.file: 'other.toml' is a board description (TOML), not a FRU EEPROM dump; give it to --board" },
    { "[pdr]\nfile = \"text.toml\"\n",
      "pdr.file: 'text.toml' is a board description (TOML), not a Platform Data region image; give it to --board" },
    { "[pdr]\nfile = \"fru-header.bin\"\n",
      "pdr.file: 'fru-header.bin' is a FRU image (IPMI common header at byte 0), not a Platform Data region image" },
    { "[setup]\ndefaults_file = \"fru-header.bin\"\n",
      "setup.defaults_file: 'fru-header.bin' is a FRU image (IPMI common header at byte 0), not a setup defaults "
      "file (an FFS file, a firmware volume or a flash image); give it to --fru" },
    { "[setup]\ndefaults_file = \"other.toml\"\n", "setup.defaults_file: 'other.toml' is a board description (TOML)" },
    { "[fru]\ntoml = \"missing.toml\"\n", "no such file" },
    { "[pdr]\nfile = \"short-pdr.bin\"\n", "holds 271 bytes; the region image is 272" },
    { "[setup]\ndefaults_file = \"missing.ffs\"\n", "setup.defaults_file" },
    { "[flash]\nimage = \"missing.rom\"\n", "flash.image: " },
    { "[flash]\nimage = 7\n", "flash.image" },
    { "[flash]\nfile = \"board.rom\"\n", "unknown key 'file'" },
  };

  for (const CASE &Case : Cases) {
    BOARD_DESCRIPTION Board;
    std::string       Error;
    // The file names in the cases are relative, so the test folder has to be passed as BaseDir.
    EXPECT_FALSE (Parse (Case.Text, &Board, &Error, mDir.string ())) << Case.Text;
    EXPECT_NE (Error.find (Case.Expected), std::string::npos) << Case.Text << "\n" << Error;
  }
}

TEST_F (BoardTomlFilesTest, FruFileFromALargerDeviceGivesItsFirst256BytesAndADamagedOneAWarning)
{
  // A 512-byte dump whose first 256 bytes hold a board area with a wrong checksum.
  std::vector<UINT8> Dump (512, 0xFF);
  // Byte 3 holds the offset of the board area in units of eight bytes, so 01 places it at byte 8.
  // The header's own checksum is right, which leaves the area as the only damage.
  const UINT8 Header[] = { 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE };   // board area at byte 8
  std::copy (std::begin (Header), std::end (Header), Dump.begin ());
  // The second byte gives the length, again in units of eight. The bytes add up to 0xDC, so the
  // checksum would have to be 0x24 to bring the sum to zero.
  const UINT8 Area[] = { 0x01, 0x01, 0x19, 0x00, 0x00, 0x00, 0xC1, 0x00 };     // 8 bytes, checksum byte 00h (wrong)
  std::copy (std::begin (Area), std::end (Area), Dump.begin () + 8);
  Write ("dump.bin", Dump);
  std::ofstream (mDir / "board.toml") << "[fru]\nfile = \"dump.bin\"\n";

  BOARD_DESCRIPTION      Board;
  std::string            Error;
  sim::DESCRIPTION_NOTES Notes;
  // The load succeeds in spite of the damage; what is odd about the file is reported through Notes
  // and not as an error.
  ASSERT_TRUE (sim::LoadBoardDescription ((mDir / "board.toml").string (), &Board, &Error, &Notes)) << Error;
  ASSERT_TRUE (Board.FruImage.has_value ());
  // The length compared is that of the image, 256 bytes, which the longer dump covers.
  EXPECT_TRUE (std::equal (Board.FruImage->begin (), Board.FruImage->end (), Dump.begin ()));
  // The shortened dump is a notice and the wrong checksum a warning. Each list must hold exactly
  // one entry, which also allows reading the first one.
  ASSERT_EQ (Notes.Notices.size (), 1u);
  EXPECT_EQ (Notes.Notices[0], "fru.file: 'dump.bin' holds 512 bytes (a larger device's dump); the board EEPROM "
                               "holds 256, so its first 256 bytes are used");
  ASSERT_EQ (Notes.Warnings.size (), 1u);
  EXPECT_EQ (Notes.Warnings[0], "fru.file: 'dump.bin' is a damaged FRU image (board info area at byte 8 checksum is "
                                "wrong): the board boots with it as it is");
}

TEST_F (BoardTomlFilesTest, LoadPrefixesErrorsWithTheFileName)
{
  std::ofstream (mDir / "bad.toml") << "[gpio]\nprogram_fail = true\n";
  BOARD_DESCRIPTION Board;
  std::string       Error;
  EXPECT_FALSE (sim::LoadBoardDescription ((mDir / "bad.toml").string (), &Board, &Error));
  // Searching backwards from position 0 can match only at the start, so this demands that the
  // message begins with the path and the line, while a plain find would accept them anywhere.
  EXPECT_EQ (Error.rfind ((mDir / "bad.toml").string () + ": line 2", 0), 0u) << Error;
  EXPECT_NE (Error.find ("program_fail"), std::string::npos);
}

// Loads the descriptions in the boards folder as a user would, so that a change to the parser that
// breaks an example is noticed. The error printed on failure begins with the file's path.
TEST (BoardTomlTest, RepositoryExamplesParse)
{
  size_t Count = 0;
  for (const auto &Entry : fs::directory_iterator (SourceRoot () / "boards")) {
    const std::string Name = Entry.path ().filename ().string ();
    if (Entry.path ().extension () != ".toml" || Name.find ("-fru.toml") != std::string::npos) {
      continue;   // FRU descriptions live beside the boards that use them
    }

    BOARD_DESCRIPTION Board;
    std::string       Error;
    EXPECT_TRUE (sim::LoadBoardDescription (Entry.path ().string (), &Board, &Error)) << Error;
    // Counts the files that were tried, so that a folder without matching files cannot let the
    // test pass unnoticed.
    Count++;
  }

  EXPECT_GT (Count, 0u) << "no example boards in " << SourceRoot () / "boards";
}

// Builds every built-in board once. The name in the list and the name inside the board have to
// agree, and a name may occur only once, because boards are looked up by it.
TEST (BuiltinBoardsTest, NamesAreUniqueAndEveryBoardBuilds)
{
  std::vector<std::string> Seen;
  for (const sim::BUILTIN_BOARD &Builtin : sim::BuiltinBoards ()) {
    // The name is counted before it is added, so a match can only come from an earlier board.
    EXPECT_EQ (std::count (Seen.begin (), Seen.end (), Builtin.Name), 0) << Builtin.Name;
    Seen.push_back (Builtin.Name);
    BOARD_DESCRIPTION Board = Builtin.Make ();
    EXPECT_EQ (Board.Name, Builtin.Name);
    // A board without a FRU image is allowed; one that has an image must fill the EEPROM exactly.
    if (Board.FruImage.has_value ()) {
      EXPECT_EQ (Board.FruImage->size (), sim::FRU_EEPROM_SIZE) << Builtin.Name;
    }
  }

  EXPECT_EQ (sim::BuiltinBoards ().front ().Name, "default");
  // An unknown name gives a null pointer, so a caller with a name from outside has to check before
  // calling Make.
  EXPECT_EQ (sim::FindBuiltinBoard ("nope"), nullptr);
}

// First checks that the keys of each port reach that port alone, then boots a board with a stuck
// COM1 and compares it with the same board without the fault.
TEST (BoardTomlTest, UartFaultsReachBothPorts)
{
  BOARD_DESCRIPTION Board;
  std::string       Error;
  ASSERT_TRUE (Parse ("[uart]\ncom1_stuck = true\ncom2_fifo_status = 2\n", &Board, &Error)) << Error;
  EXPECT_TRUE (Board.UartStuck[0]);
  EXPECT_FALSE (Board.UartStuck[1]);
  // COM1 gives no FIFO status and keeps the default of 3, while COM2 takes the 2 from the text.
  EXPECT_EQ (Board.UartFifoStatus[0], 3u);
  EXPECT_EQ (Board.UartFifoStatus[1], 2u);
  // One more than the largest value, 3.
  EXPECT_FALSE (Parse ("[uart]\ncom1_fifo_status = 4\n", &Board, &Error));
  EXPECT_NE (Error.find ("uart.com1_fifo_status = 4 is out of range"), std::string::npos) << Error;
  EXPECT_FALSE (Parse ("[uart]\ncom3_stuck = true\n", &Board, &Error));
  EXPECT_NE (Error.find ("unknown key 'com3_stuck' in [uart]"), std::string::npos) << Error;

  // A stuck COM1 transmitter never takes a byte: the console there stays
  // empty and the boot spends its waits on it.
  BOARD_DESCRIPTION Stuck = sim::FindBuiltinBoard ("default")->Make ();
  Stuck.UartStuck[0]      = TRUE;
  // Both boots start from the same built-in board, so a difference in the results comes from the
  // stuck transmitter.
  sim::BOOT_RESULT Normal = sim::RunBoot (sim::FindBuiltinBoard ("default")->Make ());
  sim::BOOT_RESULT Result = sim::RunBoot (Stuck);
  // Shows that this console normally prints; without it the empty output of the stuck board would
  // prove nothing.
  EXPECT_FALSE (Normal.Com1.empty ());
  EXPECT_TRUE (Result.Com1.empty ());
  EXPECT_GT (Result.ElapsedUs, Normal.ElapsedUs);
  // The fault costs time but not the result: the module still builds its record, and the byte at
  // 0x68 is the same as in the normal boot.
  ASSERT_TRUE (Result.Record.has_value ());
  EXPECT_EQ ((*Result.Record)[0x68], (*Normal.Record)[0x68]);
}

} // namespace
