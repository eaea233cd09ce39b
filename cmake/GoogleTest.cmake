# GoogleTest (the tests use no GoogleMock). A 64-bit build links Debian's
# prebuilt libraries (libgtest-dev): the debug and sanitizer builds share the
# C++ ABI with them, and the sanitizers need no instrumented copy of the
# test framework. A build
# whose flags change the ABI (-m32) builds GoogleTest from the sources the
# googletest package installs, with this build's flags.
option(PLATFORMINFO_GTEST_FROM_SOURCE "Build GoogleTest from its sources even where a prebuilt one fits" OFF)
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT PLATFORMINFO_GTEST_FROM_SOURCE)
  find_package(GTest 1.10 CONFIG QUIET)
endif()
if(GTest_FOUND AND TARGET GTest::gtest_main)
  message(STATUS "GoogleTest: prebuilt ${GTest_DIR}")
  return()
endif()

set(PLATFORMINFO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${PLATFORMINFO_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found at ${PLATFORMINFO_GTEST_SOURCE} (apt-get install googletest)")
endif()
message(STATUS "GoogleTest: built from ${PLATFORMINFO_GTEST_SOURCE}")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${PLATFORMINFO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Warnings are errors in this tree's own code only: the framework's
# sources are as the package ships them.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
