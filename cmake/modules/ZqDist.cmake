# `make dist`: one archive per platform to hand out, each made by the tree of its platform (dev
# for Linux, the windows64 and windows32 presets for Windows) in that tree's dist/ folder:
#   zq-<version>-linux-x86_64.tar.gz   zq-<version>-win64.zip   zq-<version>-win32.zip
# Each holds one folder, zq/, to add to MATLAB's path (named so that `help zq` and `ver zq` find
# its Contents.m):
#   the MEX files, stripped of symbols and debug sections, with no run path;
#   every file of the user folder but zq_build.m, which builds from a source tree: the help
#   files, the design functions and the demo, with a Contents.m that lists what the folder holds,
#   and in private/ the helpers that the help files call;
#   examples/, the MATLAB-language examples;
#   LICENSE, and README.txt: how to install the folder and what is in it.
# Included by the top CMakeLists.txt once the MEX targets exist; the tests of the Windows bundles
# are added by tests/windows/, which runs the Windows trees.

# zq_dist_archive(<platform> <out-var>): the file name of a platform's archive.
function(zq_dist_archive platform out)
  if(platform MATCHES "^win")
    set(${out} "zq-${ZQ_VERSION}-${platform}.zip" PARENT_SCOPE)
  else()
    set(${out} "zq-${ZQ_VERSION}-${platform}.tar.gz" PARENT_SCOPE)
  endif()
endfunction()

# zq_dist_add_test(<platform> <archive> <extension> <runner> <binary tool> [<wine>]): the test
# dist.<platform>, which unpacks the archive, checks the files and the binaries in it (with
# readelf for ELF files, the platform's objdump for Windows ones), and runs the conformance cases
# on the unpacked MEX files with <runner>, the platform's zq_conformance (under <wine> for
# Windows), comparing the output with this tree's own run on its MEX files.
function(zq_dist_add_test platform archive extension runner tool)
  set(wine "${ARGN}")
  list(JOIN ZQ_MEX_FUNCTIONS "," functions)
  set(glibc "")
  if(NOT platform MATCHES "^win")
    set(glibc "${zq_dist_glibc}")
  endif()
  file(GLOB examples RELATIVE "${ZQ_EXAMPLES_DIR}" CONFIGURE_DEPENDS "${ZQ_EXAMPLES_DIR}/*.m")
  list(JOIN examples "," examples)
  add_test(NAME dist.${platform}
    COMMAND ${CMAKE_COMMAND}
      -DARCHIVE=${archive} -DVERSION=${ZQ_VERSION} -DFUNCTIONS=${functions} -DEXTENSION=${extension}
      -DEXAMPLES=${examples}
      -DGLIBC_MINIMUM=${glibc}
      -DTOOL=${tool} -DRUNNER=${runner} -DWINE=${wine}
      -DREFERENCE_RUNNER=$<TARGET_FILE:zq_conformance> -DREFERENCE_MEX_DIR=${ZQ_MEX_DIR}
      -DREFERENCE_EXTENSION=${ZQ_MEX_EXTENSION} -DWORK=${CMAKE_BINARY_DIR}/dist-test/${platform}
      -P ${PROJECT_SOURCE_DIR}/cmake/scripts/dist_test.cmake)
endfunction()

# Sanitized and plain trees make no bundle: what they build is not what is handed out.
if(ZQ_SANITIZE OR ZQ_PLAIN)
  return()
endif()

# This tree's platform, as the archive and the README name it.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(zq_dist_platform win64)
    set(zq_dist_title "Windows 64-bit")
  else()
    set(zq_dist_platform win32)
    set(zq_dist_title "Windows 32-bit")
  endif()
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" zq_dist_platform)
  string(REPLACE "x86_64" "x86-64" zq_dist_title "${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
endif()

# The oldest glibc the Linux MEX files load on, where they are built to load on it (ZqMex.cmake).
set(zq_dist_glibc "")
if(ZQ_MEX_THREAD_LIBRARY)
  set(zq_dist_glibc "${ZQ_GLIBC_MINIMUM}")
endif()

set(ZQ_DIST_DIR "${CMAKE_BINARY_DIR}/dist" CACHE PATH "Where make dist writes this tree's archive")
zq_dist_archive(${zq_dist_platform} zq_dist_name)
set(ZQ_DIST_ARCHIVE "${ZQ_DIST_DIR}/${zq_dist_name}")
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip program was found for the bundle of make dist")
endif()

file(GLOB zq_dist_user_files CONFIGURE_DEPENDS "${ZQ_USER_DIR}/*.m" "${ZQ_USER_DIR}/private/*.m"
  "${ZQ_EXAMPLES_DIR}/*.m")
list(JOIN ZQ_MEX_FUNCTIONS "," zq_dist_functions)
add_custom_command(OUTPUT "${ZQ_DIST_ARCHIVE}"
  COMMAND ${CMAKE_COMMAND}
    -DUSER_DIR=${ZQ_USER_DIR} -DEXAMPLES_DIR=${ZQ_EXAMPLES_DIR} -DMEX_DIR=${ZQ_MEX_DIR} -DEXTENSION=${ZQ_MEX_EXTENSION}
    -DFUNCTIONS=${zq_dist_functions} -DSTRIP=${CMAKE_STRIP} -DWINDOWS=${WIN32}
    -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DREADME=${PROJECT_SOURCE_DIR}/cmake/scripts/dist_readme.txt.in
    -DVERSION=${ZQ_VERSION} -DDATE=${ZQ_VERSION_DATE} "-DPLATFORM=${zq_dist_title}"
    -DGLIBC_MINIMUM=${zq_dist_glibc}
    -DSTAGE=${CMAKE_BINARY_DIR}/dist-stage -DARCHIVE=${ZQ_DIST_ARCHIVE}
    -P "${PROJECT_SOURCE_DIR}/cmake/scripts/dist_bundle.cmake"
  DEPENDS ${ZQ_MEX_FUNCTIONS} ${zq_dist_user_files} "${PROJECT_SOURCE_DIR}/LICENSE"
    "${PROJECT_SOURCE_DIR}/cmake/scripts/dist_bundle.cmake" "${PROJECT_SOURCE_DIR}/cmake/scripts/dist_readme.txt.in"
    "${PROJECT_SOURCE_DIR}/cmake/scripts/contents_index.cmake"
  COMMENT "Bundle ${ZQ_DIST_ARCHIVE}"
  VERBATIM)
add_custom_target(zq_dist ALL DEPENDS "${ZQ_DIST_ARCHIVE}")

if(ZQ_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND TARGET zq_conformance)
  zq_dist_add_test(${zq_dist_platform} "${ZQ_DIST_ARCHIVE}" ${ZQ_MEX_EXTENSION}
    $<TARGET_FILE:zq_conformance> "${CMAKE_READELF}")
endif()
