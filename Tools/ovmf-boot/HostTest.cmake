# Host side of the OVMF boot: OvmfBootMatchesSimulator boots PlatformInfo.ffs
# as a PEIM of OVMF on QEMU (scripts/run-ovmf.sh, with this build's
# platforminfo-sim for `flash add`) and the simulator's ovmf-q35 board, and
# compares them (qemu-boot-compare --ovmf). The PEIMs and the reader come
# from the same freestanding sub-build as the QEMU boot stub image
# (Tools/qemu-boot/HostTest.cmake, which includes this file).
#
# The boot takes several seconds and does not depend on the host build's
# flags, so it runs once per test run: scripts/run-tests.sh switches it off
# (PLATFORMINFO_OVMF_TEST) in all host presets but one.
option(PLATFORMINFO_OVMF_TEST "Register the OVMF boot comparison test" ON)
if(NOT PLATFORMINFO_OVMF_TEST)
  return()
endif()

set(ovmf_test_driver ${CMAKE_CURRENT_LIST_DIR}/ovmf-vs-sim.sh)
execute_process(COMMAND dpkg -L ovmf-ia32 OUTPUT_VARIABLE ovmf_files ERROR_QUIET RESULT_VARIABLE ovmf_rc)
if(NOT PLATFORMINFO_LZMA_LINKS)
  # OVMF's PEI volume sits in an LZMA section: `flash add` needs liblzma,
  # which the -m32 program cannot link on a host without the 32-bit library.
  add_test(NAME OvmfBootMatchesSimulator
    COMMAND bash ${ovmf_test_driver}
            --skip "this build's platforminfo-sim has no LZMA support (liblzma does not link for it), so it cannot put the PEIMs into OVMF's compressed volume")
elseif(TARGET QemuBootImageBuild AND ovmf_rc EQUAL 0 AND ovmf_files MATCHES "OVMF32_CODE_4M.secboot.fd")
  add_test(NAME OvmfBootMatchesSimulator
    COMMAND bash ${ovmf_test_driver}
            --images ${PLATFORMINFO_QEMU_IMAGE_DIR}
            --simulator $<TARGET_FILE:platforminfo-sim>
            --compare $<TARGET_FILE:qemu-boot-compare>
            --out ${CMAKE_CURRENT_BINARY_DIR}/ovmf-vs-sim)
else()
  add_test(NAME OvmfBootMatchesSimulator
    COMMAND bash ${ovmf_test_driver}
            --skip "ovmf-ia32, qemu-system-i386, clang or ld.lld not installed (scripts/install-deps.sh installs them)")
endif()
set_tests_properties(OvmfBootMatchesSimulator PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 COST 10)

# The q35 build of the module (SMBus at 0:1f.3, FRU EEPROM AEh) reading a
# board FRU that the earlier-firmware PEIM wrote into q35's SMBus EEPROM,
# against the simulator's ovmf-q35-fru board: one OVMF boot per case, each
# its own test so that CTest runs them side by side.
#   ProductName         a FROST CREEK FRU: board id 14h from the product name
#   PartNumber          an unknown product name, part number K81809: 0Fh
#   BoardChecksumWrong  the FROST CREEK FRU with a wrong board-area checksum
#                       (the module checks only the common header's)
#   FruAbsent           the build that looks at FEh, where q35 has no device:
#                       100 failed attempts per field, the default 0Eh
set(ovmf_fru_cases
  "ProductName|--fru|${PROJECT_SOURCE_DIR}/boards/fru/frost-creek.toml"
  "PartNumber|--fru|${PROJECT_SOURCE_DIR}/boards/fru/unknown-product-k81809.toml"
  "BoardChecksumWrong|--fru|${PROJECT_SOURCE_DIR}/boards/fru/frost-creek.toml|--board-checksum-wrong"
  "FruAbsent|--fru|${PROJECT_SOURCE_DIR}/boards/fru/frost-creek.toml|--fru-absent")
foreach(case IN LISTS ovmf_fru_cases)
  string(REPLACE "|" ";" case "${case}")   # NAME|ARGUMENT|...
  list(POP_FRONT case name)
  set(test OvmfFruBootMatchesSimulator.${name})
  if(NOT PLATFORMINFO_LZMA_LINKS)
    add_test(NAME ${test} COMMAND bash ${ovmf_test_driver}
             --skip "this build's platforminfo-sim has no LZMA support, so it cannot put the PEIMs into OVMF's compressed volume")
  elseif(TARGET QemuBootImageBuild AND ovmf_rc EQUAL 0 AND ovmf_files MATCHES "OVMF32_CODE_4M.secboot.fd")
    add_test(NAME ${test}
      COMMAND bash ${ovmf_test_driver}
              --images ${PLATFORMINFO_QEMU_IMAGE_DIR}
              --simulator $<TARGET_FILE:platforminfo-sim>
              --compare $<TARGET_FILE:qemu-boot-compare>
              --out ${CMAKE_CURRENT_BINARY_DIR}/ovmf-fru-${name}
              ${case})
  else()
    add_test(NAME ${test} COMMAND bash ${ovmf_test_driver}
             --skip "ovmf-ia32, qemu-system-i386, clang or ld.lld not installed (scripts/install-deps.sh installs them)")
  endif()
  set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 COST 10)
endforeach()
