/** @file
  Output files are written whole or not at all, and never over an input:
  every command that writes a file (`fru build -o`, `setup build -o`,
  `flash add -o`, `elf-to-peim pe` and `ffs`) runs once under a file-size
  limit smaller than its output, once to the end, and once with `-o`
  naming one of its inputs; a 64 MiB `flash add` is stopped by SIGTERM in
  the middle of its write. After each, the old output is there byte for
  byte (or the whole new one) and no temporary file is left beside it.
**/
#include "CliFixture.h"

#include <Formats/FirmwareVolume/FlashImage.h>
#include <Formats/PeImage/Test/ElfTestImage.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t MIB = 1u << 20;

const std::string OLD_OUTPUT = "the output of an earlier run\n";

struct CHILD_RESULT {
  int          Exit   = -1;    // exit status, -1 when ended by a signal
  int          Signal = 0;
  std::string  Err;
};

/** Argv run with its standard error read through a pipe (a file-size limit does not touch a pipe). **/
class CHILD {
public:
  CHILD (
    const std::vector<std::string>  &Argv,
    rlim_t                          FileSizeLimit = RLIM_INFINITY
    )
  {
    int Pipe[2];
    EXPECT_EQ (pipe (Pipe), 0);
    mPid = fork ();
    if (mPid == 0) {
      struct rlimit Limit = { FileSizeLimit, FileSizeLimit };
      setrlimit (RLIMIT_FSIZE, &Limit);
      int Null = open ("/dev/null", O_RDWR);
      dup2 (Null, 0);
      dup2 (Null, 1);
      dup2 (Pipe[1], 2);
      close (Pipe[0]);
      std::vector<char *> Args;
      for (const std::string &Arg : Argv) {
        Args.push_back (const_cast<char *>(Arg.c_str ()));
      }
      Args.push_back (nullptr);
      execv (Args[0], Args.data ());
      _exit (127);
    }
    close (Pipe[1]);
    mErr = Pipe[0];
  }

  pid_t Pid () const { return mPid; }

  CHILD_RESULT
  Wait ()
  {
    CHILD_RESULT Result;
    char         Buffer[4096];
    ssize_t      Count;
    while ((Count = read (mErr, Buffer, sizeof Buffer)) > 0) {
      Result.Err.append (Buffer, static_cast<size_t>(Count));
    }
    close (mErr);
    int Status = 0;
    waitpid (mPid, &Status, 0);
    if (WIFEXITED (Status)) {
      Result.Exit = WEXITSTATUS (Status);
    } else if (WIFSIGNALED (Status)) {
      Result.Signal = WTERMSIG (Status);
    }
    return Result;
  }

private:
  pid_t  mPid = -1;
  int    mErr = -1;
};

class AtomicOutputTest : public CliTest {
protected:
  VOID
  SetUp () override
  {
    CliTest::SetUp ();
    const std::string Source = PLATFORMINFO_SOURCE_DIR;
    WriteFile (mDir / "fru.toml", ReadText (Source + "/boards/fru/frost-creek.toml"));
    WriteFile (mDir / "setup.toml", ReadText (Source + "/Formats/SetupDefaults/examples/plain.toml"));
    WriteFile (mDir / "other.toml", "[file]\nname = \"22222222-0000-0000-0000-000000000001\"\n[[section]]\n");
    ASSERT_EQ (Run ("setup build '" + Path ("other.toml") + "' -o '" + Path ("other.ffs") + "'").Exit, 0);
    std::vector<uint8_t> Volume;
    std::string          Error;
    ASSERT_TRUE (flash::BuildVolume ({}, 0x10000, &Volume, &Error)) << Error;
    WriteFile (mDir / "image.fd", std::string (Volume.begin (), Volume.end ()));
    elftest::Bytes Elf = elftest::MakeElf (elftest::SmallImage (), 0x1200);
    WriteFile (mDir / "peim.elf", std::string (Elf.begin (), Elf.end ()));
    ASSERT_EQ (Sim ({ ELF_TO_PEIM_EXE, "pe", Path ("peim.elf"), "-o", Path ("peim.efi") }).Exit, 0);
  }

  std::string Path (const std::string &Name) const { return (mDir / Name).string (); }

  CHILD_RESULT
  Sim (
    const std::vector<std::string>  &Argv,
    rlim_t                          FileSizeLimit = RLIM_INFINITY
    )
  {
    CHILD Child (Argv, FileSizeLimit);
    return Child.Wait ();
  }

  /** Names in the scratch folder that a write leaves behind when it does not clean up. **/
  std::vector<std::string>
  Leftovers () const
  {
    std::vector<std::string> Names;
    for (const auto &Entry : fs::directory_iterator (mDir)) {
      std::string Name = Entry.path ().filename ().string ();
      if (Name.find (".tmp-") != std::string::npos) {
        Names.push_back (Name);
      }
    }
    return Names;
  }
};

/** A command that writes OUT, and the bytes its output has at least (more than the 100 the limit lets through). **/
struct WRITER {
  const char                  *Name;
  std::vector<std::string>    Arguments;    // OUT stands for the output file
  size_t                      OutputBytes;
};

std::vector<WRITER>
Writers ()
{
  const std::string Sim = PLATFORMINFO_SIM_EXE;
  return {
    { "fru build",       { Sim, "fru build", "fru.toml", "-o", "OUT" },                                 101 },
    { "setup build",     { Sim, "setup build", "setup.toml", "-o", "OUT" },                             4096 },
    { "setup build --fv", { Sim, "setup build", "setup.toml", "--fv", "-o", "OUT" },                    4096 },
    { "flash add",       { Sim, "flash add", "image.fd", "other.ffs", "-o", "OUT" },                    0x10000 },
    { "elf-to-peim pe",  { ELF_TO_PEIM_EXE, "pe", "peim.elf", "-o", "OUT" },                            0x200 },
    { "elf-to-peim ffs", { ELF_TO_PEIM_EXE, "ffs", "peim.efi", "-o", "OUT", "--guid",
                           "ABCD0001-0000-4000-8000-000000000003" },                                    0x200 },
  };
}

/** Arguments with the file names in the scratch folder; words with a space are split (subcommands). **/
std::vector<std::string>
InFolder (
  const WRITER       &Writer,
  const fs::path     &Dir,
  const std::string  &Out
  )
{
  std::vector<std::string> Argv;
  for (size_t Index = 0; Index < Writer.Arguments.size (); Index++) {
    const std::string &Word = Writer.Arguments[Index];
    if (Index == 0) {
      Argv.push_back (Word);
    } else if (Word.find (' ') != std::string::npos) {
      Argv.push_back (Word.substr (0, Word.find (' ')));
      Argv.push_back (Word.substr (Word.find (' ') + 1));
    } else if (Word == "OUT") {
      Argv.push_back ((Dir / Out).string ());
    } else if (Word.find ('.') != std::string::npos && Word[0] != '-' && fs::exists (Dir / Word)) {
      Argv.push_back ((Dir / Word).string ());
    } else {
      Argv.push_back (Word);
    }
  }
  return Argv;
}

TEST_F (AtomicOutputTest, AWriteCutShortByAFileSizeLimitLeavesTheOldOutput)
{
  for (const WRITER &Writer : Writers ()) {
    SCOPED_TRACE (Writer.Name);
    WriteFile (mDir / "out.bin", OLD_OUTPUT);
    // The limit lets the old output's size through and stops the new one.
    CHILD_RESULT Result = Sim (InFolder (Writer, mDir, "out.bin"), 100);
    EXPECT_NE (Result.Exit, 0) << Result.Err;
    EXPECT_EQ (Result.Signal, 0) << "ended by signal " << Result.Signal;
    EXPECT_NE (Result.Err.find ("File too large"), std::string::npos) << Result.Err;
    EXPECT_EQ (ReadText (mDir / "out.bin"), OLD_OUTPUT);
    EXPECT_EQ (Leftovers (), std::vector<std::string>{});

    // Without the limit the whole new output replaces it, with the old one's permissions.
    ::chmod ((mDir / "out.bin").c_str (), 0640);
    Result = Sim (InFolder (Writer, mDir, "out.bin"));
    EXPECT_EQ (Result.Exit, 0) << Result.Err;
    EXPECT_GE (fs::file_size (mDir / "out.bin"), Writer.OutputBytes);
    struct stat Status {};
    ASSERT_EQ (::stat ((mDir / "out.bin").c_str (), &Status), 0);
    EXPECT_EQ (Status.st_mode & 0777, 0640u);
    EXPECT_EQ (Leftovers (), std::vector<std::string>{});
  }
}

TEST_F (AtomicOutputTest, AnOutputThroughASymbolicLinkReplacesTheFileItNames)
{
  WriteFile (mDir / "real.bin", OLD_OUTPUT);
  fs::create_symlink ("real.bin", mDir / "link.bin");
  CHILD_RESULT Result = Sim ({ PLATFORMINFO_SIM_EXE, "fru", "build", Path ("fru.toml"), "-o", Path ("link.bin") });
  ASSERT_EQ (Result.Exit, 0) << Result.Err;
  ASSERT_EQ (Sim ({ PLATFORMINFO_SIM_EXE, "fru", "build", Path ("fru.toml"), "-o", Path ("direct.bin") }).Exit, 0);
  EXPECT_TRUE (fs::is_symlink (mDir / "link.bin"));
  EXPECT_EQ (ReadText (mDir / "real.bin"), ReadText (mDir / "direct.bin"));
  EXPECT_EQ (Leftovers (), std::vector<std::string>{});
}

TEST_F (AtomicOutputTest, AnOutputThatNamesAnInputIsRefusedAndTheInputKept)
{
  struct CASE {
    const char    *What;
    size_t        Writer;       // row of Writers ()
    std::string   Input;        // the input OUT names
    const char    *Link;        // "", "symlink" or "hard link"
  } Cases[] = {
    { "fru build, the same path",          0, "fru.toml",  "" },
    { "fru build, a symbolic link",        0, "fru.toml",  "symlink" },
    { "setup build, the same path",        1, "setup.toml", "" },
    { "setup build --fv, a hard link",     2, "setup.toml", "hard link" },
    { "flash add, the FFS file",           3, "other.ffs", "" },
    { "flash add, the FFS file by a hard link", 3, "other.ffs", "hard link" },
    { "flash add, the image by a hard link", 3, "image.fd", "hard link" },
    { "elf-to-peim pe, the ELF",           4, "peim.elf",  "" },
    { "elf-to-peim pe, a symbolic link",   4, "peim.elf",  "symlink" },
    { "elf-to-peim ffs, a hard link",      5, "peim.efi",  "hard link" },
  };
  for (const CASE &Case : Cases) {
    SCOPED_TRACE (Case.What);
    const std::string Before = ReadText (mDir / Case.Input);
    std::string       Out    = Case.Input;
    std::error_code   Code;
    fs::remove (mDir / "alias", Code);
    if (std::string (Case.Link) == "symlink") {
      fs::create_symlink (Case.Input, mDir / "alias");
      Out = "alias";
    } else if (std::string (Case.Link) == "hard link") {
      fs::create_hard_link (mDir / Case.Input, mDir / "alias");
      Out = "alias";
    }
    CHILD_RESULT Result = Sim (InFolder (Writers ()[Case.Writer], mDir, Out));
    EXPECT_EQ (Result.Exit, 2) << Result.Err;
    EXPECT_NE (Result.Err.find ("-o " + Path (Out)), std::string::npos) << Result.Err;
    EXPECT_NE (Result.Err.find ("write to another file"), std::string::npos) << Result.Err;
    EXPECT_TRUE (ReadText (mDir / Case.Input) == Before) << Case.Input << " changed";
  }
}

TEST_F (AtomicOutputTest, SigtermDuringALargeWriteLeavesTheOldOutputAndNoTemporaryFile)
{
  std::vector<uint8_t> Volume;
  std::string          Error;
  ASSERT_TRUE (flash::BuildVolume ({}, 64 * MIB, &Volume, &Error)) << Error;
  WriteFile (mDir / "large.fd", std::string (Volume.begin (), Volume.end ()));
  Volume.clear ();
  Volume.shrink_to_fit ();
  const std::vector<std::string> Argv = { PLATFORMINFO_SIM_EXE, "flash", "add", Path ("large.fd"), Path ("other.ffs"),
                                          "-o", Path ("out.fd") };

  // Stop the program as soon as its temporary file appears, then end it;
  // a run that renamed before it was stopped has written the whole image
  // and is tried again.
  int Interrupted = 0;
  for (int Attempt = 0; Attempt < 20 && Interrupted == 0; Attempt++) {
    WriteFile (mDir / "out.fd", OLD_OUTPUT);
    CHILD Child (Argv);
    bool  Seen  = false;
    auto  Start = std::chrono::steady_clock::now ();
    while (!Seen && std::chrono::steady_clock::now () - Start < std::chrono::seconds (60)) {
      Seen = !Leftovers ().empty ();
      if (!Seen) {
        siginfo_t Info {};
        if (waitid (P_PID, static_cast<id_t>(Child.Pid ()), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid != 0) {
          break;   // ended before it was seen
        }
      }
    }
    if (Seen) {
      kill (Child.Pid (), SIGSTOP);
      kill (Child.Pid (), SIGTERM);
      kill (Child.Pid (), SIGCONT);
    }
    CHILD_RESULT Result = Child.Wait ();
    std::string  Now    = ReadText (mDir / "out.fd");
    // Either the old output or the whole new image: never a part.
    EXPECT_TRUE (Now == OLD_OUTPUT || Now.size () == 64 * MIB) << Now.size () << " bytes";
    EXPECT_EQ (Leftovers (), std::vector<std::string>{});
    if (Result.Signal == SIGTERM && Now == OLD_OUTPUT) {
      Interrupted++;
    }
  }
  EXPECT_EQ (Interrupted, 1) << "no run was stopped in the middle of its write";
}

} // namespace
