/** @file
  Fuzz target: `setup apply` over all ten setup variables on the default
  board, with the attribute store's values taken from the input.

  The input is a list of attributes, each: a name length byte, the name
  (ASCII), a kind byte (even: a text value, odd: raw bytes), a value length
  byte and the value. Names that the overlays read are in the dictionary.

  Whatever the values, every variable keeps the HOB the built-in defaults
  file gives it, at its table size rounded up to the HOB's 8-byte length (the overlays
  write only inside it), the
  read of each variable returns success or an error status of the overlay,
  and the board is still identified from its FRU (FROST CREEK, 14h).
**/
#include "FuzzSupport.h"

#include <Board/BuiltinBoards.h>
#include <Board/SetupApply.h>
#include <Formats/SetupDefaults/SetupImage.h>

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  static const sim::BOARD_DESCRIPTION     Default   = sim::FindBuiltinBoard ("default")->Make ();
  static const std::vector<std::string>   Variables = sim::SetupVariableNames ();

  sim::BOARD_DESCRIPTION Board = Default;
  size_t                 At    = 0;
  for (int Count = 0; Count < 64 && At < Size; Count++) {
    size_t NameLength = Data[At++];
    if (At + NameLength + 2 > Size) {
      break;
    }
    std::string Name (reinterpret_cast<const char *>(Data + At), NameLength);
    At += NameLength;
    const bool   Text  = (Data[At] & 1) == 0;
    const size_t Asked = Data[At + 1];
    At += 2;
    size_t ValueLength = std::min<size_t>(Asked, Size - At);
    std::vector<UINT8> Value (Data + At, Data + At + ValueLength);
    At += ValueLength;
    if (Text) {
      sim::SetAttributeText (Board, Name, std::string (Value.begin (), Value.end ()));
    } else {
      sim::SetAttributeBytes (Board, Name, Value);
    }
  }

  sim::BOOT_RESULT Boot;
  const std::vector<sim::SETUP_APPLY_RESULT> Results = sim::ApplySetupVariables (Board, Variables, &Boot);
  FUZZ_CHECK (Results.size () == Variables.size (), std::to_string (Results.size ()) + " results");
  FUZZ_CHECK (Boot.Record.has_value (), "no record published");
  fuzz::CheckPublishedRecord (Boot);
  FUZZ_CHECK ((*Boot.Record)[fuzz::RECORD_BOARD_ID] == 0x14,
              "board id " + std::to_string ((*Boot.Record)[fuzz::RECORD_BOARD_ID]));
  for (size_t Index = 0; Index < Results.size (); Index++) {
    const sim::SETUP_APPLY_RESULT &Result = Results[Index];
    const setup::SETUP_VARIABLE   &Table  = setup::SetupVariables ()[Index];
    FUZZ_CHECK (Result.Variable == Table.Name, Result.Variable + " in the place of " + Table.Name);
    FUZZ_CHECK (Result.Data.has_value (), Result.Variable + " has no HOB");
    // A HOB's length is a multiple of 8.
    FUZZ_CHECK (Result.Data->size () == (Table.Size + 7) / 8 * 8,
                Result.Variable + " HOB of " + std::to_string (Result.Data->size ()) + " bytes");
    FUZZ_CHECK (Result.Status == 0 || (Result.Status & 0x80000000u) != 0,
                Result.Variable + " read returned a warning " + std::to_string (Result.Status));
  }
  return 0;
}
