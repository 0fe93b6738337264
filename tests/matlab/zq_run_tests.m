function zq_run_tests(varargin)
%ZQ_RUN_TESTS  Run the MATLAB-language tests of the zq functions.
%   ZQ_RUN_TESTS('test_bcast', ...) runs the named test files in this session.
%   ZQ_RUN_TESTS runs every test_*.m file of this folder.  In Octave each file runs in an
%   octave-cli process of its own, because a crash inside a MEX file ends the interpreter; a
%   process that dies, or ends without its closing line, counts as one more failure.  The MEX
%   files are those that the path gives now.
%
%   A test file is a function that returns a cell array of handles to its cases; a case passes
%   when it returns without an error.  The runner prints one line per case and then a closing
%   line "N passed, N failed", and ends with an error when any case failed, so that
%   octave-cli --eval and matlab -batch exit with a non-zero status.

here = fileparts(mfilename('fullpath'));
if nargin == 0
  files = dir(fullfile(here, 'test_*.m'));
  names = sort(cellfun(@(f) f(1:end - 2), {files.name}, 'UniformOutput', false));
  if exist('OCTAVE_VERSION', 'builtin')
    [passed, failed] = run_isolated(names, here);
  else
    [passed, failed] = run_here(names);
  end
else
  [passed, failed] = run_here(varargin);
end
fprintf('%d passed, %d failed\n', passed, failed);
if failed > 0
  error('zq:tests', '%d of %d tests failed', failed, passed + failed);
end
end

function [passed, failed] = run_here(names)
passed = 0; failed = 0;
for k = 1:numel(names)
  cases = feval(names{k});
  for j = 1:numel(cases)
    label = sprintf('%s/%s', names{k}, func2str(cases{j}));
    try
      cases{j}();
      passed = passed + 1;
      fprintf('PASS %s\n', label);
    catch err
      failed = failed + 1;
      fprintf('FAIL %s: %s\n', label, err.message);
    end
  end
end
end

function [passed, failed] = run_isolated(names, here)
octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
if ~exist(octave, 'file')
  octave = 'octave-cli';
end
mexdir = fileparts(which('zq_bcast_plus'));
passed = 0; failed = 0;
for k = 1:numel(names)
  code = sprintf('addpath(''%s''); addpath(''%s''); zq_run_tests(''%s'');', mexdir, here, names{k});
  [status, output] = system(sprintf('"%s" --norc --no-history --no-window-system --quiet --eval "%s" 2>&1', ...
                                    octave, code));
  fprintf('%s', output);
  counts = regexp(output, '(\d+) passed, (\d+) failed', 'tokens');
  if isempty(counts)
    p = 0; f = 0;
  else
    p = str2double(counts{end}{1}); f = str2double(counts{end}{2});
  end
  if isempty(counts) || (status ~= 0 && f == 0)
    fprintf('FAIL %s: its process ended with status %d before its closing line\n', names{k}, status);
    f = f + 1;
  end
  passed = passed + p; failed = failed + f;
end
end
