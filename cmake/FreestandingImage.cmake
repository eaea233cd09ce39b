# The firmware image: module, libraries and the bare-metal backend, linked
# with ld.lld into one ELF. Any undefined symbol fails the link, and so does
# an x87, MMX or SSE instruction outside the platform layer's MMX register
# routines (the image is removed, so the next build checks it again).
set(PLATFORMINFO_MMX_ROUTINES "PlatformReadMm,PlatformWriteMm")
get_property(firmware_sources GLOBAL PROPERTY PLATFORMINFO_FIRMWARE_SOURCES)
add_library(PlatformInfoObjects OBJECT ${firmware_sources}
  ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/Ia32Primitives.cpp
  ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/FreestandingRuntime.cpp)
target_include_directories(PlatformInfoObjects PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Platform/Services/Include)
include(${PROJECT_SOURCE_DIR}/cmake/FreestandingFlags.cmake)
target_compile_options(PlatformInfoObjects PRIVATE ${PLATFORMINFO_FREESTANDING_FLAG_LIST}
  -Wall -Wextra -Wno-unused-parameter -ffunction-sections -fdata-sections)
# The smallest level: -Oz gives the smallest image (it calls the runtime's
# 64-bit shift routines instead of expanding them); it comes after the build
# type's own level on the command line, so it wins.
set(PLATFORMINFO_IMAGE_OPTIMIZATION -Oz CACHE STRING "Optimisation level of the firmware image")
target_compile_options(PlatformInfoObjects PRIVATE ${PLATFORMINFO_IMAGE_OPTIMIZATION})

set(image ${CMAKE_BINARY_DIR}/PlatformInfo.elf)
add_custom_command(OUTPUT ${image}
  COMMAND ld.lld -m elf_i386 --entry=_ModuleEntryPoint --gc-sections --no-undefined -static --emit-relocs
          -T ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld -o ${image} $<TARGET_OBJECTS:PlatformInfoObjects>
  COMMAND ${CMAKE_COMMAND} -DFILE=${image} "-DALLOWED=${PLATFORMINFO_MMX_ROUTINES}"
          -P ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake || (${CMAKE_COMMAND} -E rm -f ${image} && exit 1)
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${image} -P ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
  DEPENDS PlatformInfoObjects $<TARGET_OBJECTS:PlatformInfoObjects> ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld
          ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake
  COMMAND_EXPAND_LISTS
  COMMENT "Linking freestanding image PlatformInfo.elf")

# The PEIM: PlatformInfo.efi is the checked ELF image above converted to
# PE32 (the link keeps its relocations, --emit-relocs; the absolute ones
# become the PE base relocations), and PlatformInfo.ffs the PEIM file a
# firmware volume takes: it depends on the read-only variable PPI, which
# the module locates in its second step. The converter is a host program,
# compiled here with the host compiler because this build's compiler
# targets the firmware.
include(${PROJECT_SOURCE_DIR}/Formats/PeImage/PeImage.cmake)
set(pe_image ${CMAKE_BINARY_DIR}/PlatformInfo.efi)
set(ffs_file ${CMAKE_BINARY_DIR}/PlatformInfo.ffs)
set(PLATFORMINFO_FFS_GUID 520A70E3-92D2-4A8D-A415-8F58903081DA)
set(READ_ONLY_VARIABLE2_PPI_GUID 2AB86EF5-ECB5-4134-B556-3854CA1FE1B4)
add_custom_command(OUTPUT ${pe_image} ${ffs_file}
  COMMAND ${PLATFORMINFO_ELF_TO_PEIM} pe ${image} -o ${pe_image} --subsystem driver
  COMMAND ${PLATFORMINFO_ELF_TO_PEIM} ffs ${pe_image} -o ${ffs_file} --guid ${PLATFORMINFO_FFS_GUID}
          --depex ${READ_ONLY_VARIABLE2_PPI_GUID} --name PlatformInfo
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${image} -DPE=${pe_image} -DFFS=${ffs_file}
          -P ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
  DEPENDS ${image} ${PLATFORMINFO_ELF_TO_PEIM}
  COMMENT "PEIM PlatformInfo.efi and PlatformInfo.ffs")
add_custom_target(PlatformInfoImage ALL DEPENDS ${image} ${pe_image} ${ffs_file})


# The PEI Foundation model must build freestanding as well (its volume walk
# is FirmwareVolumeFreestanding, from Formats/FirmwareVolume).
get_property(peicore_sources GLOBAL PROPERTY PLATFORMINFO_PEICORE_SOURCES)
if(peicore_sources)
  add_library(PeiCoreFreestanding OBJECT ${peicore_sources})
  target_include_directories(PeiCoreFreestanding PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Platform/Services/Include)
  target_compile_options(PeiCoreFreestanding PRIVATE ${PLATFORMINFO_FREESTANDING_FLAG_LIST} -Wall -Wextra -Wno-unused-parameter)
endif()
add_subdirectory(${PROJECT_SOURCE_DIR}/Tools/qemu-boot ${CMAKE_BINARY_DIR}/qemu-boot)
add_subdirectory(${PROJECT_SOURCE_DIR}/Tools/ovmf-boot ${CMAKE_BINARY_DIR}/ovmf-boot)

# Worst-case stack depth of the image, checked against a budget.
include(${PROJECT_SOURCE_DIR}/cmake/StackReport.cmake)

# The same module with its step markers recorded (the build setting
# PLATFORMINFO_PERFORMANCE=1 and the time-stamp-counter instance of
# PerformanceLib, Platform/Services/Ia32/PerformanceLibTsc.cpp): each marker
# goes into the performance GUID HOB (Guid/PerformanceHob.h), so that a real
# boot leaves its steps for a reader. PlatformInfoTimed.elf/.efi/.ffs carry
# the same FFS name as the module; the OVMF boot takes this one to compare
# its steps with the simulator's timeline. PlatformInfo.elf above stays the
# image without markers.
option(PLATFORMINFO_TIMED_IMAGE "Also build PlatformInfoTimed.ffs: the module with its step markers recorded in a HOB" ON)
if(PLATFORMINFO_TIMED_IMAGE)
  add_library(PlatformInfoTimedObjects OBJECT ${firmware_sources}
    ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/Ia32Primitives.cpp
    ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/FreestandingRuntime.cpp
    ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/PerformanceLibTsc.cpp)
  target_include_directories(PlatformInfoTimedObjects PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Platform/Services/Include)
  target_compile_definitions(PlatformInfoTimedObjects PRIVATE PLATFORMINFO_PERFORMANCE=1)
  target_compile_options(PlatformInfoTimedObjects PRIVATE ${PLATFORMINFO_FREESTANDING_FLAG_LIST}
    -Wall -Wextra -Wno-unused-parameter -ffunction-sections -fdata-sections ${PLATFORMINFO_IMAGE_OPTIMIZATION} -fstack-usage)
  set(timed_image ${CMAKE_BINARY_DIR}/PlatformInfoTimed.elf)
  set(timed_pe ${CMAKE_BINARY_DIR}/PlatformInfoTimed.efi)
  set(timed_ffs ${CMAKE_BINARY_DIR}/PlatformInfoTimed.ffs)
  add_custom_command(OUTPUT ${timed_image}
    COMMAND ld.lld -m elf_i386 --entry=_ModuleEntryPoint --gc-sections --no-undefined -static --emit-relocs
            -T ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld -o ${timed_image} $<TARGET_OBJECTS:PlatformInfoTimedObjects>
    COMMAND ${CMAKE_COMMAND} -DFILE=${timed_image} "-DALLOWED=${PLATFORMINFO_MMX_ROUTINES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake || (${CMAKE_COMMAND} -E rm -f ${timed_image} && exit 1)
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${timed_image} -P ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${timed_image} -DOBJECT_DIR=${CMAKE_BINARY_DIR}/CMakeFiles/PlatformInfoTimedObjects.dir
            -DBUDGET=${PLATFORMINFO_STACK_BUDGET} -P ${PROJECT_SOURCE_DIR}/cmake/StackDepth.cmake
    DEPENDS PlatformInfoTimedObjects $<TARGET_OBJECTS:PlatformInfoTimedObjects> ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld
            ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake ${PROJECT_SOURCE_DIR}/cmake/StackDepth.cmake
    COMMAND_EXPAND_LISTS
    COMMENT "Linking freestanding image PlatformInfoTimed.elf (step markers recorded)")
  add_custom_command(OUTPUT ${timed_pe} ${timed_ffs}
    COMMAND ${PLATFORMINFO_ELF_TO_PEIM} pe ${timed_image} -o ${timed_pe} --subsystem driver
    COMMAND ${PLATFORMINFO_ELF_TO_PEIM} ffs ${timed_pe} -o ${timed_ffs} --guid ${PLATFORMINFO_FFS_GUID}
            --depex ${READ_ONLY_VARIABLE2_PPI_GUID} --name PlatformInfo
    DEPENDS ${timed_image} ${PLATFORMINFO_ELF_TO_PEIM}
    COMMENT "PEIM PlatformInfoTimed.efi and PlatformInfoTimed.ffs")
  add_custom_target(PlatformInfoTimedImage ALL DEPENDS ${timed_image} ${timed_pe} ${timed_ffs})
  # The OVMF boot (Tools/ovmf-boot) takes it.
  if(TARGET OvmfBootImages)
    add_dependencies(OvmfBootImages PlatformInfoTimedImage)
  endif()
endif()
