# Runs the conformance cases with the Linux build and with a Windows build under Wine, and
# compares the two outputs byte for byte (every result is written as the bits of each element).
# Variables: WINE, RUNNER, MEX_DIR, EXTENSION, OUTPUT, LINUX_RUNNER, LINUX_MEX_DIR,
# LINUX_EXTENSION, LINUX_OUTPUT.
execute_process(COMMAND "${LINUX_RUNNER}" run "${LINUX_MEX_DIR}" "${LINUX_EXTENSION}" "${LINUX_OUTPUT}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the Linux run failed (${rc})")
endif()

# Paths as a Windows program sees them: Wine maps the root of the file system to drive Z:.
string(REPLACE "/" "\\" win_mex_dir "Z:${MEX_DIR}")
string(REPLACE "/" "\\" win_output "Z:${OUTPUT}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${WINE}" "${RUNNER}" run "${win_mex_dir}" "${EXTENSION}" "${win_output}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the run under ${WINE} failed (${rc})")
endif()

file(STRINGS "${LINUX_OUTPUT}" want)
file(STRINGS "${OUTPUT}" got)
list(LENGTH want want_count)
list(LENGTH got got_count)
set(differences 0)
math(EXPR last "${want_count} - 1")
foreach(i RANGE ${last})
  list(GET want ${i} w)
  set(g "<missing>")
  if(i LESS got_count)
    list(GET got ${i} g)
  endif()
  if(NOT w STREQUAL g)
    math(EXPR differences "${differences} + 1")
    if(differences LESS_EQUAL 5)
      message("line ${i}:\n  Linux:   ${w}\n  Windows: ${g}")
    endif()
  endif()
endforeach()
if(NOT differences EQUAL 0 OR NOT want_count EQUAL got_count)
  message(FATAL_ERROR "${differences} lines differ (Linux ${want_count} lines, Windows ${got_count}): "
                      "${LINUX_OUTPUT} and ${OUTPUT}")
endif()
file(READ "${LINUX_OUTPUT}" want_bytes HEX)
file(READ "${OUTPUT}" got_bytes HEX)
if(NOT want_bytes STREQUAL got_bytes)
  message(FATAL_ERROR "${LINUX_OUTPUT} and ${OUTPUT} differ in bytes other than lines")
endif()
message("${want_count} lines agree")
