# `make octave-pkg`: an Octave package archive, zq-<version>.tar.gz in the build folder, that
# `pkg install` builds with mkoctfile and `pkg load` loads.  It installs the native build, one
# .oct file per function.  Laid out as Octave expects:
#   zq/DESCRIPTION, COPYING, INDEX, NEWS what pkg reads (NEWS is CHANGELOG.md)
#   zq/inst/                             help files, the demo and the other functions of matlab/
#                                        (all but zq_build.m, which needs a source tree), and
#                                        Contents.m, which with INDEX lists what is installed
#                                        (cmake/scripts/contents_index.cmake)
#   zq/inst/private/                     the helpers of matlab/private/
#   zq/inst/examples/                    the examples of examples/, installed in the package's
#                                        folder, off the path
#   zq/src/                              the sources of the functions and a Makefile for them
#   zq/post_install.m                    moves each help file beside its .oct file, where the
#                                        function reads its help text, with the helpers
# The source lists are the ones of the native build (octave-native/zq_sources.txt); the archive is
# remade when a source, a file of matlab/ or an example changes.
set(ZQ_OCTAVE_PKG_VERSION "${ZQ_VERSION}")
set(ZQ_OCTAVE_PKG "${CMAKE_BINARY_DIR}/zq-${ZQ_OCTAVE_PKG_VERSION}.tar.gz")

file(GLOB pkg_examples CONFIGURE_DEPENDS "${ZQ_EXAMPLES_DIR}/*.m")
set(pkg_inputs ${octave_user_files} ${octave_private_files} ${pkg_examples}
  "${ZQ_OCTAVE_NATIVE_DIR}/zq_sources.txt"
  "${PROJECT_SOURCE_DIR}/cmake/scripts/octave_pkg_make.cmake" "${PROJECT_SOURCE_DIR}/cmake/scripts/contents_index.cmake"
  "${ZQ_OCTAVE_NATIVE_MAP}" "${ZQ_OCTAVE_NATIVE_EXP}" "${PROJECT_SOURCE_DIR}/LICENSE"
  "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
foreach(fn IN LISTS ZQ_MEX_FUNCTIONS)
  zq_octave_sources(${fn} native srcs)
  foreach(s IN LISTS srcs)
    cmake_path(GET s PARENT_PATH d)
    file(GLOB h CONFIGURE_DEPENDS "${d}/*.h" "${d}/*.hpp")
    list(APPEND pkg_inputs ${s} ${h})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES pkg_inputs)

add_custom_command(OUTPUT "${ZQ_OCTAVE_PKG}"
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DUSER_DIR=${ZQ_USER_DIR} -DEXAMPLES_DIR=${ZQ_EXAMPLES_DIR}
    -DMANIFEST=${ZQ_OCTAVE_NATIVE_DIR}/zq_sources.txt
    -DSTAGE=${CMAKE_BINARY_DIR}/octave-pkg -DARCHIVE=${ZQ_OCTAVE_PKG}
    -DVERSION=${ZQ_OCTAVE_PKG_VERSION} -DDATE=${ZQ_VERSION_ISO_DATE}
    -DMAP=${ZQ_OCTAVE_NATIVE_MAP} -DEXP=${ZQ_OCTAVE_NATIVE_EXP}
    -P "${PROJECT_SOURCE_DIR}/cmake/scripts/octave_pkg_make.cmake"
  DEPENDS ${pkg_inputs}
  COMMENT "Octave package ${ZQ_OCTAVE_PKG}"
  VERBATIM)
add_custom_target(zq_octave_pkg ALL DEPENDS "${ZQ_OCTAVE_PKG}")

if(ZQ_BUILD_TESTS)
  add_test(NAME octave.pkg
    COMMAND ${CMAKE_COMMAND} -DOCTAVE=${ZQ_OCTAVE_CLI} -DARCHIVE=${ZQ_OCTAVE_PKG}
      -DWORK=${CMAKE_BINARY_DIR}/octave-work/pkg
      -DCHECK=${PROJECT_SOURCE_DIR}/tests/matlab/zq_pkg_check.m -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -P "${PROJECT_SOURCE_DIR}/cmake/scripts/octave_pkg_test.cmake")
endif()
