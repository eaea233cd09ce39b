# The firmware image: module, libraries and the bare-metal backend, linked
# with ld.lld into one ELF. Any undefined symbol fails the link, and so does
# an x87, MMX or SSE instruction outside the platform layer's MMX register
# routines (the image is removed, so the next build checks it again).
set(PLATFORMINFO_MMX_ROUTINES "PlatformReadMm,PlatformWriteMm")
get_property(firmware_sources GLOBAL PROPERTY PLATFORMINFO_FIRMWARE_SOURCES)
include(${PROJECT_SOURCE_DIR}/cmake/FreestandingFlags.cmake)
# The smallest level: -Oz gives the smallest image (it calls the runtime's
# 64-bit shift routines instead of expanding them); it comes after the build
# type's own level on the command line, so it wins.
set(PLATFORMINFO_IMAGE_OPTIMIZATION -Oz CACHE STRING "Optimisation level of the firmware image")

# platforminfo_image_objects(TARGET source...): the firmware sources, the
# bare-metal backend and the given sources as an object library built for
# the image.
function(platforminfo_image_objects target)
  add_library(${target} OBJECT ${firmware_sources}
    ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/Ia32Primitives.cpp
    ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/FreestandingRuntime.cpp ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Platform/Services/Include)
  target_compile_options(${target} PRIVATE ${PLATFORMINFO_FREESTANDING_FLAG_LIST}
    -Wall -Wextra -Wno-unused-parameter -ffunction-sections -fdata-sections)
  target_compile_options(${target} PRIVATE ${PLATFORMINFO_IMAGE_OPTIMIZATION})
endfunction()

# The PEIM: NAME.efi is the checked ELF image converted to PE32 (the link
# keeps its relocations, --emit-relocs; the absolute ones become the PE base
# relocations), and NAME.ffs the PEIM file a firmware volume takes: it
# depends on the read-only variable PPI, which the module locates in its
# second step. The converter is a host program, compiled here with the host
# compiler because this build's compiler targets the firmware.
include(${PROJECT_SOURCE_DIR}/Formats/PeImage/PeImage.cmake)
set(PLATFORMINFO_FFS_GUID 520A70E3-92D2-4A8D-A415-8F58903081DA)
set(READ_ONLY_VARIABLE2_PPI_GUID 2AB86EF5-ECB5-4134-B556-3854CA1FE1B4)

# platforminfo_image(NAME OBJECTS [report command...]): NAME.elf linked
# from the objects of OBJECTS and checked, then NAME.efi and NAME.ffs, as
# the target NAMEImage. Extra arguments are commands run after the link.
function(platforminfo_image name objects)
  set(elf ${CMAKE_BINARY_DIR}/${name}.elf)
  set(pe ${CMAKE_BINARY_DIR}/${name}.efi)
  set(ffs ${CMAKE_BINARY_DIR}/${name}.ffs)
  add_custom_command(OUTPUT ${elf}
    COMMAND ld.lld -m elf_i386 --entry=_ModuleEntryPoint --gc-sections --no-undefined -static --emit-relocs
            -T ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld -o ${elf} $<TARGET_OBJECTS:${objects}>
    COMMAND ${CMAKE_COMMAND} -DFILE=${elf} "-DALLOWED=${PLATFORMINFO_MMX_ROUTINES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake || (${CMAKE_COMMAND} -E rm -f ${elf} && exit 1)
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${elf} -P ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
    ${ARGN}
    DEPENDS ${objects} $<TARGET_OBJECTS:${objects}> ${PROJECT_SOURCE_DIR}/cmake/PlatformInfo.ld
            ${PROJECT_SOURCE_DIR}/cmake/FpuInstructionCheck.cmake
    COMMAND_EXPAND_LISTS
    COMMENT "Linking freestanding image ${name}.elf")
  add_custom_command(OUTPUT ${pe} ${ffs}
    COMMAND ${PLATFORMINFO_ELF_TO_PEIM} pe ${elf} -o ${pe} --subsystem driver
    COMMAND ${PLATFORMINFO_ELF_TO_PEIM} ffs ${pe} -o ${ffs} --guid ${PLATFORMINFO_FFS_GUID}
            --depex ${READ_ONLY_VARIABLE2_PPI_GUID} --name PlatformInfo
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${elf} -DPE=${pe} -DFFS=${ffs} -P ${PROJECT_SOURCE_DIR}/cmake/SizeReport.cmake
    DEPENDS ${elf} ${PLATFORMINFO_ELF_TO_PEIM}
    COMMENT "PEIM ${name}.efi and ${name}.ffs")
  add_custom_target(${name}Image ALL DEPENDS ${elf} ${pe} ${ffs})
endfunction()

platforminfo_image_objects(PlatformInfoObjects)
platforminfo_image(PlatformInfo PlatformInfoObjects)
set(image ${CMAKE_BINARY_DIR}/PlatformInfo.elf)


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
  platforminfo_image_objects(PlatformInfoTimedObjects ${PROJECT_SOURCE_DIR}/Platform/Services/Ia32/PerformanceLibTsc.cpp)
  target_compile_definitions(PlatformInfoTimedObjects PRIVATE PLATFORMINFO_PERFORMANCE=1)
  target_compile_options(PlatformInfoTimedObjects PRIVATE -fstack-usage)
  platforminfo_image(PlatformInfoTimed PlatformInfoTimedObjects
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${CMAKE_BINARY_DIR}/PlatformInfoTimed.elf
            -DOBJECT_DIR=${CMAKE_BINARY_DIR}/CMakeFiles/PlatformInfoTimedObjects.dir
            -DBUDGET=${PLATFORMINFO_STACK_BUDGET} -P ${PROJECT_SOURCE_DIR}/cmake/StackDepth.cmake)
  # The OVMF boot (Tools/ovmf-boot) takes it.
  if(TARGET OvmfBootImages)
    add_dependencies(OvmfBootImages PlatformInfoTimedImage)
  endif()
endif()
