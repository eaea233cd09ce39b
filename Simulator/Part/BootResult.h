/** @file
  What one boot of the module on a simulated board left behind: the boot
  result that the boot runner and every part fill in, and the report parts
  each part adds to it.
**/
#ifndef SIMULATOR_PART_BOOT_RESULT_H_
#define SIMULATOR_PART_BOOT_RESULT_H_

#include <Core/Board.h>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class BOOT_PROFILE;

/**
  What a part contributes to the reports of a boot. The text report shows
  Title and Lines as a section of its own (nothing when Lines is empty); each
  line is one line of text, made printable by the report. The JSON report
  holds Json under JsonKey (nothing when JsonKey is empty). Both come after the
  status codes, in part order.
**/
struct REPORT_PART {
  std::string                                    Title;
  std::vector<std::string>                       Lines;
  std::string                                    JsonKey;
  std::shared_ptr<const nlohmann::ordered_json>  Json;
};

struct HOB_INFO {
  UINT16                HobType;
  EFI_GUID              Name;          // GUID HOBs only
  std::vector<UINT8>    Data;          // GUID HOB data
};

struct POST_CODE {
  UINT16    Port;
  UINT32    Value;
  UINT8     Width;
};

struct STATUS_CODE_REPORT {
  UINT32    Type;
  UINT32    Value;
  UINT32    Instance;
};

struct BOOT_RESULT {
  UINT32                              Status = 0;          // 32-bit view of the entry's status
  std::optional<std::vector<UINT8>>   Record;              // published record HOB data
  std::vector<std::pair<UINT8, UINT8>> CmosExtendedWrites; // (index, value) in order
  std::string                         Com1;
  std::string                         Com2;
  std::vector<HOB_INFO>               Hobs;                // list order
  std::vector<EFI_GUID>               Ppis;                // installation order
  std::vector<POST_CODE>              PostCodes;
  std::vector<STATUS_CODE_REPORT>     StatusCodes;
  std::vector<std::string>            BoardDebugMessages;
  UINT64                              Assertions = 0;      // breakpoints taken (a build without: post codes D2h at CB0h)
  UINT64                              ElapsedUs = 0;       // virtual
  UINT64                              SmbusTransactions = 0;
  UINT64                              Mm7 = 0;             // boot processor, after the boot
  std::vector<UINT64>                 ApMm7;               // each application processor
  std::vector<TRACE_ENTRY>            Trace;
  UINT64                              TraceDropped = 0;    // accesses past the board's trace limit
  UINT64                              HeldReads = 0;       // reads the board answered for their model (ReadHolds)
  /** With BOOT_OPTIONS::Profile: the steps and the time per register (Core/BootProfile.h); else null. **/
  std::shared_ptr<const BOOT_PROFILE> Profile;
  std::vector<REPORT_PART>            Parts;               // what the board parts report, in part order
  /**
    What the boot runner could not set up as the board asks: every PEI
    Foundation call of the runner or a provider that failed, with its
    status. When the PEI Foundation itself did not start, the module entry
    is not called (ModuleRan stays FALSE) and Status means nothing.
  **/
  std::vector<std::string>            BootErrors;
  BOOLEAN                             ModuleRan = FALSE;
  /** HOBs in the list when the module entry was called: those another module (the board) built. **/
  size_t                              HobsBeforeEntry = 0;
  /**
    GUID HOBs under the record's GUID other than the module's record: those
    there before the module ran and setup HOBs the module built from a
    defaults record under that GUID. They come first in the list, so a later
    module that takes the first HOB of that GUID reads one of them. Record
    is the module's own (the last such HOB built after the entry was called:
    the module builds its record last).
  **/
  size_t                              ForeignRecordHobs = 0;
};

std::string GuidToString (const EFI_GUID &Guid);

} // namespace sim

#endif // SIMULATOR_PART_BOOT_RESULT_H_
