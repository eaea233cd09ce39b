/** @file
  Inputs a new user gets wrong, and the answer each one gets: the exit
  status and the words that say what happened. One table: a row is a shell
  line as a user types it (the program is $SIM), the exit status, where the
  words must appear (standard output or standard error), and words that must
  not appear there.
**/
#include "CliFixture.h"

#include <Formats/PeImage/Test/ElfTestImage.h>

namespace {

// Which captured stream a row looks at. The enum is unscoped so that the table can write the bare
// names; the loop over the rows maps TO_STDOUT to RUN's Out and the other value to Err. A command
// whose two streams both matter needs two rows, as 'boot --setup-defaults setup.fv' has.
enum STREAM { TO_STDOUT, TO_STDERR };

// One expectation, filled by position in Rows, so the order of the fields is part of the table: a
// field put in the middle would shift the initializers after it. The words are plain substrings,
// not patterns, and are searched in the whole captured text, line breaks included, which lets one
// row span several lines of a report or of JSON.
struct ROW {
  // Handed to RunScript as it stands, so redirections, pipes and quotes work. Names without a
  // directory, such as fru.bin, are files made at the start of the test.
  std::string    Script;
  // Status of the script as a whole. In the table platforminfo-sim answers a refused input with 2
  // and elf-to-peim with 1. Input that is taken with a warning or notice still ends in 0, so a row
  // with 0 and TO_STDERR checks a message that must not turn into a failure.
  int            Exit;
  STREAM         Stream;
  // An empty string is found at position 0 of whatever text came back, so a row with "" here tests
  // its exit status and Absent alone.
  std::string    Present;
  // Looked for on the same stream as Present, not on the other one. The default lets a row stop
  // after four values; empty means there is nothing to rule out.
  std::string    Absent = "";
};

// Works in three stages: make good, damaged and misnamed inputs in mDir, run the table over them,
// then ask the commands for their help. The ASSERT checks of the first stage leave the test at
// once, as rows would otherwise fail for lack of their files; the later EXPECT checks go on, so
// one run reports each row that differs. The rows share the directory, so a new row must not
// overwrite an input that others read; the existing ones write to x.bin, x.ffs and x.efi.
TEST_F (CliTest, WrongInputsGetAClearAnswerAndTheRightExitStatus)
{
  // Root of the descriptions taken from the source tree. The scripts work among the generated
  // files in mDir, where a bare boards/... path would not lead to them.
  const std::string Source = PLATFORMINFO_SOURCE_DIR;
  // One chain of && so that the first command that fails ends it and gives the script its status.
  // Here board.rom is two firmware volumes end to end with the setup defaults in the second, so a
  // lookup that stops at the first volume finds a file with another GUID. The fru-typo,
  // typo-attribute and typo-value descriptions hold one misspelt key, attribute or value each, and
  // ': >' makes a file of zero bytes. The doubled backslash in the C++ text leaves \n for printf
  // to turn into a line break.
  const std::string Prepare =
    "\"$SIM\" fru build '" + Source + "/boards/fru/frost-creek.toml' -o fru.bin >/dev/null && "
    "\"$SIM\" setup build '" + Source + "/Formats/SetupDefaults/examples/plain.toml' -o setup.ffs >/dev/null && "
    "\"$SIM\" setup build '" + Source + "/Formats/SetupDefaults/examples/plain.toml' --fv -o setup.fv >/dev/null && "
    "printf '[file]\\nname = \"22222222-0000-0000-0000-000000000001\"\\n[[section]]\\n' > other.toml && "
    "\"$SIM\" setup build other.toml --fv -o other.fv >/dev/null && cat other.fv setup.fv > board.rom && "
    ": > empty.bin && : > empty.toml && "
    "printf '[board]\\nprodct_name = \"X\"\\n' > fru-typo.toml && "
    "printf '[flash]\\nimage = \"empty.bin\"\\n' > empty-flash.toml && "
    "printf 'base = \"pn-k88661\"\\n[cmos]\\ndebug_level = 0\\n' > quiet.toml && "
    "printf 'base = \"pn-k88661\"\\n[cmos]\\ndebug_level = 0\\n[pei]\\nboard_debug_ppi = true\\n' > quiet-ppi.toml && "
    "printf 'base = \"default\"\\n[attributes.text]\\nMemOpMod = \"MirrorMode\"\\n' > typo-attribute.toml && "
    "printf 'base = \"default\"\\n[attributes.text]\\nMemOpMode = \"Mirror\"\\n' > typo-value.toml && "
    "printf 'base = \"default\"\\n' > t1.toml";
  // The message after << is evaluated on failure alone, so a good script runs once and a failing
  // one a second time to fetch its error text. Keep its commands repeatable, so that the second
  // run fails in the same way and shows the cause.
  ASSERT_EQ (RunScript (Prepare).Exit, 0) << RunScript (Prepare).Err;
  // elf-to-peim's inputs: a linked ELF, the PE32 image made from it, and an
  // ELF whose relocation section names a section it does not have.
  elftest::Bytes Elf = elftest::MakeElf (elftest::SmallImage (), 0x1200);
  // The iterator pair copies zero bytes too, where building the string from a char pointer would
  // stop at the first one.
  WriteFile (mDir / "peim.elf", std::string (Elf.begin (), Elf.end ()));
  // A fresh section list from the same source as the good ELF, so the two files differ in the one
  // field changed below and a refusal can have no other cause.
  std::vector<elftest::SECTION> BadInfo = elftest::SmallImage ();
  // In a relocation section's header the info field is the index of the section its relocations
  // apply to. Entry 4 is the one the tool reports as .rel.data, and 40 is an index the file does
  // not have, so the bad-info.elf row expects both in the message.
  BadInfo[4].Info = 40;
  Elf = elftest::MakeElf (BadInfo, 0x1200);
  WriteFile (mDir / "bad-info.elf", std::string (Elf.begin (), Elf.end ()));
  // The rows paste this path straight into their script text, unlike $SIM, which the shell
  // expands. The single quotes keep a path with spaces one word.
  const std::string Peim = std::string ("'") + ELF_TO_PEIM_EXE + "'";
  // The rows need a real PE32 image, and the tool makes it itself: peim.efi is the good input of
  // an ffs row and the wrong input of a pe row.
  ASSERT_EQ (RunScript (Peim + " pe peim.elf -o peim.efi").Exit, 0);
  // Begins with a space because it is appended to a finished command. The ffs rows pass it, good
  // and bad alike, so a missing GUID cannot be the reason for their exit status.
  const std::string PeimGuid = " --guid ABCD0001-0000-4000-8000-000000000003";
  // The FRU image with its board area's checksum byte (the area's last byte) off by one.
  std::string Fru = ReadText (mDir / "fru.bin");
  // The common header of an IPMI FRU image is 8 bytes long; with that many present, the read of
  // byte 3 below is in range.
  ASSERT_GE (Fru.size (), 8u);
  // Byte 3 of the header holds the board area's offset in units of 8 bytes. A value of 1 gives 1 *
  // 8 = 8, the 'board info area at byte 8' of the expected warnings. The cast to uint8_t comes
  // first because plain char may be signed, and a byte of 0x80 or more would then become a huge
  // size_t.
  const size_t BoardArea = static_cast<uint8_t>(Fru[3]) * 8u;
  // The area's second byte, read next for its length, has to lie inside the image.
  ASSERT_LT (BoardArea + 1, Fru.size ());
  // The length byte counts in units of 8 as well. With the area at 8 and a length byte of, say,
  // 10, the end is 8 + 80 = 88 and the checksum is byte 87.
  const size_t BoardEnd = BoardArea + static_cast<uint8_t>(Fru[BoardArea + 1]) * 8u;
  // Equality is allowed: BoardEnd is one past the area, and the byte changed below is the one
  // before it.
  ASSERT_LE (BoardEnd, Fru.size ());
  // The area's bytes sum to 0 modulo 256 when the checksum is right, so adding one leaves a sum of
  // 1 whatever the old value was, 0xFF included, which wraps to 0x00. The rest of the image stays
  // as built, so the warning can name this one check.
  Fru[BoardEnd - 1] = static_cast<char>(Fru[BoardEnd - 1] + 1);
  // Saved under a new name, as other rows need the intact image: 'boot --fru fru.bin' must not say
  // 'damaged'.
  WriteFile (mDir / "fru-bad-checksum.bin", Fru);
  // Boards whose keys name files of the wrong kind, or of a size the option takes too.
  const std::pair<const char *, std::string> KeyBoards[] = {
    { "pdr-toml.toml",      "[gpio]\nprogram_fails = true\n[pdr]\nfile = \"quiet.toml\"\n" },
    { "pdr-fru.toml",       "[gpio]\nprogram_fails = true\n[pdr]\nfile = \"fru.bin\"\n" },
    { "setup-fru.toml",     "base = \"default\"\n[setup]\ndefaults_file = \"fru.bin\"\n" },
    { "setup-board.toml",   "base = \"default\"\n[setup]\ndefaults_file = \"quiet.toml\"\n" },
    { "setup-volume.toml",  "base = \"default\"\n[setup]\ndefaults_file = \"setup.fv\"\n" },
    { "setup-desc.toml",    "base = \"default\"\n[setup]\ndefaults_file = \"" + Source + "/Formats/SetupDefaults/examples/plain.toml\"\n" },
    { "fru-setup.toml",     "base = \"default\"\n[fru]\nfile = \"setup.ffs\"\n" },
    { "fru-large.toml",     "base = \"default\"\n[fru]\nfile = \"fru-512.bin\"\n" },
    { "fru-damaged.toml",   "base = \"default\"\n[fru]\nfile = \"fru-bad-checksum.bin\"\n" },
  };
  // A description may be written before the file it names: fru-large.toml goes out here ahead of
  // fru-512.bin. What counts is that both exist by the time the table starts. The two [pdr] boards
  // also set program_fails, matching the --gpio-fails that the rows for the --pdr option pass.
  for (const auto &[Name, Text] : KeyBoards) {
    WriteFile (mDir / Name, Text);
  }
  // Read again from disk because Fru now carries the spoiled checksum, and this image has to be a
  // good one that is merely large.
  std::string Fru512 = ReadText (mDir / "fru.bin");
  // Fills up to twice the 256 bytes that the expected notice gives for the board EEPROM. The added
  // bytes are 0xFF, as in an erased part, and the start keeps the built image.
  Fru512.resize (512, '\xFF');
  WriteFile (mDir / "fru-512.bin", Fru512);

  // This path and the two after it stand between single quotes in the rows, so that a source
  // directory with spaces stays one argument.
  const std::string Board    = Source + "/boards/frost-creek.toml";
  const std::string FruToml  = Source + "/boards/fru/frost-creek.toml";
  const std::string SetupToml = Source + "/Formats/SetupDefaults/examples/plain.toml";
  // Writes to Linux's /dev/full fail with ENOSPC, and the tail of this text is the C library's
  // message for that error. The rows expect it with status 2 even for --help, so that lost output
  // cannot pass for success.
  const std::string Full     = "cannot write to standard output: No space left on device";
  // Names the module does read, some given as text and some as bytes. One row passes them together
  // and requires that standard error lacks 'reads no attribute', which guards against the warning
  // for unknown names firing on known ones. A name the module no longer reads would make that row
  // fail.
  const std::string Known    =
    "--attribute CorrEccSmi=Enabled --attribute FlexRatioOverrideControl=Enabled --attribute-bytes SgxEpoch1=01 "
    "--attribute KernelDmaProtection=Enabled --attribute-bytes VinqMemHealthCheckCount=01 --attribute LmceEn=Enabled "
    "--attribute-bytes NvdimmErrInj=01 --attribute SgxFactoryReset=Off --attribute EnergyPerformanceBias=MaxPower "
    "--attribute MemoryMappedIOH=12TB --attribute InBandManageabilityInterface=Enabled --attribute EmbSata=Off "
    "--attribute ProcFlexRatioOverride=Enabled --attribute-bytes VinqFactoryMemTestCount=01";

  // A script appears in several rows where more than one phrase or both streams matter, since a
  // row holds one phrase. The 9130 in many rows is the length of the file built from plain.toml,
  // so it moves with that description. In the row that pipes into wc, a shell reports by default
  // the status of wc, the last command; that row proves the byte count, and the one after it
  // checks that the tool's own message goes to standard error, apart from the data.
  const ROW Rows[] = {
    //
    // Output that cannot be written is a failure with its reason.
    //
    { "\"$SIM\" boot > /dev/full",                                   2, TO_STDERR, Full },
    { "\"$SIM\" boot --json > /dev/full",                            2, TO_STDERR, Full },
    { "\"$SIM\" fru show fru.bin > /dev/full",                       2, TO_STDERR, Full },
    { "\"$SIM\" fru check fru.bin > /dev/full",                      2, TO_STDERR, Full },
    { "\"$SIM\" setup show --json setup.ffs > /dev/full",            2, TO_STDERR, Full },
    { "\"$SIM\" setup apply --json > /dev/full",                     2, TO_STDERR, Full },
    { "\"$SIM\" boards > /dev/full",                                 2, TO_STDERR, Full },
    { "\"$SIM\" boards --check > /dev/full",                         2, TO_STDERR, Full },
    { "\"$SIM\" boot --help > /dev/full",                            2, TO_STDERR, Full },
    //
    // Files of the wrong kind: taken where the meaning is plain, else named.
    //
    { "\"$SIM\" boot --setup-defaults setup.fv",                     0, TO_STDOUT, "setup byte 0xA5; 0 assertions;" },
    { "\"$SIM\" boot --setup-defaults setup.fv",                     0, TO_STDERR, "handed to the PEI Foundation in place of the board's setup defaults file" },
    { "\"$SIM\" boot --setup-defaults board.rom",                    0, TO_STDOUT, "setup byte 0xA5; 0 assertions;" },
    { "\"$SIM\" boot --setup-defaults '" + SetupToml + "'",          0, TO_STDOUT, "setup byte 0xA5; 0 assertions;" },
    { "\"$SIM\" boot --flash board.rom --setup-defaults setup.fv",  2, TO_STDERR, "and the board already has a flash image (board.rom)" },
    { "\"$SIM\" boot --setup-defaults fru.bin",                      2, TO_STDERR, "is a FRU image (IPMI common header at byte 0), not a setup defaults file" },
    { "\"$SIM\" boot --setup-defaults '" + Board + "'",              2, TO_STDERR, "is a board description (TOML), not a setup defaults file (an FFS file, a firmware volume or a flash image); give it to --board" },
    { "\"$SIM\" boot --setup-defaults '" + Source + "/boards/qemu-q35-setup.toml'", 2, TO_STDERR, "is a board description (TOML)" },
    { "\"$SIM\" boot --setup-defaults '" + FruToml + "'",            2, TO_STDERR, "is a FRU description (TOML), not a setup defaults file" },
    { "\"$SIM\" boot --setup-defaults empty.bin",                    2, TO_STDERR, "'empty.bin' is empty: no setup defaults file" },
    { "\"$SIM\" boot --flash fru.bin",                               2, TO_STDERR, "'fru.bin' is a FRU image (IPMI common header at byte 0): it holds no firmware volume header" },
    { "\"$SIM\" boot --flash empty.bin",                             2, TO_STDERR, "'empty.bin' is empty: it holds no firmware volume header" },
    { "\"$SIM\" boot --flash setup.ffs",                             2, TO_STDERR, "is an FFS file (1AE42876-008F-4161-B2B7-1C0D15C5EF43, the setup defaults file" },
    { "\"$SIM\" boot --board empty-flash.toml",                      2, TO_STDERR, "[flash] image empty.bin holds no firmware volume header" },
    { "\"$SIM\" boot --fru setup.ffs",                               2, TO_STDERR, "is an FFS file (1AE42876-008F-4161-B2B7-1C0D15C5EF43, the setup defaults file, type 0x2, 9130 bytes), not a FRU EEPROM dump" },
    { "\"$SIM\" boot --fru setup.fv",                                2, TO_STDERR, "is a firmware volume (FFSv2, 0x3000 bytes), not a FRU EEPROM dump" },
    { "\"$SIM\" boot --fru '" + SetupToml + "'",                    2, TO_STDERR, "is a setup defaults file description, not a FRU description; give it to --setup-defaults" },
    { "\"$SIM\" fru build '" + SetupToml + "' -o x.bin",             2, TO_STDERR, "is a setup defaults file description, not a FRU description" },
    { "\"$SIM\" setup build '" + FruToml + "' -o x.ffs",             2, TO_STDERR, "is a FRU description (TOML), not a setup defaults file description; give it to --fru" },
    { "\"$SIM\" boot --board ./fru.bin",                             2, TO_STDERR, "is a FRU image (IPMI common header at byte 0), not a board description; give it to --fru" },
    { "\"$SIM\" fru show '" + FruToml + "'",                          0, TO_STDOUT, "Verdict: sound" },
    { "\"$SIM\" fru check - < '" + FruToml + "'",                     0, TO_STDOUT, "-: sound" },
    { "\"$SIM\" fru show setup.fv",                                  2, TO_STDERR, "is a firmware volume (FFSv2, 0x3000 bytes), not a FRU image" },
    { "\"$SIM\" setup show fru.bin",                                 2, TO_STDERR, "is a FRU image (IPMI common header at byte 0), not a setup defaults file" },
    { "\"$SIM\" setup show empty.bin",                               2, TO_STDERR, "is empty: there is no setup defaults file to walk" },
    { "\"$SIM\" setup show '" + SetupToml + "'",                      0, TO_STDOUT, "Setup defaults file: 9130 bytes" },
    //
    // Attributes the module never reads, and what the options changed.
    //
    { "\"$SIM\" boot --attribute NodeInterleve=Enabled",             0, TO_STDERR, "--attribute 'NodeInterleve': the module reads no attribute of that name (did you mean NodeInterleave?)" },
    { "\"$SIM\" boot --attribute-bytes NvdimErrInj=02",              0, TO_STDERR, "(did you mean NvdimmErrInj?)" },
    { "\"$SIM\" boot --attribute Frobnicate=On",                     0, TO_STDERR, "'Frobnicate': the module reads no attribute of that name; it is put" },
    { "\"$SIM\" boot --board typo-attribute.toml",                 0, TO_STDERR, "typo-attribute.toml: [attributes] 'MemOpMod': the module reads no attribute of that name (did you mean MemOpMode?)" },
    { "\"$SIM\" boot " + Known,                                      0, TO_STDERR, "", "reads no attribute" },
    //
    // Values the overlays never compare change no field: named with the values they know.
    //
    { "\"$SIM\" setup apply --variable SocketCommonRcConfig --attribute MemOpMode=Mirror", 0, TO_STDERR,
      "--attribute 'MemOpMode': the module's overlays know no value \"Mirror\" for this attribute (did you mean "
      "MirrorMode?); they compare it with OptimizerMode, SingleRankSpareMode, MultiRankSpareMode, MirrorMode, "
      "FaultResilientMode, NUMAFaultResilientMode, and a value that is none of them matches none of their rows; it "
      "is put in the attribute store all the same" },
    { "\"$SIM\" boot --attribute NodeInterleave=Enabeld",            0, TO_STDERR, "know no value \"Enabeld\" for this attribute (did you mean Enabled?); they compare it with Enabled, Disabled," },
    { "\"$SIM\" boot --board typo-value.toml",                     0, TO_STDERR, "typo-value.toml: [attributes] 'MemOpMode': the module's overlays know no value \"Mirror\"" },
    // A built-in board name that is a description's name without its .toml.
    { "\"$SIM\" boot --board t1",                                  2, TO_STDERR, "unknown board 't1' (built-in boards: default, " },
    { "\"$SIM\" boot --board t1",                                  2, TO_STDERR, "; for the description t1.toml give that name, with its .toml)" },
    // --show of a board part this board does not have says so.
    { "\"$SIM\" boot --show flash",                                0, TO_STDOUT, "(--show flash: this board has none: no flash image; --flash or [flash] image gives one)" },
    { "\"$SIM\" boot --show platform-map",                         0, TO_STDOUT, "(--show platform-map: this board has none)" },
    { "\"$SIM\" boot --board namespace-map --show platform-map",   0, TO_STDOUT, "== ", "this board has none" },
    // A value read as a number, and the board's own attributes, are not values to check.
    { "\"$SIM\" boot --attribute ProcFlexRatioSetting=17 --attribute SgxFactoryReset=Off", 0, TO_STDERR, "", "know no value" },
    { "\"$SIM\" boot --attribute NodeInterleave=Enabled --attribute-bytes NvdimmErrInj=03 --flash setup.fv", 0, TO_STDOUT,
      "Override: flash image from setup.fv\nOverride: attribute NodeInterleave = \"Enabled\" (--attribute)\n"
      "Override: attribute NvdimmErrInj = bytes 03 (--attribute-bytes)\n" },
    { "\"$SIM\" boot --json --attribute NodeInterleave=Enabled --attribute-bytes NvdimmErrInj=03 --flash setup.fv", 0, TO_STDOUT,
      "\"flash_source\": \"setup.fv\",\n  \"setup_defaults_source\": null,\n  \"attribute_source\": [\n"
      "    \"NodeInterleave=Enabled\"\n  ],\n  \"attribute_bytes_source\": [\n    \"NvdimmErrInj=03\"\n  ]" },
    //
    // The cause in the headline; the path with the console silenced.
    //
    { "\"$SIM\" boot --board setup-none",                            0, TO_STDOUT,
      "setup byte 0x01 (no setup defaults file found); 2 assertions, first failure in setup field read: no setup "
      "defaults file found at Library/SetupLib/PeiSetupLib(537) (Not Found);" },
    { "\"$SIM\" boot --board gpio-locked",                           0, TO_STDOUT,
      "first failure in board GPIO programming: GPIO lock release refused at the sideband bridge at "
      "Library/PeiDxeSmmGpioLib/PeiDxeSmmGpioLib(428) (Device Error);" },
    { "\"$SIM\" boot --board lpc-locked",                            0, TO_STDOUT, "4 assertions, first failure in CPLD I/O decode:" },
    { "\"$SIM\" boot",                                               0, TO_STDOUT, "status 0x00000000 EFI_SUCCESS; setup byte 0xA5; 0 assertions;", "first failure" },
    { "\"$SIM\" boot --board quiet.toml",                            0, TO_STDOUT, "board id 0x0E from FRU part number;", "unknown path" },
    { "\"$SIM\" boot --board quiet.toml",                            0, TO_STDOUT, "Identification path: from a second boot of this board with a board debug PPI" },
    { "\"$SIM\" boot --board quiet-ppi.toml",                        0, TO_STDOUT, "from FRU part number;", "unknown path" },
    { "\"$SIM\" boot --board quiet-ppi.toml",                        0, TO_STDOUT, "Identification path: from the module's messages to the board debug PPI" },
    { "\"$SIM\" boot --board quiet.toml --json",                     0, TO_STDOUT, "\"identification_path\": \"FRU part number\",\n  \"identification_source\": \"second boot\"" },
    //
    // One error style for the command line.
    //
    { "\"$SIM\"",                                                    2, TO_STDERR, "platforminfo-sim: error: platforminfo-sim needs a command: boot, boards, fru, setup" },
    { "\"$SIM\" fru",                                                2, TO_STDERR, "platforminfo-sim: error: platforminfo-sim fru needs a command: build, show, check" },
    { "\"$SIM\" setup",                                              2, TO_STDERR, "platforminfo-sim: error: platforminfo-sim setup needs a command: build, show, apply" },
    { "\"$SIM\" boot --jsno",                                        2, TO_STDERR, "platforminfo-sim: error: unknown option '--jsno' for platforminfo-sim boot (did you mean --json?)" },
    { "\"$SIM\" boards --chek",                                      2, TO_STDERR, "(did you mean --check?)" },
    { "\"$SIM\" fru shwo fru.bin",                                   2, TO_STDERR, "unknown command 'shwo' for platforminfo-sim fru (did you mean show?)" },
    { "\"$SIM\" boot --trace-limit abc",                             2, TO_STDERR, "platforminfo-sim: error: platforminfo-sim boot: --trace-limit: a whole number" },
    { "\"$SIM\" fru show --format xml fru.bin",                      2, TO_STDERR, "platforminfo-sim: error: platforminfo-sim fru show: --format: 'xml' is not one of text, ipmitool, json" },
    { "\"$SIM\" fru build fru-typo.toml -o x.bin",                   2, TO_STDERR, "unknown key 'prodct_name' in [board] (did you mean product_name?) (known: language, manufactured," },
    { "\"$SIM\" setup show - < setup.ffs",                           0, TO_STDOUT, "Setup defaults file: 9130 bytes" },
    { "\"$SIM\" boot --setup-defaults - < setup.ffs",                0, TO_STDOUT, "Override: setup defaults file from standard input" },
    { "\"$SIM\" setup build '" + SetupToml + "' -o - | wc -c",       0, TO_STDOUT, "9130\n" },
    { "\"$SIM\" setup build '" + SetupToml + "' -o - >/dev/null",    0, TO_STDERR, "wrote 9130 bytes to standard output" },
    { "\"$SIM\" setup build empty.toml -o x.ffs",                    2, TO_STDERR, "the description has no [[section]]" },
    { "\"$SIM\" boot --help",                                        0, TO_STDOUT, "--trace-limit N ", ":N=5000" },
    { "\"$SIM\" fru show --help",                                    0, TO_STDOUT, "--format FORMAT ", "TEXT:{" },
    //
    // A damaged FRU image boots, with a warning naming the area and the check.
    //
    { "\"$SIM\" boot --fru fru-bad-checksum.bin",                  0, TO_STDERR,
      "warning: 'fru-bad-checksum.bin' is a damaged FRU image (board info area at byte 8 checksum is wrong): the board boots with it as it is" },
    { "\"$SIM\" boot --fru fru.bin",                               0, TO_STDERR, "", "damaged" },
    //
    // The keys of a board description that name files check them as the options do.
    //
    { "\"$SIM\" boot --gpio-fails --pdr quiet.toml",                 2, TO_STDERR,
      "--pdr: 'quiet.toml' is a board description (TOML), not a Platform Data region image; give it to --board" },
    { "\"$SIM\" boot --gpio-fails --pdr fru.bin",                    2, TO_STDERR,
      "--pdr: 'fru.bin' is a FRU image (IPMI common header at byte 0), not a Platform Data region image; give it to --fru" },
    { "\"$SIM\" boot --gpio-fails --pdr empty.bin",                  2, TO_STDERR, "--pdr: 'empty.bin' is empty, not a Platform Data region image" },
    { "\"$SIM\" boot --board pdr-toml.toml",                         2, TO_STDERR,
      "pdr.file: 'quiet.toml' is a board description (TOML), not a Platform Data region image; give it to --board" },
    { "\"$SIM\" boot --board pdr-fru.toml",                          2, TO_STDERR,
      "pdr.file: 'fru.bin' is a FRU image (IPMI common header at byte 0), not a Platform Data region image" },
    { "\"$SIM\" boot --board setup-fru.toml",                        2, TO_STDERR,
      "setup.defaults_file: 'fru.bin' is a FRU image (IPMI common header at byte 0), not a setup defaults file (an FFS file, a firmware volume or a flash image); give it to --fru" },
    { "\"$SIM\" boot --board setup-board.toml",                      2, TO_STDERR,
      "setup.defaults_file: 'quiet.toml' is a board description (TOML), not a setup defaults file" },
    { "\"$SIM\" boot --board setup-volume.toml",                     2, TO_STDERR,
      "setup.defaults_file: 'setup.fv' is a firmware volume (FFSv2, 0x3000 bytes), not a setup defaults file (an FFS file); a volume or flash image goes to [flash] image" },
    { "\"$SIM\" boot --board setup-desc.toml",                       0, TO_STDOUT, "setup byte 0xA5; 0 assertions;" },
    { "\"$SIM\" boot --board setup-desc.toml",                       0, TO_STDERR, "is a setup defaults file description: the defaults file is built from it" },
    { "\"$SIM\" boot --board fru-setup.toml",                        2, TO_STDERR,
      "fru.file: 'setup.ffs' is an FFS file (1AE42876-008F-4161-B2B7-1C0D15C5EF43, the setup defaults file, type 0x2, 9130 bytes), not a FRU EEPROM dump" },
    { "\"$SIM\" boot --board fru-large.toml",                        0, TO_STDERR,
      "notice: fru-large.toml: fru.file: 'fru-512.bin' holds 512 bytes (a larger device's dump); the board EEPROM holds 256, so its first 256 bytes are used" },
    { "\"$SIM\" boot --fru fru-512.bin",                             0, TO_STDERR,
      "notice: 'fru-512.bin' holds 512 bytes (a larger device's dump); the board EEPROM holds 256, so its first 256 bytes are used" },
    { "\"$SIM\" boot --board fru-damaged.toml",                      0, TO_STDERR,
      "warning: fru-damaged.toml: fru.file: 'fru-bad-checksum.bin' is a damaged FRU image (board info area at byte 8 checksum is wrong): the board boots with it as it is" },
    //
    // elf-to-peim takes an ELF for pe and a PE32 image for ffs, nothing else.
    //
    { Peim + " ffs fru-typo.toml -o x.ffs" + PeimGuid,              1, TO_STDERR, "fru-typo.toml: not a PE32 image (no MZ header at byte 0)" },
    { Peim + " ffs peim.elf -o x.ffs" + PeimGuid,                   1, TO_STDERR, "peim.elf: an ELF file, not a PE32 image: convert it with elf-to-peim pe first" },
    { Peim + " ffs peim.efi -o x.ffs" + PeimGuid,                   0, TO_STDOUT, "x.ffs: FFS file" },
    { Peim + " pe peim.efi -o x.efi",                               1, TO_STDERR, "peim.efi: a PE image (MZ header), not an ELF file: elf-to-peim ffs takes it" },
    { Peim + " pe fru-typo.toml -o x.efi",                          1, TO_STDERR, "fru-typo.toml: not an ELF file" },
    { Peim + " pe bad-info.elf -o x.efi",                           1, TO_STDERR, "relocation section .rel.data applies to section 40, which the file does not have" },
    //
    // Parts of the report.
    //
    { "\"$SIM\" boot --show console,record",                         0, TO_STDOUT, "== Serial console (COM1) ==", "== HOBs ==" },
    { "\"$SIM\" boot --show console,record",                         0, TO_STDOUT, "== PLATFORM_INFO_RECORD ==", "Board default:" },
    { "\"$SIM\" boot --show record --json",                          0, TO_STDOUT, "\"record_fields\": {", "\"serial\"" },
    { "\"$SIM\" boot --show consol",                                 2, TO_STDERR, "--show 'consol' is not a section of the report (did you mean console?)" },
  };

  // The rows run in table order, with a new script for each. The failure texts carry Row.Script,
  // by which the row can be found again in the table.
  for (const ROW &Row : Rows) {
    RUN               Result = RunScript (Row.Script);
    // A reference into Result, which lives until the end of the loop body. Choosing the stream
    // once keeps the Present and Absent checks on the same text.
    const std::string &Text  = Row.Stream == TO_STDOUT ? Result.Out : Result.Err;
    // Standard error is printed with a wrong status even if the row looks at standard output,
    // since a refusal explains itself there.
    EXPECT_EQ (Result.Exit, Row.Exit) << Row.Script << "\n" << Result.Err;
    // Being a substring match, this lets a row quote the beginning of a longer message: 'needs a
    // command: boot, boards, fru, setup' also passes when the list goes on. A name added at the
    // end of such a list does not break the row; a changed order does.
    EXPECT_NE (Text.find (Row.Present), std::string::npos)
      << Row.Script << ": expected '" << Row.Present << "' on " << (Row.Stream == TO_STDOUT ? "stdout" : "stderr") << " in\n"
      << Text;
    // Without this test, rows that rule nothing out would fail, because find of an empty string
    // gives 0 and not npos.
    if (!Row.Absent.empty ()) {
      EXPECT_EQ (Text.find (Row.Absent), std::string::npos) << Row.Script << ": '" << Row.Absent << "' in\n" << Text;
    }
  }

  // Every command's help shows an example.
  for (const char *Command : { "boot", "boards", "fru", "fru build", "fru show", "fru check", "setup", "setup build",
                               "setup show", "setup apply", "flash", "flash show", "flash add" }) {
    // Run takes the arguments without the program name, unlike RunScript, which takes a whole
    // shell line. Groups such as fru and setup are asked as well as their subcommands. A new
    // command is covered once it is added to this list.
    RUN Help = Run (std::string (Command) + " --help");
    EXPECT_EQ (Help.Exit, 0) << Command;
    // The help has to be on standard output: an example printed on standard error would not count
    // here.
    EXPECT_NE (Help.Out.find ("Example"), std::string::npos) << Command << " --help shows no example:\n" << Help.Out;
  }
}

} // namespace
