/** @file
  The fixture of the end-to-end tests of platforminfo-sim: a scratch folder
  per test and a run of the program as a user runs it.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_TEST_CLI_FIXTURE_H_
#define TOOLS_PLATFORMINFO_SIM_TEST_CLI_FIXTURE_H_

#include <Base.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

inline std::string
ReadText (
  const fs::path  &Path
  )
{
  std::ifstream     File (Path, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf ();
  return Text.str ();
}

inline VOID
WriteFile (
  const fs::path     &Path,
  const std::string  &Text
  )
{
  std::ofstream File (Path, std::ios::binary | std::ios::trunc);
  File << Text;
}

struct RUN {
  int            Exit = -1;
  std::string    Out;
  std::string    Err;
};

class CliTest : public ::testing::Test {
protected:
  VOID
  SetUp () override
  {
    const auto  *Info = ::testing::UnitTest::GetInstance ()->current_test_info ();
    std::string Name  = "platforminfo-sim-test-" + std::to_string (::getpid ()) + "-" + Info->test_suite_name () +
                       "-" + Info->name ();
    std::replace (Name.begin (), Name.end (), '/', '_');
    mDir = fs::temp_directory_path () / Name;
    fs::create_directories (mDir);
  }

  VOID
  TearDown () override
  {
    std::error_code Code;
    fs::remove_all (mDir, Code);
  }

  /** Run the program with Arguments (shell words, already quoted where needed). **/
  RUN
  Run (
    const std::string  &Arguments
    )
  {
    return RunCommand (std::string ("'") + PLATFORMINFO_SIM_EXE + "' " + Arguments);
  }

  /** Run a shell command with its output captured. **/
  RUN
  RunCommand (
    const std::string  &Shell
    )
  {
    const fs::path Out     = mDir / "stdout";
    const fs::path Err     = mDir / "stderr";
    std::string    Command = Shell + " >'" + Out.string () + "' 2>'" + Err.string () + "'";
    int            Raw     = std::system (Command.c_str ());
    RUN            Result;
    Result.Exit = WIFEXITED (Raw) ? WEXITSTATUS (Raw) : -1;
    Result.Out  = ReadText (Out);
    Result.Err  = ReadText (Err);
    return Result;
  }

  /**
    Run a shell script (bash) in the test directory, with the program as
    $SIM: pipes, redirections and process substitutions as a user types them.
  **/
  RUN
  RunScript (
    const std::string  &Script
    )
  {
    WriteFile (mDir / "script.sh", "SIM='" + std::string (PLATFORMINFO_SIM_EXE) + "'\ncd '" + mDir.string () +
                                   "' || exit 99\n" + Script + "\n");
    return RunCommand ("bash '" + (mDir / "script.sh").string () + "'");
  }

  /** An image built by `fru build` from a description text. **/
  std::string
  BuildFru (
    const std::string  &Name,
    const std::string  &Description
    )
  {
    WriteFile (mDir / (Name + ".toml"), Description);
    const std::string Image = (mDir / (Name + ".bin")).string ();
    RUN Build = Run ("fru build '" + (mDir / (Name + ".toml")).string () + "' -o '" + Image + "'");
    EXPECT_EQ (Build.Exit, 0) << Build.Err;
    return Image;
  }

  fs::path    mDir;
};

#endif // TOOLS_PLATFORMINFO_SIM_TEST_CLI_FIXTURE_H_
