# Costs of the long tests, for CTest's order of a parallel run: a test of
# higher COST starts earlier, so that the long ones run beside the many
# short ones instead of finishing last, one by one. A COST is about the
# test's seconds in host-asan (the slowest preset) on an idle machine.
#
# CTest records the time of every test it runs in the build folder
# (Testing/Temporary/CTestCostData.txt) and orders the next runs by that;
# these costs order the first run of a folder, as in a fresh clone.
#
# platforminfo_test_costs(NAME COST [NAME COST ...]), in the folder that
# discovers the tests, after gtest_discover_tests: the names are CTest's,
# "  # GetParam() = ..." included. GoogleTest's tests exist only once CTest
# has run the discovery's list, so the costs go into a file CTest reads
# after that list. The folder's test TestCosts.EveryNamedTestExists/<folder>
# fails on a name that no longer names a test.
function(platforminfo_test_costs)
  set(pairs "")
  while(ARGN)
    list(POP_FRONT ARGN name cost)
    list(APPEND pairs "${name}" "COST ${cost}")
  endwhile()
  platforminfo_test_schedule_(${pairs})
endfunction()

# platforminfo_test_processors(COUNT NAME [NAME ...]): tests that run COUNT
# processes at a time, each counted by a parallel test run as COUNT jobs
# (CTest's PROCESSORS), so that it starts no more tests than it has jobs
# and no more of the large ones together than memory holds.
function(platforminfo_test_processors count)
  set(pairs "")
  foreach(name IN LISTS ARGN)
    list(APPEND pairs "${name}" "PROCESSORS ${count}")
  endforeach()
  platforminfo_test_schedule_(${pairs})
endfunction()

# NAME "PROPERTY VALUE" pairs into the folder's file, which CTest reads after
# the discovered tests; the folder's name check is added once.
function(platforminfo_test_schedule_)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/test-costs.cmake)
  set(names_file ${CMAKE_CURRENT_BINARY_DIR}/test-costs-names.txt)
  get_property(started DIRECTORY PROPERTY PLATFORMINFO_TEST_SCHEDULE)
  if(NOT started)
    set_property(DIRECTORY PROPERTY PLATFORMINFO_TEST_SCHEDULE ON)
    file(WRITE ${file} "")
    file(WRITE ${names_file} "")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME TestCosts.EveryNamedTestExists/${folder}
             COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DNAMES=${names_file}
                     -P ${PROJECT_SOURCE_DIR}/cmake/Test/TestCostsTest.cmake)
  endif()
  while(ARGN)
    list(POP_FRONT ARGN name property)
    file(APPEND ${file} "set_tests_properties([=[${name}]=] PROPERTIES ${property})\n")
    file(APPEND ${names_file} "${name}\n")
  endwhile()
endfunction()
