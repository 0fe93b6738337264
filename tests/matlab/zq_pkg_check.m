function zq_pkg_check()
%ZQ_PKG_CHECK  Call each function of the loaded zq package once; check its index, its help, its
%   description, and run its examples from where it installed them.
names = {'zq_statefilter_stream', 'zq_sosfilter_stream', 'zq_expsmooth_low', ...
         'zq_expsmooth_high', 'zq_bcast_plus', 'zq_bcast_times'};
for k = 1:numel(names)
  where = which(names{k});
  assert(~isempty(strfind(where, '.oct')), '%s is not a .oct file of the package: %s', names{k}, where);
  text = help(names{k});
  assert(~isempty(strfind(text, upper(names{k}))), '%s: help does not find its help file', names{k});
end
[Y, Z] = zq_statefilter_stream(0.5, 1, 1, 0, [1 0 0], 0);
zq_assert_bits(Y, [0 1 0.5], 'zq_statefilter_stream Y');
zq_assert_bits(Z, 0.25, 'zq_statefilter_stream state');
[Y, Z] = zq_sosfilter_stream([2 0 0 2 -1 0], [1 0 0], [0 0]);   % 1 / (1 - 0.5 z^-1)
zq_assert_bits([Y, Z], [1 0.5 0.25 0.125 0], 'zq_sosfilter_stream');
[Y, S] = zq_expsmooth_low(0.5, [2 4; 6 8], [0; 2]);
zq_assert_bits(Y, [1 2.5; 4 6], 'zq_expsmooth_low Y');
zq_assert_bits(S, [2.5; 6], 'zq_expsmooth_low state');
[Y, S] = zq_expsmooth_high(0.5, [2 4; 6 8], [0; 2]);
zq_assert_bits(Y, [1 1.5; 2 2], 'zq_expsmooth_high Y');
zq_assert_bits(S, [2.5; 6], 'zq_expsmooth_high state');
zq_assert_bits(zq_bcast_plus([1 2; 3 4], [10 20]), [11 22; 13 24], 'zq_bcast_plus');
zq_assert_bits(zq_bcast_times([1 2; 3 4], [10; 100]), [10 20; 300 400], 'zq_bcast_times');
zq_assert_refused('Do not match dim', 1, @zq_bcast_plus, ones(2), ones(2));
% The design functions, plain MATLAB-language files of the package.
for name = {'zq_tf2ss', 'zq_sos2ss', 'zq_zp2sos', 'zq_settled_state'}
  assert(~isempty(strfind(help(name{1}), upper(name{1}))), '%s: no help from the package', name{1});
end
[A, B, C, D] = zq_tf2ss([2 0], [2 -1]);
zq_assert_bits(A, 0.5, 'zq_tf2ss A');
zq_assert_bits([B, C, D], [0.5 1 1], 'zq_tf2ss gains');
zq_assert_bits(zq_settled_state(A, B, [2; 4]), [2; 4], 'zq_settled_state');
[A, B, C, D] = zq_sos2ss([2 0 0 2 -1 0], 3);   % 3 / (1 - 0.5 z^-1), a first-order section
assert(isequal(A, [0.5 0; 1 0]) && isequal(B, [1.5 0]) && isequal(C, [1; 0]) && D == 3, ...
       'zq_sos2ss coefficients');
zq_assert_bits(zq_zp2sos(-1, 0.5, 2), [2 2 0 1 -0.5 0], 'zq_zp2sos');
% Each compiled function is found once: its help file beside its .oct file, with the helper its
% body calls, and none left in the package's folder, where lookfor would list the function twice.
installed = pkg('list', 'zq');
folder = installed{1}.dir;
compiled = zq_compiled_functions();
assert(isempty(setdiff(names, compiled)), 'the package has no .oct file for %s', ...
       strjoin(setdiff(names, compiled), ', '));
beside = fileparts(which('zq_bcast_plus'));
for k = 1:numel(compiled)
  assert(exist(fullfile(beside, [compiled{k} '.m']), 'file') == 2, '%s: no help file beside it', compiled{k});
  assert(exist(fullfile(folder, [compiled{k} '.m']), 'file') == 0, ...
         '%s: a second help file in the package''s folder %s', compiled{k}, folder);
end
assert(exist(fullfile(beside, 'private', 'zq_not_built.m'), 'file') == 2, ...
       'no private/zq_not_built.m beside the .oct files');
files = [dir(fullfile(folder, '*.m')); dir(fullfile(beside, '*.m'))];
[~, functions] = cellfun(@fileparts, {files.name}, 'UniformOutput', false);
functions = setdiff(functions, {'Contents'});
found = lookfor('zq_');
for k = 1:numel(functions)
  n = sum(strcmp(found, functions{k}));
  assert(n == 1, 'lookfor lists %s %d times', functions{k}, n);
end
% pkg describe: a description that counts no functions, whose count would go stale, and whose
% words are one space apart.
desc = pkg('describe', 'zq');
text = desc{1}.description;
assert(isempty(strfind(text, '  ')), 'the description has a doubled space: %s', text);
count = regexp(text, '\<(one|two|three|four|five|six|seven|eight|nine|ten|[0-9]+)\>', 'match', 'once');
assert(isempty(count), 'the description counts "%s": %s', count, text);
% The package's index: help Contents is the package's own, with the package's version, and lists
% every function installed and nothing else; no heading speaks of building, which the package
% has no zq_build for.
assert(strncmp(which('Contents'), folder, numel(folder)), 'Contents is not the package''s: %s', ...
       which('Contents'));
text = help('Contents');
assert(~isempty(strfind(text, ['Version ' installed{1}.version])), ...
       'help Contents does not give the package''s version %s:\n%s', installed{1}.version, text);
listed = regexp(text, '^\s+(\w+)\s+- ', 'tokens', 'lineanchors');
listed = cellfun(@(t) t{1}, listed, 'UniformOutput', false);
for k = 1:numel(listed)
  assert(any(exist(listed{k}) == [2 3]), 'help Contents lists %s, which is not installed', listed{k});
end
missing = setdiff(functions, listed);
assert(isempty(missing), 'help Contents does not list %s', strjoin(missing, ', '));
headings = regexp(text, '^\s*([A-Z][^\n]*)$', 'tokens', 'lineanchors');
for k = 1:numel(headings)
  assert(isempty(regexpi(headings{k}{1}, 'build', 'once')), ...
         'help Contents has the heading "%s", and the package has no zq_build', headings{k}{1});
end
% The examples, run from the folder the package installed them in.
examples = dir(fullfile(folder, 'examples', '*.m'));
assert(~isempty(examples), 'the package has no examples in %s', fullfile(folder, 'examples'));
for k = 1:numel(examples)
  run_example(fullfile(folder, 'examples', examples(k).name));
end
fprintf(['the zq package works: its %d compiled functions and the design functions called, ' ...
         '%d functions in its index, each found once, %d examples run\n'], numel(compiled), ...
        numel(listed), numel(examples));
end

function run_example(file)
% One example script, in a workspace of its own.
run(file);
end
