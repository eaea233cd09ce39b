# The include check finds an include from a floor above in each place it
# guards, and lets the includes each floor may make through.
#
#   cmake -DSOURCE_DIR=<tree> -DWORK=<folder> -P IncludeFloorsTest.cmake
cmake_minimum_required(VERSION 3.25)
set(check ${SOURCE_DIR}/cmake/IncludeFloors.cmake)
set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${tree})

# put(path text...): a file of the fake tree.
function(put path)
  string(JOIN "\n" text ${ARGN})
  file(WRITE ${tree}/${path} "${text}\n")
endfunction()

put(Platform/Services/Include/PiPei.h "")
put(Library/Lib/Lib.h "#include <PiPei.h>" "#include <Library/Base/Base.h>")
put(Library/Lib/Test/LibTest.cpp "#include <Formats/Fru/Fru.h>" "#include <Board/Boot.h>" "#include <gtest/gtest.h>")
put(Library/Base/Base.h "#include <PiPei.h>")
put(Library/Base/Test/BaseTest.cpp "#include <Library/Lib/Lib.h>" "#include <Platform/Pei/Module/Module.h>")
put(Fpga/Pei/Init/Init.h "#include <Library/Lib/Lib.h>")
put(Platform/Pei/Module/Module.h "#include <Library/Lib/Lib.h>" "#include <Fpga/Pei/Init/Init.h>")
put(Formats/Fru/Fru.h "#include <PiPei.h>" "#include <Formats/Toml/Toml.h>" "#include <vector>")
put(Formats/Toml/Toml.h "")
put(Simulator/Board/Boot.h "#include <Library/Lib/Lib.h>" "#include <Formats/Fru/Fru.h>" "#include <Part/BoardPart.h>")
put(Simulator/Part/BoardPart.h "#include <Core/Board.h>")
put(Simulator/Core/Board.h "#include <Library/Lib/Lib.h>")
put(Simulator/Devices/Smbus.h "#include <Part/BoardPart.h>" "#include <Core/Board.h>")
put(Simulator/Devices/Test/SmbusTest.cpp "#include <Board/Boot.h>" "#include \"../Smbus.h\"")
put(Tools/sim/Report.h "#include <Board/Boot.h>")

function(run_check result)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${rc} PARENT_SCOPE)
  set(${result}_TEXT "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(clean)
if(NOT clean EQUAL 0)
  message(FATAL_ERROR "includes each floor may make were refused:\n${clean_TEXT}")
endif()

# One wrong include in each guarded place; each must be named.
put(Library/Lib/Lib.cpp "#include \"Lib.h\"" "#include <Formats/Toml/Toml.h>")
put(Library/Lib/Test/LibTest.cpp "#include <Formats/Fru/Fru.h>" "#include \"../../../Tools/sim/Report.h\"")
put(Formats/Fru/Fru.cpp "#include <Board/Boot.h>")
put(Formats/Toml/Toml.cpp "#include <Library/Lib/Lib.h>")
put(Simulator/Board/Boot.cpp "#include <Tools/sim/Report.h>")
put(Simulator/Devices/Smbus.cpp "#include \"Smbus.h\"" "#include <Board/Boot.h>")
put(Fpga/Pei/Init/Init.cpp "#include \"Init.h\"" "#include <Platform/Pei/Module/Module.h>")
# Base uses Lib and Init, which use Base through Lib: two loops.
put(Library/Base/Base.cpp "#include \"Base.h\"" "#include <Fpga/Pei/Init/Init.h>" "#include \"../Lib/Lib.h\"")
run_check(broken)
if(broken EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes from floors above:\n${broken_TEXT}")
endif()
foreach(expected
    "Library/Lib/Lib.cpp: #include <Formats/Toml/Toml.h> is Formats/Toml/Toml.h (formats)"
    "Library/Lib/Test/LibTest.cpp: #include \"../../../Tools/sim/Report.h\" is Tools/sim/Report.h (programs)"
    "Formats/Fru/Fru.cpp: #include <Board/Boot.h> is Simulator/Board/Boot.h (simulator)"
    "Formats/Toml/Toml.cpp: #include <Library/Lib/Lib.h> is Library/Lib/Lib.h (firmware)"
    "Simulator/Board/Boot.cpp: #include <Tools/sim/Report.h> is Tools/sim/Report.h (programs)"
    "Simulator/Devices/Smbus.cpp: #include <Board/Boot.h> is Simulator/Board/Boot.h (simulator-board)"
    "Fpga/Pei/Init/Init.cpp: #include <Platform/Pei/Module/Module.h> is Platform/Pei/Module/Module.h (module)"
    "loop Library/Lib -> Library/Base -> Library/Lib: Library/Lib/Lib.h: #include <Library/Base/Base.h> is Library/Base/Base.h, Library/Base/Base.cpp: #include \"../Lib/Lib.h\" is Library/Lib/Lib.h:"
    "loop Fpga/Pei/Init -> Library/Lib -> Library/Base -> Fpga/Pei/Init: Fpga/Pei/Init/Init.h: #include <Library/Lib/Lib.h> is Library/Lib/Lib.h, Library/Lib/Lib.h: #include <Library/Base/Base.h> is Library/Base/Base.h, Library/Base/Base.cpp: #include <Fpga/Pei/Init/Init.h> is Fpga/Pei/Init/Init.h:")
  string(FIND "${broken_TEXT}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${expected}\n${broken_TEXT}")
  endif()
endforeach()
string(REGEX MATCHALL ": #include [^\n]* is " reported "${broken_TEXT}")
list(LENGTH reported count)
if(NOT count EQUAL 9)
  message(FATAL_ERROR "expected 9 wrong includes and loops, the check reported ${count}:\n${broken_TEXT}")
endif()
