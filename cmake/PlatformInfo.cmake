# Helpers shared by every folder.

define_property(GLOBAL PROPERTY PLATFORMINFO_FIRMWARE_SOURCES
  BRIEF_DOCS "firmware sources" FULL_DOCS "Sources of the module and its libraries.")
define_property(GLOBAL PROPERTY PLATFORMINFO_TESTS
  BRIEF_DOCS "tests" FULL_DOCS "Test executables and their sources.")

# platforminfo_firmware_sources(file...): firmware sources of this folder,
# built for the host and freestanding alike.
function(platforminfo_firmware_sources)
  foreach(src IN LISTS ARGN)
    set_property(GLOBAL APPEND PROPERTY PLATFORMINFO_FIRMWARE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${src})
  endforeach()
endfunction()

# platforminfo_test(Name file...): a GoogleTest executable of this folder,
# linked with the firmware, the host backend and the simulator.
function(platforminfo_test name)
  if(PLATFORMINFO_FREESTANDING OR NOT PLATFORMINFO_BUILD_TESTS)
    return()
  endif()
  set(files "")
  foreach(src IN LISTS ARGN)
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${src})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PLATFORMINFO_TESTS ${name})
  set_property(GLOBAL PROPERTY PLATFORMINFO_TEST_${name} ${files})
endfunction()

function(platforminfo_finish_tests)
  if(NOT PLATFORMINFO_BUILD_TESTS)
    return()
  endif()
  include(GoogleTest)
  get_property(tests GLOBAL PROPERTY PLATFORMINFO_TESTS)
  foreach(name IN LISTS tests)
    get_property(files GLOBAL PROPERTY PLATFORMINFO_TEST_${name})
    add_executable(${name} ${files})
    target_link_libraries(${name} PRIVATE PlatformInfoSimulator GTest::gtest_main)
    if(TARGET PlatformInfoTestBench)
      target_link_libraries(${name} PRIVATE PlatformInfoTestBench)
    endif()
    if(TARGET Fru)
      target_link_libraries(${name} PRIVATE Fru)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Simulator)
    platforminfo_warnings(${name})
    list(LENGTH files count)
    if(count GREATER 1)
      platforminfo_precompile(${name} <gtest/gtest.h> <map> <memory> <string> <vector>)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

function(platforminfo_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

# Firmware code: no exceptions, no RTTI, no thread-safe statics, on every build.
function(platforminfo_firmware_flags target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Platform/Services/Include)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>
    -Wall -Wextra -Wno-unused-parameter)
endfunction()

# platforminfo_library_folder(): the common shape of a firmware folder. Its
# *.cpp files are firmware sources; Test/*.cpp, when present, form one test
# executable named after the folder.
function(platforminfo_library_folder)
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  platforminfo_firmware_sources(${sources})
  file(GLOB tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/Test/*.cpp)
  if(tests)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    platforminfo_test(${folder}Test ${tests})
  endif()
endfunction()

# platforminfo_precompile(target header...): with clang, parse these headers
# and instantiate their templates once for the target instead of once a
# source (a precompiled header). Not in the fuzz build, whose harness
# sources take other flags than the rest of their target.
function(platforminfo_precompile target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT PLATFORMINFO_FUZZ)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
