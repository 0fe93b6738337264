# Tests of the native Octave host itself, beside the MATLAB-language suites that run on both
# Octave builds (cmake/Octave.cmake, which includes this file):
#   octave-native.host_calls  tests/octave/test_native_host.m: a probe entry built for both builds
#                             (octave-probe/zq_probe_mex.mex and zq_probe_oct.oct), whose answers
#                             for a table of values must agree; counts, loading, out of memory,
#                             values stored lazily sized before they are made
#   octave-native.exports     each .oct file exports its installer only and takes no host call
#                             from outside (octave_native_exports.cmake)
#   octave-native.windows_cross  the same build for 64-bit Windows, cross-compiled and linked
#                             (tests/octave/zq_cross_windows.m)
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

# The native build for 64-bit Windows, as zq_build and the package build it there, compiled with
# MinGW-w64 against this Octave's headers and linked against stand-ins for Octave's import
# libraries: every function compiles and exports its installer alone
# (tests/octave/zq_cross_windows.m).  Needs the MinGW-w64 tools the Windows suites find
# (tests/windows/CMakeLists.txt), which report them when they are missing.
find_program(ZQ_CXXFILT NAMES c++filt)
if(ZQ_MINGW64_CXX AND ZQ_MINGW64_DLLTOOL AND ZQ_MINGW64_OBJDUMP AND ZQ_CXXFILT AND CMAKE_NM)
  add_test(NAME octave-native.windows_cross
    COMMAND ${ZQ_OCTAVE_RUN} --eval
      "addpath('${PROJECT_SOURCE_DIR}/matlab'); addpath('${PROJECT_SOURCE_DIR}/tests/octave'); zq_cross_windows('${PROJECT_SOURCE_DIR}', '${ZQ_MINGW64_CXX}', '${ZQ_MINGW64_DLLTOOL}', '${ZQ_MINGW64_OBJDUMP}', '${CMAKE_NM}', '${ZQ_CXXFILT}', '${octave_work}/windows_cross');"
    WORKING_DIRECTORY "${octave_work}")
endif()
