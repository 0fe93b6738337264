function cases = test_help()
% The help files beside the MEX files: what help prints, and what the file itself does.
cases = {@help_texts, @design_help_texts, @unbuilt_file_says_how_to_build, ...
         @unbuilt_hint_follows_its_folder};
end

function names = functions()
names = {'zq_statefilter_stream', 'zq_sosfilter_stream', 'zq_expsmooth_low', ...
         'zq_expsmooth_high', 'zq_bcast_plus', 'zq_bcast_times'};
end

function text = common_help(fn)
% fn's help text, checked for what every help text has: the H1 line first, a usage line, and See
% also last.
text = help(fn);
lines = regexp(text, '\n', 'split');
lines = strtrim(lines(~cellfun(@isempty, strtrim(lines))));
assert(~isempty(lines) && strncmpi(lines{1}, [fn '  '], numel(fn) + 2), ...
       '%s: the help does not start with its H1 line', fn);
assert(~isempty(strfind(text, [upper(fn) '('])), '%s: no usage line', fn);
assert(strncmp(lines{end}, 'See also', 8), '%s: See also is not the last line', fn);
end

function help_texts()
for name = functions()
  fn = name{1};
  text = common_help(fn);
  assert(~isempty(strfind(text, 'Errors')), '%s: no list of error messages', fn);
  assert(~isempty(strfind(text, 'ZQ_NUM_THREADS')), '%s: the thread cap is not in its help', fn);
  % Every refusal the function makes for a bad count is listed.
  counts = struct('zq_statefilter_stream', {{'6 inputs required.', '2 outputs required.'}}, ...
                  'zq_sosfilter_stream', {{'3 inputs required.', '2 outputs required.'}}, ...
                  'zq_expsmooth_low', {{'3 inputs required.', '2 output required.'}}, ...
                  'zq_expsmooth_high', {{'3 inputs required.', '2 output required.'}}, ...
                  'zq_bcast_plus', {{'Two inputs required.', 'One output required.'}}, ...
                  'zq_bcast_times', {{'Two inputs required.', 'One output required.'}});
  for m = counts.(fn)
    assert(~isempty(strfind(text, m{1})), '%s: "%s" is not in its help', fn, m{1});
  end
end
end

function design_help_texts()
% The design functions are MATLAB-language files: their help is their own leading comment.
for name = {'zq_tf2ss', 'zq_sos2ss', 'zq_zp2sos', 'zq_settled_state'}
  fn = name{1};
  text = common_help(fn);
  assert(~isempty(strfind(text, 'Example')), '%s: no example', fn);
  assert(~isempty(strfind(text, 'zq:')), '%s: no error identifiers', fn);
end
end

function unbuilt_file_says_how_to_build()
% With only the help file in the current folder, which comes before the path, a call runs
% the file's own body, once the function loaded before is cleared.
folder = fileparts(which('zq_bcast_plus'));
scratch = tempname();
mkdir(scratch);
for name = functions()
  copyfile(fullfile(folder, [name{1} '.m']), scratch);
end
here = pwd();
cd(scratch);
restore = onCleanup(@() leave(here, scratch));
for name = functions()
  clear(name{1});
  try
    feval(name{1}, 1, 2);
    error('zq:test', '%s: the help file ran without an error', name{1});
  catch err
    assert(strcmp(err.identifier, 'zq:notBuilt'), '%s: %s', name{1}, err.message);
    assert(~isempty(strfind(err.message, 'not built')) && ~isempty(strfind(err.message, 'zq_build')), ...
           '%s: the message does not say how to build: %s', name{1}, err.message);
  end
end
end

function leave(here, scratch)
cd(here);
rmdir(scratch, 's');
for name = functions()
  clear(name{1});   % the MEX files again, for the tests that follow in this session
end
end

function unbuilt_hint_follows_its_folder()
% The message names what works from where the help file is: zq_build in a source tree's matlab/
% folder, and in Octave the build folders and the package archive that make wrote there, or, in
% an installed package, installing it again.  One scratch layout per row; make's files are
% empty stand-ins, only looked for.
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
folder = fileparts(which('zq_bcast_plus'));
root = tempname();
restore = onCleanup(@() leave(pwd(), root));
tree = fullfile(root, 'tree');
made = fullfile(tree, 'build', 'dev', 'octave-native');
archive = fullfile(tree, 'build', 'dev', 'zq-9.9.9.tar.gz');
package = fullfile(root, 'zq-9.9.9');
%        folder of the help file      files beside it    files elsewhere, wanted in the message
rows = {fullfile(tree, 'matlab'), {'zq_build.m'}, {fullfile(tree, 'CMakeLists.txt')}, ...
           {['run zq_build in ' fullfile(tree, 'matlab')]}, {'addpath', 'pkg install'}
        fullfile(tree, 'matlab'), {'zq_build.m'}, {fullfile(made, 'zq_bcast_plus.oct'), archive}, ...
           {['run zq_build in ' fullfile(tree, 'matlab')], ['addpath(''' made ''')'], ...
            ['pkg install -local ' archive]}, {}
        package, {fullfile('packinfo', 'DESCRIPTION')}, {}, ...
           {'not built', 'zq_build', 'package in', 'pkg install'}, {}};
for r = 1:size(rows, 1)
  here = rows{r, 1};
  mkdir(here);
  copyfile(fullfile(folder, 'zq_bcast_plus.m'), here);
  for f = [cellfun(@(n) fullfile(here, n), rows{r, 2}, 'UniformOutput', false), rows{r, 3}]
    if ~exist(fileparts(f{1}), 'dir')
      mkdir(fileparts(f{1}));
    end
    fclose(fopen(f{1}, 'w'));
  end
  cd(here);
  clear('zq_bcast_plus');
  try
    Y = zq_bcast_plus(1, 2); %#ok<NASGU>
    error('zq:test', 'row %d: the help file ran without an error', r);
  catch err
    assert(strcmp(err.identifier, 'zq:notBuilt'), 'row %d: %s', r, err.message);
    wanted = rows{r, 4};
    if ~in_octave
      wanted = wanted(~cellfun(@isempty, regexp(wanted, 'zq_build|not built', 'once')));
    end
    for w = wanted
      assert(~isempty(strfind(err.message, w{1})), 'row %d: "%s" is not in: %s', r, w{1}, err.message);
    end
    for w = rows{r, 5}
      assert(isempty(strfind(err.message, w{1})), 'row %d: "%s" is in: %s', r, w{1}, err.message);
    end
  end
  cd(root);
end
end
