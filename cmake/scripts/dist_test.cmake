# Unpacks one bundle of make dist and checks it (see cmake/modules/ZqDist.cmake):
#   its list: one folder zq/ holding each function's MEX file and help file, the design functions,
#     Contents.m, LICENSE and README.txt, the helper private/zq_not_built.m, and examples/ with
#     the examples EXAMPLES; besides those only other MATLAB-language functions (never
#     zq_build.m, which needs a source tree) and helpers in private/; Contents.m has the version
#     line and lists every function of the folder and nothing else;
#   its README.txt: Windows line ends on every line of a Windows bundle, none elsewhere; with
#     GLIBC_MINIMUM, the oldest glibc the Linux MEX files load on;
#   its binaries: no symbol table, no debug sections, and for ELF files no RPATH or RUNPATH;
#   that they load and run from the unpacked folder: the conformance cases run by RUNNER (under
#     WINE when given) give the same output, byte for byte, as REFERENCE_RUNNER on this tree's
#     own MEX files.
# cmake -DARCHIVE= -DVERSION= -DFUNCTIONS=<a,b,...> -DEXAMPLES=<a.m,b.m,...> -DEXTENSION=
#       -DTOOL=<readelf | objdump> [-DGLIBC_MINIMUM=] -DRUNNER= [-DWINE=] -DREFERENCE_RUNNER=
#       -DREFERENCE_MEX_DIR= -DREFERENCE_EXTENSION= -DWORK= -P dist_test.cmake
cmake_policy(VERSION 3.25)
set(failures "")
# fail(<text>): notes one failure; the test reports them all at the end.
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ARCHIVE}" WORKING_DIRECTORY "${WORK}/unpacked"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not unpack ${ARCHIVE}")
endif()
file(GLOB top RELATIVE "${WORK}/unpacked" "${WORK}/unpacked/*")
if(NOT top STREQUAL "zq")
  message(FATAL_ERROR "${ARCHIVE} does not hold the one folder zq: ${top}")
endif()
set(folder "${WORK}/unpacked/zq")

# --- the list -----------------------------------------------------------------------------------
string(REPLACE "," ";" functions "${FUNCTIONS}")
set(required zq_tf2ss.m zq_settled_state.m Contents.m LICENSE README.txt private
  private/zq_not_built.m examples)
foreach(fn IN LISTS functions)
  list(APPEND required ${fn}${EXTENSION} ${fn}.m)
endforeach()
string(REPLACE "," ";" examples "${EXAMPLES}")
list(TRANSFORM examples PREPEND "examples/")
list(APPEND required ${examples})
file(GLOB_RECURSE files RELATIVE "${folder}" LIST_DIRECTORIES true "${folder}/*")
foreach(f IN LISTS required)
  if(NOT f IN_LIST files)
    fail("${f} is missing")
  endif()
endforeach()
foreach(f IN LISTS files)
  if(NOT f IN_LIST required AND (NOT f MATCHES "^(private/)?[A-Za-z][A-Za-z0-9_]*\\.m$" OR f STREQUAL "zq_build.m"))
    fail("${f} does not belong in the bundle")
  endif()
endforeach()

file(READ "${folder}/Contents.m" contents)
if(NOT contents MATCHES "^[^\n]*\n% Version ${VERSION} [0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9][0-9][0-9]\n")
  fail("the second line of Contents.m is not \"% Version ${VERSION} dd-mmm-yyyy\"")
endif()
string(REGEX MATCHALL "\n%[ ]+[A-Za-z][A-Za-z0-9_]*[ ]+- " entries "${contents}")
set(listed)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n%[ ]+([A-Za-z0-9_]+).*" "\\1" name "${entry}")
  list(APPEND listed ${name})
  if(NOT EXISTS "${folder}/${name}.m")
    fail("Contents.m lists ${name}, which is not in the bundle")
  endif()
endforeach()
foreach(f IN LISTS files)
  if(f MATCHES "^([^/]+)\\.m$" AND NOT CMAKE_MATCH_1 STREQUAL "Contents" AND NOT CMAKE_MATCH_1 IN_LIST listed)
    fail("Contents.m does not list ${CMAKE_MATCH_1}")
  endif()
endforeach()

# --- the README: its line ends, and on Linux the oldest glibc it names ------------------------
# The line ends are read as bytes (file(READ) as text drops a CR before an LF), each written
# "hh " so that a match starts on a byte: what is left once every CR LF is taken out holds no LF.
file(READ "${folder}/README.txt" bytes HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
if(EXTENSION MATCHES "^\\.mexw")
  string(REPLACE "0d 0a " "" bytes "${bytes}")
  if(bytes MATCHES "(^| )0a ")
    fail("README.txt has a line that does not end in CR LF")
  endif()
elseif(bytes MATCHES "(^| )0d ")
  fail("README.txt has a carriage return")
endif()
file(READ "${folder}/README.txt" readme)
if(GLIBC_MINIMUM)
  string(FIND "${readme}" "glibc ${GLIBC_MINIMUM} or later" at)
  if(at LESS 0)
    fail("README.txt does not say that the MEX files need glibc ${GLIBC_MINIMUM} or later")
  endif()
endif()

# --- the binaries -------------------------------------------------------------------------------
foreach(fn IN LISTS functions)
  set(file "${folder}/${fn}${EXTENSION}")
  if(NOT EXISTS "${file}")
    continue()
  endif()
  if(EXTENSION MATCHES "^\\.mexw")
    execute_process(COMMAND "${TOOL}" -f -h "${file}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      fail("${TOOL} could not read ${fn}${EXTENSION}")
    elseif(out MATCHES "HAS_SYMS|HAS_DEBUG|\\.debug")
      fail("${fn}${EXTENSION} has a symbol table or debug sections")
    endif()
  else()
    execute_process(COMMAND "${TOOL}" -S -W -d "${file}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      fail("${TOOL} could not read ${fn}${EXTENSION}")
    else()
      if(out MATCHES "\\.symtab|\\.debug")
        fail("${fn}${EXTENSION} has a symbol table or debug sections")
      endif()
      if(out MATCHES "\\((RPATH|RUNPATH)\\)")
        fail("${fn}${EXTENSION} has a ${CMAKE_MATCH_1}")
      endif()
    endif()
  endif()
endforeach()

# --- a run from the unpacked folder -------------------------------------------------------------
set(ENV{ZQ_HOST_CHECKING} 1)
execute_process(COMMAND "${REFERENCE_RUNNER}" run "${REFERENCE_MEX_DIR}" "${REFERENCE_EXTENSION}"
                        "${WORK}/reference.txt" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the run on ${REFERENCE_MEX_DIR} failed (${rc})")
endif()
if(WINE)
  # Paths as a Windows program sees them: Wine maps the root of the file system to drive Z:.
  string(REPLACE "/" "\\" run_folder "Z:${folder}")
  string(REPLACE "/" "\\" run_output "Z:${WORK}/bundle.txt")
  set(run "${WINE}" "${RUNNER}")
else()
  set(run_folder "${folder}")
  set(run_output "${WORK}/bundle.txt")
  set(run "${RUNNER}")
endif()
execute_process(COMMAND ${run} run "${run_folder}" "${EXTENSION}" "${run_output}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("the conformance run on the unpacked folder failed (${rc})")
elseif(NOT EXISTS "${WORK}/bundle.txt")
  fail("the conformance run on the unpacked folder wrote nothing")
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/reference.txt" "${WORK}/bundle.txt"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("the unpacked MEX files give other results than this tree's (${WORK}/bundle.txt, reference.txt)")
  endif()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${ARCHIVE}:\n${failures}")
endif()
list(LENGTH files count)
message("${ARCHIVE}: ${count} files as listed, binaries stripped with no run path, "
        "the conformance cases the same from the unpacked folder")
