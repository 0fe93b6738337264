# Stages and packs one bundle of make dist (see cmake/modules/ZqDist.cmake):
# cmake -DUSER_DIR= -DEXAMPLES_DIR= -DMEX_DIR= -DEXTENSION= -DFUNCTIONS=<a,b,...> -DSTRIP= -DWINDOWS=<bool>
#       -DLICENSE= -DREADME=<template> -DVERSION= -DDATE= -DPLATFORM=<title> [-DGLIBC_MINIMUM=]
#       -DSTAGE= -DARCHIVE= -P dist_bundle.cmake
# GLIBC_MINIMUM, for x86-64 Linux: the oldest GNU C library the MEX files load on, which the
# README states.
# A Windows bundle is a zip archive, its README with Windows line ends; any other a gzipped tar.
cmake_policy(VERSION 3.25)
# Run again by itself on one file, to remove its run path without a line of output per file.
if(DEFINED RPATH_REMOVE)
  file(RPATH_REMOVE FILE "${RPATH_REMOVE}")
  return()
endif()
set(root "${STAGE}/zq")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${root}")

# The MEX files: strip removes the symbol table and the debug sections; the run path, which
# points into the build tree, goes too, so that each finds the host's libraries as MATLAB
# provides them.
string(REPLACE "," ";" functions "${FUNCTIONS}")
foreach(fn IN LISTS functions)
  set(file "${root}/${fn}${EXTENSION}")
  file(COPY "${MEX_DIR}/${fn}${EXTENSION}" DESTINATION "${root}")
  execute_process(COMMAND "${STRIP}" --strip-all "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${STRIP} failed on ${file}")
  endif()
  if(NOT WINDOWS)
    execute_process(COMMAND ${CMAKE_COMMAND} -DRPATH_REMOVE=${file} -P "${CMAKE_CURRENT_LIST_FILE}"
      OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not remove the run path of ${file}")
    endif()
  endif()
endforeach()

# The help files, the design functions and the demo, the helpers of private/ that the help files
# call, the examples in examples/, and the index of what is here.
file(GLOB user_files "${USER_DIR}/*.m")
list(FILTER user_files EXCLUDE REGEX "/(zq_build|Contents)\\.m$")
file(COPY ${user_files} DESTINATION "${root}")
file(GLOB private_files "${USER_DIR}/private/*.m")
file(COPY ${private_files} DESTINATION "${root}/private")
file(GLOB examples "${EXAMPLES_DIR}/*.m")
file(COPY ${examples} DESTINATION "${root}/examples")
list(SORT examples)
list(GET examples 0 FIRST_EXAMPLE)
cmake_path(GET FIRST_EXAMPLE FILENAME FIRST_EXAMPLE)
include("${CMAKE_CURRENT_LIST_DIR}/contents_index.cmake")
zq_contents_index(SOURCE "${USER_DIR}/Contents.m" FOLDER "${root}")
configure_file("${LICENSE}" "${root}/LICENSE" COPYONLY)

# The README's list of the folder: the functions with MEX files, then the others, each with the
# text of its H1 line.
# h1(<file.m> <out-var>): the text of the file's H1 line, after the name.
function(h1 file out)
  file(STRINGS "${file}" line REGEX "^%[A-Z][A-Z0-9_]*  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^%[A-Z][A-Z0-9_]* +" "" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()
file(GLOB others RELATIVE "${root}" "${root}/*.m")
list(TRANSFORM others REPLACE "\\.m$" "")
list(REMOVE_ITEM others Contents ${functions})
list(SORT others)
list(TRANSFORM others APPEND ".m")
set(width 0)
foreach(name IN LISTS functions others)
  string(LENGTH "${name}" n)
  if(n GREATER width)
    set(width ${n})
  endif()
endforeach()
# list_of(<names> <out-var>): one line per name, the name padded to the width, then its H1 text.
function(list_of names out)
  set(text "")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "\\.m$" "" stem "${name}")
    h1("${root}/${stem}.m" what)
    string(LENGTH "${name}" n)
    math(EXPR pad "${width} - ${n} + 2")
    string(REPEAT " " ${pad} spaces)
    string(APPEND text "    ${name}${spaces}${what}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
list_of("${functions}" MEX_FUNCTIONS)
list_of("${others}" OTHER_FUNCTIONS)

if(GLIBC_MINIMUM)
  set(REQUIREMENT "The MEX files need glibc ${GLIBC_MINIMUM} or later, and nothing beside MATLAB.")
else()
  set(REQUIREMENT "The MEX files need nothing beside MATLAB itself.")
endif()
if(WINDOWS)
  set(EXAMPLE_FOLDER "C:\\Users\\me\\Documents\\MATLAB\\zq")
  set(format --format=zip)
  set(mode cf)
else()
  set(EXAMPLE_FOLDER "/home/me/matlab/zq")
  set(format "")
  set(mode czf)
endif()
# Windows line ends on every line, the lines of the lists put in included: the text is configured
# first and its line ends changed after.
file(READ "${README}" readme)
string(CONFIGURE "${readme}" readme @ONLY)
if(WINDOWS)
  string(REPLACE "\n" "\r\n" readme "${readme}")
endif()
file(WRITE "${root}/README.txt" "${readme}")

cmake_path(GET ARCHIVE PARENT_PATH archive_dir)
file(MAKE_DIRECTORY "${archive_dir}")
file(REMOVE "${ARCHIVE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${mode} "${ARCHIVE}" ${format} zq
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack ${ARCHIVE}")
endif()
