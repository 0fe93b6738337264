# zq_build.m run inside Octave: ZQ_BUILD(OUTDIR) from the source tree's matlab/ folder into a
# fresh folder, which must then hold each function as a .oct file, the files zq_build copies (every
# file of matlab/ and matlab/private/ but zq_build.m) and a Contents.m that lists what is there;
# then the whole MATLAB-language suite is run against that folder alone by its runner, one Octave
# process per test file, its help tests included.  Also checks that zq_build takes, for each
# function, the sources that the CMake build takes (MANIFEST, written by
# cmake/modules/ZqOctave.cmake).  (What it rebuilds when: octave_zq_rebuild_test.cmake.)
# cmake -DOCTAVE= -DSOURCE_DIR= -DWORK= -DMANIFEST= -P octave_zq_build_test.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")
set(out "${WORK}/out")
set(script "
addpath('${SOURCE_DIR}/tests/matlab');
cd('${SOURCE_DIR}/matlab');
zq_check_sources('${MANIFEST}', '${SOURCE_DIR}');
zq_build('${out}');
names = zq_build('-list', '${SOURCE_DIR}');
names = names(:, 1);
cd('${WORK}/run');
addpath('${out}');
for k = 1:numel(names)
  w = which(names{k});
  assert(strcmp(w, fullfile('${out}', [names{k} '.oct'])), '%s is %s, not the .oct file zq_build made', names{k}, w);
end
for sub = {'', 'private'}
  source = dir(fullfile('${SOURCE_DIR}/matlab', sub{1}, '*.m'));
  wanted = setdiff({source.name}, {'zq_build.m'});
  copied = dir(fullfile('${out}', sub{1}, '*.m'));
  assert(isequal(sort({copied.name}), sort(wanted)), 'zq_build(OUTDIR) wrote %s into %s, not %s', ...
         strjoin(sort({copied.name}), ' '), fullfile('${out}', sub{1}), strjoin(sort(wanted), ' '));
end
text = help('Contents');
listed = regexp(text, '^\\s+(\\w+)\\s+- ', 'tokens', 'lineanchors');
listed = sort(cellfun(@(t) t{1}, listed, 'UniformOutput', false));
copied = dir(fullfile('${out}', '*.m'));
[~, there] = cellfun(@fileparts, {copied.name}, 'UniformOutput', false);
assert(isequal(listed, sort(setdiff(there, {'Contents'}))), 'Contents.m of OUTDIR lists %s', strjoin(listed, ' '));
assert(isempty(regexpi(text, 'build', 'once')), 'Contents.m of OUTDIR speaks of building:\\n%s', text);
zq_run_tests();
")
execute_process(
  COMMAND ${OCTAVE} --norc --no-history --no-window-system --quiet --eval "${script}"
  WORKING_DIRECTORY "${WORK}/run"
  RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "zq_build or the suite on its build ended with: ${rc}")
endif()
