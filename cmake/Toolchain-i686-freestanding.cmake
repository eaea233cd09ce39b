# Freestanding i686: no operating system, no C or C++ runtime.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-unknown-none-elf)
set(CMAKE_CXX_COMPILER_TARGET i686-unknown-none-elf)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Compile flags only: the image is linked by ld.lld directly (FreestandingImage.cmake),
# so no compiler driver link step and no -nostdlib here.
include(${CMAKE_CURRENT_LIST_DIR}/FreestandingFlags.cmake)
set(CMAKE_C_FLAGS_INIT "${PLATFORMINFO_FREESTANDING_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${PLATFORMINFO_FREESTANDING_FLAGS}")
set(CMAKE_LINKER ld.lld)
