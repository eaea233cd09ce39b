# cmake --install of a build into PREFIX: platforminfo-sim lands in bin/ and
# runs from there; the documents and example boards land in
# share/doc/platforminfo-sim.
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

foreach(document README.md docs/cli.md docs/board-description.md boards/frost-creek.toml boards/fru/frost-creek.toml)
  if(NOT EXISTS ${PREFIX}/share/doc/platforminfo-sim/${document})
    message(FATAL_ERROR "${document} is not in ${PREFIX}/share/doc/platforminfo-sim")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
