/** @file
  The PCD PPI: Get8 and Set8 on the board's 8-bit tokens. A token outside
  the database reads as 0 and refuses writes (EFI_NOT_FOUND); every access
  is traced. The report gives each token's value at the start and the end
  of the boot. [pcd] ppi, tokens = { 29 = 0x01 }.

  With [pcd] pi_ppi the PI PCD PPI is installed too, as a firmware whose
  PCD module publishes both does: its 16-bit getter by token space holds
  no tokens (every read is 0 and traced).
**/
#include "PcdPpi.h"

#include <Part/TomlReader.h>
#include <Core/Board.h>
#include <Providers/ProvidedPpi.h>

#include <Ppi/Pcd.h>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace sim {

namespace {

bool
ReadToml (
  BOARD_TOML         &Toml,
  PCD_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Pcd = Toml.Section ("pcd");
  if (Pcd == nullptr) {
    return true;
  }

  std::vector<std::pair<UINT8, UINT8>> Tokens;
  Pcd->Bool ("ppi", &Board.PcdPpi);
  Pcd->Bool ("pi_ppi", &Board.PiPcdPpi);
  Pcd->ByteMap ("tokens", 0xFF, &Tokens);
  for (const auto &[Token, Value] : Tokens) {
    bool Known = false;
    for (auto &Entry : Board.PcdTokens8) {
      if (Entry.first == Token) {
        Entry.second = Value;
        Known        = true;
      }
    }
    if (!Known) {
      Board.PcdTokens8.emplace_back (Token, Value);
    }
  }

  return Pcd->CheckUnknown ();
}

// Initial stays as the boot began while Set8 changes Value, which lets the report show both. Gets
// and Sets count only accesses that found the token.
struct TOKEN {
  UINTN     Number;
  UINT8     Initial;
  UINT8     Value;
  UINT64    Gets = 0;
  UINT64    Sets = 0;
};

// The tokens are copied out of the description, so writes during the boot leave the description
// unchanged. The PPI functions are static and find the part through mActive, which holds one part
// at a time.
class PCD : public BOARD_PART {
public:
  explicit PCD (const PCD_DESCRIPTION &Description) : mDescription (Description)
  {
    mActive = this;
    for (const auto &[Token, Value] : Description.PcdTokens8) {
      mTokens.push_back (TOKEN{ Token, Value, Value });
    }
  }
  ~PCD () override { mActive = nullptr; }

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Needed before either PPI is installed, since all their functions trace through it. The two
    // settings are independent: each PPI can be installed without the other.
    mBoard = &Boot.Board;
    if (mDescription.PcdPpi) {
      CheckFoundationCall (Boot, mPpi.Install (*Boot.Foundation), "install the PCD PPI");
    }
    if (mDescription.PiPcdPpi) {
      CheckFoundationCall (Boot, mPiPpi.Install (*Boot.Foundation), "install the PI PCD PPI");
    }
  }

  VOID
  Collect (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // Reported even when the PPI is absent; the tokens then show equal start and end values and no
    // accesses.
    std::vector<std::string> Lines;
    nlohmann::ordered_json   Tokens = nlohmann::ordered_json::object ();
    Lines.push_back (std::string ("PCD PPI ") + (mDescription.PcdPpi ? "installed" : "absent"));
    for (const TOKEN &Token : mTokens) {
      char Line[160];
      std::snprintf (Line, sizeof Line, "token %zu: 0x%02X at start, 0x%02X at the end (%llu gets, %llu sets)",
                     static_cast<size_t>(Token.Number), Token.Initial, Token.Value,
                     static_cast<unsigned long long>(Token.Gets), static_cast<unsigned long long>(Token.Sets));
      Lines.push_back (Line);
      // JSON keys are strings, so token 29 appears under "29" in decimal.
      Tokens[std::to_string (Token.Number)] = { { "initial", Token.Initial }, { "final", Token.Value },
                                                { "gets", Token.Gets }, { "sets", Token.Sets } };
    }

    Boot.Result.Parts.push_back (MakeReportPart ("PCD", std::move (Lines), "pcd",
                                                 nlohmann::ordered_json{ { "ppi", mDescription.PcdPpi != FALSE },
                                                                         { "tokens", std::move (Tokens) } }));
  }

private:
  // Null when the token is not in the database. The pointer goes into mTokens, which is filled in
  // the constructor and does not grow afterwards, so it stays valid while the part lives.
  TOKEN *
  Find (
    UINTN  Number
    )
  {
    for (TOKEN &Token : mTokens) {
      if (Token.Number == Number) {
        return &Token;
      }
    }

    return nullptr;
  }

  static UINT8 EFIAPI
  Get8 (
    UINTN  TokenNumber
    )
  {
    PCD   &Pcd   = *mActive;
    TOKEN *Token = Pcd.Find (TokenNumber);
    // The caller cannot tell this 0 from a token that holds 0; only the trace shows the
    // difference. The read is not counted.
    if (Token == nullptr) {
      Pcd.mBoard->TraceEvent ("PCD get8 token " + std::to_string (TokenNumber) + ": not in the database, reads 0");
      return 0;
    }

    Token->Gets++;
    Pcd.mBoard->TraceEvent ("PCD get8 token " + std::to_string (TokenNumber) + " -> " + TomlHex (Token->Value));
    return Token->Value;
  }

  static EFI_STATUS EFIAPI
  Set8 (
    UINTN  TokenNumber,
    UINT8  Value
    )
  {
    PCD   &Pcd   = *mActive;
    TOKEN *Token = Pcd.Find (TokenNumber);
    if (Token == nullptr) {
      Pcd.mBoard->TraceEvent ("PCD set8 token " + std::to_string (TokenNumber) + ": not in the database");
      return EFI_NOT_FOUND;
    }

    // Counts every accepted write, also one that stores the value already there.
    Token->Sets++;
    Token->Value = Value;
    Pcd.mBoard->TraceEvent ("PCD set8 token " + std::to_string (TokenNumber) + " <- " + TomlHex (Value));
    return EFI_SUCCESS;
  }

  static inline PCD  *mActive = nullptr;

  const PCD_DESCRIPTION  &mDescription;
  BOARD                  *mBoard = nullptr;
  std::vector<TOKEN>     mTokens;
  PROVIDED_PPI<PCD_PPI>  mPpi{ gPcdPpiGuid, MakeInterface () };
  PROVIDED_PPI<EFI_PEI_PCD_PPI>  mPiPpi{ gEfiPeiPcdPpiGuid, MakePiInterface () };

  // Does not look at mTokens: a token that Get8 can read still gives 0 here. A null Guid is
  // accepted and traced as having no token space.
  static UINT16 EFIAPI
  GetEx16 (
    CONST EFI_GUID  *Guid,
    UINTN           TokenNumber
    )
  {
    mActive->mBoard->TraceEvent ("PI PCD get16 token " + std::to_string (TokenNumber) +
                                 (Guid != nullptr ? " of " + GuidToString (*Guid) : std::string (" (no token space)")) +
                                 ": not in the database, reads 0");
    return 0;
  }

  static EFI_PEI_PCD_PPI
  MakePiInterface ()
  {
    // The empty braces set every function pointer to null, so Get16 is the only one the module can
    // call.
    EFI_PEI_PCD_PPI Interface{};
    Interface.Get16 = GetEx16;
    return Interface;
  }

  static PCD_PPI
  MakeInterface ()
  {
    // Functions other than Get8 and Set8 stay null here as well.
    PCD_PPI Interface{};
    Interface.Get8 = Get8;
    Interface.Set8 = Set8;
    return Interface;
  }
};

} // namespace

const BOARD_PART_TYPE<PCD_DESCRIPTION> gPcdPpi = { "pcd-ppi", ReadToml, CreatePart<PCD> };

} // namespace sim
