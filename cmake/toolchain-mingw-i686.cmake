# 32-bit Windows cross build with Debian's mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CSSFILTER_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CSSFILTER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CSSFILTER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CSSFILTER_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${CSSFILTER_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for PE images")
set(CMAKE_OBJCOPY ${CSSFILTER_MINGW_PREFIX}-objcopy CACHE FILEPATH "objcopy for PE images")

set(CMAKE_FIND_ROOT_PATH /usr/${CSSFILTER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Doubles in SSE2 registers, rounded to 64 bits at every step as in the native build, not kept
# at the x87's 80 bits (which moves truncated results by one). SSE2 and no later extension, so
# that the DLL runs on any machine that has it. The host's stack is only 4-byte aligned, and it
# is kept so: the few functions that need more (SSE2 values spilled to the stack) realign it
# themselves, instead of every function that calls another keeping it 16-byte aligned, which
# cost the import about a twentieth of its time.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2 -mpreferred-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2 -mpreferred-stack-boundary=2")
