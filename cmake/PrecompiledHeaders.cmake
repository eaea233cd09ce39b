# Precompiled headers of the host build.
#
# The host tools, the simulator and the tests spend most of their compile
# time parsing the same large header-only libraries (toml++, nlohmann-json,
# CLI11, GoogleTest) and the standard library. Each set below is compiled
# once per build folder, in a small target of its own, and every target that
# opts in reuses it (REUSE_FROM): the flags that must match for the compiler
# to accept it (language standard, -m32, sanitizers, build type) come from
# the build folder and are the same for all of them. Warning options stay
# per target. Firmware code (the module and its libraries, the platform
# layer, the PEI Foundation model) never gets them: it must build from its
# own includes alone, as it does freestanding.
#
# toml++ comes in through Tools/Common/TomlConfig.h, never on its own: that
# header replaces the library's internal checks before the library is read.

set(PLATFORMINFO_PCH_STD_HEADERS
  <algorithm> <array> <cctype> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <optional> <sstream> <string> <string_view> <utility> <vector>)
set(PLATFORMINFO_PCH_TOOL_HEADERS <nlohmann/json.hpp> <Tools/Common/TomlConfig.h>)

# GCC takes a header precompiled under other macros or warning options and
# checks what matters itself; clang refuses one on any difference of
# command-line macros (the fuzz build, a test's data-folder definition), so
# it builds without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(pch_default ON)
else()
  set(pch_default OFF)
endif()
option(PLATFORMINFO_PCH "Precompile the third-party and standard headers of the host build" ${pch_default})

# platforminfo_pch_origin(Name header...): the target that compiles one set.
function(platforminfo_pch_origin name)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers of ${name}; no code of its own.\n")
  add_library(${name} OBJECT ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_include_directories(${name} SYSTEM PRIVATE ${PLATFORMINFO_TOMLPP_INCLUDE})
  target_precompile_headers(${name} PRIVATE ${ARGN})
  platforminfo_warnings(${name})
endfunction()

if(PLATFORMINFO_PCH)
  find_path(PLATFORMINFO_TOMLPP_INCLUDE toml++/toml.h)
  platforminfo_pch_origin(PlatformInfoToolPch ${PLATFORMINFO_PCH_STD_HEADERS} ${PLATFORMINFO_PCH_TOOL_HEADERS})
  if(PLATFORMINFO_BUILD_TESTS)
    platforminfo_pch_origin(PlatformInfoTestPch ${PLATFORMINFO_PCH_STD_HEADERS} ${PLATFORMINFO_PCH_TOOL_HEADERS}
                            <gtest/gtest.h>)
    target_link_libraries(PlatformInfoTestPch PRIVATE GTest::gtest)
  endif()
endif()

# platforminfo_tool_pch(target...): host tools and simulator parts.
function(platforminfo_tool_pch)
  if(PLATFORMINFO_PCH)
    foreach(target IN LISTS ARGN)
      target_precompile_headers(${target} REUSE_FROM PlatformInfoToolPch)
    endforeach()
  endif()
endfunction()

# platforminfo_test_pch(target...): GoogleTest executables.
function(platforminfo_test_pch)
  if(PLATFORMINFO_PCH)
    foreach(target IN LISTS ARGN)
      target_precompile_headers(${target} REUSE_FROM PlatformInfoTestPch)
    endforeach()
  endif()
endfunction()
