/** @file
  End-to-end tests of the setup side of platforminfo-sim: the overlay rows of
  every setup variable through `setup apply`, the setup byte (record 0xDD)
  of a boot under the boot options, and the mistakes a user makes with them.
**/
#include "CliFixture.h"

#include <Formats/SetupDefaults/Test/SetupVariableTable.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <vector>

namespace {

using setup_test::VARIABLE;
using setup_test::VARIABLES;

/**
  The built-in defaults of variable Index: byte k is (0x11 * Index + k) mod
  256, but byte 8 of "SocketCommonRcConfig" is 0xA5.
**/
std::vector<UINT8>
StoredDefaults (
  size_t  Index
  )
{
  std::vector<UINT8> Data (VARIABLES[Index].Size);
  for (size_t Byte = 0; Byte < Data.size (); Byte++) {
    Data[Byte] = static_cast<UINT8>(0x11 * Index + Byte);
  }
  if (Index == 1) {
    Data[8] = 0xA5;
  }

  return Data;
}

/**
  Apply writes given as the rows are listed: "OFFSET=BYTE[,BYTE...]" writes
  the bytes from OFFSET on; "FIRST-LAST=BYTE" writes BYTE at each offset of
  the range. Writes are applied in order.
**/
VOID
ApplyWrites (
  const std::string   &Writes,
  std::vector<UINT8>  *Data
  )
{
  std::istringstream Words (Writes);
  std::string        Word;
  while (Words >> Word) {
    size_t      Equals = Word.find ('=');
    std::string Where  = Word.substr (0, Equals);
    std::string Bytes  = Word.substr (Equals + 1);
    size_t      Dash   = Where.find ('-');
    size_t      First  = std::stoul (Where.substr (0, Dash));
    if (Dash != std::string::npos) {
      for (size_t Offset = First; Offset <= std::stoul (Where.substr (Dash + 1)); Offset++) {
        Data->at (Offset) = static_cast<UINT8>(std::stoul (Bytes, nullptr, 16));
      }
      continue;
    }

    std::istringstream List (Bytes);
    std::string        Byte;
    for (size_t Offset = First; std::getline (List, Byte, ','); Offset++) {
      Data->at (Offset) = static_cast<UINT8>(std::stoul (Byte, nullptr, 16));
    }
  }
}

/** The bytes of lowercase hex text. **/
std::vector<UINT8>
FromHex (
  const std::string  &Text
  )
{
  std::vector<UINT8> Bytes;
  for (size_t Index = 0; Index + 1 < Text.size (); Index += 2) {
    Bytes.push_back (static_cast<UINT8>(std::stoul (Text.substr (Index, 2), nullptr, 16)));
  }

  return Bytes;
}

/** Offsets where two byte strings differ, for a readable failure. **/
std::string
Differences (
  const std::vector<UINT8>  &Got,
  const std::vector<UINT8>  &Expected
  )
{
  std::string Text;
  for (size_t Offset = 0; Offset < Got.size () && Offset < Expected.size (); Offset++) {
    if (Got[Offset] != Expected[Offset]) {
      char Entry[48];
      std::snprintf (Entry, sizeof Entry, " [%zu] got %02x expected %02x", Offset, Got[Offset], Expected[Offset]);
      Text += Entry;
    }
  }

  return Text;
}

class SetupApplyTest : public CliTest {};

/**
  Each variable's overlays on a store that holds exactly the attributes of
  the case: fixed values, every attribute-choice entry with a chosen value,
  and the overlays after them (SGX numbers, kernel DMA protection, WHEA
  error injection, the "CorrEccSmi" row). The expected bytes are the rows of
  the overlay tables for the chosen values, in table order.
**/
TEST_F (SetupApplyTest, EveryVariableGetsItsRows)
{
  // The 84 fixed rows of "Setup", in table order; 154 is the row that
  // "CorrEccSmi" decides (1 unless it is "Disabled").
  const std::string SETUP_FIXED_ROWS =
    "231=00 69=01 119=01 120=03 122=00 124=00 121=01 125=01 126=00 127=00 529=01 528=00 128=01 130=02 134=02 "
    "133=00 135=01 136=01 137=01 141=01 142=01 143=01 144=01 147=01 214=01 148=01 149=01 152=01 150=00 216=01 "
    "153=01 154=01 228=00 229=00 230=00 155=01 158=01 159=01 160=01 161=01 162=01 163=01 165=00 164=01 167=01 "
    "169=00 175=01 176=00 181=01 217=01 218=01 219=01 220=01 222=01 221=01 223=01 225=01 224=01 182=01 183=01 "
    "184=01 185=01 193=01 186=01 187=01 182=01 177=02 179=01 178=00 194=01 200=01 201=20,00,00,00 195=01 196=01 "
    "197=00 198=00,00 205=01 206=00 207=01 208=01 211=01 210=01 209=00 89=01 ";
  struct CASE {
    const char    *Name;
    size_t        Variable;       // index in VARIABLES
    const char    *Attributes;    // --attribute / --attribute-bytes arguments
    std::string   Writes;         // what the overlays write, in row order
    const char    *Status;
  } Cases[] = {
    { "CommonRcListedValues", 1,
      "--attribute NodeInterleave=Enabled --attribute MemOpMode=MirrorMode --attribute MemoryMappedIOH=512GB",
      "0=0a,00,00,00 "                       // fixed
      "9=00 11=01 4=03,00",
      "0x00000000" },
    { "CommonRcOtherValues", 1,
      "--attribute NodeInterleave=Disabled --attribute MemOpMode=FaultResilientMode --attribute MemoryMappedIOH=56TB",
      "0=0a,00,00,00 9=01 11=00 4=04,00", "0x00000000" },
    { "CommonRcUnlistedValuesLeaveTheFields", 1,
      "--attribute NodeInterleave=Auto --attribute MemOpMode=mirrormode --attribute MemoryMappedIOH=1TB",
      "0=0a,00,00,00", "0x00000000" },
    { "CommonRcMissingAttributeStopsTheRows", 1,
      "--attribute NodeInterleave=Disabled",
      "0=0a,00,00,00 9=01", "0x8000000E" },
    { "ProcessorCore", 5,
      "--attribute LogicalProc=Disabled --attribute ProcVirtualization=Enabled --attribute IntelTxt=On "
      "--attribute IntelSgx=On --attribute SgxFactoryReset=Off --attribute SgxPackageInfoInBandAccess=On "
      "--attribute PrmrrSize=4G --attribute SgxQos=Enabled --attribute EpochUpdate=UserManualEpoch "
      "--attribute SgxLeWr=Enabled --attribute SgxAutoRegistrationAgent=Enabled --attribute ProcAdjCacheLine=Disabled "
      "--attribute ProcHwPrefetcher=Disabled --attribute DcuStreamerPrefetcher=Disabled "
      "--attribute DcuIpPrefetcher=Enabled --attribute ProcX2Apic=Enabled --attribute MadtCoreEnumeration=RoundRobin "
      "--attribute LlcPrefetch=Enabled --attribute EnableTme=Enabled --attribute EnableMkTme=Disabled "
      "--attribute CpuPaLimit=Enabled --attribute-bytes SgxEpoch1=0102030405060708 "
      "--attribute-bytes SgxLePubKeyHash2=1112131415161718",
      "33=01 34=01 32=01 "                                     // fixed
      "1=01 2=01 3=01 4=01 70=01 71=00 90=01 72=00,00,00,00,01,00,00,00 88=01 91=02 108=01 89=01 "
      "9=00 8=00 10=00 11=01 13=01 248=01 31=01 42=01 44=00 216=01 "
      "100=01,02,03,04,05,06,07,08 125=11,12,13,14,15,16,17,18",   // SGX numbers read
      "0x00000000" },
    { "ProcessorCoreFactoryReset", 5,
      "--attribute LogicalProc=Enabled --attribute ProcVirtualization=Disabled --attribute IntelTxt=Off "
      "--attribute IntelSgx=Off --attribute SgxFactoryReset=On --attribute SgxPackageInfoInBandAccess=Off "
      "--attribute PrmrrSize=512G --attribute SgxQos=Disabled --attribute EpochUpdate=Activated "
      "--attribute SgxLeWr=Disabled --attribute SgxAutoRegistrationAgent=Disabled --attribute ProcAdjCacheLine=Enabled "
      "--attribute ProcHwPrefetcher=Enabled --attribute DcuStreamerPrefetcher=Enabled "
      "--attribute DcuIpPrefetcher=Disabled --attribute ProcX2Apic=Disabled --attribute MadtCoreEnumeration=Linear "
      "--attribute LlcPrefetch=Disabled --attribute EnableTme=Disabled --attribute EnableMkTme=Enabled "
      "--attribute CpuPaLimit=Disabled --attribute-bytes SgxEpoch1=0102030405060708",
      "33=01 34=01 32=01 "
      "1=00 2=00 3=00 4=00 70=00 71=01 90=00 72=00,00,00,00,80,00,00,00 88=00 91=00 108=00 89=00 "
      "9=01 8=01 10=01 11=00 13=00 248=00 31=00 42=00 44=01 216=00 "
      "109-140=00 92-107=00",                                   // factory reset: six numbers zeroed
      "0x00000000" },
    { "PowerManagement", 4,
      "--attribute ProcAvxP1=Level2 --attribute Proc1ControlledTurbo=Enabled --attribute ProcIssSetting=IssOp2 "
      "--attribute DynamicIss=Enabled --attribute ProcessorActivePbf=Disabled "
      "--attribute ProcessorRaplPrioritization=Enabled --attribute ProcC1E=Disabled --attribute ProcCStates=Autonomous "
      "--attribute MonitorMwait=Enabled --attribute ProcTurboMode=Disabled",
      "10=00 11=00 224=00 225=03 "
      "8=02 122=00 6=03 4=01 7=01 22=00 18=01 54=00 53=ff 50=ff 54=01 58=01 24=00",
      "0x00000000" },
    { "MpLink", 2,
      "--attribute CpuInterconnectBusSpeed=11GTps --attribute CpuInterconnectBusLinkPower=Enabled "
      "--attribute UpiPrefetch=Disabled --attribute XptPrefetch=Enabled --attribute DirectoryAtoS=Enabled "
      "--attribute DeadLineLlcAlloc=Disabled --attribute SubNumaCluster=2-Way --attribute DirectoryMode=Disabled "
      "--attribute PcieBusCustomization=PcieBusCustomOpt3",
      "15=01 17=00 18=00 "
      "12=02 13=01 14=01 26=00 25=02 34=01 35=00 22=02 24=00 1=06",
      "0x00000000" },
    { "Memory", 3,
      "--attribute MemRefreshRate=2x --attribute MemPatrolScrub=Extended --attribute MemOpMode=NUMAFaultResilientMode "
      "--attribute MemFrequency=2933MHz --attribute MemoryTraining=MemoryTrainingFast --attribute ImcInterleave=2-Way "
      "--attribute AdddcSetting=Enabled",
      "74=01 35=01,00 34=00 583=01 33=00 43=01 411=01 412=01 413=01 398=00 247=00 202=00 248=00 744=00 162=01 "
      "418=00 375=00 376=00 189=00 349=01 350=01 351=01 580=01 368=00 662=01 353=01 587=00 588=00 586=02 584=01 "
      "745=00 589=00 405=00 "
      "198=01 199=28 7=01 8=04 359=00 18=01 19=01 229=11 188=01 170=01 44=01",
      "0x00000000" },
    { "SetupWithCorrEccSmiDisabledAndErrorInjection", 6,
      "--attribute LmceEn=Enabled --attribute CorrEccSmi=Disabled --attribute IntelSgx=Off "
      "--attribute-bytes NvdimmErrInj=02",
      SETUP_FIXED_ROWS + "154=00 138=01 146=01",      // "CorrEccSmi" = "Disabled": 0 at 154
      "0x00000000" },
    { "SetupWithSgxOnAndCorrEccSmiEnabled", 6,
      "--attribute LmceEn=Disabled --attribute CorrEccSmi=Enabled --attribute IntelSgx=On "
      "--attribute-bytes NvdimmErrInj=03",
      SETUP_FIXED_ROWS + "138=00 146=00",
      "0x00000000" },
    { "IioWithKernelDmaProtection", 0,
      "--attribute ProcVirtualization=Enabled --attribute MmioAbove4Gb=Enabled --attribute IoatEngine=Disabled "
      "--attribute SnoopHldOff=Roll1KCycles --attribute BootMode=Uefi --attribute KernelDmaProtection=Enabled",
      "130=00 2970-2990=00 "
      "0=01 2=01 5=01 4=01 3=01 997=01 788-819=00 132=08 "
      "3054=00 1=01",                                            // PCD token 29 is 0: bit 0 clear
      "0x00000000" },
    { "IioWithoutKernelDmaProtection", 0,
      "--attribute ProcVirtualization=Disabled --attribute MmioAbove4Gb=Disabled --attribute IoatEngine=Enabled "
      "--attribute SnoopHldOff=Roll256Cycles",
      "130=00 2970-2990=00 "
      "0=00 2=00 5=00 4=00 3=00 997=00 788-819=01 132=06 "
      "3054=00 1=00",
      "0x00000000" },
    { "PchSetupSataOff", 7,
      "--attribute EmbSata=Off",
      "2793=00 2795=00 10=00 12=00 24=00 25=00 11=00 2803=00 2806=00 2804=00 2807=00 281-288=01 105-112=01 "
      "193-196=01 18=01 20=00 2720=01 615=02 916=00 918=00 920=00 922=00 924=00 927=00 43=01 2834=00 "
      "82=00 83=00 84=00 273-280=00 97-104=00 185-192=00",
      "0x00000000" },
    { "PchSetupSataRaid", 7,
      "--attribute EmbSata=RaidMode",
      "2793=00 2795=00 10=00 12=00 24=00 25=00 11=00 2803=00 2806=00 2804=00 2807=00 281-288=01 105-112=01 "
      "193-196=01 18=01 20=00 2720=01 615=02 916=00 918=00 920=00 922=00 924=00 927=00 43=01 2834=00 "
      "82=00 85=01 86=01 87=01 400=01 401=01 402=01",
      "0x00000000" },
    { "MeRc", 9, "--attribute InBandManageabilityInterface=Enabled", "33=00 34=00 35=00", "0x00000000" },
    { "MemBootHealthHasNoRows", 8, "", "", "0x00000000" },
  };

  // A store that holds only the attributes each case gives.
  WriteFile (mDir / "empty-store.toml", "base = \"default\"\n[attributes]\nclear = true\n");
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const VARIABLE &Variable = VARIABLES[Case.Variable];
    RUN Apply = Run ("setup apply --json --board '" + (mDir / "empty-store.toml").string () + "' --variable " +
                     Variable.Name + " " + Case.Attributes);
    ASSERT_EQ (Apply.Exit, 0) << Apply.Err;
    nlohmann::json Report = nlohmann::json::parse (Apply.Out);
    ASSERT_EQ (Report.size (), 1u) << Apply.Out;
    const nlohmann::json &Entry = Report[Variable.Name];
    EXPECT_EQ (Entry["status"], Case.Status);
    EXPECT_EQ (Entry["guid"], Variable.Guid);
    ASSERT_TRUE (Entry["data"].is_string ()) << Entry;

    std::vector<UINT8> Expected = StoredDefaults (Case.Variable);
    ApplyWrites (Case.Writes, &Expected);
    std::vector<UINT8> Data = FromHex (Entry["data"].get<std::string>());
    // A HOB's length is a multiple of 8: the data may carry padding after the variable.
    ASSERT_EQ (Data.size (), (Variable.Size + 7) / 8 * 8);
    Data.resize (Variable.Size);
    EXPECT_TRUE (Data == Expected) << "differences:" << Differences (Data, Expected);
  }
}

/** Record byte 0xDD and the "SocketCommonRcConfig" HOB of a boot under the board and the boot options. **/
TEST_F (SetupApplyTest, SetupByteOfTheRecordEndToEnd)
{
  WriteFile (mDir / "failing-read.toml", "base = \"default\"\n[attributes.fail]\nMemOpMode = 0x80000007\n");
  RUN Build = Run ("setup build '" + std::string (PLATFORMINFO_SOURCE_DIR) +
                   "/Formats/SetupDefaults/examples/second-section.toml' -o '" + (mDir / "second.ffs").string () + "'");
  ASSERT_EQ (Build.Exit, 0) << Build.Err;

  struct CASE {
    const char    *Name;
    std::string   Arguments;
    UINT8         SetupByte;
    int           Byte9;        // -1: no HOB
    int           Byte11;
    const char    *Console;     // text the console must hold; "" for no assertion at all
  } Cases[] = {
    { "StoredByte", "", 0xA5, 0x01, 0x01, "" },
    { "NearbyBytesChangeByteEightStays",
      "--attribute NodeInterleave=Enabled --attribute MemOpMode=OptimizerMode", 0xA5, 0x00, 0x00, "" },
    { "AttributeReplacedTwice",
      "--attribute NodeInterleave=Enabled --attribute NodeInterleave=Disabled --attribute MemOpMode=MirrorMode",
      0xA5, 0x01, 0x01, "" },
    { "FailedAttributeRead", "--board '" + (mDir / "failing-read.toml").string () + "'", 0x01, 0x01, 0x1C,
      "\nASSERT_EFI_ERROR (Status = Device Error)\n"
      "ASSERT [PlatformInfo] Library/SetupLib/VinqAttributeOverlay(1603): !EFI_ERROR (Status)\n" },
    { "NoAttributePpis", "--no-attribute-ppi", 0x01, 0x1A, 0x1C, "" },
    { "NoDefaultsFile", "--board setup-none", 0x01, -1, -1,
      "ASSERT [PlatformInfo] Library/SetupLib/PeiSetupLib(544): !EFI_ERROR (((RETURN_STATUS)(0x80000000 | (14))))\n" },
    // The example's standard section: byte k of "SocketCommonRcConfig" is k, byte 8 is 0x5C.
    { "OwnDefaultsFile", "--setup-defaults '" + (mDir / "second.ffs").string () + "'", 0x5C, 0x01, 0x01, "" },
  };

  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    RUN Boot = Run ("boot --json " + Case.Arguments);
    ASSERT_EQ (Boot.Exit, 0) << Boot.Err;
    nlohmann::json Report = nlohmann::json::parse (Boot.Out);
    ASSERT_TRUE (Report["record"].is_string ());
    EXPECT_EQ (FromHex (Report["record"].get<std::string>())[0xDD], Case.SetupByte);
    EXPECT_EQ (Report["setup"]["setup_byte"], Case.SetupByte);

    const nlohmann::json *Hob = nullptr;
    for (const nlohmann::json &Each : Report["hobs"]) {
      if (Each["guid"] == VARIABLES[1].Guid) {
        Hob = &Each;
        break;
      }
    }
    if (Case.Byte9 < 0) {
      EXPECT_EQ (Hob, nullptr);
    } else {
      ASSERT_NE (Hob, nullptr);
      std::vector<UINT8> Data = FromHex ((*Hob)["data"].get<std::string>());
      ASSERT_GE (Data.size (), 12u);
      EXPECT_EQ (Data[8], Case.SetupByte == 0x01 ? 0xA5 : Case.SetupByte) << "byte 8 is never overlaid";
      EXPECT_EQ (Data[9], Case.Byte9);
      EXPECT_EQ (Data[11], Case.Byte11);
    }

    const std::string Console = Report["serial"]["com1"].get<std::string>();
    if (*Case.Console == '\0') {
      EXPECT_EQ (Console.find ("ASSERT"), std::string::npos) << Console;
    } else {
      EXPECT_NE (Console.find (Case.Console), std::string::npos) << Console;
    }
  }
}

/** setup apply in text, and the variables it reads by default. **/
TEST_F (SetupApplyTest, AllTenVariablesByDefaultAndATextReport)
{
  RUN Json = Run ("setup apply --json");
  ASSERT_EQ (Json.Exit, 0) << Json.Err;
  nlohmann::ordered_json Report = nlohmann::ordered_json::parse (Json.Out);   // keeps the order printed
  ASSERT_EQ (Report.size (), 10u);
  size_t Index = 0;
  for (auto &[Name, Entry] : Report.items ()) {
    EXPECT_EQ (Name, VARIABLES[Index].Name);
    EXPECT_EQ (Entry["guid"], VARIABLES[Index].Guid);
    Index++;
  }
  // The default board's attributes: every row of "SocketCommonRcConfig" finds its attribute.
  EXPECT_EQ (Report["SocketCommonRcConfig"]["status"], "0x00000000");
  // Bytes 0-11: fixed 0x0000000A, "12TB" = 4 at byte 4, byte 8 as stored, "Disabled" at 9, "MirrorMode" at 11.
  EXPECT_EQ (Report["SocketCommonRcConfig"]["data"].get<std::string>().substr (0, 24), "0a00000004001718a5011b01");

  RUN Text = Run ("setup apply --variable MeRcConfiguration --variable SocketCommonRcConfig");
  ASSERT_EQ (Text.Exit, 0) << Text.Err;
  EXPECT_NE (Text.Out.find ("MeRcConfiguration            0x00000000 EFI_SUCCESS"), std::string::npos) << Text.Out;
  EXPECT_LT (Text.Out.find ("MeRcConfiguration"), Text.Out.find ("SocketCommonRcConfig"));
  // Bytes 0x20..0x2F of "MeRcConfiguration": 0x99 + k, with 33, 34 and 35 set to 1 by "Disabled".
  EXPECT_NE (Text.Out.find ("  0020: b9 01 01 01 bd"), std::string::npos) << Text.Out;
}

/** Bad setup options: exit status 2 and a message that names the problem. **/
TEST_F (SetupApplyTest, BadSetupOptionsAreRefused)
{
  WriteFile (mDir / "bad-store.toml", "[attributes.bytes]\nNvdimmErrInj = \"0g\"\n");
  struct CASE {
    std::string    Arguments;
    std::string    Expected;
  } Cases[] = {
    { "setup apply --variable Bogus", "--variable 'Bogus' is not a setup variable" },
    { "boot --attribute NodeInterleave", "--attribute 'NodeInterleave': write NAME=TEXT" },
    { "boot --attribute =Enabled", "--attribute '=Enabled': write NAME=TEXT" },
    { "boot --attribute-bytes NvdimmErrInj=123", "--attribute-bytes 'NvdimmErrInj=123': write NAME=HEX" },
    { "setup apply --setup-defaults '" + (mDir / "missing.ffs").string () + "'", "--setup-defaults: " },
    { "boot --board '" + (mDir / "bad-store.toml").string () + "'", "attributes.bytes.NvdimmErrInj must be a string "
      "of hex bytes" },
  };

  for (const CASE &Case : Cases) {
    RUN Result = Run (Case.Arguments);
    EXPECT_EQ (Result.Exit, 2) << Case.Arguments;
    EXPECT_NE (Result.Err.find (Case.Expected), std::string::npos) << Case.Arguments << "\n" << Result.Err;
  }
}

} // namespace
