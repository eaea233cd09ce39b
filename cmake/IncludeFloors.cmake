# The floors of the tree, checked from the includes: no source includes a
# file from a floor above its own.
#
#   cmake -DSOURCE_DIR=<tree> -P IncludeFloors.cmake
#
# Floors, from the bottom:
#   firmware        Platform/, Library/, Fpga/ (the module, its libraries and
#                   the platform layer); builds freestanding
#   formats         Formats/: the file format libraries; they use the platform
#                   layer's types (Platform/Services/Include) and each other
#   simulator       Simulator/: uses the firmware and the formats; inside
#                   it, the board assembly (Simulator/Board) stands above
#                   the parts and what they see (Simulator/Part, Devices,
#                   Providers, Core, PeiCore)
#   programs        Tools/, Fuzz/: use everything below
#
# What is checked:
#   - firmware sources include nothing from Simulator/, Formats/, Tools/ or
#     Fuzz/ (the freestanding volume walk in Formats/FirmwareVolume serves the
#     PEI Foundation model and the QEMU boot stub, not the module);
#   - the firmware's host tests (its Test/ folders) include nothing from
#     Tools/ or Fuzz/: they boot the simulated board and may use the formats;
#   - Formats/ includes nothing from Simulator/, Tools/, Fuzz/ or the firmware
#     other than Platform/Services/Include;
#   - Simulator/ includes nothing from Tools/ or Fuzz/;
#   - Simulator/Part, Devices, Providers, Core and PeiCore include nothing
#     from Simulator/Board (their Test/ folders may: a test assembles a
#     board);
#   - inside the firmware, the libraries (the folders of Library/ and Fpga/)
#     include nothing of the module above them (Platform/Pei), and their
#     uses of each other run one way: a loop of library folders that include
#     each other (Library/X uses Library/Y, which uses Library/X, directly
#     or through others) is reported with the include of each step. The
#     libraries' Test/ folders are not part of that graph.
#
# An include is looked up as the build finds it: beside the including file,
# then in the tree's include folders. Includes found nowhere in the tree
# (the standard library, GoogleTest, toml++) are not floors of this tree.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P IncludeFloors.cmake")
endif()
get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)

set(include_dirs
  ${root}
  ${root}/Simulator
  ${root}/Platform/Services/Include
  ${root}/Platform/Services
  ${root}/Tools/platforminfo-sim)

# floor_of(path var): the floor of a path relative to the tree.
function(floor_of path var)
  if(path MATCHES "^(Tools|Fuzz)/")
    set(floor programs)
  elseif(path MATCHES "^Simulator/")
    set(floor simulator)
  elseif(path MATCHES "^Formats/")
    set(floor formats)
  elseif(path MATCHES "^Platform/Services/Include/")
    set(floor platform-types)
  elseif(path MATCHES "^(Platform|Library|Fpga)/")
    set(floor firmware)
  else()
    set(floor other)
  endif()
  set(${var} ${floor} PARENT_SCOPE)
endfunction()

# library_folder_of(path var): the firmware library folder a path lies in
# (Library/Name, Fpga/Phase/Name), or "" outside them and in their tests.
function(library_folder_of path var)
  set(folder "")
  if(NOT path MATCHES "/Test/" AND path MATCHES "^(Library/[^/]+|Fpga/[^/]+/[^/]+)/")
    set(folder ${CMAKE_MATCH_1})
  endif()
  set(${var} ${folder} PARENT_SCOPE)
endfunction()

# The floors a source of each kind may not include.
set(forbidden_firmware      simulator formats programs)
set(forbidden_firmware_library simulator formats programs module)
set(forbidden_firmware_test programs)
set(forbidden_formats       simulator programs firmware)
set(forbidden_simulator     programs)
set(forbidden_simulator_part programs simulator-board)

set(why_firmware      "the firmware uses only firmware folders and the platform layer")
set(why_firmware_library "a library of Library/ or Fpga/ uses other libraries and the platform layer, never the module above it (Platform/Pei)")
set(why_firmware_test "the firmware's tests use the simulator and the formats, never the programs")
set(why_formats       "the formats use only each other and the platform layer's types")
set(why_simulator     "the simulator uses the firmware and the formats, never the programs")
set(why_simulator_part "a board part, model or provider sees Simulator/Part and below, never the board assembly")

set(sources "")
foreach(top Platform Library Fpga Formats Simulator)
  file(GLOB_RECURSE found LIST_DIRECTORIES false
       ${root}/${top}/*.h ${root}/${top}/*.hpp ${root}/${top}/*.c ${root}/${top}/*.cpp ${root}/${top}/*.inc)
  list(APPEND sources ${found})
endforeach()

set(problems "")
set(checked 0)
set(libraries "")   # library folders that use or are used by another
set(arrows 0)       # arrows between library folders
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative ${root} ${source})
  floor_of(${relative} floor)
  if(floor STREQUAL "platform-types")
    set(floor firmware)
  endif()
  set(kind ${floor})
  if(floor STREQUAL "firmware" AND relative MATCHES "/Test/")
    set(kind firmware_test)
  endif()
  library_folder_of(${relative} library)
  if(library)
    set(kind firmware_library)
  endif()
  if(relative MATCHES "^Simulator/(Part|Devices|Providers|Core|PeiCore)/" AND NOT relative MATCHES "/Test/")
    set(kind simulator_part)
  endif()
  if(NOT DEFINED forbidden_${kind})
    continue()
  endif()

  get_filename_component(own_dir ${source} DIRECTORY)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" unused "${line}")
    set(name ${CMAKE_MATCH_1})
    set(spelled ${CMAKE_MATCH_0})
    set(target "")
    foreach(dir IN ITEMS ${own_dir} ${include_dirs})
      if(EXISTS ${dir}/${name} AND NOT IS_DIRECTORY ${dir}/${name})
        get_filename_component(target ${dir}/${name} ABSOLUTE)
        break()
      endif()
    endforeach()
    if(target STREQUAL "")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH target_relative ${root} ${target})
    floor_of(${target_relative} target_floor)
    if(kind STREQUAL "simulator_part" AND target_relative MATCHES "^Simulator/Board/")
      set(target_floor simulator-board)
    endif()
    if(kind STREQUAL "firmware_library" AND target_relative MATCHES "^Platform/Pei/")
      set(target_floor module)
    endif()
    if(target_floor IN_LIST forbidden_${kind})
      string(APPEND problems "  ${relative}: #include ${spelled} is ${target_relative} (${target_floor}): ${why_${kind}}\n")
    endif()
    # One library folder using another: an arrow of the library graph, with
    # the first include that draws it.
    if(library)
      library_folder_of(${target_relative} used)
      if(used AND NOT used STREQUAL library AND NOT DEFINED "arrow_${library}_to_${used}")
        set("arrow_${library}_to_${used}" "${relative}: #include ${spelled} is ${target_relative}")
        list(APPEND "uses_${library}" ${used})
        list(APPEND libraries ${library} ${used})
        math(EXPR arrows "${arrows} + 1")
      endif()
    endif()
  endforeach()
endforeach()

# Loops of the library graph, by a depth-first walk from each folder in
# name order: an arrow back to a folder still on the walk's path closes a
# loop, reported once with the include of each of its arrows.
# visit_library(folder): walk on from folder (state in global properties).
function(visit_library folder)
  set_property(GLOBAL PROPERTY "library_state_${folder}" on-path)
  set_property(GLOBAL APPEND PROPERTY library_path ${folder})
  foreach(used IN LISTS "uses_${folder}")
    get_property(state GLOBAL PROPERTY "library_state_${used}")
    if(state STREQUAL "on-path")
      get_property(path GLOBAL PROPERTY library_path)
      list(FIND path ${used} start)
      list(SUBLIST path ${start} -1 loop)
      list(APPEND loop ${used})
      list(JOIN loop " -> " shown)
      set(steps "")
      set(from "")
      foreach(step IN LISTS loop)
        if(from)
          list(APPEND steps "${arrow_${from}_to_${step}}")
        endif()
        set(from ${step})
      endforeach()
      list(JOIN steps ", " steps)
      set_property(GLOBAL APPEND_STRING PROPERTY library_loops
        "  loop ${shown}: ${steps}: library folders use each other one way only\n")
    elseif(NOT state)
      visit_library(${used})
    endif()
  endforeach()
  get_property(path GLOBAL PROPERTY library_path)
  list(POP_BACK path)
  set_property(GLOBAL PROPERTY library_path ${path})
  set_property(GLOBAL PROPERTY "library_state_${folder}" done)
endfunction()

if(libraries)
  list(REMOVE_DUPLICATES libraries)
  list(SORT libraries)
  foreach(library IN LISTS libraries)
    if(DEFINED "uses_${library}")
      list(SORT "uses_${library}")
    endif()
  endforeach()
  foreach(library IN LISTS libraries)
    get_property(state GLOBAL PROPERTY "library_state_${library}")
    if(NOT state)
      visit_library(${library})
    endif()
  endforeach()
  get_property(loops GLOBAL PROPERTY library_loops)
  string(APPEND problems "${loops}")
endif()

list(LENGTH sources files)
if(problems)
  message(FATAL_ERROR "Includes from a floor above or in a loop of library folders (${files} files, ${checked} includes of the tree checked):\n${problems}")
endif()
message(STATUS "${files} files, ${checked} includes of the tree: none from a floor above; ${arrows} arrows between library folders, no loop")
