# cmake -DPREFIX=<folder> -DWINE=<wine> -DWINESERVER=<wineserver> -DACTION=create|remove
#       -P wine_prefix.cmake
# create: a fresh Wine prefix in <folder>, replacing any earlier one; remove: stops its server
# and deletes it.  WINEPREFIX and WINEDEBUG come from the environment.
if(EXISTS "${PREFIX}")
  execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "${PREFIX}")
endif()
if(ACTION STREQUAL "create")
  file(MAKE_DIRECTORY "${PREFIX}")
  execute_process(COMMAND "${WINE}" wineboot -i RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${PREFIX}/drive_c/windows")
    message(FATAL_ERROR "wineboot -i failed (${rc}) in ${PREFIX}")
  endif()
endif()
