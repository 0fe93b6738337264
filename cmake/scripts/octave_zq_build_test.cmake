# zq_build.m run inside Octave: the functions built into a fresh folder holding a copy of
# matlab/ (each must be found there as a .oct file), then the whole MATLAB-language suite run
# against that folder by its runner, one Octave process per test file.  Also checks that
# zq_build takes, for each function, the sources that the CMake build takes (MANIFEST, written by
# cmake/modules/ZqOctave.cmake).  (What it rebuilds when: octave_zq_rebuild_test.cmake.)
# cmake -DOCTAVE= -DSOURCE_DIR= -DWORK= -DMANIFEST= -P octave_zq_build_test.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")
file(GLOB user_files "${SOURCE_DIR}/matlab/*.m")
file(COPY ${user_files} DESTINATION "${WORK}/matlab")
set(script "
addpath('${WORK}/matlab');
addpath('${SOURCE_DIR}/tests/matlab');
zq_check_sources('${MANIFEST}', '${SOURCE_DIR}');
zq_build('${WORK}/matlab', '${SOURCE_DIR}');
names = {'zq_statefilter_stream', 'zq_sosfilter_stream', 'zq_expsmooth_low', 'zq_expsmooth_high', 'zq_bcast_plus', 'zq_bcast_times'};
for k = 1:numel(names)
  w = which(names{k});
  assert(strcmp(w, fullfile('${WORK}/matlab', [names{k} '.oct'])), '%s is %s, not the .oct file zq_build made', names{k}, w);
end
zq_run_tests();
")
execute_process(
  COMMAND ${OCTAVE} --norc --no-history --no-window-system --quiet --eval "${script}"
  WORKING_DIRECTORY "${WORK}/run"
  RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "zq_build or the suite on its build ended with: ${rc}")
endif()
