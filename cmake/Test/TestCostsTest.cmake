# Every test named in a platforminfo_test_costs() list is a test of the
# build folder: CTest's own listing (ctest -N) holds it.
#   cmake -DCTEST=ctest -DBUILD_DIR=build -DNAMES=names.txt -P TestCostsTest.cmake
execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD_DIR}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed:\n${listing}")
endif()
file(STRINGS ${NAMES} names)
set(missing "")
foreach(name IN LISTS names)
  string(FIND "${listing}" ": ${name}\n" at)
  if(at EQUAL -1)
    list(APPEND missing "${name}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "costed in cmake/TestCosts.cmake's lists but no such test:\n  ${text}")
endif()
list(LENGTH names count)
message(STATUS "${count} costed tests, each a test of the build")
