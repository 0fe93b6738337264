# Windows builds (MinGW-w64), included by ZqMex.cmake.
#
# A MEX file links to libmx.dll and libmex.dll through import libraries made here with dlltool
# from the project's module-definition files (libmx.def, libmex.def), not from the embedded
# host's own DLLs: what a MEX file may import is fixed by those two lists.  Programs and the host
# DLLs go to bin/, so that a program finds libmx.dll and libmex.dll beside it.
if(NOT ZQ_DLLTOOL)
  find_program(ZQ_DLLTOOL NAMES dlltool REQUIRED)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(ZQ_IMPORT_DIR "${CMAKE_BINARY_DIR}/import")
file(MAKE_DIRECTORY "${ZQ_IMPORT_DIR}")

foreach(lib IN ITEMS mx mex)
  set(def "${PROJECT_SOURCE_DIR}/cmake/link/lib${lib}.def")
  set(implib "${ZQ_IMPORT_DIR}/lib${lib}.dll.a")
  add_custom_command(OUTPUT "${implib}"
    COMMAND "${ZQ_DLLTOOL}" --input-def "${def}" --dllname lib${lib}.dll --output-lib "${implib}"
    DEPENDS "${def}"
    COMMENT "Import library lib${lib}.dll.a from lib${lib}.def"
    VERBATIM)
  add_custom_target(zq_make_import_${lib} DEPENDS "${implib}")
  add_library(zq_import_${lib} INTERFACE)
  target_link_libraries(zq_import_${lib} INTERFACE "${implib}")
  add_dependencies(zq_import_${lib} zq_make_import_${lib})
endforeach()
