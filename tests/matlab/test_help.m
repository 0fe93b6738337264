function cases = test_help()
% The help files beside the MEX files: what help prints, and what the file itself does.
cases = {@help_texts, @design_help_texts, @unbuilt_file_says_how_to_build};
end

function names = functions()
names = {'zq_statefilter_stream', 'zq_expsmooth_low', 'zq_expsmooth_high', ...
         'zq_bcast_plus', 'zq_bcast_times'};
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
for name = {'zq_tf2ss', 'zq_sos2ss', 'zq_settled_state'}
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
