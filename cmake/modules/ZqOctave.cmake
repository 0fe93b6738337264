# GNU Octave as a second host, in two builds of the compiled functions from the very sources of the
# other builds, each in a folder of its own beside copies of the user's folder matlab/, and the
# MATLAB-language suites run in octave-cli on both:
#   build/dev/octave/<function>.mex          through Octave's MEX layer (mkoctfile --mex, with
#                                            host/octave_mx.cpp): the check against a real MEX host;
#   build/dev/octave-native/<function>.oct   Octave's own loadable functions (mkoctfile), with the
#                                            native host of octave_native/ in place of the MEX layer:
#                                            what zq_build and the package give Octave users.
# (Octave prefers a .oct to a .mex of the same name in one folder, hence the two folders.)
# Included at the end of the top CMakeLists.txt, once every MEX target exists.
#
# Built whenever octave-cli and mkoctfile are found.  When they are not, the configure step says
# so and ctest lists a skipped test that gives the reason; with the environment variable
# ZQ_REQUIRE_OCTAVE set to 1 (as CI does) a missing Octave is an error instead.  Sanitized and
# cross builds leave Octave out: the Octave build takes none of their flags, so it would only
# repeat the plain build.
option(ZQ_BUILD_OCTAVE "Build the MEX files for GNU Octave when octave-cli and mkoctfile are found" ON)

set(ZQ_OCTAVE_DIR "${CMAKE_BINARY_DIR}/octave" CACHE PATH
  "Where the Octave MEX files are written, beside copies of the help files of matlab/")
set(ZQ_OCTAVE_NATIVE_DIR "${CMAKE_BINARY_DIR}/octave-native" CACHE PATH
  "Where the native Octave (.oct) files are written, beside copies of the help files of matlab/")

# zq_octave_sources(<function> <mex|native> <out-var>): the absolute paths of the sources of a MEX
# target, read from the target itself, each object library it takes objects from expanded into
# that library's own sources; so a kernel file added to a subsystem's CMakeLists.txt reaches these
# builds too.  Last come the Octave adapter of host/ (mex) or the sources of the native host,
# every octave_native/*.cpp (native).
function(zq_octave_sources target kind out)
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
  if(kind STREQUAL "native")
    file(GLOB native CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/octave_native/*.cpp")
    list(SORT native)
    list(APPEND result ${native})
  else()
    list(APPEND result "${PROJECT_SOURCE_DIR}/host/octave_mx.cpp")
  endif()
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
# error call unwinds through the entry in the MEX build, and the native host catches Octave's
# exceptions (never letting one through the entry).
# -Wno-psabi: see the top-level CMakeLists.txt.
set(ZQ_OCTAVE_CXXFLAGS "-O2 -std=c++17 -ffp-contract=off -fno-fast-math -fvisibility=hidden -Wall -Wextra -Wno-psabi")
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|x86_64|AMD64)$")
  string(APPEND ZQ_OCTAVE_CXXFLAGS " -msse2 -mfpmath=sse")   # no x87 extended precision
endif()
# Octave's mxGetScalar fails on an empty array, and its mxRealloc returns null when out of
# memory; host/octave_mx.cpp wraps both.
set(ZQ_OCTAVE_LDFLAGS "-Wl,--wrap=mxGetScalar,--wrap=mxRealloc")
# A .oct file exports its installer only (octave_native/oct_exports.map): several are loaded
# into one session beside Octave's own MEX layer, whose libraries export host calls of the same
# names, and each file's calls must reach its own.
set(ZQ_OCTAVE_NATIVE_MAP "${PROJECT_SOURCE_DIR}/octave_native/oct_exports.map")
# The same list for Apple's linker, which the package and zq_build use on macOS.
set(ZQ_OCTAVE_NATIVE_EXP "${PROJECT_SOURCE_DIR}/octave_native/oct_exports.exp")
set(ZQ_OCTAVE_NATIVE_LDFLAGS "-Wl,--version-script=${ZQ_OCTAVE_NATIVE_MAP}")

# zq_octave_build(<function> <mex|native> <folder> <sources...>): the custom command that builds
# <folder>/<function>.mex or .oct from the sources; appends the file to octave_outputs.
function(zq_octave_build fn kind folder)
  set(srcs ${ARGN})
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
  if(kind STREQUAL "native")
    set(out "${folder}/${fn}.oct")
    set(command ${ZQ_MKOCTFILE} -DZQ_FUNCTION=${fn} -o "${out}" ${includes} ${srcs} ${ZQ_OCTAVE_NATIVE_LDFLAGS})
    list(APPEND headers "${ZQ_OCTAVE_NATIVE_MAP}")
  else()
    set(out "${folder}/${fn}.mex")
    set(command ${ZQ_MKOCTFILE} --mex -o "${out}" ${includes} ${srcs} ${ZQ_OCTAVE_LDFLAGS})
  endif()
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${ZQ_OCTAVE_CXXFLAGS}" ${command}
    DEPENDS ${srcs} ${headers}
    COMMENT "mkoctfile ${kind} ${fn}"
    VERBATIM)
  set(octave_outputs ${octave_outputs} "${out}" PARENT_SCOPE)
endfunction()

# The user's folder: help files, Contents.m, the build script, the demo and every other file of
# matlab/, and the helpers of matlab/private/ in private/, beside the built functions of each build.
file(GLOB octave_user_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/matlab/*.m")
file(GLOB octave_private_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/matlab/private/*.m")
set(octave_outputs)
foreach(kind IN ITEMS mex native)
  if(kind STREQUAL "native")
    set(folder "${ZQ_OCTAVE_NATIVE_DIR}")
  else()
    set(folder "${ZQ_OCTAVE_DIR}")
  endif()
  file(MAKE_DIRECTORY "${folder}")
  # The sources of each function relative to the top folder, one line each: "<function> <file>".
  set(manifest "")
  foreach(fn IN LISTS ZQ_MEX_FUNCTIONS)
    zq_octave_sources(${fn} ${kind} srcs)
    zq_octave_build(${fn} ${kind} "${folder}" ${srcs})
    foreach(s IN LISTS srcs)
      cmake_path(RELATIVE_PATH s BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE rel)
      string(APPEND manifest "${fn} ${rel}\n")
    endforeach()
  endforeach()
  file(WRITE "${folder}/zq_sources.txt" "${manifest}")
  foreach(m IN LISTS octave_user_files)
    configure_file("${m}" "${folder}/" COPYONLY)
  endforeach()
  file(MAKE_DIRECTORY "${folder}/private")
  foreach(m IN LISTS octave_private_files)
    configure_file("${m}" "${folder}/private/" COPYONLY)
  endforeach()
endforeach()
add_custom_target(zq_octave ALL DEPENDS ${octave_outputs})

include("${CMAKE_CURRENT_LIST_DIR}/ZqOctavePackage.cmake")

# The MATLAB-language suites, on both builds.  Each test file runs in an octave-cli process of
# its own, since a crash inside a MEX file ends the whole interpreter: ctest counts that death as
# a failure.
if(ZQ_BUILD_TESTS)
  set(ZQ_OCTAVE_RUN "${ZQ_OCTAVE_CLI}" --norc --no-history --no-window-system --quiet)
  set(octave_tests "${PROJECT_SOURCE_DIR}/tests/matlab")
  set(octave_work "${CMAKE_BINARY_DIR}/octave-work")
  file(MAKE_DIRECTORY "${octave_work}")
  # Where each Octave build's files are: the MEX build and the native one.
  set(zq_octave_folder_octave "${ZQ_OCTAVE_DIR}")
  set(zq_octave_folder_octave-native "${ZQ_OCTAVE_NATIVE_DIR}")
  file(GLOB octave_suites CONFIGURE_DEPENDS "${octave_tests}/test_*.m")
  foreach(suite IN LISTS octave_suites)
    cmake_path(GET suite STEM name)
    foreach(build IN ITEMS octave octave-native)
      set(folder "${zq_octave_folder_${build}}")
      add_test(NAME ${build}.${name}
        COMMAND ${ZQ_OCTAVE_RUN} --eval
          "addpath('${folder}'); addpath('${octave_tests}'); zq_run_tests('${name}');"
        WORKING_DIRECTORY "${octave_work}")
    endforeach()
  endforeach()

  # zq_build.m builds the compiled functions from inside Octave (the native build) into a fresh
  # folder, and the whole suite runs against that build, one process per test file, from the
  # runner itself.
  add_test(NAME octave.zq_build
    COMMAND ${CMAKE_COMMAND}
      -DOCTAVE=${ZQ_OCTAVE_CLI} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK=${octave_work}/zq_build -DMANIFEST=${ZQ_OCTAVE_NATIVE_DIR}/zq_sources.txt
      -P "${PROJECT_SOURCE_DIR}/cmake/scripts/octave_zq_build_test.cmake")
  # What zq_build builds when: only what is out of date, and everything with -force, one printed
  # line per function built, starting from the native build's .oct files.
  add_test(NAME octave.zq_build_rebuilds
    COMMAND ${CMAKE_COMMAND}
      -DOCTAVE=${ZQ_OCTAVE_CLI} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK=${octave_work}/zq_build_rebuilds -DPREBUILT=${ZQ_OCTAVE_NATIVE_DIR}
      -P "${PROJECT_SOURCE_DIR}/cmake/scripts/octave_zq_rebuild_test.cmake")

  # How zq_build and the package build on each platform, Octave's and MATLAB's, asked without
  # building (tests/octave/test_build_flags.m): the package's Makefile is the staged one.
  add_test(NAME octave.build_flags
    COMMAND ${ZQ_OCTAVE_RUN} --eval
      "addpath('${PROJECT_SOURCE_DIR}/matlab'); addpath('${PROJECT_SOURCE_DIR}/tests/octave'); addpath('${octave_tests}'); zq_run_tests('test_build_flags');"
    WORKING_DIRECTORY "${octave_work}")
  set_tests_properties(octave.build_flags PROPERTIES
    ENVIRONMENT "ZQ_PACKAGE_SOURCES=${CMAKE_BINARY_DIR}/octave-pkg/zq/src")

  # The symbols of both builds' files: no test entry point, no kernel that only the reference runs
  # (tests/test_binaries.cpp).
  if(TARGET test_binaries)
    add_test(NAME octave.symbols COMMAND test_binaries --gtest_filter=Binaries.OctaveBuilds*)
    set_tests_properties(octave.symbols PROPERTIES
      ENVIRONMENT "ZQ_OCTAVE_BUILDS=${ZQ_OCTAVE_DIR}|.mex,${ZQ_OCTAVE_NATIVE_DIR}|.oct")
  endif()

  foreach(build IN ITEMS octave octave-native)
    set(folder "${zq_octave_folder_${build}}")
    add_test(NAME ${build}.demo
      COMMAND ${ZQ_OCTAVE_RUN} --eval "addpath('${folder}'); zq_demo;"
      WORKING_DIRECTORY "${octave_work}")
    set_tests_properties(${build}.demo PROPERTIES PASS_REGULAR_EXPRESSION "all streams match")
  endforeach()

  # The native host's own tests, registered beside it.
  add_subdirectory("${PROJECT_SOURCE_DIR}/octave_native" "${CMAKE_BINARY_DIR}/octave_native")
  include("${CMAKE_CURRENT_LIST_DIR}/ZqOctaveExamples.cmake")
endif()
