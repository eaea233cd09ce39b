# Host side of the emulated-machine check.
#
# qemu-boot-compare holds a QEMU boot against the simulator's JSON report.
# When qemu-system-i386, clang and ld.lld are there, the boot stub image is
# built in a freestanding sub-build and the test QemuBootMatchesSimulator
# boots it and the simulator's qemu-q35 board and compares them. Without
# them the test reports itself skipped and says why.
#
# The sub-build is a folder of this build folder unless
# PLATFORMINFO_QEMU_IMAGE_DIR names another: the image does not depend on
# the host build's flags, so the host presets may share one (scripts/
# run-tests.sh gives them the freestanding-i686 preset's folder). Every
# host build still brings the image up to date before its tests, and the
# builds that share the folder take turns in it (flock on <folder>.lock).
find_package(nlohmann_json 3 CONFIG QUIET)
add_executable(qemu-boot-compare ${CMAKE_CURRENT_LIST_DIR}/Compare.cpp)
if(TARGET nlohmann_json::nlohmann_json)
  target_link_libraries(qemu-boot-compare PRIVATE nlohmann_json::nlohmann_json)
endif()
platforminfo_warnings(qemu-boot-compare)

if(NOT PLATFORMINFO_BUILD_TESTS)
  return()
endif()

add_test(NAME QemuBootCompareReportsDifferences
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/Test/compare-test.sh $<TARGET_FILE:qemu-boot-compare>
          ${CMAKE_CURRENT_BINARY_DIR}/compare-test)

find_program(QEMU_SYSTEM_I386 qemu-system-i386)
find_program(PLATFORMINFO_CLANG clang)
find_program(PLATFORMINFO_LLD ld.lld)
set(qemu_test_driver ${CMAKE_CURRENT_LIST_DIR}/qemu-vs-sim.sh)
set(qemu_skip_code 77)

if(QEMU_SYSTEM_I386 AND PLATFORMINFO_CLANG AND PLATFORMINFO_LLD)
  include(ExternalProject)
  set(PLATFORMINFO_QEMU_IMAGE_DIR ${CMAKE_BINARY_DIR}/qemu-image
      CACHE PATH "Freestanding build folder of the QEMU boot image (build folders may share one)")
  set(qemu_image_dir ${PLATFORMINFO_QEMU_IMAGE_DIR})
  find_program(PLATFORMINFO_FLOCK flock)
  set(take_turns "")
  if(PLATFORMINFO_FLOCK)
    set(take_turns ${PLATFORMINFO_FLOCK} ${qemu_image_dir}.lock)
  endif()
  ExternalProject_Add(QemuBootImageBuild
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${qemu_image_dir}
    CONFIGURE_COMMAND ${take_turns} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${qemu_image_dir} -G Ninja
                      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/Toolchain-i686-freestanding.cmake
                      -DCMAKE_BUILD_TYPE=MinSizeRel -DPLATFORMINFO_FREESTANDING=ON
    BUILD_COMMAND ${take_turns} ${CMAKE_COMMAND} --build ${qemu_image_dir} --target QemuBootImage
                  QemuBootQ35Image PlatformInfoImage OvmfBootImages
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${qemu_image_dir}/QemuBoot.elf ${qemu_image_dir}/QemuBootQ35.elf ${qemu_image_dir}/PlatformInfo.ffs
                     ${qemu_image_dir}/PlatformInfoTimed.ffs
                     ${qemu_image_dir}/OvmfEarlyPlatform.ffs ${qemu_image_dir}/OvmfHobReader.efi)
  add_test(NAME QemuBootMatchesSimulator
    COMMAND bash ${qemu_test_driver}
            --image ${qemu_image_dir}/QemuBoot.elf
            --simulator $<TARGET_FILE:platforminfo-sim>
            --compare $<TARGET_FILE:qemu-boot-compare>
            --out ${CMAKE_CURRENT_BINARY_DIR}/qemu-vs-sim)
  add_test(NAME QemuBootWithSetupDefaultsMatchesSimulator
    COMMAND bash ${qemu_test_driver}
            --image ${qemu_image_dir}/QemuBoot.elf
            --simulator $<TARGET_FILE:platforminfo-sim>
            --compare $<TARGET_FILE:qemu-boot-compare>
            --board ${PROJECT_SOURCE_DIR}/boards/qemu-q35-setup.toml
            --setup-defaults ${PROJECT_SOURCE_DIR}/boards/qemu-q35-setup-defaults.ffs
            --out ${CMAKE_CURRENT_BINARY_DIR}/qemu-vs-sim-setup)
  # The stub with the q35 build of the module, which reads a FROST CREEK
  # FRU through QEMU's ICH9 SMBus (run-qemu.sh --fru).
  add_test(NAME QemuFruBootMatchesSimulator
    COMMAND bash ${qemu_test_driver}
            --image ${qemu_image_dir}/QemuBootQ35.elf
            --simulator $<TARGET_FILE:platforminfo-sim>
            --compare $<TARGET_FILE:qemu-boot-compare>
            --fru ${PROJECT_SOURCE_DIR}/boards/fru/frost-creek.toml
            --out ${CMAKE_CURRENT_BINARY_DIR}/qemu-vs-sim-fru)
else()
  set(reason "qemu-system-i386, clang or ld.lld not found (scripts/install-deps.sh installs them)")
  add_test(NAME QemuBootMatchesSimulator COMMAND bash ${qemu_test_driver} --skip "${reason}")
  add_test(NAME QemuBootWithSetupDefaultsMatchesSimulator COMMAND bash ${qemu_test_driver} --skip "${reason}")
  add_test(NAME QemuFruBootMatchesSimulator COMMAND bash ${qemu_test_driver} --skip "${reason}")
endif()
set_tests_properties(QemuBootMatchesSimulator QemuBootWithSetupDefaultsMatchesSimulator QemuFruBootMatchesSimulator
  PROPERTIES SKIP_RETURN_CODE ${qemu_skip_code} TIMEOUT 120 COST 5)

# The module as a PEIM of OVMF, from the same sub-build.
include(${PROJECT_SOURCE_DIR}/Tools/ovmf-boot/HostTest.cmake)
