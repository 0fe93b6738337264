# cmake -DSOURCE_DIR=<source> -DPRESET=<preset> -P build_preset.cmake: configures and builds one
# of the project's presets, as `make windows` does.
foreach(step IN ITEMS "--preset;${PRESET}" "--build;--preset;${PRESET}")
  execute_process(COMMAND ${CMAKE_COMMAND} ${step} WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake ${step} failed")
  endif()
endforeach()
