# cmake --install of a build into PREFIX: platforminfo-sim lands in bin/ and
# runs from there; the documents, the example boards and the setup examples
# land in share/doc/platforminfo-sim, and every link of an installed
# document and every document a help text names is there; the PEIM lands in
# share/platforminfo when FIRMWARE_DIR holds it.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(program ${PREFIX}/bin/platforminfo-sim)
if(NOT EXISTS ${program})
  message(FATAL_ERROR "no ${program} after the install:\n${output}")
endif()
execute_process(COMMAND ${program} boot --board no-fru --show headline
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT report MATCHES "^Board no-fru: board id 0x0E")
  message(FATAL_ERROR "the installed program did not boot a board (${status}):\n${report}${errors}")
endif()

set(docdir ${PREFIX}/share/doc/platforminfo-sim)
foreach(document README.md docs/cli.md docs/board-description.md boards/frost-creek.toml boards/fru/frost-creek.toml
                 Formats/Fru/README.md Formats/SetupDefaults/README.md Formats/SetupDefaults/examples/plain.toml
                 Formats/FirmwareVolume/README.md Fuzz/README.md)
  if(NOT EXISTS ${docdir}/${document})
    message(FATAL_ERROR "${document} is not in ${docdir}")
  endif()
endforeach()

# The installed boards check out where they carry expectations.
execute_process(COMMAND ${program} boards --check ${docdir}/boards
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "boards --check of the installed example boards (${status}):\n${report}")
endif()

# Every relative link of every installed document leads to an installed file or folder.
file(GLOB_RECURSE documents ${docdir}/*.md)
set(broken "")
foreach(document IN LISTS documents)
  file(READ ${document} text)
  get_filename_component(folder ${document} DIRECTORY)
  string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\]\\(([^)#]*).*\\)$" "\\1" target "${link}")
    if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(NOT EXISTS ${folder}/${target})
      file(RELATIVE_PATH name ${docdir} ${document})
      string(APPEND broken "  ${name}: ${target}\n")
    endif()
  endforeach()
endforeach()
if(NOT broken STREQUAL "")
  message(FATAL_ERROR "links of installed documents that lead nowhere:\n${broken}")
endif()

# Every document a help text names is installed.
foreach(command "--help" "boot --help" "fru build --help" "setup build --help" "flash show --help")
  separate_arguments(arguments UNIX_COMMAND "${command}")
  execute_process(COMMAND ${program} ${arguments} RESULT_VARIABLE status OUTPUT_VARIABLE help ERROR_VARIABLE errors)
  string(REGEX MATCHALL "[A-Za-z]+/[A-Za-z/]*[A-Za-z-]+\\.md" named "${help}")
  if(command STREQUAL "fru build --help" AND NOT named)
    message(FATAL_ERROR "fru build --help names no document:\n${help}")
  endif()
  foreach(document IN LISTS named)
    if(NOT EXISTS ${docdir}/${document})
      message(FATAL_ERROR "'platforminfo-sim ${command}' names ${document}, which is not in ${docdir}")
    endif()
  endforeach()
endforeach()

if(EXISTS ${FIRMWARE_DIR}/PlatformInfo.ffs)
  foreach(file PlatformInfo.efi PlatformInfo.ffs)
    if(NOT EXISTS ${PREFIX}/share/platforminfo/${file})
      message(FATAL_ERROR "${file} of ${FIRMWARE_DIR} is not in ${PREFIX}/share/platforminfo:\n${output}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
