/** @file
  One shape for everything a board description configures: the device models
  and the PPIs, firmware volumes and HOBs that other modules would provide.

  A part is a pair of files beside its model or provider, Foo.h / Foo.cpp:
  - Foo.h: the part's description struct (plain data with the defaults of the
    default board), its slice of the board description, and its
    BOARD_PART_TYPE<FOO_DESCRIPTION>.
  - Foo.cpp: how it reads its TOML tables into its slice, and the object that
    takes part in one boot, built from that slice: attaches its device
    models, installs its PPIs, reacts to the later PEI events, and collects
    and reports what it saw.

  A part sees this folder (Simulator/Part) and the models and providers
  below; never the board assembly (Simulator/Board), which gathers the
  slices into the board description, lists the parts and wires one part's
  settings into another's (the FRU EEPROM on the SMBus, for example).
**/
#ifndef SIMULATOR_PART_BOARD_PART_H_
#define SIMULATOR_PART_BOARD_PART_H_

#include "BootResult.h"

#include <Base.h>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace peicore {
class PEI_FOUNDATION;
}

namespace sim {

class BOARD;
class BOARD_TOML;

/** The boot a part takes part in. **/
struct BOOT_CONTEXT {
  BOARD                    &Board;
  peicore::PEI_FOUNDATION  *Foundation;   // from phase 3 (start the PEI Foundation) on
  BOOT_RESULT              &Result;
};

/**
  Check the status of a PEI Foundation call made for the board (What: "install
  the SPI flash PPI"): an error is recorded in the boot result's BootErrors,
  so that a board that did not get what it asked for says so.

  @return TRUE when Status is not an error.
**/
BOOLEAN CheckFoundationCall (BOOT_CONTEXT &Boot, EFI_STATUS Status, const std::string &What);

/** As above, for a call made where only the boot result is at hand. **/
BOOLEAN CheckFoundationCall (BOOT_RESULT &Result, EFI_STATUS Status, const std::string &What);

/**
  A part during one boot. RunBoot creates one per part type from the
  description, calls each hook of every part in part order, then drops them.
  A hook that has nothing to do is left out.
**/
class BOARD_PART {
public:
  virtual ~BOARD_PART () = default;

  /** Phase 2: create the part's device models and map them on the board. **/
  virtual VOID Attach (BOOT_CONTEXT &Boot) {}

  /** Phase 4: install PPIs, firmware volumes and HOBs of other modules. **/
  virtual VOID Install (BOOT_CONTEXT &Boot) {}

  /** Phase 6: later in PEI, after permanent memory (when the board installs it). **/
  virtual VOID LaterPei (BOOT_CONTEXT &Boot) {}

  /** Phase 7: copy what the module left into Boot.Result; add report parts. **/
  virtual VOID Collect (BOOT_CONTEXT &Boot) {}
};

/**
  A kind of part over its own slice of the board description (DESCRIPTION):
  how it reads the description and what it brings to a boot. Either function
  may be null (a part with no TOML keys; a part that only describes
  something another part or the boot runner uses; a part whose object the
  board wiring builds because it needs another part's settings).
**/
template <typename DESCRIPTION>
struct BOARD_PART_TYPE {
  using SLICE = DESCRIPTION;

  const char                    *Name;
  /**
    Read the part's keys into its slice; Toml.Section() gives its tables.
    Return false after reporting a problem through the table readers (Fail).
  **/
  bool                          (*ReadToml)(BOARD_TOML &Toml, DESCRIPTION &Description);
  std::unique_ptr<BOARD_PART>   (*Create)(const DESCRIPTION &Description);
};

/**
  The Create function of a part type whose object is built from its slice
  of the board description: CreatePart<SPI_FLASH>.
**/
template <typename PART, typename DESCRIPTION>
std::unique_ptr<BOARD_PART>
CreatePart (
  const DESCRIPTION  &Description
  )
{
  return std::make_unique<PART>(Description);
}

/** A report part whose JSON value is Json (moved in). **/
REPORT_PART MakeReportPart (std::string Title, std::vector<std::string> Lines, std::string JsonKey,
                            nlohmann::ordered_json &&Json);

} // namespace sim

#endif // SIMULATOR_PART_BOARD_PART_H_
