/** @file
  The command examples of README.md and of the Markdown files in docs/, run
  as they are written.

  In a fenced block, a line that starts with "$ " is a command; the lines
  after it, up to the next command or the end of the block, are the output
  it shows (standard output and standard error as a terminal shows them).
  A command ending in "\" goes on on the next line; a here-document
  (<<'EOF' ... EOF) is part of its command. The commands of one document
  run in order in one scratch folder that holds the tree's top-level folders
  (boards/, Tools/, ...), with platforminfo-sim on the PATH, so a later
  example can use a file an earlier one made.

  Every command runs; one that shows output must print exactly that, where
  a line "..." stands for any number of lines and "..." inside a line for
  any text (the way to leave out what is long or what changes from run to
  run); a line of "..." may be indented as the lines around it. A block after the line "<!-- doc-test: skip -->" is not run: it
  needs what the tests do not have (a BMC over ssh, a second machine). A
  block after "<!-- doc-test: needs /path/to/FILE -->" runs with FILE linked
  into the scratch folder under its own name, and is skipped with a message
  where FILE is not installed (Debian's OVMF image, say).
**/
#include "CliFixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

/** Wall-clock bound of one example command. **/
constexpr int EXAMPLE_SECONDS = 120;

struct EXAMPLE {
  size_t                     Line = 0;       // of the command in the document
  std::string                Needs;          // a file the block needs, linked into the scratch folder
  std::string                Command;
  std::vector<std::string>   Output;         // as shown; empty: none shown
};

std::string
TrimRight (
  std::string  Text
  )
{
  while (!Text.empty () && std::isspace (static_cast<unsigned char>(Text.back ()))) {
    Text.pop_back ();
  }
  return Text;
}

std::vector<std::string>
SplitLines (
  const std::string  &Text
  )
{
  std::vector<std::string> Lines;
  std::istringstream       Stream (Text);
  for (std::string Line; std::getline (Stream, Line);) {
    Lines.push_back (TrimRight (Line));
  }
  return Lines;
}

/** The here-document terminator a command opens ("EOF" for <<'EOF'), or "". **/
std::string
HereDocument (
  const std::string  &Command
  )
{
  size_t At = Command.find ("<<");
  if (At == std::string::npos) {
    return "";
  }
  std::string Word = Command.substr (At + 2);
  Word.erase (0, Word.find_first_not_of (" -"));
  Word = Word.substr (0, Word.find_first_of (" ;|&>"));
  Word.erase (std::remove (Word.begin (), Word.end (), '\''), Word.end ());
  Word.erase (std::remove (Word.begin (), Word.end (), '"'), Word.end ());
  return Word;
}

/** The examples of a Markdown document, in order. **/
std::vector<EXAMPLE>
Examples (
  const std::string  &Document
  )
{
  std::vector<EXAMPLE>     List;
  std::vector<std::string> Lines = SplitLines (Document);
  bool                     InBlock = false;
  bool                     Skip    = false;
  bool                     SkipNext = false;
  std::string              Needs, NeedsNext;
  size_t                   Indent  = 0;
  bool                     Command = false;      // the block has had a command: its lines are output
  for (size_t Index = 0; Index < Lines.size (); Index++) {
    const std::string &Raw     = Lines[Index];
    size_t             First   = Raw.find_first_not_of (' ');
    std::string        Trimmed = First == std::string::npos ? std::string () : Raw.substr (First);
    if (Trimmed.rfind ("```", 0) == 0) {
      InBlock = !InBlock;
      if (InBlock) {
        Indent    = First;
        Skip      = SkipNext;
        SkipNext  = false;
        Needs     = NeedsNext;
        NeedsNext.clear ();
        Command  = false;
      }
      continue;
    }
    if (!InBlock) {
      const std::string NeedsMark = "<!-- doc-test: needs ";
      if (Trimmed == "<!-- doc-test: skip -->") {
        SkipNext = true;
      } else if (Trimmed.rfind (NeedsMark, 0) == 0 && Trimmed.size () > NeedsMark.size () + 4) {
        NeedsNext = Trimmed.substr (NeedsMark.size (), Trimmed.size () - NeedsMark.size () - 4);
      } else if (!Trimmed.empty ()) {
        SkipNext = SkipNext && Trimmed.rfind ("<!--", 0) == 0;
        if (Trimmed.rfind ("<!--", 0) != 0) {
          NeedsNext.clear ();
        }
      }
      continue;
    }
    if (Skip) {
      continue;
    }

    std::string Line = Raw.size () >= Indent ? Raw.substr (Indent) : Trimmed;
    if (Line.rfind ("$ ", 0) == 0) {
      EXAMPLE Example;
      Example.Line    = Index + 1;
      Example.Needs   = Needs;
      Example.Command = Line.substr (2);
      while (!Example.Command.empty () && Example.Command.back () == '\\' && Index + 1 < Lines.size ()) {
        Index++;
        Example.Command.pop_back ();
        Example.Command += "\n" + Lines[Index].substr (std::min (Indent, Lines[Index].size ()));
      }
      if (std::string End = HereDocument (Example.Command); !End.empty ()) {
        while (Index + 1 < Lines.size ()) {
          Index++;
          std::string Next = Lines[Index].substr (std::min (Indent, Lines[Index].size ()));
          Example.Command += "\n" + Next;
          if (Next == End) {
            break;
          }
        }
      }
      List.push_back (std::move (Example));
      Command = true;
    } else if (Command) {
      List.back ().Output.push_back (Line);
    }
  }
  return List;
}

/** One shown line against one printed line; "..." inside the shown line stands for any text. **/
bool
LineMatches (
  const std::string  &Shown,
  const std::string  &Printed
  )
{
  std::vector<std::string> Pieces;
  for (size_t Start = 0;;) {
    size_t At = Shown.find ("...", Start);
    Pieces.push_back (Shown.substr (Start, At == std::string::npos ? std::string::npos : At - Start));
    if (At == std::string::npos) {
      break;
    }
    Start = At + 3;
  }
  if (Pieces.size () == 1) {
    return Shown == Printed;
  }
  if (Printed.rfind (Pieces.front (), 0) != 0) {
    return false;
  }
  size_t Position = Pieces.front ().size ();
  for (size_t Index = 1; Index + 1 < Pieces.size (); Index++) {
    size_t At = Printed.find (Pieces[Index], Position);
    if (At == std::string::npos) {
      return false;
    }
    Position = At + Pieces[Index].size ();
  }
  const std::string &Last = Pieces.back ();
  return Printed.size () >= Position + Last.size () && Printed.compare (Printed.size () - Last.size (), Last.size (), Last) == 0;
}

/** The shown output against the printed one; a shown line "..." stands for any number of lines. **/
bool
OutputMatches (
  const std::vector<std::string>  &Shown,
  const std::vector<std::string>  &Printed
  )
{
  // Match[i][j]: the first i shown lines against the first j printed ones.
  std::vector<std::vector<char>> Match (Shown.size () + 1, std::vector<char>(Printed.size () + 1, 0));
  Match[0][0] = 1;
  for (size_t I = 1; I <= Shown.size (); I++) {
    bool Any = Shown[I - 1].find_first_not_of (' ') != std::string::npos &&
               Shown[I - 1].substr (Shown[I - 1].find_first_not_of (' ')) == "...";
    for (size_t J = 0; J <= Printed.size (); J++) {
      if (Any) {
        Match[I][J] = Match[I - 1][J] || (J > 0 && Match[I][J - 1]);
      } else {
        Match[I][J] = J > 0 && Match[I - 1][J - 1] && LineMatches (Shown[I - 1], Printed[J - 1]);
      }
    }
  }
  return Match[Shown.size ()][Printed.size ()] != 0;
}

std::vector<std::string>
Documents (
  VOID
  )
{
  const fs::path           Source = PLATFORMINFO_SOURCE_DIR;
  std::vector<std::string> List   = { "README.md" };
  std::vector<std::string> Docs;
  std::error_code          Code;
  for (const auto &Entry : fs::directory_iterator (Source / "docs", Code)) {
    if (Entry.path ().extension () == ".md") {
      Docs.push_back ("docs/" + Entry.path ().filename ().string ());
    }
  }
  std::sort (Docs.begin (), Docs.end ());
  List.insert (List.end (), Docs.begin (), Docs.end ());
  return List;
}

class DocExamplesTest : public CliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P (DocExamplesTest, EveryShownOutputIsPrinted)
{
  // The docs show the 64-bit host program: with 4-byte pointers the module
  // prints its pointers with 8 digits instead of 16, and the console takes
  // less virtual time.
  if (sizeof (void *) != 8) {
    GTEST_SKIP () << "the examples show the output of a 64-bit build";
  }
  const fs::path       Source  = PLATFORMINFO_SOURCE_DIR;
  std::vector<EXAMPLE> List    = Examples (ReadText (Source / GetParam ()));
  size_t               Checked = 0;

  //
  // The tree's top-level entries, seen from the scratch folder: examples
  // name boards/..., Tools/... as from the top of the tree.
  //
  for (const auto &Entry : fs::directory_iterator (Source)) {
    std::string Name = Entry.path ().filename ().string ();
    if (Name != "build" && Name[0] != '.') {
      std::error_code Code;
      fs::create_symlink (Entry.path (), mDir / Name, Code);
    }
  }
  const std::string Bin = fs::path (PLATFORMINFO_SIM_EXE).parent_path ().string ();

  std::vector<std::string> Missing;
  for (const EXAMPLE &Example : List) {
    if (!Example.Needs.empty ()) {
      const fs::path Needed = Example.Needs;
      if (!fs::exists (Needed)) {
        if (std::find (Missing.begin (), Missing.end (), Example.Needs) == Missing.end ()) {
          Missing.push_back (Example.Needs);
        }
        continue;
      }
      std::error_code Code;
      fs::create_symlink (Needed, mDir / Needed.filename (), Code);
    }
    WriteFile (mDir / "example.sh", "exec 2>&1\nexport PATH='" + Bin + "':\"$PATH\"\ncd '" + mDir.string () +
                                    "' || exit 99\n" + Example.Command + "\n");
    // A command that hangs fails its document rather than the whole run.
    RUN Result = RunCommand ("timeout " + std::to_string (EXAMPLE_SECONDS) + " bash '" + (mDir / "example.sh").string () +
                             "'");
    if (Example.Output.empty ()) {
      continue;
    }

    Checked++;
    std::vector<std::string> Printed = SplitLines (Result.Out);
    std::string              Shown;
    for (const std::string &Line : Example.Output) {
      Shown += Line + "\n";
    }
    EXPECT_TRUE (OutputMatches (Example.Output, Printed))
      << GetParam () << ":" << Example.Line << ": $ " << Example.Command << "\n--- shown:\n" << Shown
      << "--- printed (exit " << Result.Exit << "):\n" << Result.Out;
  }

  // A document without examples that show output (design notes) has nothing to hold.
  (VOID)Checked;
  for (const std::string &File : Missing) {
    std::printf ("note: %s: the examples that need %s did not run (it is not installed)\n", GetParam ().c_str (),
                 File.c_str ());
  }
}

INSTANTIATE_TEST_SUITE_P (Docs, DocExamplesTest, ::testing::ValuesIn (Documents ()),
                          [](const ::testing::TestParamInfo<std::string> &Info) {
                            std::string Name = Info.param;
                            for (char &Character : Name) {
                              if (!std::isalnum (static_cast<unsigned char>(Character))) {
                                Character = '_';
                              }
                            }
                            return Name;
                          });

/** The matching rules themselves, on made-up text. **/
TEST (DocExamplesMatch, EllipsisLinesAndEllipsisInsideALine)
{
  struct CASE {
    std::vector<std::string>  Shown;
    std::vector<std::string>  Printed;
    bool                      Matches;
  };
  const CASE Cases[] = {
    { { "a", "b" },              { "a", "b" },            true  },
    { { "a", "b" },              { "a", "b", "c" },       false },   // nothing left over
    { { "a", "..." },            { "a", "b", "c" },       true  },
    { { "...", "c" },            { "a", "b", "c" },       true  },
    { { "a", "...", "c" },       { "a", "c" },            true  },   // "..." is zero lines too
    { { "a", "...", "d" },       { "a", "b", "c" },       false },
    { { "x ... ms" },            { "x 90.983 ms" },       true  },
    { { "x ... ms" },            { "x 90.983 s" },        false },
    { { "a ..., b ..." },        { "a 1, b 2" },          true  },
    { { "ab...ba" },             { "aba" },               false },   // the pieces may not overlap
    { { "a", "  ...", "c" },     { "a", "  b", "c" },     true  },   // an indented "..." is lines too
  };
  for (const CASE &Case : Cases) {
    EXPECT_EQ (OutputMatches (Case.Shown, Case.Printed), Case.Matches)
      << ::testing::PrintToString (Case.Shown) << " vs " << ::testing::PrintToString (Case.Printed);
  }
}

} // namespace
