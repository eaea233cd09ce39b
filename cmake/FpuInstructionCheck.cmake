# Fail when a firmware image or object holds x87, MMX or SSE instructions
# outside the routines allowed to use them.
#
#   cmake -DFILE=PlatformInfo.elf [-DALLOWED=Name,Name] [-DOBJDUMP=llvm-objdump] -P FpuInstructionCheck.cmake
#
# The image shares MM0 and MM7 with other modules; only the platform layer's
# MMX register routines (PlatformReadMm, PlatformWriteMm) may touch them.
# Function names are compared demangled, without their parameter lists.
if(NOT FILE)
  message(FATAL_ERROR "FpuInstructionCheck: FILE not given")
endif()
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
if(NOT OBJDUMP)
  find_program(OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)
endif()
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --demangle ${FILE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "FpuInstructionCheck: ${OBJDUMP} failed on ${FILE}: ${err}")
endif()

# CMake lists split on ';', which the listing may contain in comments.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(function "")
set(found "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ <([^>]*)>:")
    set(function "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\\(.*$" "" function "${function}")
    continue()
  endif()
  # An instruction line: address, colon, mnemonic, operands.
  if(NOT line MATCHES "^ *[0-9a-fA-F]+:[ \t]+([a-z0-9]+)(.*)$")
    continue()
  endif()
  set(mnemonic "${CMAKE_MATCH_1}")
  set(operands "${CMAKE_MATCH_2}")
  set(kind "")
  if(mnemonic MATCHES "^f" OR mnemonic STREQUAL "wait")
    set(kind "x87")                      # every x86 mnemonic starting with f is an x87 one
  elseif(mnemonic MATCHES "^f?emms$" OR operands MATCHES "%mm[0-7]")
    set(kind "MMX")
  elseif(operands MATCHES "%[xyz]mm[0-9]" OR mnemonic MATCHES "^(ld|st)mxcsr$")
    set(kind "SSE")
  endif()
  if(kind STREQUAL "")
    continue()
  endif()
  list(FIND ALLOWED "${function}" allowed)
  if(allowed EQUAL -1)
    math(EXPR count "${count} + 1")
    if(count LESS_EQUAL 20)
      string(STRIP "${line}" text)
      list(APPEND found "  ${kind} in ${function}: ${text}")
    endif()
  endif()
endforeach()

if(count GREATER 0)
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR "${FILE}: ${count} x87/MMX/SSE instruction(s) outside ${ALLOWED}:\n${found}")
endif()
message(STATUS "${FILE}: no x87, MMX or SSE instruction outside ${ALLOWED}")
