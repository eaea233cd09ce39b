/** @file
  The flash map of the HTML reports (see FlashMap.h).
**/
#include "FlashMap.h"

#include "Timeline.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace report {

namespace {

/** Name GUID of the module's FFS file (PlatformInfo.ffs) and of the setup defaults file. **/
constexpr const char *MODULE_FILE_GUID         = "520A70E3-92D2-4A8D-A415-8F58903081DA";
constexpr const char *SETUP_DEFAULTS_FILE_GUID = "1AE42876-008F-4161-B2B7-1C0D15C5EF43";

constexpr double WIDTH      = 960;
constexpr double LEFT       = 10;
constexpr double LANE       = 16;
constexpr int    MAX_LANES  = 6;

bool
IsFile (const flash::TREE_NODE &Node, const char *Guid)
{
  return Node.Kind == flash::NODE_KIND::File && setup::GuidText (Node.Name) == Guid;
}

std::string
NodeLabel (const flash::FFS_TREE &Tree, const flash::TREE_NODE &Node)
{
  switch (Node.Kind) {
    case flash::NODE_KIND::Volume:
      return FormatText ("volume #%d", Node.VolumeNumber) + (Node.Problem.empty () ? "" : " (" + Node.Problem + ")");
    case flash::NODE_KIND::File:
      if (IsFile (Node, MODULE_FILE_GUID)) {
        return "PlatformInfo (this module)";
      }
      if (IsFile (Node, SETUP_DEFAULTS_FILE_GUID)) {
        return "setup defaults file";
      }
      return (Node.UiName.empty () ? setup::GuidText (Node.Name) : Node.UiName) + " " + flash::FfsTypeName (Node.Type);
    case flash::NODE_KIND::Section:
      return std::string (Node.IsLzma ? "LZMA " : "") + flash::SectionTypeName (Node.SectionType) + " section";
  }
  return "";
}

const char *
NodeColour (const flash::TREE_NODE &Node)
{
  if (IsFile (Node, MODULE_FILE_GUID)) {
    return "#d62728";
  }
  if (IsFile (Node, SETUP_DEFAULTS_FILE_GUID)) {
    return "#2ca02c";
  }
  if (!Node.Problem.empty ()) {
    return "#7f7f7f";
  }
  switch (Node.Kind) {
    case flash::NODE_KIND::Volume:  return "#1f77b4";
    case flash::NODE_KIND::File:    return "#9ecae1";
    case flash::NODE_KIND::Section: return Node.IsLzma ? "#ff7f0e" : "#c6dbef";
  }
  return "#ccc";
}

/** One bar: the bytes of Buffer, with the nodes that lie in it. **/
std::string
Bar (const flash::FFS_TREE &Tree, int Buffer, double Top, const std::string &Title, double *Height)
{
  const double Bytes = static_cast<double>(Tree.Buffers[Buffer].size ());
  const double Scale = Bytes == 0 ? 0 : WIDTH / Bytes;
  int          Base  = 1 << 30;
  int          Lanes = 1;
  for (const flash::TREE_NODE &Node : Tree.Nodes) {
    if (Node.Buffer == Buffer) {
      Base = std::min (Base, Node.Depth);
    }
  }
  for (const flash::TREE_NODE &Node : Tree.Nodes) {
    if (Node.Buffer == Buffer) {
      Lanes = std::max (Lanes, std::min (MAX_LANES, Node.Depth - Base + 1));
    }
  }
  std::string Svg = FormatText ("<text x=\"%.0f\" y=\"%.0f\" font-weight=\"bold\">", LEFT, Top + 12) + HtmlEscape (Title) +
                    "</text>\n";
  double BarTop = Top + 18;
  Svg += FormatText ("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"#eee\" stroke=\"#999\">"
                 "<title>%.0f bytes</title></rect>\n",
                 LEFT, BarTop, WIDTH, LANE * Lanes, Bytes);
  for (const flash::TREE_NODE &Node : Tree.Nodes) {
    if (Node.Buffer != Buffer || Node.Depth - Base >= MAX_LANES) {
      continue;
    }
    double X = LEFT + Scale * static_cast<double>(Node.Offset);
    double W = std::max (1.0, Scale * static_cast<double>(std::min<uint64_t>(Node.Size, Tree.Buffers[Buffer].size () - std::min (Node.Offset, Tree.Buffers[Buffer].size ()))));
    double Y = BarTop + LANE * (Node.Depth - Base);
    std::string Label = NodeLabel (Tree, Node);
    Svg += FormatText ("<rect class=\"fv-node\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" fill=\"%s\" stroke=\"#fff\" "
                   "stroke-width=\"0.5\"><title>",
                   X, Y, W, LANE - 1, NodeColour (Node)) +
           HtmlEscape (Label) + FormatText (": 0x%zX bytes at 0x%zX</title></rect>", static_cast<size_t>(Node.Size), Node.Offset);
    if (W > 6.0 * static_cast<double>(Label.size ()) + 6) {
      Svg += FormatText ("<text x=\"%.2f\" y=\"%.0f\" font-size=\"10\">", X + 3, Y + LANE - 4) + HtmlEscape (Label) + "</text>";
    }
    Svg += "\n";
    // A volume's free space, hatched.
    if (Node.Kind == flash::NODE_KIND::Volume && Node.FreeBytes > 0 && Node.Depth - Base + 1 < MAX_LANES) {
      double FX = LEFT + Scale * static_cast<double>(Node.Offset + Node.FreeOffset);
      double FW = std::max (1.0, Scale * static_cast<double>(Node.FreeBytes));
      Svg += FormatText ("<rect class=\"fv-free\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" fill=\"url(#free)\">"
                     "<title>free space of volume #%d: 0x%zX bytes at 0x%zX</title></rect>\n",
                     FX, Y + LANE, FW, LANE - 1, Node.VolumeNumber, Node.FreeBytes, Node.Offset + Node.FreeOffset);
    }
  }
  *Height = 18 + LANE * Lanes + 14;
  return Svg;
}

} // namespace

std::string
FlashMapSvg (
  const flash::FFS_TREE  &Tree
  )
{
  std::string Body;
  double      Top = 4;
  double      Height;
  Body += Bar (Tree, 0, Top, FormatText ("Image: %zu bytes", Tree.Buffers.empty () ? 0 : Tree.Buffers[0].size ()), &Height);
  Top  += Height;
  for (const flash::TREE_NODE &Node : Tree.Nodes) {
    if (Node.DecodedBuffer <= 0 || static_cast<size_t>(Node.DecodedBuffer) >= Tree.Buffers.size ()) {
      continue;
    }
    Body += Bar (Tree, Node.DecodedBuffer, Top,
                 FormatText ("Decoded from the LZMA section at 0x%zX (%s): %zu bytes", Node.Offset,
                         Node.Buffer == 0 ? "image" : "decoded data", Tree.Buffers[Node.DecodedBuffer].size ()),
                 &Height);
    Top += Height;
  }
  // Legend.
  struct KEY { const char *Colour; const char *Text; };
  static const KEY KEYS[] = { { "#1f77b4", "volume" }, { "#9ecae1", "file" }, { "#c6dbef", "section" },
                              { "#ff7f0e", "LZMA section" }, { "#d62728", "this module" },
                              { "#2ca02c", "setup defaults file" }, { "#7f7f7f", "damaged" } };
  double X = LEFT;
  for (const KEY &Key : KEYS) {
    Body += FormatText ("<rect x=\"%.0f\" y=\"%.0f\" width=\"10\" height=\"10\" fill=\"%s\"/>"
                    "<text x=\"%.0f\" y=\"%.0f\" font-size=\"11\">%s</text>\n",
                    X, Top + 4, Key.Colour, X + 14, Top + 13, Key.Text);
    X += 24 + 6.5 * static_cast<double>(std::string (Key.Text).size ());
  }
  Body += FormatText ("<rect x=\"%.0f\" y=\"%.0f\" width=\"10\" height=\"10\" fill=\"url(#free)\" stroke=\"#999\"/>"
                  "<text x=\"%.0f\" y=\"%.0f\" font-size=\"11\">free space</text>\n",
                  X, Top + 4, X + 14, Top + 13);
  Top += 22;
  return FormatText ("<svg id=\"flash-map-svg\" role=\"img\" viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" "
                 "font-family=\"sans-serif\" font-size=\"11\">\n",
                 WIDTH + 2 * LEFT, Top, WIDTH + 2 * LEFT, Top) +
         "<title>Flash image map</title>\n"
         "<defs><pattern id=\"free\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#fff\"/>"
         "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#aaa\" stroke-width=\"2\"/></pattern></defs>\n" +
         Body + "</svg>\n";
}

std::string
FlashMapNotes (
  const flash::FFS_TREE  &Tree
  )
{
  std::string Notes;
  bool        Module = false;
  for (size_t Index = 0; Index < Tree.Nodes.size (); Index++) {
    const flash::TREE_NODE &Node = Tree.Nodes[Index];
    bool                    IsModule = IsFile (Node, MODULE_FILE_GUID);
    if (!IsModule && !IsFile (Node, SETUP_DEFAULTS_FILE_GUID)) {
      continue;
    }
    Module = Module || IsModule;
    int Volume = Node.Parent;
    while (Volume >= 0 && Tree.Nodes[Volume].Kind != flash::NODE_KIND::Volume) {
      Volume = Tree.Nodes[Volume].Parent;
    }
    Notes += FormatText ("%s: 0x%zX bytes at 0x%zX of %s, in volume %s\n", IsModule ? "PlatformInfo (this module)" : "Setup defaults file",
                     static_cast<size_t>(Node.Size), Node.Offset, Node.Buffer == 0 ? "the image" : "decoded data",
                     Volume >= 0 ? flash::VolumeLabel (Tree, Volume).c_str () : "(none)");
  }
  if (!Module) {
    Notes += "PlatformInfo (this module): not in this image (the simulator runs the module of its own build)\n";
  }
  return Notes;
}

} // namespace report
