# The build rules of the deliverables:
#   zq_add_kernels(<subsystem> <sources...>)   a subsystem's kernels, host-free
#   zq_add_mex(<function> SOURCES <files...> KERNELS <subsystem>)   one MEX file
#
# The layers every MEX file is built on, each a folder with an object library: the host binding
# (host/), the vector layer and its run-time dispatch (simd/), the thread layer (threads/) and the
# memory helpers (memory/).
set(ZQ_LAYER_DIRS host simd threads memory)
set(ZQ_LAYER_LIBRARIES zq_host_binding zq_threads zq_memory)

# zq_add_kernels(<subsystem> <sources...>): the object library zq_<subsystem>_kernels, the
# subsystem's kernels, which its MEX files, the tests and the benchmarks reuse.  Kernels only
# compute: they see the vector, thread and memory layers, never the host binding.
function(zq_add_kernels subsystem)
  set(target zq_${subsystem}_kernels)
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/simd ${PROJECT_SOURCE_DIR}/threads ${PROJECT_SOURCE_DIR}/memory)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endfunction()

# zq_add_mex(<function> SOURCES <files...> KERNELS <subsystem>)
#
# One MEX file, <function>.mexa64 in ZQ_MEX_DIR, built from the layers above, the instruction-set
# choice, the subsystem's kernels and the given sources.  In a tree with tests, also one copy per level in
# ZQ_ISA_CAPS, <function>.mexa64 in ZQ_MEX_DIR-<level> (target <function>_isa_<level>): the same
# objects with the kernels' level capped there, so that the suites also run the lower variants
# of a machine that has wider ones.
# It exports mexFunction only, imports the host calls from libmx and libmex, and needs no C++
# runtime: no exceptions or RTTI, and libgcc and libstdc++ linked statically should anything of
# theirs be used.  It holds no test entry point and no kernel that only the reference runs (those
# are in tests/), and on Linux only the kernels mexFunction reaches: the sections of the others
# (the other operator's or output's) are dropped at the link.  tests/test_binaries.cpp and
# tests/windows/test_windows_binaries.cpp read its symbols.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/ZqWindows.cmake)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(zq_default_extension ".mexw64")
  else()
    set(zq_default_extension ".mexw32")
  endif()
else()
  set(zq_default_extension ".mexa64")
endif()
set(ZQ_MEX_EXTENSION "${zq_default_extension}" CACHE STRING "File extension of the MEX files")
set(ZQ_MEX_FUNCTIONS "" CACHE INTERNAL "The MEX functions built")

# The levels below the one this processor runs, for the capped copies: only where the wide
# variants are built (GCC for x86 on the GNU path) and the suites run on this machine.
set(ZQ_ISA_CAPS "")
if(ZQ_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT ZQ_PLAIN AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$" AND EXISTS /proc/cpuinfo)
  file(STRINGS /proc/cpuinfo zq_cpu_flags REGEX "^flags" LIMIT_COUNT 1)
  if(zq_cpu_flags MATCHES " avx512f( |$)")
    set(ZQ_ISA_CAPS avx2 base)
  elseif(zq_cpu_flags MATCHES " avx2( |$)")
    set(ZQ_ISA_CAPS base)
  endif()
endif()

# On x86-64 Linux with the GNU C library, the thread layer binds its calls to their first versions
# (threads/glibc_compat.h), which glibc before 2.34 defines in libpthread.so.0: each MEX file names
# that library as needed (--as-needed would drop it, since this glibc defines them in libc.so.6),
# so that it loads on glibc ZQ_GLIBC_MINIMUM and later, the oldest of MATLAB's supported Linux
# distributions.  The bundle's README.txt states it and tests/test_binaries.cpp checks it.
set(ZQ_GLIBC_MINIMUM "2.28")
set(ZQ_MEX_THREAD_LIBRARY "")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_library(ZQ_LIBPTHREAD_0 NAMES libpthread.so.0 DOC "glibc's libpthread.so.0, for the MEX files")
  if(ZQ_LIBPTHREAD_0)
    set(ZQ_MEX_THREAD_LIBRARY -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -Wl,--pop-state)
  endif()
endif()

# zq_mex_module(<target> <folder> <isa object library> <sources...>): one MEX file as above.
function(zq_mex_module target folder isa)
  set(objects)
  foreach(lib IN LISTS ZQ_LAYER_LIBRARIES isa)
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(${target} MODULE ${ARGN} ${objects})
  list(TRANSFORM ZQ_LAYER_DIRS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE dirs)
  target_include_directories(${target} PRIVATE ${dirs} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX "${ZQ_MEX_EXTENSION}"
    LIBRARY_OUTPUT_DIRECTORY "${folder}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    # Host calls through the import libraries of libmx.def and libmex.def, runtimes linked
    # statically, and mexFunction the one export.
    target_link_libraries(${target} PRIVATE zq_import_mx zq_import_mex)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/link/mex_exports.def)
    target_link_options(${target} PRIVATE -static -Wl,--no-undefined -Wl,--exclude-all-symbols)
  else()
    target_link_libraries(${target} PRIVATE mx mex ${ZQ_MEX_THREAD_LIBRARY})
    target_link_options(${target} PRIVATE
      -static-libgcc -static-libstdc++
      -Wl,--as-needed -Wl,--no-undefined -Wl,--gc-sections
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/link/mex_exports.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/link/mex_exports.map)
  endif()
endfunction()

function(zq_add_mex name)
  cmake_parse_arguments(ARG "" "KERNELS" "SOURCES" ${ARGN})
  if(NOT TARGET zq_${ARG_KERNELS}_kernels)
    message(FATAL_ERROR "zq_add_mex(${name}): KERNELS names no subsystem of zq_add_kernels")
  endif()
  set(objects $<TARGET_OBJECTS:zq_${ARG_KERNELS}_kernels>)
  zq_mex_module(${name} "${ZQ_MEX_DIR}" zq_isa ${ARG_SOURCES} ${objects})
  foreach(level IN LISTS ZQ_ISA_CAPS)
    zq_mex_module(${name}_isa_${level} "${ZQ_MEX_DIR}-${level}" zq_isa_${level} ${ARG_SOURCES} ${objects})
    set_target_properties(${name}_isa_${level} PROPERTIES OUTPUT_NAME ${name})
  endforeach()
  set(ZQ_MEX_FUNCTIONS ${ZQ_MEX_FUNCTIONS} ${name} CACHE INTERNAL "The MEX functions built")
endfunction()
