# Stack report of the firmware image: the compiler writes each function's
# frame size (-fstack-usage, a .su file next to each object); after the link
# StackDepth.cmake walks the image's call graph from _ModuleEntryPoint and
# from each call-back, prints the worst-case depths and fails the build past
# the budget.
#
# The budget: the PEI phase runs on the temporary RAM stack shared with the
# PEI Foundation and the other modules, so this module keeps its own worst
# case, with an assertion firing at its deepest point, within 3 KiB.
set(PLATFORMINFO_STACK_BUDGET 3072)

target_compile_options(PlatformInfoObjects PRIVATE -fstack-usage)

set(stack_stamp ${CMAKE_BINARY_DIR}/PlatformInfo.stack)
add_custom_command(OUTPUT ${stack_stamp}
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${image} -DOBJECT_DIR=${CMAKE_BINARY_DIR}/CMakeFiles/PlatformInfoObjects.dir
          -DBUDGET=${PLATFORMINFO_STACK_BUDGET} -P ${PROJECT_SOURCE_DIR}/cmake/StackDepth.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${stack_stamp}
  DEPENDS ${image} ${PROJECT_SOURCE_DIR}/cmake/StackDepth.cmake ${PROJECT_SOURCE_DIR}/cmake/StackReport.cmake
  COMMENT "Stack depth of PlatformInfo.elf")
add_custom_target(PlatformInfoStackReport ALL DEPENDS ${stack_stamp})
