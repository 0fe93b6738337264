# Stages and packs the Octave package: cmake -DSOURCE_DIR= -DUSER_DIR= -DEXAMPLES_DIR= -DMANIFEST=
# -DSTAGE= -DARCHIVE= -DVERSION= -DDATE= -DMAP= -DEXP= -P octave_pkg_make.cmake
# (see ZqOctavePackage.cmake).
# MAP and EXP are the export lists of the .oct files for GNU ld and for Apple's linker, which go
# into src/ beside the sources; DATE the release's, as yyyy-mm-dd.
cmake_policy(VERSION 3.25)
set(root "${STAGE}/zq")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${root}/inst/private" "${root}/inst/examples" "${root}/src")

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
cmake_path(RELATIVE_PATH EXP BASE_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE exp)
foreach(f IN ITEMS map exp)
  cmake_path(GET ${f} PARENT_PATH d)
  file(COPY "${SOURCE_DIR}/${${f}}" DESTINATION "${root}/src/${d}")
endforeach()

string(REPLACE ";" ".oct " targets "${functions};")
# The flags are those zq_build gives Octave on the same platform (matlab/zq_build.m, whose
# '-flags' option lists them; a test compares the two), chosen by the host type of the Octave that
# runs the build: the export list of a .oct file in the form of that platform's linker.
set(makefile "# Builds the .oct files of the package; pkg install runs it with MKOCTFILE set.  The flags
# follow the platform of that Octave (ZQ_HOST, its host type): C++17, no fused multiply-add, no
# fast-math, and each file's one export, its installer, in the form of the platform's linker.
MKOCTFILE ?= mkoctfile
ifeq ($(origin ZQ_HOST),undefined)
ZQ_HOST := $(shell $(MKOCTFILE) -p CANONICAL_HOST_TYPE)
endif
ZQ_CXXFLAGS = -O2 -std=c++17 -ffp-contract=off -fno-fast-math
ifneq (,$(findstring mingw,$(ZQ_HOST))$(findstring cygwin,$(ZQ_HOST))$(findstring msys,$(ZQ_HOST)))
# Windows: the installer's own dllexport, mexFunction left unmarked; M_PI for Octave's headers.
ZQ_CXXFLAGS += -Wno-psabi
ZQ_DEFS = -D_USE_MATH_DEFINES -DZQ_MEX_ENTRY=
ZQ_LDFLAGS =
else ifneq (,$(findstring darwin,$(ZQ_HOST)))
# macOS: Apple's exported-symbols list.
ZQ_CXXFLAGS += -fvisibility=hidden
ZQ_DEFS =
ZQ_LDFLAGS = -Wl,-exported_symbols_list,${exp}
else
# Linux and other ELF systems: a GNU ld version script.
ZQ_CXXFLAGS += -fvisibility=hidden -Wno-psabi
ZQ_DEFS =
ZQ_LDFLAGS = -Wl,--version-script=${map}
endif
# 32-bit x86: doubles in SSE2 registers, not the x87 unit.
ifneq (,$(filter i386 i486 i586 i686,$(firstword $(subst -, ,$(ZQ_HOST)))))
ZQ_CXXFLAGS += -msse2 -mfpmath=sse
endif

all: ${targets}

")
foreach(fn IN LISTS functions)
  list(REMOVE_DUPLICATES "dirs_${fn}")
  list(JOIN "srcs_${fn}" " " s)
  list(JOIN "dirs_${fn}" " " i)
  string(APPEND makefile "${fn}.oct: ${s} ${map} ${exp}
\tCXXFLAGS=\"$(ZQ_CXXFLAGS)\" $(MKOCTFILE) -DZQ_FUNCTION=${fn} $(ZQ_DEFS) -o $@ ${i} ${s} $(ZQ_LDFLAGS)

")
endforeach()
string(APPEND makefile "clean:
\trm -f *.oct *.o

.PHONY: all clean
")
file(WRITE "${root}/src/Makefile" "${makefile}")

# What a user calls: every file of the user folder, the help files, the demo and the functions
# written in the MATLAB language among them; all but zq_build.m, which builds from a source tree
# and has none here, and Contents.m, written from what is installed.  The helpers of its private/
# folder beside them, and the examples in examples/.
file(GLOB user_files "${USER_DIR}/*.m")
list(FILTER user_files EXCLUDE REGEX "/(zq_build|Contents)\\.m$")
file(COPY ${user_files} DESTINATION "${root}/inst")
file(GLOB private_files "${USER_DIR}/private/*.m")
file(COPY ${private_files} DESTINATION "${root}/inst/private")
file(GLOB examples "${EXAMPLES_DIR}/*.m")
file(COPY ${examples} DESTINATION "${root}/inst/examples")
# The index, Contents.m and the package's INDEX, lists what is installed: each .oct file has its
# help file in inst/, so every function installed has its .m file there.
include("${CMAKE_CURRENT_LIST_DIR}/contents_index.cmake")
zq_contents_index(SOURCE "${USER_DIR}/Contents.m" FOLDER "${root}/inst" INDEX "${root}/INDEX"
  TITLE "Streaming filters and broadcast operators")

# The description is one line: pkg joins a continuation line to the one before with a space and
# keeps the continuation's own leading space.
file(WRITE "${root}/DESCRIPTION" "Name: zq
Version: ${VERSION}
Date: ${DATE}
Author: The zq developers
Maintainer: The zq developers
Title: Streaming filters and broadcast operators
Description: Block-wise multichannel filters (a state-space filter, a cascade of second-order sections and exponential smoothing), each returning its state for the next block, and broadcast addition and multiplication of a matrix by a row, a column or a scalar, whose arithmetic is fixed bit for bit. The filters and the broadcast operators are compiled at install into Octave's own loadable functions (.oct files); the filter design functions, the demo and the examples are plain .m files.
Categories: Signal processing
Depends: octave (>= 7.3.0)
License: BSD-3-Clause
")
# The project's licence, as it stands at the root of the source tree.
configure_file("${SOURCE_DIR}/LICENSE" "${root}/COPYING" COPYONLY)
# The changelog, which `news zq` shows.
configure_file("${SOURCE_DIR}/CHANGELOG.md" "${root}/NEWS" COPYONLY)

# A .oct file of the package reads its help text from the .m file in its own folder, while pkg
# install puts .m files and .oct files into two folders; so after the install each help file is
# moved beside its .oct file, where help, which and lookfor then find the function once, and the
# helpers of private/ are copied there for the help file's body.
list(JOIN functions "', '" quoted)
file(WRITE "${root}/post_install.m" "function post_install(desc)
% Moves each help file into the folder of its .oct file, where the function reads its help, with
% a copy of the helpers its body calls in private/ there.
names = {'${quoted}'};
helpers = dir(fullfile(desc.dir, 'private', '*.m'));
for k = 1:numel(names)
  help_file = fullfile(desc.dir, [names{k} '.m']);
  found = dir(fullfile(desc.archprefix, '*', [names{k} '.oct']));
  for j = 1:numel(found)
    copyfile(help_file, found(j).folder);
    if ~exist(fullfile(found(j).folder, 'private'), 'dir')
      mkdir(fullfile(found(j).folder, 'private'));
    end
    for h = 1:numel(helpers)
      copyfile(fullfile(desc.dir, 'private', helpers(h).name), fullfile(found(j).folder, 'private'));
    end
  end
  if ~isempty(found)
    delete(help_file);
  end
end
end
")

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf "${ARCHIVE}" zq
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack ${ARCHIVE}")
endif()
