# Tests of the native Octave host itself, beside the MATLAB-language suites that run on both
# Octave builds (cmake/Octave.cmake, which includes this file):
#   octave-native.host_calls  tests/octave/test_native_host.m: a probe entry built for both builds
#                             (octave-probe/zq_probe_mex.mex and zq_probe_oct.oct), whose answers
#                             for a table of values must agree; counts, loading, out of memory
#   octave-native.exports     each .oct file exports its installer only and takes no host call
#                             from outside (octave_native_exports.cmake)
set(probe_dir "${CMAKE_BINARY_DIR}/octave-probe")
file(MAKE_DIRECTORY "${probe_dir}")
set(probe_common "${PROJECT_SOURCE_DIR}/tests/octave/zq_host_probe.cpp" "${PROJECT_SOURCE_DIR}/host/gateway.cpp")
file(GLOB probe_native CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/octave_native/*.cpp")
set(octave_outputs)
zq_octave_build(zq_probe_mex mex "${probe_dir}" ${probe_common} "${PROJECT_SOURCE_DIR}/host/octave_mx.cpp")
zq_octave_build(zq_probe_oct native "${probe_dir}" ${probe_common} ${probe_native})
add_custom_target(zq_octave_probe ALL DEPENDS ${octave_outputs})

add_test(NAME octave-native.host_calls
  COMMAND ${ZQ_OCTAVE_RUN} --eval
    "addpath('${probe_dir}'); addpath('${ZQ_OCTAVE_NATIVE_DIR}'); addpath('${PROJECT_SOURCE_DIR}/tests/octave'); addpath('${octave_tests}'); zq_run_tests('test_native_host');"
  WORKING_DIRECTORY "${octave_work}")

add_test(NAME octave-native.exports
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DFOLDER=${ZQ_OCTAVE_NATIVE_DIR}
    "-DFUNCTIONS=${ZQ_MEX_FUNCTIONS}"
    -P "${CMAKE_CURRENT_LIST_DIR}/octave_native_exports.cmake")
