# The examples of examples/, each a MATLAB-language script of a whole job that ends with an error
# when a result is wrong, run in octave-cli on both Octave builds, as the demo is:
# <build>.example.<script>.  Included by Octave.cmake with the suites.
file(GLOB zq_examples CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*.m")
foreach(example IN LISTS zq_examples)
  cmake_path(GET example STEM name)
  foreach(build IN ITEMS octave octave-native)
    add_test(NAME ${build}.example.${name}
      COMMAND ${ZQ_OCTAVE_RUN} --eval
        "addpath('${zq_octave_folder_${build}}'); addpath('${PROJECT_SOURCE_DIR}/examples'); ${name};"
      WORKING_DIRECTORY "${octave_work}")
  endforeach()
endforeach()
