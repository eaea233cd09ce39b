/** @file
  The board GPIO as a board part: [gpio]. A failing GPIO step is a GPIO
  community that does not answer: its PCR port reads all ones and drops
  writes, so the module's pad programming cannot verify anything.
**/
#include "GpioPart.h"
#include "PcrSpace.h"

#include <Board/BoardDescription.h>
#include <Board/TomlReader.h>
#include <Core/Board.h>

#include <cstdio>

namespace sim {

namespace {

constexpr UINT8  PID_GPIO_COMMUNITY0 = 0xC2;
constexpr UINT64 PCR_PORT_LENGTH     = 0x10000;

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

bool
ReadToml (
  BOARD_TOML         &Toml,
  BOARD_DESCRIPTION  &Board
  )
{
  if (TOML_TABLE *Gpio = Toml.Section ("gpio")) {
    Gpio->Bool ("program_fails", &Board.GpioProgramFails);
  }

  return true;
}

class GPIO : public BOARD_PART {
public:
  explicit GPIO (const GPIO_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Attach (
    BOOT_CONTEXT  &Boot
    ) override
  {
    if (mDescription.GpioProgramFails) {
      Boot.Board.MapMmio (PCR_SPACE::Address (PID_GPIO_COMMUNITY0, 0), PCR_PORT_LENGTH,
                          Boot.Board.Own<SILENT_PCR_PORT> (), "PCR[C2h]");
    }
  }

private:
  const GPIO_DESCRIPTION &mDescription;
};

} // namespace

const BOARD_PART_TYPE gGpioPart = { "gpio", ReadToml, CreatePart<GPIO> };

} // namespace sim
