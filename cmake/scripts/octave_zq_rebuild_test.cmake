# zq_build.m run inside Octave again and again, checking that it builds what is out of date and
# nothing else (tests/octave/zq_check_rebuilds.m): into a folder holding a copy of matlab/ and of
# the .oct files of the CMake build (PREBUILT), from a copy of the source tree whose file times
# that check sets.
# cmake -DOCTAVE= -DSOURCE_DIR= -DWORK= -DPREBUILT= -P octave_zq_rebuild_test.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")
file(COPY "${SOURCE_DIR}/" DESTINATION "${WORK}/src"
     PATTERN ".git" EXCLUDE
     REGEX "^${SOURCE_DIR}/build$" EXCLUDE)
file(GLOB user_files "${SOURCE_DIR}/matlab/*.m")
file(GLOB built "${PREBUILT}/*.oct")
file(COPY ${user_files} ${built} DESTINATION "${WORK}/matlab")
set(script "
addpath('${WORK}/matlab');
addpath('${SOURCE_DIR}/tests/octave');
zq_check_rebuilds('${WORK}/matlab', '${WORK}/src');
")
execute_process(
  COMMAND ${OCTAVE} --norc --no-history --no-window-system --quiet --eval "${script}"
  WORKING_DIRECTORY "${WORK}/run"
  RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "the check of zq_build's rebuilds ended with: ${rc}")
endif()
