# Compile flags of the freestanding i686 firmware, shared by the toolchain
# file and the host test that checks what they let the compiler emit.
#
# -ffreestanding also keeps the compiler from turning loops into library
# calls. -mno-80387, -mno-mmx and -mno-sse (with everything above it) leave
# the compiler only the general registers: it can emit no x87, MMX or SSE
# instruction of its own. The module keeps the debug level in MM0 and the
# host-state pointer in MM7 for other modules, and compiler-generated x87 or
# MMX code (a 64-bit copy, a float) would overwrite them; the platform
# layer's own MMX accesses are inline assembly and are not affected.
set(PLATFORMINFO_FREESTANDING_FLAGS
  "-ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector -fno-pic -mno-80387 -mno-mmx -mno-sse -mno-3dnow -fno-asynchronous-unwind-tables -fno-unwind-tables")
# The same flags as a list, added to the firmware targets themselves so that
# a build folder configured before a change of this file gets them too.
separate_arguments(PLATFORMINFO_FREESTANDING_FLAG_LIST UNIX_COMMAND "${PLATFORMINFO_FREESTANDING_FLAGS}")
