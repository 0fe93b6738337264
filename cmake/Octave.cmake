# GNU Octave as a second host: the five MEX files built with mkoctfile from the very sources of
# the other builds, the user's folder matlab/ beside them, and the MATLAB-language suites run in
# octave-cli.  Included at the end of the top CMakeLists.txt, once every MEX target exists.
#
# Built whenever octave-cli and mkoctfile are found.  When they are not, the configure step says
# so and ctest lists a skipped test that gives the reason; with the environment variable
# ZQ_REQUIRE_OCTAVE set to 1 (as CI does) a missing Octave is an error instead.  Sanitized and
# cross builds leave Octave out: the Octave build takes none of their flags, so it would only
# repeat the plain build.
option(ZQ_BUILD_OCTAVE "Build the MEX files for GNU Octave when octave-cli and mkoctfile are found" ON)

set(ZQ_OCTAVE_DIR "${CMAKE_BINARY_DIR}/octave" CACHE PATH
  "Where the Octave MEX files are written, beside copies of the help files of matlab/")

# zq_octave_sources(<function> <out-var>): the absolute paths of the sources of a MEX target,
# read from the target itself, each object library it takes objects from expanded into that
# library's own sources; so a kernel file added to a subsystem's CMakeLists.txt reaches this build
# too.  The Octave adapter of host/ comes last.
function(zq_octave_sources target out)
  set(result)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending t)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(srcs ${t} SOURCES)
    foreach(s IN LISTS srcs)
      if(s MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
        list(APPEND pending ${CMAKE_MATCH_1})
      elseif(s MATCHES "\\.(c|cc|cpp|cxx)$")
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE abs)
        list(APPEND result "${abs}")
      endif()
    endforeach()
  endwhile()
  list(APPEND result "${PROJECT_SOURCE_DIR}/host/octave_mx.cpp")
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# zq_octave_add_skip_notice(<reason>): the plain statement, at configure time and in ctest's
# summary, that the Octave suites do not run and why.
function(zq_octave_add_skip_notice reason)
  message(WARNING "The Octave suites are skipped: ${reason}")
  if(ZQ_BUILD_TESTS)
    add_test(NAME octave.skipped
      COMMAND ${CMAKE_COMMAND} -E echo "The Octave suites are skipped: ${reason}")
    # ctest reports the test as skipped, with its reason in the log, when it prints the marker.
    set_tests_properties(octave.skipped PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
  endif()
endfunction()

if(NOT ZQ_BUILD_OCTAVE OR ZQ_SANITIZE OR CMAKE_CROSSCOMPILING)
  message(STATUS "Octave host: not in this build (ZQ_BUILD_OCTAVE off, sanitized or cross build)")
  return()
endif()

find_program(ZQ_OCTAVE_CLI octave-cli)
find_program(ZQ_MKOCTFILE mkoctfile)
if(NOT EXISTS "${ZQ_OCTAVE_CLI}" OR NOT EXISTS "${ZQ_MKOCTFILE}")
  set(reason "octave-cli and mkoctfile were not both found (Debian packages octave and octave-dev)")
  if("$ENV{ZQ_REQUIRE_OCTAVE}" STREQUAL "1")
    message(FATAL_ERROR "ZQ_REQUIRE_OCTAVE=1, but ${reason}")
  endif()
  zq_octave_add_skip_notice("${reason}")
  return()
endif()
message(STATUS "Octave host: ${ZQ_OCTAVE_CLI}, ${ZQ_MKOCTFILE}")

# The numeric rules of every build.  Unlike the other builds, exceptions stay enabled: Octave's
# error call unwinds through the entry.
# -Wno-psabi: see the top-level CMakeLists.txt.
set(ZQ_OCTAVE_CXXFLAGS "-O2 -std=c++17 -ffp-contract=off -fno-fast-math -fvisibility=hidden -Wall -Wextra -Wno-psabi")
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|x86_64|AMD64)$")
  string(APPEND ZQ_OCTAVE_CXXFLAGS " -msse2 -mfpmath=sse")   # no x87 extended precision
endif()
# Octave's mxGetScalar fails on an empty array; host/octave_mx.cpp wraps it.
set(ZQ_OCTAVE_LDFLAGS "-Wl,--wrap=mxGetScalar")

file(MAKE_DIRECTORY "${ZQ_OCTAVE_DIR}")
set(octave_outputs)
set(octave_manifest "")
foreach(fn IN LISTS ZQ_MEX_FUNCTIONS)
  zq_octave_sources(${fn} srcs)
  set(includes)
  set(headers)
  foreach(s IN LISTS srcs)
    cmake_path(GET s PARENT_PATH d)
    list(APPEND includes "-I${d}")
    file(GLOB h CONFIGURE_DEPENDS "${d}/*.h" "${d}/*.hpp")
    list(APPEND headers ${h})
  endforeach()
  list(REMOVE_DUPLICATES includes)
  list(REMOVE_DUPLICATES headers)
  add_custom_command(OUTPUT "${ZQ_OCTAVE_DIR}/${fn}.mex"
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${ZQ_OCTAVE_CXXFLAGS}"
            ${ZQ_MKOCTFILE} --mex -o "${ZQ_OCTAVE_DIR}/${fn}.mex" ${includes} ${srcs} ${ZQ_OCTAVE_LDFLAGS}
    DEPENDS ${srcs} ${headers}
    COMMENT "mkoctfile --mex ${fn}"
    VERBATIM)
  list(APPEND octave_outputs "${ZQ_OCTAVE_DIR}/${fn}.mex")
  # The sources of each function relative to the top folder, one line each: "<function> <file>".
  foreach(s IN LISTS srcs)
    cmake_path(RELATIVE_PATH s BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE rel)
    string(APPEND octave_manifest "${fn} ${rel}\n")
  endforeach()
endforeach()
file(WRITE "${ZQ_OCTAVE_DIR}/zq_sources.txt" "${octave_manifest}")

# The user's folder: help files, Contents.m, the build script and the demo beside the MEX files.
file(GLOB octave_user_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/matlab/*.m")
foreach(m IN LISTS octave_user_files)
  configure_file("${m}" "${ZQ_OCTAVE_DIR}/" COPYONLY)
endforeach()
add_custom_target(zq_octave ALL DEPENDS ${octave_outputs})

include("${CMAKE_CURRENT_LIST_DIR}/OctavePackage.cmake")

# The MATLAB-language suites.  Each test file runs in an octave-cli process of its own, since a
# crash inside a MEX file ends the whole interpreter: ctest counts that death as a failure.
if(ZQ_BUILD_TESTS)
  set(ZQ_OCTAVE_RUN "${ZQ_OCTAVE_CLI}" --norc --no-history --no-window-system --quiet)
  set(octave_tests "${PROJECT_SOURCE_DIR}/tests/matlab")
  set(octave_work "${CMAKE_BINARY_DIR}/octave-work")
  file(MAKE_DIRECTORY "${octave_work}")
  file(GLOB octave_suites CONFIGURE_DEPENDS "${octave_tests}/test_*.m")
  foreach(suite IN LISTS octave_suites)
    cmake_path(GET suite STEM name)
    add_test(NAME octave.${name}
      COMMAND ${ZQ_OCTAVE_RUN} --eval
        "addpath('${ZQ_OCTAVE_DIR}'); addpath('${octave_tests}'); zq_run_tests('${name}');"
      WORKING_DIRECTORY "${octave_work}")
  endforeach()

  # zq_build.m builds the five functions from inside Octave into a fresh folder, and the whole
  # suite runs against that build, one process per test file, from the runner itself.
  add_test(NAME octave.zq_build
    COMMAND ${CMAKE_COMMAND}
      -DOCTAVE=${ZQ_OCTAVE_CLI} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK=${octave_work}/zq_build -DMANIFEST=${ZQ_OCTAVE_DIR}/zq_sources.txt
      -P "${CMAKE_CURRENT_LIST_DIR}/octave_zq_build_test.cmake")

  add_test(NAME octave.demo
    COMMAND ${ZQ_OCTAVE_RUN} --eval "addpath('${ZQ_OCTAVE_DIR}'); zq_demo;"
    WORKING_DIRECTORY "${octave_work}")
  set_tests_properties(octave.demo PROPERTIES PASS_REGULAR_EXPRESSION "all streams match")
endif()
