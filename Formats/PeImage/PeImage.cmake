# elf-to-peim for a build whose compiler targets the firmware: compiled
# with the host's C++ compiler into the build folder.
# Sets PLATFORMINFO_ELF_TO_PEIM to the program.
find_program(PLATFORMINFO_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(PLATFORMINFO_ELF_TO_PEIM ${CMAKE_BINARY_DIR}/elf-to-peim)
if(NOT TARGET ElfToPeimTool)
  set(pe_image_sources ${CMAKE_CURRENT_LIST_DIR}/PeImage.cpp ${PROJECT_SOURCE_DIR}/Tools/elf-to-peim/ElfToPeim.cpp
                        ${PROJECT_SOURCE_DIR}/Tools/Common/AtomicFile.cpp)
  add_custom_command(OUTPUT ${PLATFORMINFO_ELF_TO_PEIM}
    COMMAND ${PLATFORMINFO_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -I${PROJECT_SOURCE_DIR} -o ${PLATFORMINFO_ELF_TO_PEIM} ${pe_image_sources}
    DEPENDS ${pe_image_sources} ${CMAKE_CURRENT_LIST_DIR}/PeImage.h ${PROJECT_SOURCE_DIR}/Tools/Common/AtomicFile.h
    COMMENT "Host program elf-to-peim")
  add_custom_target(ElfToPeimTool DEPENDS ${PLATFORMINFO_ELF_TO_PEIM})
endif()
