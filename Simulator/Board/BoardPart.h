/** @file
  One shape for everything a board description configures: the device models
  and the PPIs, firmware volumes and HOBs that other modules would provide.

  A part is a pair of files beside its model or provider, Foo.h / Foo.cpp:
  - Foo.h: the part's description struct (plain data with the defaults of the
    default board), a base of BOARD_DESCRIPTION, and its BOARD_PART_TYPE.
  - Foo.cpp: how it reads its TOML tables, and the object that takes part in
    one boot: attaches its device models, installs its PPIs, reacts to the
    later PEI events, and collects and reports what it saw.

  BoardParts() lists every part type once, in the order in which the parts
  attach, install, collect and report. That list and the base list of
  BOARD_DESCRIPTION are the only places a new part is named outside its own
  files.
**/
#ifndef SIMULATOR_BOARD_BOARD_PART_H_
#define SIMULATOR_BOARD_BOARD_PART_H_

#include <Base.h>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace peicore {
class PEI_FOUNDATION;
}

namespace sim {

class BOARD;
class BOARD_TOML;
struct BOARD_DESCRIPTION;
struct BOOT_RESULT;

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
  A kind of part: how it reads the board description and what it brings to a
  boot. Either function may be null (a part with no TOML keys, a part that
  only describes something another part or the boot runner uses).
**/
struct BOARD_PART_TYPE {
  const char                    *Name;
  /**
    Read the part's keys; Toml.Section() gives its tables. Return false after
    reporting a problem through the table readers (Fail).
  **/
  bool                          (*ReadToml)(BOARD_TOML &Toml, BOARD_DESCRIPTION &Board);
  std::unique_ptr<BOARD_PART>   (*Create)(const BOARD_DESCRIPTION &Board);
};

/**
  The Create function of a part type whose object is built from the board
  description, or from its own slice of it: CreatePart<SPI_FLASH>.
**/
template <typename PART>
std::unique_ptr<BOARD_PART>
CreatePart (
  const BOARD_DESCRIPTION  &Board
  )
{
  return std::make_unique<PART>(Board);
}

/** Every part type, in part order. **/
std::span<const BOARD_PART_TYPE *const> BoardParts ();

/** A report part whose JSON value is Json (moved in). **/
REPORT_PART MakeReportPart (std::string Title, std::vector<std::string> Lines, std::string JsonKey,
                            nlohmann::ordered_json &&Json);

} // namespace sim

#endif // SIMULATOR_BOARD_BOARD_PART_H_
