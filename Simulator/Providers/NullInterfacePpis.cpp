/** @file
  PPIs installed without an interface (see NullInterfacePpis.h).
**/
#include "NullInterfacePpis.h"

#include <Part/TomlReader.h>
#include <PeiCore/PeiFoundation.h>

#include <Formats/SetupDefaults/SetupImage.h>

#include <cstring>
#include <memory>
#include <string>

namespace sim {

namespace {

bool
ReadToml (
  BOARD_TOML                       &Toml,
  NULL_INTERFACE_PPIS_DESCRIPTION  &Board
  )
{
  TOML_TABLE *Pei = Toml.Section ("pei");
  if (Pei == nullptr || !Pei->Has ("null_interface_ppis")) {
    return true;
  }

  std::vector<std::string> Texts;
  if (!Pei->StringArray ("null_interface_ppis", &Texts)) {
    return Pei->Ok () ? Pei->Fail (Pei->Table ().get ("null_interface_ppis")->source (),
                                   "pei.null_interface_ppis must be an array of GUID strings")
                      : false;
  }
  Board.NullInterfacePpis.clear ();
  for (const std::string &Text : Texts) {
    setup::GUID Guid;
    if (!setup::ParseGuid (Text, &Guid)) {
      return Pei->Fail (Pei->Table ().get ("null_interface_ppis")->source (),
                        "pei.null_interface_ppis: \"" + Text + "\" is no GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
    }
    EFI_GUID Ppi;
    static_assert (sizeof Ppi == sizeof Guid.Bytes, "a GUID is 16 bytes in memory order");
    std::memcpy (&Ppi, Guid.Bytes.data (), sizeof Ppi);
    Board.NullInterfacePpis.push_back (Ppi);
  }
  return true;
}

class NULL_INTERFACE_PPIS : public BOARD_PART {
public:
  explicit NULL_INTERFACE_PPIS (const NULL_INTERFACE_PPIS_DESCRIPTION &Description) : mDescription (Description) {}

  VOID
  Install (
    BOOT_CONTEXT  &Boot
    ) override
  {
    // The database keeps the descriptors' addresses: they live as long as the part.
    mLists.assign (mDescription.NullInterfacePpis.size (), EFI_PEI_PPI_DESCRIPTOR{});
    for (size_t Index = 0; Index < mLists.size (); Index++) {
      mLists[Index] = { EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                        &mDescription.NullInterfacePpis[Index], nullptr };
      CheckFoundationCall (Boot, Boot.Foundation->InstallPpi (&mLists[Index]),
                           "install a PPI without an interface (" + GuidToString (mDescription.NullInterfacePpis[Index]) +
                           ")");
    }
  }

private:
  const NULL_INTERFACE_PPIS_DESCRIPTION  &mDescription;
  std::vector<EFI_PEI_PPI_DESCRIPTOR>    mLists;
};

} // namespace

const BOARD_PART_TYPE<NULL_INTERFACE_PPIS_DESCRIPTION> gNullInterfacePpis = {
  "null-interface-ppis", ReadToml, CreatePart<NULL_INTERFACE_PPIS>
};

} // namespace sim
