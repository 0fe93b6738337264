# Stages and packs the Octave package: cmake -DSOURCE_DIR= -DMANIFEST= -DSTAGE= -DARCHIVE=
# -DVERSION= -DCXXFLAGS= -DMAP= -P octave_pkg_make.cmake  (see ZqOctavePackage.cmake).  MAP is the
# export map of the .oct files, which goes into src/ beside the sources.
cmake_policy(VERSION 3.25)
set(root "${STAGE}/zq")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${root}/inst" "${root}/src")

cmake_policy(VERSION 3.25)
# Sources, with the headers of their folders, under src/ in the folders they have here.
file(STRINGS "${MANIFEST}" lines)
set(functions)
set(rules "")
set(current "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([^ ]+) (.+)$" _ "${line}")
  set(fn "${CMAKE_MATCH_1}")
  set(rel "${CMAKE_MATCH_2}")
  cmake_path(GET rel PARENT_PATH d)
  file(GLOB headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${d}/*.h" "${SOURCE_DIR}/${d}/*.hpp")
  foreach(f IN LISTS rel headers)
    cmake_path(GET f PARENT_PATH fd)
    file(COPY "${SOURCE_DIR}/${f}" DESTINATION "${root}/src/${fd}")
  endforeach()
  if(NOT fn IN_LIST functions)
    list(APPEND functions ${fn})
  endif()
  list(APPEND "srcs_${fn}" "${rel}")
  list(APPEND "dirs_${fn}" "-I${d}")
endforeach()

cmake_path(RELATIVE_PATH MAP BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE map)
cmake_path(GET map PARENT_PATH map_dir)
file(COPY "${MAP}" DESTINATION "${root}/src/${map_dir}")

string(REPLACE ";" ".oct " targets "${functions};")
set(makefile "# Builds the .oct files of the package; pkg install runs it with MKOCTFILE set.
MKOCTFILE ?= mkoctfile
ZQ_CXXFLAGS = ${CXXFLAGS}
ZQ_LDFLAGS = -Wl,--version-script=${map}

all: ${targets}

")
foreach(fn IN LISTS functions)
  list(REMOVE_DUPLICATES "dirs_${fn}")
  list(JOIN "srcs_${fn}" " " s)
  list(JOIN "dirs_${fn}" " " i)
  string(APPEND makefile "${fn}.oct: ${s} ${map}
\tCXXFLAGS=\"$(ZQ_CXXFLAGS)\" $(MKOCTFILE) -DZQ_FUNCTION=${fn} -o $@ ${i} ${s} $(ZQ_LDFLAGS)

")
endforeach()
string(APPEND makefile "clean:
\trm -f *.oct *.o

.PHONY: all clean
")
file(WRITE "${root}/src/Makefile" "${makefile}")

# What a user calls: every file of matlab/, the help files, the index of the folder, the demo and
# the functions written in the MATLAB language among them; all but zq_build.m, which builds from a
# source tree and has none here.
file(GLOB user_files "${SOURCE_DIR}/matlab/*.m")
list(FILTER user_files EXCLUDE REGEX "/zq_build\\.m$")
file(COPY ${user_files} DESTINATION "${root}/inst")

string(TIMESTAMP today "%Y-%m-%d" UTC)
file(WRITE "${root}/DESCRIPTION" "Name: zq
Version: ${VERSION}
Date: ${today}
Author: The zq developers
Maintainer: The zq developers
Title: Streaming filters and broadcast operators
Description: Block-wise multichannel filters (a state-space filter and exponential
 smoothing, each returning its state for the next block) and broadcast addition and
 multiplication of a matrix by a row, a column or a scalar, as MEX functions whose
 arithmetic is fixed bit for bit.
Categories: Signal processing
Depends: octave (>= 7.3.0)
License: BSD-3-Clause
")
file(WRITE "${root}/INDEX" "zq >> Streaming filters and broadcast operators
Streaming filters
 zq_statefilter_stream zq_expsmooth_low zq_expsmooth_high
Filter design
 zq_tf2ss zq_settled_state
Broadcast operators
 zq_bcast_plus zq_bcast_times
Demo
 zq_demo
")
# The project's licence, as it stands at the root of the source tree.
configure_file("${SOURCE_DIR}/LICENSE" "${root}/COPYING" COPYONLY)

# A .oct file of the package reads its help text from the .m file in its own folder, while pkg
# install puts .m files and .oct files into two folders; so after the install each help file is
# copied beside its .oct file.
list(JOIN functions "', '" quoted)
file(WRITE "${root}/post_install.m" "function post_install(desc)
% Copies each help file into the folder of its .oct file, where the function reads its help.
names = {'${quoted}'};
for k = 1:numel(names)
  found = dir(fullfile(desc.archprefix, '*', [names{k} '.oct']));
  for j = 1:numel(found)
    copyfile(fullfile(desc.dir, [names{k} '.m']), found(j).folder);
  end
end
end
")

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf "${ARCHIVE}" zq
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack ${ARCHIVE}")
endif()
