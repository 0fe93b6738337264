# Configures a fresh tree with GoogleTest and Google Benchmark hidden from find_package, as on a
# machine without them, and checks that
#   the configure step succeeds and says that the suites are skipped;
#   the demo builds and runs there, and the bundle of make dist and the Octave package (PKG=1)
#   build, each as its own target, the way `make demo`, `make dist` and `make octave-pkg` build
#   them;
#   with ZQ_REQUIRE_GTEST=1, as `make test` sets it, the configure step fails and says why.
# cmake -DSOURCE_DIR= -DWORK= -DCXX= -DPKG=0|1 -P without_gtest_test.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(hidden -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
set(configure ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK}" -G Ninja --no-warn-unused-cli
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX} ${hidden})

# run(<what> <expect 0|1> <output-var> <command...>): runs the command, fails the test unless it
# succeeds (0) or fails (1) as expected, and returns its output.
function(run what expect out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(text "${stdout}${stderr}")
  if(expect EQUAL 0 AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${text}")
  elseif(expect EQUAL 1 AND rc EQUAL 0)
    message(FATAL_ERROR "${what} succeeded, where it should have failed:\n${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# expect_said(<output> <regex> <what>): fails the test unless the output, its lines joined (CMake
# wraps those of its warnings and errors), matches the regex.
function(expect_said text regex what)
  string(REGEX REPLACE "[ \n]+" " " flat "${text}")
  if(NOT flat MATCHES "${regex}")
    message(FATAL_ERROR "${what}:\n${text}")
  endif()
endfunction()

unset(ENV{ZQ_REQUIRE_GTEST})
run("the configure step without GoogleTest" 0 text ${configure})
expect_said("${text}" "suites of tests/ .* are skipped: GoogleTest was not found"
  "the configure step does not say that the suites are skipped")

# A few jobs only: this runs beside the other tests.
run("the demo's build" 0 text ${CMAKE_COMMAND} --build "${WORK}" --target zq_demo --parallel 4)
run("the demo" 0 text "${WORK}/examples/zq_demo")
message("${text}")
run("the bundle's build" 0 text ${CMAKE_COMMAND} --build "${WORK}" --target zq_dist --parallel 4)
file(GLOB archive "${WORK}/dist/zq-*")
if(NOT archive)
  message(FATAL_ERROR "the bundle's build made no archive in ${WORK}/dist")
endif()
if(PKG)
  run("the Octave package's build" 0 text ${CMAKE_COMMAND} --build "${WORK}" --target zq_octave_pkg)
  file(GLOB archive "${WORK}/zq-*.tar.gz")
  if(NOT archive)
    message(FATAL_ERROR "the Octave package's build made no archive in ${WORK}")
  endif()
endif()

set(ENV{ZQ_REQUIRE_GTEST} 1)
run("the configure step with ZQ_REQUIRE_GTEST=1" 1 text ${configure})
expect_said("${text}" "The test suites need GoogleTest .*GoogleTest was not found"
  "the configure step with ZQ_REQUIRE_GTEST=1 does not say why it failed")
message("without GoogleTest: the suites skipped, the demo, the bundle and the package built; "
        "with ZQ_REQUIRE_GTEST=1 the configure step fails")
