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

# Platform settings of the image (fixed PCDs, Platform/Services/Include/
# PlatformSettings.h). Empty leaves the server board's value, which the
# header supplies; a platform that ports the module sets them here, e.g.
#   cmake --preset freestanding-i686 -DPLATFORMINFO_SMBUS_PCI_FUNCTION=3
set(PLATFORMINFO_SMBUS_PCI_DEVICE "" CACHE STRING "PCI device of the SMBus host controller (empty: 31)")
set(PLATFORMINFO_SMBUS_PCI_FUNCTION "" CACHE STRING "PCI function of the SMBus host controller (empty: 4)")
set(PLATFORMINFO_FRU_SMBUS_ADDRESS "" CACHE STRING "8-bit SMBus address of the board FRU EEPROM (empty: 0xFE)")
set(PLATFORMINFO_ASSERT_ACTION "" CACHE STRING "What an assertion does after printing: breakpoint or none (empty: breakpoint)")
# platforminfo_settings_definitions(OUT DEVICE FUNCTION FRU_ADDRESS ASSERT_ACTION):
# the compiler definitions for the settings given (empty ones left out).
function(platforminfo_settings_definitions out device function fru_address assert_action)
  set(definitions "")
  if(NOT device STREQUAL "")
    list(APPEND definitions PLATFORMINFO_SMBUS_PCI_DEVICE=${device})
  endif()
  if(NOT function STREQUAL "")
    list(APPEND definitions PLATFORMINFO_SMBUS_PCI_FUNCTION=${function})
  endif()
  if(NOT fru_address STREQUAL "")
    list(APPEND definitions PLATFORMINFO_FRU_SMBUS_ADDRESS=${fru_address})
  endif()
  if(assert_action STREQUAL "breakpoint")
    list(APPEND definitions PLATFORMINFO_ASSERT_ACTION=1)
  elseif(assert_action STREQUAL "none")
    list(APPEND definitions PLATFORMINFO_ASSERT_ACTION=0)
  elseif(NOT assert_action STREQUAL "")
    message(FATAL_ERROR "PLATFORMINFO_ASSERT_ACTION is breakpoint or none, not '${assert_action}'")
  endif()
  set(${out} ${definitions} PARENT_SCOPE)
endfunction()
platforminfo_settings_definitions(image_settings "${PLATFORMINFO_SMBUS_PCI_DEVICE}" "${PLATFORMINFO_SMBUS_PCI_FUNCTION}"
                                  "${PLATFORMINFO_FRU_SMBUS_ADDRESS}" "${PLATFORMINFO_ASSERT_ACTION}")
if(image_settings)
  target_compile_definitions(PlatformInfoObjects PRIVATE ${image_settings})
endif()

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

# Builds of the PEIM with other platform settings:
# platforminfo_settings_image(NAME FFS_GUID DEVICE FUNCTION FRU_ADDRESS ASSERT_ACTION)
# makes NAME.elf, NAME.efi and NAME.ffs from the same sources compiled with
# those settings, checked like the default image (link, instruction check);
# its own FFS GUID, so it can sit in a volume beside the default file.
function(platforminfo_settings_image name ffs_guid device function fru_address assert_action)
  set(elf ${CMAKE_BINARY_DIR}/${name}.elf)
  set(efi ${CMAKE_BINARY_DIR}/${name}.efi)
  set(ffs ${CMAKE_BINARY_DIR}/${name}.ffs)
  platforminfo_settings_definitions(settings "${device}" "${function}" "${fru_address}" "${assert_action}")
  add_library(${name}Objects OBJECT ${firmware_sources}
    ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/Ia32Primitives.cpp
    ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/FreestandingRuntime.cpp)
  target_include_directories(${name}Objects PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Platform/Services/Include)
  target_compile_options(${name}Objects PRIVATE ${PLATFORMINFO_FREESTANDING_FLAG_LIST}
    -Wall -Wextra -Wno-unused-parameter -ffunction-sections -fdata-sections ${PLATFORMINFO_IMAGE_OPTIMIZATION})
  target_compile_definitions(${name}Objects PRIVATE ${settings})
  add_custom_command(OUTPUT ${elf}
    COMMAND ld.lld -m elf_i386 --entry=_ModuleEntryPoint --gc-sections --no-undefined -static --emit-relocs
            -T ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld -o ${elf} $<TARGET_OBJECTS:${name}Objects>
    COMMAND ${CMAKE_COMMAND} -DFILE=${elf} "-DALLOWED=${PLATFORMINFO_MMX_ROUTINES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake || (${CMAKE_COMMAND} -E rm -f ${elf} && exit 1)
    DEPENDS ${name}Objects $<TARGET_OBJECTS:${name}Objects> ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld
            ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake
    COMMAND_EXPAND_LISTS
    COMMENT "Linking freestanding image ${name}.elf (settings ${settings})")
  add_custom_command(OUTPUT ${efi} ${ffs}
    COMMAND ${PLATFORMINFO_ELF_TO_PEIM} pe ${elf} -o ${efi} --subsystem driver
    COMMAND ${PLATFORMINFO_ELF_TO_PEIM} ffs ${efi} -o ${ffs} --guid ${ffs_guid}
            --depex ${READ_ONLY_VARIABLE2_PPI_GUID} --name PlatformInfo
    DEPENDS ${elf} ${PLATFORMINFO_ELF_TO_PEIM}
    COMMENT "PEIM ${name}.efi and ${name}.ffs")
  add_custom_target(${name}Image ALL DEPENDS ${elf} ${efi} ${ffs})
endfunction()

# The q35 build (docs/ovmf.md, "The board FRU over QEMU's SMBus"): QEMU's
# q35 machine, where OVMF's PEI Foundation dispatches the module, has its
# SMBus controller (ICH9) at device 31 function 3 and eight SMBus EEPROMs
# at 7-bit 50h-57h; the FRU goes into the last one (8-bit AEh), and an
# assertion does not break (OVMF has no handler that returns from INT3).
platforminfo_settings_image(PlatformInfoQ35 520A70E3-92D2-4A8D-A415-8F58903081DB 31 3 0xAE none)
# The same with the server board's FRU address FEh, where q35 has no
# device: the FRU-absent boot (run-ovmf.sh --fru-absent).
platforminfo_settings_image(PlatformInfoQ35NoFru 520A70E3-92D2-4A8D-A415-8F58903081DC 31 3 0xFE none)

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
# the default settings and the module's own FFS name; the OVMF boot takes it
# to compare its steps with the simulator's timeline. PlatformInfo.elf stays
# the image without markers. The build prints its size and stack depth.
option(PLATFORMINFO_TIMED_IMAGE "Also build PlatformInfoTimed.ffs: the module with its step markers recorded in a HOB" ON)
if(PLATFORMINFO_TIMED_IMAGE)
  platforminfo_settings_image(PlatformInfoTimed ${PLATFORMINFO_FFS_GUID} "" "" "" "")
  target_sources(PlatformInfoTimedObjects PRIVATE ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/PerformanceLibTsc.cpp)
  target_compile_definitions(PlatformInfoTimedObjects PRIVATE PLATFORMINFO_PERFORMANCE=1)
  target_compile_options(PlatformInfoTimedObjects PRIVATE -fstack-usage)
  set(timed_image ${CMAKE_BINARY_DIR}/PlatformInfoTimed.elf)
  set(timed_stamp ${CMAKE_BINARY_DIR}/PlatformInfoTimed.stack)
  add_custom_command(OUTPUT ${timed_stamp}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${timed_image} -P ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${timed_image} -DOBJECT_DIR=${CMAKE_BINARY_DIR}/CMakeFiles/PlatformInfoTimedObjects.dir
            -DBUDGET=${PLATFORMINFO_STACK_BUDGET} -P ${PROJECT_SOURCE_DIR}/cmake/StackDepth.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${timed_stamp}
    DEPENDS ${timed_image} ${PROJECT_SOURCE_DIR}/cmake/StackDepth.cmake ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
    COMMENT "Size and stack depth of PlatformInfoTimed.elf")
  add_custom_target(PlatformInfoTimedReport ALL DEPENDS ${timed_stamp})
  # The OVMF boot (Tools/ovmf-boot) takes it.
  if(TARGET OvmfBootImages)
    add_dependencies(OvmfBootImages PlatformInfoTimedImage)
  endif()
endif()
