# 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686).
set(ZQ_MINGW_TRIPLET i686-w64-mingw32)
set(ZQ_MINGW_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows32-flags.cmake)
list(JOIN ZQ_WINDOWS32_FLAGS " " CMAKE_CXX_FLAGS_INIT)
