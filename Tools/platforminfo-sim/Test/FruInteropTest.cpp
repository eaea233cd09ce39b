/** @file
  Interoperability of `fru build` with FreeIPMI's ipmi-fru: every example
  FRU description is built and ipmi-fru --fru-file must decode the same
  fields, no more and no fewer. Skipped when ipmi-fru is not installed
  (scripts/install-deps.sh installs freeipmi-tools).
**/
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

/** Standard output of a shell command, and its exit status. **/
std::string
Capture (
  const std::string  &Command,
  int                *Exit
  )
{
  std::string Out;
  std::FILE   *Pipe = ::popen (Command.c_str (), "r");
  if (Pipe == nullptr) {
    *Exit = -1;
    return Out;
  }
  char   Chunk[4096];
  size_t Count;
  while ((Count = std::fread (Chunk, 1, sizeof Chunk, Pipe)) > 0) {
    Out.append (Chunk, Count);
  }
  int Raw = ::pclose (Pipe);
  *Exit   = WIFEXITED (Raw) ? WEXITSTATUS (Raw) : -1;
  return Out;
}

/** ipmi-fru's name of each field our tool shows, by area and field name. **/
std::string
IpmiFruLabel (
  const std::string  &Area,
  const std::string  &Name
  )
{
  static const std::map<std::pair<std::string, std::string>, std::string> LABELS = {
    { { "chassis", "part number" },   "FRU Chassis Part Number" },
    { { "chassis", "serial number" }, "FRU Chassis Serial Number" },
    { { "board", "manufacturer" },    "FRU Board Manufacturer" },
    { { "board", "product name" },    "FRU Board Product Name" },
    { { "board", "serial number" },   "FRU Board Serial Number" },
    { { "board", "part number" },     "FRU Board Part Number" },
    { { "board", "FRU file id" },     "FRU FRU File ID" },
    { { "product", "manufacturer" },  "FRU Product Manufacturer Name" },
    { { "product", "product name" },  "FRU Product Name" },
    { { "product", "part number" },   "FRU Product Part/Model Number" },
    { { "product", "version" },       "FRU Product Version" },
    { { "product", "serial number" }, "FRU Product Serial Number" },
    { { "product", "asset tag" },     "FRU Product Asset Tag" },
    { { "product", "FRU file id" },   "FRU FRU File ID" },
  };
  auto Found = LABELS.find ({ Area, Name });
  if (Found != LABELS.end ()) {
    return Found->second;
  }
  // Custom fields
  std::string Capital = Area;
  Capital[0]          = static_cast<char>(Capital[0] - 'a' + 'A');
  return "FRU " + Capital + " Custom Info";
}

TEST (FruInteropTest, IpmiFruDecodesTheFieldsOfEveryExample)
{
  int Exit = 0;
  Capture ("command -v ipmi-fru >/dev/null 2>&1", &Exit);
  if (Exit != 0) {
    GTEST_SKIP () << "ipmi-fru (freeipmi-tools) is not installed";
  }

  const fs::path Dir = fs::temp_directory_path () / ("platforminfo-fru-interop-" + std::to_string (::getpid ()));
  fs::create_directories (Dir);
  std::vector<fs::path> Examples;
  for (const char *Folder : { "Formats/Fru/examples", "boards/fru" }) {
    for (const auto &Entry : fs::directory_iterator (fs::path (PLATFORMINFO_SOURCE_DIR) / Folder)) {
      if (Entry.path ().extension () == ".toml") {
        Examples.push_back (Entry.path ());
      }
    }
  }
  ASSERT_GE (Examples.size (), 4u);

  for (const fs::path &Example : Examples) {
    SCOPED_TRACE (Example.string ());
    const std::string Image = (Dir / (Example.stem ().string () + ".bin")).string ();
    Capture (std::string ("'") + PLATFORMINFO_SIM_EXE + "' fru build '" + Example.string () + "' -o '" + Image + "'",
             &Exit);
    ASSERT_EQ (Exit, 0);
    nlohmann::json Ours = nlohmann::json::parse (
      Capture (std::string ("'") + PLATFORMINFO_SIM_EXE + "' fru show --json '" + Image + "'", &Exit));
    ASSERT_EQ (Exit, 0);
    // ipmi-fru shows the manufacturing time in local time; UTC makes that the stored time.
    std::string Theirs = Capture ("TZ=UTC ipmi-fru --fru-file='" + Image + "' 2>&1", &Exit);
    ASSERT_EQ (Exit, 0) << Theirs;

    std::vector<std::string> Expected;
    if (Ours.contains ("chassis_type_name")) {
      Expected.push_back ("FRU Chassis Type: " + Ours["chassis_type_name"].get<std::string>());
    }
    // Manufacturing time 0 means "unspecified" (our tool says so, and its flat
    // listing leaves the date out); ipmi-fru prints it as the epoch itself.
    if (Ours.contains ("board_manufactured_minutes") && Ours["board_manufactured_minutes"] == 0) {
      Expected.push_back ("FRU Board Manufacturing Date/Time: 01/01/96 - 00:00:00");
    } else if (Ours.contains ("board_manufactured_minutes")) {
      std::string Date = Ours["board_manufactured"];     // "YYYY-MM-DD HH:MM"
      Expected.push_back ("FRU Board Manufacturing Date/Time: " + Date.substr (5, 2) + "/" + Date.substr (8, 2) + "/" +
                          Date.substr (2, 2) + " - " + Date.substr (11, 5) + ":00");
    }
    for (const auto &Field : Ours["fields"]) {
      if (!Field["text"].get<std::string>().empty ()) {
        Expected.push_back (IpmiFruLabel (Field["area"], Field["name"]) + ": " + Field["text"].get<std::string>());
      }
    }

    std::vector<std::string> Shown;
    std::istringstream       Lines (Theirs);
    for (std::string Line; std::getline (Lines, Line);) {
      size_t First = Line.find_first_not_of (' ');
      if (First != std::string::npos && Line.compare (First, 4, "FRU ") == 0 &&
          Line.compare (First, 22, "FRU Inventory From Fil") != 0) {
        Shown.push_back (Line.substr (First));
      }
    }
    std::sort (Expected.begin (), Expected.end ());
    std::sort (Shown.begin (), Shown.end ());
    EXPECT_EQ (Shown, Expected) << Theirs;
  }

  std::error_code Code;
  fs::remove_all (Dir, Code);
}

} // namespace
