# Each .oct file of the native build exports one symbol, its installer G<function>, and imports
# no host call (mx*, mex*): its entry's calls reach the native host inside the same file, never
# Octave's MEX layer, and no other file's calls reach its own.
# cmake -DNM= -DFOLDER= -DFUNCTIONS=<list> -P octave_native_exports.cmake
cmake_policy(VERSION 3.25)
set(failures "")
foreach(fn IN LISTS FUNCTIONS)
  set(file "${FOLDER}/${fn}.oct")
  execute_process(COMMAND ${NM} -D --defined-only --format=posix "${file}"
    OUTPUT_VARIABLE defined RESULT_VARIABLE rc1)
  execute_process(COMMAND ${NM} -D --undefined-only --format=posix "${file}"
    OUTPUT_VARIABLE undefined RESULT_VARIABLE rc2)
  if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
    string(APPEND failures "${fn}: nm failed on ${file}\n")
    continue()
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${defined}")
  list(TRANSFORM names STRIP)
  if(NOT names STREQUAL "G${fn}")
    string(APPEND failures "${fn}: exports ${names}, not G${fn} alone\n")
  endif()
  string(REGEX MATCHALL "(^|\n)(mx|mex)[A-Za-z_0-9]*" imported "${undefined}")
  list(TRANSFORM imported STRIP)
  if(imported)
    string(APPEND failures "${fn}: takes host calls from outside: ${imported}\n")
  endif()
  message(STATUS "${fn}.oct: exports ${names}, imports no host call")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
