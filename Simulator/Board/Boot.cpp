/** @file
  One boot of the module on a simulated board.

  The PEI Foundation model gets its HOB and pool memory, the board gets its
  devices, the other modules' PPIs are installed as the board description
  asks, and the module entry runs. Afterwards permanent memory is installed
  (the HOB list moves) and the MP services appear, so the module's
  call-backs run as on a real boot. Then the results are collected.

  RunBoot binds the board to the host backend for the duration of the boot;
  it is not reentrant.
**/
#include "Boot.h"

#include <Devices/PchDevices.h>
#include <Devices/SmbusController.h>
#include <PeiCore/FvBuilder.h>
#include <PeiCore/PeiFoundation.h>

#include <Library/SysHostPointerLib/SysHostPointerLib.h>
#include <Platform/Pei/PlatformInfo/PlatformInfo.h>
#include <Ppi/BoardDebug.h>
#include <Ppi/MpServices.h>
#include <Ppi/ReadOnlyVariable2.h>
#include <Ppi/SpiFlash.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sim {

namespace {

/** Everything the PPIs of the other modules need while one boot runs. **/
struct BOOT_CONTEXT {
  const BOARD_DESCRIPTION        *Description = nullptr;
  BOARD                          *Board       = nullptr;
  BOOT_RESULT                    *Result      = nullptr;
};

BOOT_CONTEXT *mContext = nullptr;

//
// Status code service of the PEI Foundation.
//
EFI_STATUS
StatusCodeHandler (
  VOID                        *Context,
  EFI_STATUS_CODE_TYPE        Type,
  EFI_STATUS_CODE_VALUE       Value,
  UINT32                      Instance,
  CONST EFI_GUID              *CallerId,
  CONST EFI_STATUS_CODE_DATA  *Data
  )
{
  auto *Boot = static_cast<BOOT_CONTEXT *>(Context);
  Boot->Result->StatusCodes.push_back ({ Type, Value, Instance });
  return EFI_SUCCESS;
}

//
// SPI flash access PPI of the flash controller module.
//
EFI_STATUS EFIAPI
SpiFlashRead (
  PCH_SPI_PPI  *This,
  UINT32       FlashRegionType,
  UINT32       Address,
  UINT32       ByteCount,
  UINT8        *Buffer
  )
{
  const BOARD_DESCRIPTION &Description = *mContext->Description;
  mContext->Board->TraceEvent ("SPI flash read: region " + std::to_string (FlashRegionType) + " offset " +
                               std::to_string (Address) + " count " + std::to_string (ByteCount));
  if (Buffer == nullptr || Description.SpiReadFails) {
    return EFI_DEVICE_ERROR;
  }
  if (FlashRegionType != FlashRegionPlatformData || !Description.PdrImage.has_value ()) {
    return EFI_DEVICE_ERROR;
  }
  const std::vector<UINT8> &Region = *Description.PdrImage;
  //
  // The region is larger than its image: bytes past the image read as erased flash.
  //
  for (UINT32 Index = 0; Index < ByteCount; Index++) {
    UINT64 Offset = static_cast<UINT64>(Address) + Index;
    Buffer[Index] = Offset < Region.size () ? Region[Offset] : 0xFF;
  }
  return EFI_SUCCESS;
}

PCH_SPI_PPI mSpiPpi = { nullptr, SpiFlashRead, nullptr, nullptr };

//
// Board debug PPI of the board's debug module.
//
VOID EFIAPI
BoardDebugMessage (
  CONST CHAR8  *Text,
  UINTN        Length
  )
{
  mContext->Result->BoardDebugMessages.emplace_back (Text, Length);
}

VOID EFIAPI
BoardDebugCheckpoint (
  UINT16  IoPort,
  UINT32  Code
  )
{
  char Text[64];
  std::snprintf (Text, sizeof Text, "checkpoint port 0x%X code 0x%08X", IoPort, Code);
  mContext->Board->TraceEvent (Text);
}

BOARD_DEBUG_PPI mBoardDebugPpi = { BoardDebugMessage, nullptr, BoardDebugCheckpoint };

//
// Read-only variable PPI: only located by the module.
//
EFI_PEI_READ_ONLY_VARIABLE2_PPI mReadOnlyVariablePpi = { nullptr, nullptr };

//
// MP services PPI: application processors are the board's processors 1..n.
//
EFI_STATUS EFIAPI
MpGetNumberOfProcessors (
  CONST EFI_PEI_SERVICES   **PeiServices,
  EFI_PEI_MP_SERVICES_PPI  *This,
  UINTN                    *NumberOfProcessors,
  UINTN                    *NumberOfEnabledProcessors
  )
{
  if (NumberOfProcessors == nullptr || NumberOfEnabledProcessors == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *NumberOfProcessors        = mContext->Board->ProcessorCount ();
  *NumberOfEnabledProcessors = *NumberOfProcessors;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
MpStartupAllAPs (
  CONST EFI_PEI_SERVICES   **PeiServices,
  EFI_PEI_MP_SERVICES_PPI  *This,
  EFI_AP_PROCEDURE         Procedure,
  BOOLEAN                  SingleThread,
  UINTN                    TimeoutInMicroSeconds,
  VOID                     *ProcedureArgument
  )
{
  BOARD &Board = *mContext->Board;
  if (Procedure == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Board.ProcessorCount () < 2) {
    return EFI_NOT_STARTED;
  }
  Board.TraceEvent ("MP services: StartupAllAPs single-thread " + std::to_string (SingleThread) + " time-out " +
                    std::to_string (TimeoutInMicroSeconds) + " us");
  UINTN Caller = Board.CurrentCpu ();
  for (UINTN Index = 1; Index < Board.ProcessorCount (); Index++) {
    Board.SetCurrentCpu (Index);
    Procedure (ProcedureArgument);
  }
  Board.SetCurrentCpu (Caller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
MpWhoAmI (
  CONST EFI_PEI_SERVICES   **PeiServices,
  EFI_PEI_MP_SERVICES_PPI  *This,
  UINTN                    *ProcessorNumber
  )
{
  if (ProcessorNumber == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *ProcessorNumber = mContext->Board->CurrentCpu ();
  return EFI_SUCCESS;
}

EFI_PEI_MP_SERVICES_PPI mMpServicesPpi = {
  MpGetNumberOfProcessors, nullptr, MpStartupAllAPs, nullptr, nullptr, nullptr, MpWhoAmI
};

//
// Register-access service block that the silicon modules put in slot 2 of
// the host-state pointer table: the word at F0h points to a function table
// whose fourth function turns a register address record into the flat
// memory address of a PCI configuration register.
//
constexpr UINTN REG_ACCESS_FUNCTION_TABLE = 0xF0;
constexpr UINTN REG_ACCESS_FLAT_ADDRESS   = 3;

UINTN EFIAPI
RegAccessFlatAddress (
  CONST UINT32  *Record
  )
{
  // Word 0: bus 27:20, device 19:15, function 14:12, register 11:0.
  return static_cast<UINTN>(BOARD::PCIE_BASE + (Record[0] & 0x0FFFFFFF));
}

UINTN EFIAPI
RegAccessUnsupported (
  CONST UINT32  *Record
  )
{
  return 0;
}

struct REG_ACCESS_SERVICE {
  alignas (8) UINT8 Block[0x100];
  UINTN (EFIAPI *Functions[8])(CONST UINT32 *Record);
};

REG_ACCESS_SERVICE mRegAccess;

VOID
PrepareRegAccessService ()
{
  std::memset (mRegAccess.Block, 0, sizeof mRegAccess.Block);
  for (auto &Function : mRegAccess.Functions) {
    Function = RegAccessUnsupported;
  }
  mRegAccess.Functions[REG_ACCESS_FLAT_ADDRESS] = RegAccessFlatAddress;
  UINTN Table = reinterpret_cast<UINTN>(&mRegAccess.Functions[0]);
  std::memcpy (mRegAccess.Block + REG_ACCESS_FUNCTION_TABLE, &Table, sizeof Table);
}

/** Overlay that makes a PCR port read all ones, as a port that does not answer. **/
class SILENT_PCR_PORT : public MMIO_DEVICE {
public:
  UINT64      MmioRead (UINT64 Offset, UINT8 Width) override { return ~0ULL; }
  VOID        MmioWrite (UINT64 Offset, UINT8 Width, UINT64 Value) override {}
  std::string RegisterName (UINT64 Offset) const override
  {
    char Text[32];
    std::snprintf (Text, sizeof Text, "[%04llXh] (not answering)", static_cast<unsigned long long>(Offset));
    return Text;
  }
};

constexpr UINT8  PID_GPIO_COMMUNITY0  = 0xC2;

VOID
CollectHobs (
  VOID         *HobList,
  BOOT_RESULT  &Result
  )
{
  EFI_PEI_HOB_POINTERS Hob;
  Hob.Raw = static_cast<UINT8 *>(HobList);
  // The list is bounded by its end HOB; a zero-length HOB would be corrupt.
  for (size_t Guard = 0; Hob.Raw != nullptr && Guard < 100000; Guard++) {
    if (END_OF_HOB_LIST (Hob) || GET_HOB_LENGTH (Hob) < sizeof (EFI_HOB_GENERIC_HEADER)) {
      break;
    }
    HOB_INFO Info{};
    Info.HobType = GET_HOB_TYPE (Hob);
    if (Info.HobType == EFI_HOB_TYPE_GUID_EXTENSION) {
      Info.Name = Hob.Guid->Name;
      auto *Data = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob.Raw));
      Info.Data.assign (Data, Data + GET_GUID_HOB_DATA_SIZE (Hob.Raw));
      if (!Result.Record.has_value () && std::memcmp (&Info.Name, &gPlatformInfoRecordGuid, sizeof (EFI_GUID)) == 0) {
        Result.Record = Info.Data;
      }
    }
    Result.Hobs.push_back (std::move (Info));
    Hob.Raw = static_cast<UINT8 *>(GET_NEXT_HOB (Hob));
  }
}

/**
  Memory the PEI Foundation hands out (HOB lists and pool), mapped at a fixed
  address when it is free there, so that every boot of the same board sees
  the same addresses, as a real board does, and the console text (which
  prints some of them) is the same from run to run.
**/
class BOOT_MEMORY {
public:
  static constexpr UINTN FIXED_BASE = 0x7E000000;

  explicit BOOT_MEMORY (size_t Size) : mSize ((Size + 0xFFF) & ~static_cast<size_t>(0xFFF))
  {
    VOID *Want = reinterpret_cast<VOID *>(FIXED_BASE);
    mBase      = mmap (Want, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mBase == MAP_FAILED || mBase != Want) {
      if (mBase != MAP_FAILED) {
        munmap (mBase, mSize);
      }
      mBase = mmap (nullptr, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (mBase == MAP_FAILED) {
      mBase = nullptr;
      mSize = 0;
    }
  }
  ~BOOT_MEMORY ()
  {
    if (mBase != nullptr) {
      munmap (mBase, mSize);
    }
  }
  BOOT_MEMORY (const BOOT_MEMORY &)            = delete;
  BOOT_MEMORY &operator= (const BOOT_MEMORY &) = delete;

  /** Next Size bytes, 4 KiB aligned; nullptr when the arena is exhausted. **/
  UINT8 *
  Take (size_t Size)
  {
    size_t Rounded = (Size + 0xFFF) & ~static_cast<size_t>(0xFFF);
    if (mBase == nullptr || mUsed + Rounded > mSize) {
      return nullptr;
    }
    UINT8 *Block = static_cast<UINT8 *>(mBase) + mUsed;
    mUsed += Rounded;
    return Block;
  }

private:
  VOID    *mBase = nullptr;
  size_t  mSize  = 0;
  size_t  mUsed  = 0;
};

} // namespace

std::string
GuidToString (
  const EFI_GUID  &Guid
  )
{
  char Text[40];
  std::snprintf (Text, sizeof Text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1, Guid.Data2,
                 Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3], Guid.Data4[4],
                 Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

BOOT_RESULT
RunBoot (
  const BOARD_DESCRIPTION  &Description,
  const BOOT_OPTIONS       &Options
  )
{
  BOOT_RESULT  Result;
  BOOT_CONTEXT Context;
  Context.Description = &Description;
  Context.Result      = &Result;

  // A new power-on: module globals go back to their built-in values.
  HostModuleGlobalsReset ();

  auto Board = std::make_unique<BOARD> ();
  Context.Board = Board.get ();
  Board->EnableTrace (Options.KeepTrace);
  Board->SetProcessorCount (1 + Description.ApplicationProcessors);
  for (UINTN Index = 0; Index < Board->ProcessorCount (); Index++) {
    Board->Cpu (Index).CpuidLeaf1Eax = Description.CpuidSignature;
  }
  Board->SetModuleGlobalsWritable (Description.ModuleGlobalsWritable);

  PCH_DEVICE_SET  Pch   = AttachPchDevices (*Board, Description);
  SMBUS_CONTROLLER *Smbus = AttachSmbus (*Board, Description);
  if (Description.GpioProgramFails) {
    Board->MapMmio (PCR_SPACE::Address (PID_GPIO_COMMUNITY0, 0), 0x10000,
                    Board->Own<SILENT_PCR_PORT> (), "PCR[C2h]");
  }

  //
  // PEI Foundation with its memory budgets. The buffers outlive the boot's
  // call-backs; the pre-memory HOB area is poisoned when the list moves.
  //
  const size_t HobSize          = (Description.HobBudget + 7) & ~static_cast<size_t>(7);
  const size_t PoolSize         = (Description.PoolBudget + 7) & ~static_cast<size_t>(7);
  const size_t PermanentHobSize = HobSize * 2 + 4096;
  BOOT_MEMORY  Memory (HobSize + PoolSize + PermanentHobSize + 3 * 4096);
  UINT8        *HobMemory          = Memory.Take (HobSize);
  UINT8        *PoolMemory         = Memory.Take (PoolSize);
  UINT8        *PermanentHobMemory = Memory.Take (PermanentHobSize);

  auto Foundation = std::make_unique<peicore::PEI_FOUNDATION> ();
  peicore::PEI_FOUNDATION_CONFIG Config{};
  Config.HobMemory         = HobMemory;
  Config.HobMemorySize     = HobMemory != nullptr ? HobSize : 0;
  Config.PoolMemory        = PoolMemory;
  Config.PoolMemorySize    = PoolMemory != nullptr ? PoolSize : 0;
  Config.PciCfgPresent     = Description.PciCfgPresent;
  Config.StatusCodeHandler = Description.StatusCodePresent ? StatusCodeHandler : nullptr;
  Config.StatusCodeContext = &Context;
  Config.BootMode          = BOOT_WITH_FULL_CONFIGURATION;
  Foundation->Initialize (Config);

  mContext = &Context;
  HostPlatformBind (Board.get ());
  Board->SetPeiServicesPointer (Foundation->Services ());

  static const EFI_PEI_PPI_DESCRIPTOR ReadOnlyVariableList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiReadOnlyVariable2PpiGuid,
    &mReadOnlyVariablePpi
  };
  static const EFI_PEI_PPI_DESCRIPTOR SpiList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gPchSpiPpiGuid, &mSpiPpi
  };
  static const EFI_PEI_PPI_DESCRIPTOR BoardDebugList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gBoardDebugPpiGuid, &mBoardDebugPpi
  };
  static const EFI_PEI_PPI_DESCRIPTOR MpServicesList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMpServicesPpiGuid, &mMpServicesPpi
  };

  if (Description.ReadOnlyVariablePpi) {
    Foundation->InstallPpi (&ReadOnlyVariableList);
  }
  if (Description.SpiPpiPresent) {
    Foundation->InstallPpi (&SpiList);
  }
  if (Description.BoardDebugPpi) {
    Foundation->InstallPpi (&BoardDebugList);
  }
  if (Description.MpServicesPpi && Description.MpServicesBeforeMemory) {
    Foundation->InstallPpi (&MpServicesList);
  }

  //
  // The setup defaults file of the board's flash image, in a firmware volume
  // of its own. The description gives the raw FFS file; the volume is built
  // around its name, type and body.
  //
  std::vector<UINT64> SetupVolume;
  if (Description.SetupDefaultsFile.has_value ()) {
    const std::vector<UINT8> &File = *Description.SetupDefaultsFile;
    if (File.size () >= sizeof (EFI_FFS_FILE_HEADER)) {
      peicore::FV_FILE_ENTRY Entry{};
      std::memcpy (&Entry.Name, File.data (), sizeof (EFI_GUID));
      Entry.Type  = File[offsetof (EFI_FFS_FILE_HEADER, Type)];
      size_t Size = File[20] | (static_cast<size_t>(File[21]) << 8) | (static_cast<size_t>(File[22]) << 16);
      if (Size < sizeof (EFI_FFS_FILE_HEADER) || Size > File.size ()) {
        Size = File.size ();
      }
      Entry.Body     = File.data () + sizeof (EFI_FFS_FILE_HEADER);
      Entry.BodySize = Size - sizeof (EFI_FFS_FILE_HEADER);
      SetupVolume.assign ((File.size () + 4096) / 8, 0);
      UINTN Used = peicore::BuildFirmwareVolume (reinterpret_cast<UINT8 *>(SetupVolume.data ()), SetupVolume.size () * 8,
                                                 &Entry, 1);
      if (Used == 0 || EFI_ERROR (Foundation->AddFirmwareVolume (SetupVolume.data (), Used))) {
        Board->TraceEvent ("setup defaults file: no firmware volume could be built for it");
      }
    } else {
      Board->TraceEvent ("setup defaults file: shorter than an FFS file header, left out");
    }
  }

  //
  // A silicon module that ran before this one may already have built the
  // host-state pointer table, with its register-access service in slot 2.
  //
  PrepareRegAccessService ();
  if (Description.SysHostTablePresent) {
    VOID *Hob = nullptr;
    (*Foundation->Services ())
      ->CreateHob (Foundation->Services (), EFI_HOB_TYPE_GUID_EXTENSION,
                   static_cast<UINT16>(sizeof (EFI_HOB_GUID_TYPE) + SYS_HOST_POINTER_TABLE_SIZE), &Hob);
    if (Hob != nullptr) {
      auto *GuidHob = static_cast<EFI_HOB_GUID_TYPE *>(Hob);
      GuidHob->Name = gSysHostPointerTableHobGuid;
      auto *Table   = static_cast<UINT8 *>(GET_GUID_HOB_DATA (Hob));
      std::memset (Table, 0, SYS_HOST_POINTER_TABLE_SIZE);
      UINT64 Slot = reinterpret_cast<UINTN>(mRegAccess.Block);
      std::memcpy (Table + SYS_HOST_POINTER_REG_ACCESS * 8, &Slot, sizeof Slot);
    }
  }

  //
  // The module.
  //
  UINT64     Start  = Board->Clock ().NowNs ();
  EFI_STATUS Status = _ModuleEntryPoint (nullptr, Foundation->Services ());
  Result.Status     = StatusTo32 (Status);

  if (Options.AfterEntry) {
    Options.AfterEntry (Foundation->HobList ());
  }

  //
  // Later in PEI: permanent memory, then the MP services.
  //
  if (Description.InstallPermanentMemory) {
    Foundation->InstallPermanentMemory (PermanentHobMemory, PermanentHobMemory != nullptr ? PermanentHobSize : 0);
  }
  if (Description.MpServicesPpi && !Description.MpServicesBeforeMemory) {
    Foundation->InstallPpi (&MpServicesList);
  }
  Result.ElapsedUs = (Board->Clock ().NowNs () - Start) / 1000;

  //
  // What the module left.
  //
  CollectHobs (Foundation->HobList (), Result);
  for (UINTN Index = 0; Index < Foundation->InstalledPpiCount (); Index++) {
    Result.Ppis.push_back (*Foundation->InstalledPpi (Index)->Guid);
  }
  Result.Com1               = Pch.Com1->Transmitted ();
  Result.Com2               = Pch.Com2->Transmitted ();
  Result.CmosExtendedWrites = Pch.Cmos->ExtendedWrites ();
  for (const auto &Entry : Pch.PostCodes->Log ()) {
    Result.PostCodes.push_back ({ Entry.Port, Entry.Value, Entry.Width });
  }
  for (UINTN Index = 0; Index < Board->ProcessorCount (); Index++) {
    Result.Assertions += Board->Cpu (Index).BreakpointCount;
  }
  Result.SmbusTransactions = Smbus != nullptr ? Smbus->TransactionCount () : 0;
  Result.Mm7               = Board->Cpu (0).Mm[7];
  for (UINTN Index = 1; Index < Board->ProcessorCount (); Index++) {
    Result.ApMm7.push_back (Board->Cpu (Index).Mm[7]);
  }
  if (Options.KeepTrace) {
    Result.Trace        = Board->Trace ();
    Result.TraceDropped = Board->TraceDropped ();
  }

  HostPlatformBind (nullptr);
  mContext = nullptr;
  return Result;
}

} // namespace sim
