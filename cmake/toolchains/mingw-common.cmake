# Shared by the MinGW-w64 toolchain files: ZQ_MINGW_TRIPLET names the target.
#
# The win32 thread model is preferred: its runtime needs no libwinpthread-1.dll, and everything
# is linked statically anyway, so that a built file needs only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZQ_MINGW_PROCESSOR})

find_program(ZQ_MINGW_CXX NAMES ${ZQ_MINGW_TRIPLET}-g++-win32 ${ZQ_MINGW_TRIPLET}-g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${ZQ_MINGW_CXX})
find_program(ZQ_DLLTOOL NAMES ${ZQ_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(ZQ_OBJDUMP NAMES ${ZQ_MINGW_TRIPLET}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ZQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Runtimes linked statically into every DLL and program: no libstdc++-6.dll, libgcc_s_*.dll or
# libwinpthread-1.dll next to anything built here.
foreach(kind IN ITEMS EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endforeach()
