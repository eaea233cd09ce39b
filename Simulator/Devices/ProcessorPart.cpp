/** @file
  The board's processors: count and CPUID at power-on; breakpoints and MM7
  after the boot.
**/
#include "ProcessorPart.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>

namespace sim {

namespace {

// Together with the boot processor that Attach adds, this limit allows a total of 256 processors.
constexpr UINT64 MAX_PROCESSORS = 255;

// Returns true without a [cpu] section too, so the defaults of PROCESSOR_DESCRIPTION then stand.
bool
ReadToml (
  BOARD_TOML         &Toml,
  PROCESSOR_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Cpu = Toml.Section ("cpu")) {
    Cpu->Unsigned ("signature", &Board.CpuidSignature);
    Cpu->Unsigned ("application_processors", &Board.ApplicationProcessors, MAX_PROCESSORS);
  }

  return true;
}

class PROCESSORS : public BOARD_PART {
public:
  explicit PROCESSORS (const PROCESSOR_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Attach (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // The 1 is the boot processor: the default of 3 application processors gives 4. The count must
    // be set first, because the loop below takes its bound from the board.
    Boot.Board.SetProcessorCount (1 + mDescription.ApplicationProcessors);
    for (UINTN Index = 0; Index < Boot.Board.ProcessorCount (); Index++) {
      Boot.Board.Cpu (Index).CpuidLeaf1Eax = mDescription.CpuidSignature;
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    BOARD &Board = Boot.Board;
    for (UINTN Index = 0; Index < Board.ProcessorCount (); Index++) {
      Boot.Result.Assertions += Board.Cpu (Index).BreakpointCount;
    }

    // Processor 0 has its own result field; the others follow in index order, so ApMm7[0] belongs
    // to processor 1.
    Boot.Result.Mm7 = Board.Cpu (0).Mm[7];
    for (UINTN Index = 1; Index < Board.ProcessorCount (); Index++) {
      Boot.Result.ApMm7.push_back (Board.Cpu (Index).Mm[7]);
    }
  }

private:
  const PROCESSOR_DESCRIPTION &mDescription;
};

} // namespace

const BOARD_PART_TYPE<PROCESSOR_DESCRIPTION> gProcessorPart = { "processors", ReadToml, CreatePart<PROCESSORS> };

} // namespace sim
