/**
  elf-to-peim: turn a freestanding i686 ELF image into a PE32 image and an
  FFS file for a PI firmware volume.

    elf-to-peim pe ELF -o OUT.efi [--subsystem driver|application]
    elf-to-peim ffs IMAGE.efi -o OUT.ffs --guid GUID [--type peim|driver|application|freeform]
                [--depex GUID]... [--name TEXT]

  pe:  the ELF must be linked with --emit-relocs, each output section on a
       40h boundary and the first one at least 200h above a 4 KiB boundary
       (room for the PE headers).
  ffs: --depex adds a PEI dependency expression that needs every named PPI
       (PUSH each, AND, END); --name adds a user-interface section.
       --type freeform makes a free-form file (02h) that carries the input,
       whatever it is, as a raw section (19h) instead of a PE32 section, for
       data a PEIM finds by the file's name (a FRU image, for example).

  Exit status: 0 on success, 1 when the input cannot be converted, 2 for a
  usage error.
**/
#include <Formats/PeImage/PeImage.h>
#include <Tools/Common/AtomicFile.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int
Usage (
  const char  *Message
  )
{
  if (Message != nullptr) {
    std::fprintf (stderr, "elf-to-peim: %s\n", Message);
  }
  std::fprintf (stderr,
                "usage: elf-to-peim pe ELF -o OUT.efi [--subsystem driver|application]\n"
                "       elf-to-peim ffs IMAGE.efi -o OUT.ffs --guid GUID [--type peim|driver|application|freeform]\n"
                "                   [--depex GUID]... [--name TEXT]\n");
  return 2;
}

bool
ReadFile (
  const std::string     &Path,
  std::vector<uint8_t>  *Bytes
  )
{
  std::ifstream In (Path, std::ios::binary);
  if (!In) {
    return false;
  }
  Bytes->assign (std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad ();
}

} // namespace

int
main (
  int   argc,
  char  **argv
  )
{
  if (argc < 2) {
    return Usage (nullptr);
  }
  std::string              Command = argv[1];
  std::string              Input, Output, Subsystem = "driver", Type = "peim", Name, Guid;
  std::vector<std::string> Depex;
  for (int Index = 2; Index < argc; Index++) {
    std::string Argument = argv[Index];
    auto        Value    = [&] () -> const char * { return Index + 1 < argc ? argv[++Index] : nullptr; };
    const char  *Text    = nullptr;
    if (Argument == "-o" || Argument == "--subsystem" || Argument == "--type" || Argument == "--depex" ||
        Argument == "--name" || Argument == "--guid") {
      Text = Value ();
      if (Text == nullptr) {
        return Usage ((Argument + " needs a value").c_str ());
      }
    }
    if (Argument == "-o") {
      Output = Text;
    } else if (Argument == "--subsystem") {
      Subsystem = Text;
    } else if (Argument == "--type") {
      Type = Text;
    } else if (Argument == "--depex") {
      Depex.push_back (Text);
    } else if (Argument == "--name") {
      Name = Text;
    } else if (Argument == "--guid") {
      Guid = Text;
    } else if (Argument == "-h" || Argument == "--help") {
      Usage (nullptr);
      return 0;
    } else if (!Argument.empty () && Argument[0] == '-') {
      return Usage (("unknown option '" + Argument + "'").c_str ());
    } else if (Input.empty ()) {
      Input = Argument;
    } else {
      return Usage (("unexpected argument '" + Argument + "'").c_str ());
    }
  }
  if (Input.empty () || Output.empty ()) {
    return Usage ("an input file and -o OUT are required");
  }
  std::string Named;
  if (tools::OutputIsAnInput (Output, { Input }, &Named)) {
    std::fprintf (stderr, "elf-to-peim: -o %s names the input %s; the input is never changed: write to another file\n",
                  Output.c_str (), Named.c_str ());
    return 2;
  }

  std::vector<uint8_t> Bytes;
  if (!ReadFile (Input, &Bytes)) {
    std::fprintf (stderr, "elf-to-peim: %s: cannot be read\n", Input.c_str ());
    return 1;
  }

  std::vector<uint8_t> Result;
  std::string          Error;
  std::string          Summary;
  if (Command == "pe") {
    peimage::PE_OPTIONS Options;
    if (Subsystem == "driver") {
      Options.Subsystem = peimage::PE_SUBSYSTEM::EfiBootServiceDriver;
    } else if (Subsystem == "application") {
      Options.Subsystem = peimage::PE_SUBSYSTEM::EfiApplication;
    } else {
      return Usage (("--subsystem takes driver or application, not '" + Subsystem + "'").c_str ());
    }
    peimage::PE_REPORT Report;
    if (!peimage::ElfToPe32 (Bytes, Options, &Result, &Report, &Error)) {
      std::fprintf (stderr, "elf-to-peim: %s: %s\n", Input.c_str (), Error.c_str ());
      return 1;
    }
    char Line[160];
    std::snprintf (Line, sizeof Line, "%s: PE32 image base %08Xh, entry at %Xh, %u bytes, %u base relocations; sections:",
                   Output.c_str (), Report.ImageBase, Report.EntryPoint, Report.SizeOfImage, Report.Relocations);
    Summary = Line;
    for (const std::string &Section : Report.Sections) {
      Summary += " [" + Section + "]";
    }
    Summary += "\n";
  } else if (Command == "ffs") {
    peimage::FFS_OPTIONS Options;
    if (!peimage::ParseGuid (Guid, &Options.Name)) {
      return Usage ("--guid takes a GUID XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
    }
    if (Type == "peim") {
      Options.Type = 0x06;
    } else if (Type == "driver") {
      Options.Type = 0x07;
    } else if (Type == "application") {
      Options.Type = 0x09;
    } else if (Type == "freeform") {
      Options.Type             = 0x02;   // EFI_FV_FILETYPE_FREEFORM
      Options.ImageSectionType = 0x19;   // EFI_SECTION_RAW
      Options.ImageAlignment   = 4;
    } else {
      return Usage (("--type takes peim, driver, application or freeform, not '" + Type + "'").c_str ());
    }
    for (const std::string &Text : Depex) {
      peimage::GUID_BYTES Ppi;
      if (!peimage::ParseGuid (Text, &Ppi)) {
        return Usage (("--depex takes a GUID, not '" + Text + "'").c_str ());
      }
      Options.DepexPush.push_back (Ppi);
    }
    Options.UiName = Name;
    // An image file carries a PE32 section; a free-form file carries any
    // data in a raw section, so only the former is checked for its kind.
    if (Options.Type != 0x02 && !peimage::CheckPe32Image (Bytes, &Error)) {
      std::fprintf (stderr, "elf-to-peim: %s: %s\n", Input.c_str (), Error.c_str ());
      return 1;
    }
    if (!peimage::BuildFfsFile (Bytes, Options, &Result, &Error)) {
      std::fprintf (stderr, "elf-to-peim: %s: %s\n", Input.c_str (), Error.c_str ());
      return 1;
    }
    Summary = Output + ": FFS file " + Guid + ", " + std::to_string (Result.size ()) + " bytes\n";
  } else {
    return Usage (("unknown command '" + Command + "'").c_str ());
  }

  // Whole or not at all: a failed or interrupted write leaves OUT as it was.
  if (!tools::WriteFileAtomically (Output, Result.data (), Result.size (), &Error)) {
    std::fprintf (stderr, "elf-to-peim: %s\n", Error.c_str ());
    return 1;
  }
  std::fputs (Summary.c_str (), stdout);
  return 0;
}
