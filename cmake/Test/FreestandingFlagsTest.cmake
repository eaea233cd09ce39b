# The freestanding compile flags leave the compiler no x87 or MMX instruction
# of its own, and the image check sees them when it does emit some.
#
#   cmake -DCLANG=clang++ -DSOURCE_DIR=<tree> -DWORK=<folder> -P FreestandingFlagsTest.cmake
include(${SOURCE_DIR}/cmake/FreestandingFlags.cmake)
set(probe ${SOURCE_DIR}/cmake/Test/FpuProbe.cpp)
set(check ${SOURCE_DIR}/cmake/FpuInstructionCheck.cmake)
file(MAKE_DIRECTORY ${WORK})

function(compile_probe object)
  execute_process(COMMAND ${CLANG} --target=i686-unknown-none-elf -O2 ${ARGN} -c ${probe} -o ${object}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling the probe failed: ${err}")
  endif()
endfunction()

function(run_check object result)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${object} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${rc} PARENT_SCOPE)
  set(${result}_TEXT "${out}${err}" PARENT_SCOPE)
endfunction()

# With the firmware's flags: no x87, MMX or SSE instruction.
compile_probe(${WORK}/probe-firmware.o ${PLATFORMINFO_FREESTANDING_FLAG_LIST})
run_check(${WORK}/probe-firmware.o firmware)
if(NOT firmware EQUAL 0)
  message(FATAL_ERROR "the freestanding flags let the compiler emit x87/MMX/SSE code:\n${firmware_TEXT}")
endif()

# With SSE disabled alone, the compiler uses the x87 unit, and the check
# must refuse that object.
compile_probe(${WORK}/probe-x87.o -ffreestanding -mno-sse)
run_check(${WORK}/probe-x87.o x87)
if(x87 EQUAL 0)
  message(FATAL_ERROR "the instruction check passed an object with x87 code:\n${x87_TEXT}")
endif()
if(NOT x87_TEXT MATCHES "x87 in Scale")
  message(FATAL_ERROR "the instruction check did not name the x87 code in Scale:\n${x87_TEXT}")
endif()
message(STATUS "freestanding flags: no x87/MMX/SSE; the check refuses x87 code")
