/** @file
  Headless chromium runs and the PNG decoder of the browser checks.
**/
#include "BrowserCheck.h"

#include <zlib.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace browser {

namespace {

/** Seconds one chromium run may take before it is given up. **/
constexpr int RUN_TIMEOUT_SECONDS = 120;

// Wraps Text in single quotes so that the shell takes it as one literal word. A quote inside
// closes the string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
std::string
Quote (const std::string &Text)
{
  std::string Quoted = "'";
  for (char Character : Text) {
    if (Character == '\'') {
      Quoted += "'\\''";
    } else {
      Quoted += Character;
    }
  }
  return Quoted + "'";
}

// A file that cannot be opened reads as an empty string, so a run that left no output or log needs
// no special case.
std::string
ReadWhole (const std::filesystem::path &Path)
{
  std::ifstream      In (Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf ();
  return Text.str ();
}

/** A new empty folder under the temporary folder. **/
std::filesystem::path
NewEmptyFolder (const char *Prefix)
{
  // mkdtemp needs six X characters at the end and writes the chosen name over them, hence the
  // writable, NUL-terminated copy.
  std::string Pattern = (std::filesystem::temp_directory_path () / (std::string (Prefix) + "XXXXXX")).string ();
  std::vector<char> Buffer (Pattern.begin (), Pattern.end ());
  Buffer.push_back ('\0');
  if (mkdtemp (Buffer.data ()) == nullptr) {
    return {};
  }
  return std::filesystem::path (Buffer.data ());
}

std::string
FileUrl (const std::string &File)
{
  std::string Absolute = std::filesystem::absolute (File).string ();
  std::string Url      = "file://";
  for (unsigned char Character : Absolute) {
    if (std::isalnum (Character) || std::strchr ("/-._~", Character) != nullptr) {
      Url += (char)Character;
    } else {
      char Escape[4];
      std::snprintf (Escape, sizeof (Escape), "%%%02X", Character);
      Url += Escape;
    }
  }
  return Url;
}

// Gives each run a new folder holding its profile, output and log, so runs share no browser state.
// The command goes through the shell, which is why the program, options and paths pass through
// Quote. If the folder cannot be made, only Log is set and nothing is started.
RUN_RESULT
Run (const std::string &Chromium, const std::vector<std::string> &Options, const std::string &File)
{
  RUN_RESULT            Result;
  std::filesystem::path Work = NewEmptyFolder ("platforminfo-browser-");
  if (Work.empty ()) {
    Result.Log = "cannot make a profile folder";
    return Result;
  }
  std::filesystem::path Profile = Work / "profile";
  std::filesystem::create_directory (Profile);

  std::string Command = "timeout " + std::to_string (RUN_TIMEOUT_SECONDS) + " " + Quote (Chromium) +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --disable-default-apps --disable-extensions"
                        " --enable-logging=stderr --v=0 --user-data-dir=" + Quote (Profile.string ());
  // Chromium refuses to start as root with its sandbox on.
  if (geteuid () == 0) {
    Command += " --no-sandbox";
  }
  for (const std::string &Option : Options) {
    Command += " " + Quote (Option);
  }
  Command += " " + Quote (FileUrl (File)) + " >" + Quote ((Work / "out").string ()) + " 2>" +
             Quote ((Work / "log").string ()) + " </dev/null";
  int Status      = std::system (Command.c_str ());
  // system returns a wait status, not an exit code. -1 stands for a shell that could not be
  // started or did not exit normally; when the time limit strikes, timeout itself exits with 124.
  Result.ExitCode = (Status != -1 && WIFEXITED (Status)) ? WEXITSTATUS (Status) : -1;
  // Both files lie inside Work, so they have to be read before the folder is removed.
  Result.Output   = ReadWhole (Work / "out");
  Result.Log      = ReadWhole (Work / "log");
  Result.Console  = ConsoleMessages (Result.Log);
  std::error_code Ignored;
  // The error_code overload does not throw on a failed removal, so leftovers in the folder cannot
  // cost the caller the result.
  std::filesystem::remove_all (Work, Ignored);
  return Result;
}

// The casts come before the shifts because a byte promoted to signed int could overflow when
// shifted by 24. Bytes 00 00 01 00 give 256.
uint32_t
BigEndian32 (const uint8_t *Bytes)
{
  return ((uint32_t)Bytes[0] << 24) | ((uint32_t)Bytes[1] << 16) | ((uint32_t)Bytes[2] << 8) | Bytes[3];
}

// Returns the neighbour closest to Left + Up - UpLeft, with ties going to Left, then Up. The tie
// order is part of the PNG format, so changing it would corrupt decoded rows. For 10, 20 and 15
// the estimate is 15, the distances are 5, 5 and 0, and UpLeft is chosen.
int
Paeth (int Left, int Up, int UpLeft)
{
  int Estimate = Left + Up - UpLeft;
  int ToLeft   = std::abs (Estimate - Left);
  int ToUp     = std::abs (Estimate - Up);
  int ToCorner = std::abs (Estimate - UpLeft);
  if (ToLeft <= ToUp && ToLeft <= ToCorner) {
    return Left;
  }
  return ToUp <= ToCorner ? Up : UpLeft;
}

} // namespace

std::string
FindChromium ()
{
  // A non-empty variable settles the matter: if it names something that cannot be executed, the
  // result is empty and PATH is not searched.
  if (const char *Given = std::getenv ("PLATFORMINFO_CHROMIUM"); Given != nullptr && *Given != '\0') {
    return access (Given, X_OK) == 0 ? std::string (Given) : std::string ();
  }
  const char *Path = std::getenv ("PATH");
  std::stringstream Folders (Path != nullptr ? Path : "/usr/bin:/bin");
  std::string       Folder;
  while (std::getline (Folders, Folder, ':')) {
    // Folder order outranks name order: chromium-browser in an earlier folder wins over chromium
    // in a later one.
    for (const char *Name : { "chromium", "chromium-browser" }) {
      std::filesystem::path Candidate = std::filesystem::path (Folder) / Name;
      if (access (Candidate.c_str (), X_OK) == 0) {
        return Candidate.string ();
      }
    }
  }
  return {};
}

std::vector<std::string>
ConsoleMessages (
  const std::string &Log
  )
{
  std::vector<std::string> Messages;
  std::stringstream        Lines (Log);
  std::string              Line;
  while (std::getline (Lines, Line)) {
    size_t At = Line.find (":CONSOLE");
    if (At == std::string::npos) {
      continue;
    }
    // The search starts at the marker, so a bracket earlier in the line is not mistaken for the
    // end of the log prefix. What follows "] " is kept, source note included; a line without it is
    // kept whole.
    size_t Text = Line.find ("] ", At);
    Messages.push_back (Text == std::string::npos ? Line : Line.substr (Text + 2));
  }
  return Messages;
}

// Chromium prints the page's DOM to standard output, so the caller finds it in Output.
RUN_RESULT
DumpDom (
  const std::string &Chromium,
  const std::string &File
  )
{
  return Run (Chromium, { "--dump-dom" }, File);
}

// The picture goes to Png, outside the run's own folder, so it outlives the cleanup in Run. Output
// does not carry it.
RUN_RESULT
Screenshot (
  const std::string &Chromium,
  const std::string &File,
  const std::string &Png,
  unsigned          Width,
  unsigned          Height
  )
{
  return Run (Chromium,
              { "--hide-scrollbars", "--window-size=" + std::to_string (Width) + "," + std::to_string (Height),
                "--screenshot=" + std::filesystem::absolute (Png).string () },
              File);
}

// Walks the chunks, joins the image data, inflates it and then undoes the row filters. On failure
// Error says why, and Image may already hold a size or some rows, so use it only after true.
bool
DecodePng (
  const std::vector<uint8_t> &File,
  IMAGE                      &Image,
  std::string                &Error
  )
{
  static const uint8_t SIGNATURE[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
  if (File.size () < sizeof (SIGNATURE) || std::memcmp (File.data (), SIGNATURE, sizeof (SIGNATURE)) != 0) {
    Error = "not a PNG file";
    return false;
  }
  std::vector<uint8_t> Compressed;
  bool                 HaveHeader = false;
  unsigned             ColourType = 0;
  // The 12 bytes are a chunk's length, type and CRC, 4 each. This condition also keeps the
  // subtraction in the length check below from wrapping.
  for (size_t At = sizeof (SIGNATURE); At + 12 <= File.size ();) {
    uint32_t    Length = BigEndian32 (&File[At]);
    std::string Type (reinterpret_cast<const char *>(&File[At + 4]), 4);
    if (Length > File.size () - At - 12) {
      Error = "chunk " + Type + " runs past the end of the file";
      return false;
    }
    const uint8_t *Data = &File[At + 8];
    if (Type == "IHDR" && Length >= 13) {
      Image.Width  = BigEndian32 (Data);
      Image.Height = BigEndian32 (Data + 4);
      ColourType   = Data[9];
      if (Data[8] != 8 || (ColourType != 2 && ColourType != 6) || Data[12] != 0) {
        Error = "only 8-bit, non-interlaced RGB or RGBA is read";
        return false;
      }
      // The limit bounds the allocations below: at most 16384 rows of 16384 * 4 + 1 bytes, about 1
      // GiB.
      if (Image.Width == 0 || Image.Height == 0 || Image.Width > 16384 || Image.Height > 16384) {
        Error = "image size out of range";
        return false;
      }
      HaveHeader = true;
    } else if (Type == "IDAT") {
      // The IDAT chunks are pieces of one zlib stream, cut at arbitrary points, so they can only
      // be inflated once joined.
      Compressed.insert (Compressed.end (), Data, Data + Length);
    } else if (Type == "IEND") {
      break;
    }
    At += 12 + Length;
  }
  if (!HaveHeader) {
    Error = "no IHDR chunk";
    return false;
  }
  Image.Channels    = ColourType == 6 ? 4 : 3;
  size_t    Stride  = (size_t)Image.Width * Image.Channels;
  // Each row is preceded by one filter byte: a 2 x 2 RGB image has a stride of 6 and inflates to
  // 14 bytes.
  uLongf    RawSize = (uLongf)((Stride + 1) * Image.Height);
  std::vector<uint8_t> Raw (RawSize);
  // uncompress stores the length it produced in RawSize. A stream that is too short can still
  // return Z_OK, so the length is compared as well.
  if (uncompress (Raw.data (), &RawSize, Compressed.data (), (uLong)Compressed.size ()) != Z_OK ||
      RawSize != Raw.size ()) {
    Error = "image data does not inflate to the image size";
    return false;
  }
  Image.Pixels.assign (Stride * Image.Height, 0);
  for (unsigned Row = 0; Row < Image.Height; Row++) {
    uint8_t        Filter = Raw[Row * (Stride + 1)];
    const uint8_t *In     = &Raw[Row * (Stride + 1) + 1];
    uint8_t       *Out    = &Image.Pixels[Row * Stride];
    const uint8_t *Above  = Row > 0 ? Out - Stride : nullptr;
    for (size_t Byte = 0; Byte < Stride; Byte++) {
      // Neighbours come from Out, already decoded, which is why rows and bytes go in ascending
      // order. Left lies one whole pixel back, on the same channel; neighbours outside the image
      // count as 0.
      int Left   = Byte >= Image.Channels ? Out[Byte - Image.Channels] : 0;
      int Up     = Above != nullptr ? Above[Byte] : 0;
      int Corner = (Above != nullptr && Byte >= Image.Channels) ? Above[Byte - Image.Channels] : 0;
      int Value  = In[Byte];
      switch (Filter) {
        case 0: break;
        case 1: Value += Left; break;
        case 2: Value += Up; break;
        case 3: Value += (Left + Up) / 2; break;
        case 4: Value += Paeth (Left, Up, Corner); break;
        default:
          Error = "unknown row filter " + std::to_string (Filter);
          return false;
      }
      // Filter arithmetic is modulo 256, so the cast drops the carry: 200 + 100 is stored as 44.
      Out[Byte] = (uint8_t)Value;
    }
  }
  return true;
}

// Takes the top-left pixel as the background and returns the share of pixels that differ from it,
// alpha included: 25 of 100 give 0.25. A single-colour or empty image gives 0.
double
InkShare (
  const IMAGE &Image
  )
{
  size_t Count = (size_t)Image.Width * Image.Height;
  if (Count == 0) {
    return 0;
  }
  size_t Ink = 0;
  for (size_t Pixel = 0; Pixel < Count; Pixel++) {
    if (std::memcmp (&Image.Pixels[Pixel * Image.Channels], Image.Pixels.data (), Image.Channels) != 0) {
      Ink++;
    }
  }
  return (double)Ink / (double)Count;
}

// Counting stops once Limit colours are found, so a result equal to Limit means at least that
// many. Alpha is ignored.
size_t
DistinctColours (
  const IMAGE &Image,
  size_t      Limit
  )
{
  std::set<uint32_t> Colours;
  size_t             Count = (size_t)Image.Width * Image.Height;
  for (size_t Pixel = 0; Pixel < Count && Colours.size () < Limit; Pixel++) {
    const uint8_t *P = &Image.Pixels[Pixel * Image.Channels];
    Colours.insert ((uint32_t)P[0] << 16 | (uint32_t)P[1] << 8 | P[2]);
  }
  return Colours.size ();
}

} // namespace browser
