# 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686).
#
# Doubles are computed in SSE2 registers: the compiler's default for this target is the x87 unit,
# whose extended precision and range give other bits.  The 32-bit Windows ABI promises only a
# 4-byte aligned stack on entry, and the host that loads a MEX file may keep no more, so every
# function that needs an aligned stack slot aligns the stack itself.
set(ZQ_MINGW_TRIPLET i686-w64-mingw32)
set(ZQ_MINGW_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
