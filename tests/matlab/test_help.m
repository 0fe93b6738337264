function cases = test_help()
% The help files beside the MEX files: what help prints, and what the file itself does; and the
% README's table of the identifiers that the MATLAB-language files raise.
cases = {@help_texts, @design_help_texts, @unbuilt_file_says_how_to_build, ...
         @unbuilt_hint_follows_its_folder, @identifiers_in_the_readme};
end

function names = functions()
names = zq_compiled_functions();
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
% Every refusal a function makes for a bad count is listed in its help: one row per compiled
% function.
counts = struct('zq_statefilter_stream', {{'6 inputs required.', '2 outputs required.'}}, ...
                'zq_sosfilter_stream', {{'3 inputs required.', '2 outputs required.'}}, ...
                'zq_expsmooth_low', {{'3 inputs required.', '2 output required.'}}, ...
                'zq_expsmooth_high', {{'3 inputs required.', '2 output required.'}}, ...
                'zq_bcast_plus', {{'Two inputs required.', 'One output required.'}}, ...
                'zq_bcast_times', {{'Two inputs required.', 'One output required.'}});
for name = functions()
  fn = name{1};
  text = common_help(fn);
  assert(~isempty(strfind(text, 'Errors')), '%s: no list of error messages', fn);
  assert(~isempty(strfind(text, 'ZQ_NUM_THREADS')), '%s: the thread cap is not in its help', fn);
  assert(isfield(counts, fn), '%s: no row in the table of count messages', fn);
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

function place_help_file(fn, from, folder)
% fn's help file, and the helper its body calls, from the build folder from into folder.
copyfile(fullfile(from, [fn '.m']), folder);
if ~exist(fullfile(folder, 'private'), 'dir')
  mkdir(fullfile(folder, 'private'));
end
copyfile(fullfile(from, 'private', 'zq_not_built.m'), fullfile(folder, 'private'));
end

function message = unbuilt_call(fn)
% The message of a call to fn, which must be the refusal of its help file's own body.
clear(fn);
try
  feval(fn, 1, 2);
  error('zq:test', '%s: the help file ran without an error', fn);
catch err
  assert(strcmp(err.identifier, 'zq:notBuilt'), '%s: %s', fn, err.message);
  message = err.message;
end
end

function unbuilt_file_says_how_to_build()
% With only the help files in the current folder, which comes before the path, a call runs the
% file's own body, once the function loaded before is cleared: the one call of the helper.
names = functions();
from = fileparts(which('zq_bcast_plus'));
here = pwd();
scratch = tempname();
mkdir(scratch);
restore = onCleanup(@() leave(here, scratch, names));
for name = names
  place_help_file(name{1}, from, scratch);
end
cd(scratch);
for name = names
  text = fileread(fullfile(scratch, [name{1} '.m']));
  assert(~isempty(regexp(text, '\nzq_not_built\(mfilename\(\)\);\s*end\s*$', 'once')), ...
         '%s: the body of the help file is not the call of zq_not_built', name{1});
  message = unbuilt_call(name{1});
  assert(~isempty(strfind(message, [name{1} ' is not built'])) && ...
         ~isempty(strfind(message, 'zq_build')), ...
         '%s: the message does not say how to build: %s', name{1}, message);
end
end

function leave(here, scratch, names)
cd(here);
rmdir(scratch, 's');
for name = names
  clear(name{1});   % the MEX files again, for the tests that follow in this session
end
end

function unbuilt_hint_follows_its_folder()
% The message names what works from where the help file is: zq_build in a source tree's matlab/
% folder, and in Octave the build folders and the package archive that make wrote there; in an
% installed package, whose help files stand in its root or beside its .oct files in a folder
% inside it, installing it again; anywhere else (a folder that zq_build(OUTDIR) wrote, a bundle
% of make dist), zq_build in a source tree.  One scratch layout per row, every help file in it;
% make's files are empty stand-ins, only looked for.
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
names = functions();
from = fileparts(which('zq_bcast_plus'));
start = pwd();
root = tempname();
restore = onCleanup(@() leave(start, root, names));
tree = fullfile(root, 'tree');
made = fullfile(tree, 'build', 'dev', 'octave-native');
archive = fullfile(tree, 'build', 'dev', 'zq-9.9.9.tar.gz');
package = fullfile(root, 'zq-9.9.9');
built = cellfun(@(f) fullfile(made, [f '.oct']), names, 'UniformOutput', false);
in_tree = ['run zq_build in ' fullfile(tree, 'matlab')];
reinstall = {'not built', 'zq_build', ['package in ' package], 'pkg install'};
elsewhere = 'Run zq_build in the matlab folder of a zq source tree';
%        folder of the help files, files beside them, files elsewhere,
%        wanted in the message, not wanted
rows = {fullfile(tree, 'matlab'), {'zq_build.m'}, {fullfile(tree, 'CMakeLists.txt')}, ...
           {in_tree}, {'addpath', 'pkg install'}
        fullfile(tree, 'matlab'), {'zq_build.m'}, [built, {archive}], ...
           {in_tree, ['addpath(''' made ''')'], ['pkg install -local ' archive]}, {}
        package, {fullfile('packinfo', 'DESCRIPTION')}, {}, reinstall, {}
        fullfile(package, 'x86_64-pc-linux-gnu-api-v57'), {}, ...
           {fullfile(package, 'packinfo', 'DESCRIPTION')}, reinstall, {}
        fullfile(root, 'out'), {'Contents.m', 'zq_tf2ss.m'}, {}, {elsewhere}, {'addpath', 'package in'}};
for r = 1:size(rows, 1)
  here = rows{r, 1};
  mkdir(here);
  for f = [cellfun(@(n) fullfile(here, n), rows{r, 2}, 'UniformOutput', false), rows{r, 3}]
    if ~exist(fileparts(f{1}), 'dir')
      mkdir(fileparts(f{1}));
    end
    fclose(fopen(f{1}, 'w'));
  end
  for name = names
    place_help_file(name{1}, from, here);
  end
  cd(here);
  wanted = rows{r, 4};
  if ~in_octave
    wanted = wanted(~cellfun(@isempty, regexp(wanted, 'zq_build|not built', 'once')));
  end
  for name = names
    message = unbuilt_call(name{1});
    for w = [{[name{1} ' is not built']}, wanted]
      assert(~isempty(strfind(message, w{1})), 'row %d, %s: "%s" is not in: %s', r, name{1}, ...
             w{1}, message);
    end
    for w = rows{r, 5}
      assert(isempty(strfind(message, w{1})), 'row %d, %s: "%s" is in: %s', r, name{1}, w{1}, ...
             message);
    end
  end
  cd(root);
end
end

function identifiers_in_the_readme()
% Every identifier that a file of the user folder raises, as an error or a warning, has its row in
% the README's table.
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
rows = regexp(fileread(fullfile(root, 'README.md')), '^\| `(zq:\w+)` \|', 'tokens', 'lineanchors');
rows = cellfun(@(t) t{1}, rows, 'UniformOutput', false);
files = [dir(fullfile(root, 'matlab', '*.m')); dir(fullfile(root, 'matlab', 'private', '*.m'))];
raised = {};
for k = 1:numel(files)
  found = regexp(fileread(fullfile(files(k).folder, files(k).name)), ...
                 '(error|warning)\(''(zq:\w+)''', 'tokens');
  raised = [raised, cellfun(@(t) t{2}, found, 'UniformOutput', false)]; %#ok<AGROW>
end
missing = setdiff(raised, rows);
assert(numel(unique(raised)) >= 2 && isempty(missing), ...
       'the README has no row for the identifier %s', strjoin(missing, ', '));
end
