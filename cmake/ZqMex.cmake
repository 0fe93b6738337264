# zq_add_mex(<function> SOURCES <files...> [OBJECTS <object libraries...>])
#
# One MEX file, <function>.mexa64 in ZQ_MEX_DIR, built from the host binding, the thread layer and
# the given sources.
# It exports mexFunction only, imports the host calls from libmx and libmex, and needs no C++
# runtime: no exceptions or RTTI, and libgcc and libstdc++ linked statically should anything of
# theirs be used.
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

function(zq_add_mex name)
  cmake_parse_arguments(ARG "" "" "SOURCES;OBJECTS" ${ARGN})
  set(objects)
  foreach(lib IN LISTS ARG_OBJECTS)
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(${name} MODULE ${ARG_SOURCES} $<TARGET_OBJECTS:zq_host_binding> $<TARGET_OBJECTS:zq_threads>
    ${objects})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/host)
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX "${ZQ_MEX_EXTENSION}"
    LIBRARY_OUTPUT_DIRECTORY "${ZQ_MEX_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    # Host calls through the import libraries of libmx.def and libmex.def, runtimes linked
    # statically, and mexFunction the one export.
    target_link_libraries(${name} PRIVATE zq_import_mx zq_import_mex)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/mex_exports.def)
    target_link_options(${name} PRIVATE -static -Wl,--no-undefined -Wl,--exclude-all-symbols)
  else()
    target_link_libraries(${name} PRIVATE mx mex)
    target_link_options(${name} PRIVATE
      -static-libgcc -static-libstdc++
      -Wl,--as-needed -Wl,--no-undefined
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mex_exports.map)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/mex_exports.map)
  endif()
  set(ZQ_MEX_FUNCTIONS ${ZQ_MEX_FUNCTIONS} ${name} CACHE INTERNAL "The MEX functions built")
endfunction()
