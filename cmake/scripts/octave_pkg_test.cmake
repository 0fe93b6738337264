# Installs the Octave package into a fresh prefix under WORK, with HOME and the package lists
# there too so that nothing outside WORK changes (the global list a copy of the system's, so that
# the system's packages, the signal package that an example loads among them, still load), loads
# it and runs CHECK in that session, then
# uninstalls it with the README's line.  The README's quick start must install this archive as
# the dev tree writes it, from the root of the source tree:
# cmake -DOCTAVE= -DARCHIVE= -DWORK= -DCHECK= -DREADME= -P octave_pkg_test.cmake
cmake_policy(VERSION 3.25)
cmake_path(GET ARCHIVE FILENAME name)
file(READ "${README}" readme)
foreach(line IN ITEMS "pkg install -local build/dev/${name}; pkg load zq" "pkg uninstall -local zq")
  string(FIND "${readme}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${README} does not say \"${line}\"")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home" "${WORK}/prefix")
cmake_path(GET CHECK PARENT_PATH check_dir)
cmake_path(GET CHECK STEM check_name)
set(script "
pkg prefix '${WORK}/prefix' '${WORK}/prefix';
pkg local_list '${WORK}/octave_packages';
system_list = pkg('global_list');
if exist(system_list, 'file')
  copyfile(system_list, '${WORK}/octave_packages_global');
end
pkg global_list '${WORK}/octave_packages_global';
pkg install -local '${ARCHIVE}';
desc = pkg('describe', 'zq');
assert(strcmp(desc{1}.name, 'zq') && strcmp(desc{1}.depends{1}.package, 'octave'), 'pkg describe zq');
installed = pkg('list', 'zq');
assert(strcmp(installed{1}.license, 'BSD-3-Clause'), 'the package licence');
pkg load zq;
addpath('${check_dir}');
${check_name};
pkg uninstall -local zq;
assert(isempty(pkg('list', 'zq')), 'pkg uninstall -local zq left the package listed');
")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK}/home
          ${OCTAVE} --norc --no-history --no-window-system --quiet --eval "${script}"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "the package test ended with: ${rc}")
endif()
