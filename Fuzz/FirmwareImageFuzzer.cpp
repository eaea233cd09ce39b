/** @file
  Fuzz target: the firmware tree of `flash show` and the file adder of
  `flash add` on any bytes, as a flash image.

  The tree never reads outside the bytes that hold a node: every volume,
  file and section lies inside its buffer, and the listing shows anything.
  Adding a small PEIM either is refused with a reason or gives an image of
  the same length in which the file is found complete (the adder reads its
  result back before it gives it).
**/
#include "FuzzSupport.h"

#include <Formats/FirmwareVolume/FfsTree.h>
#include <Formats/FirmwareVolume/FlashAdd.h>

namespace {

/** A PEIM of a TRUE depex and a raw section, data aligned to 16 bytes. **/
const std::vector<uint8_t> &
SmallPeim ()
{
  static const std::vector<uint8_t> File = [] {
    std::vector<uint8_t> Body = { 6, 0, 0, 0x1B, 0x06, 0x08, 0, 0, 8, 0, 0, 0x19, 1, 2, 3, 4 };
    flash::GUID          Name;
    setup::ParseGuid ("F0221E00-0000-4000-8000-000000000001", &Name);
    return flash::MakeFfsFile (Name, 0x06, 0x08, Body);
  }();
  return File;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (
  const uint8_t  *Data,
  size_t         Size
  )
{
  //
  // Smaller bounds than the tools' (32768 nodes, 512 MiB decoded): the
  // same code paths, reached with small inputs, and a stream that decodes
  // to the bound costs milliseconds instead of seconds.
  //
  static const bool Limited = [] {
    flash::TREE_LIMITS Limits;
    Limits.MaxNodes        = 2048;
    Limits.MaxDecodedBytes = 16u << 20;
    flash::SetTreeLimits (Limits);
    return true;
  }();
  (void)Limited;
  std::vector<uint8_t> Image (Data, Data + Size);
  flash::FFS_TREE      Tree = flash::ParseFfsTree (Image);
  FUZZ_CHECK (Tree.Nodes.size () <= flash::TreeLimits ().MaxNodes, std::to_string (Tree.Nodes.size ()) + " nodes kept");
  FUZZ_CHECK (Tree.DecodedBytes <= flash::TreeLimits ().MaxDecodedBytes, std::to_string (Tree.DecodedBytes) + " bytes decoded");
  FUZZ_CHECK (Tree.Buffers[0].size () == Size, "image buffer of " + std::to_string (Tree.Buffers[0].size ()));
  for (const flash::TREE_NODE &Node : Tree.Nodes) {
    const size_t Bytes = Tree.Buffers[static_cast<size_t>(Node.Buffer)].size ();
    FUZZ_CHECK (Node.Offset <= Bytes, "node at " + std::to_string (Node.Offset) + " of " + std::to_string (Bytes));
    if (Node.Problem.empty () && (Node.Kind != flash::NODE_KIND::Volume || Node.Sound)) {
      FUZZ_CHECK (Node.Size <= Bytes - Node.Offset,
                  "node of " + std::to_string (Node.Size) + " bytes at " + std::to_string (Node.Offset));
    }
  }
  FUZZ_CHECK (!flash::ShowFfsTree (Tree, 200).empty (), "empty listing");

  flash::ADD_RESULT Result;
  std::string       Error;
  if (flash::AddFfsFile (Image, SmallPeim (), flash::ADD_OPTIONS (), &Result, &Error)) {
    FUZZ_CHECK (Result.Image.size () == Size, "the image changed length");
  } else {
    FUZZ_CHECK (!Error.empty (), "refused without a reason");
  }
  return 0;
}
