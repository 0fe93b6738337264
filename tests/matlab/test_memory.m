function cases = test_memory()
% What calls leave allocated, measured as the process's data size (VmData of /proc/self/status,
% Linux only): a refused call releases what it made before the refusal (a broadcast makes Y
% before its shape test), and the outputs of accepted calls go when the caller drops them.
cases = {@refused_calls_release_everything, @accepted_calls_release_their_outputs};
end

function refused_calls_release_everything()
% 400 refusals that each made an 8 MiB output: a leak would grow the process by 3.2 GiB.
if ~has_proc(), return; end
X = ones(1024); V = ones(2);
for k = 1:201
  if k == 2
    before = data_kb();
  end
  zq_refused('Do not match dim', @zq_bcast_plus, X, V);
  zq_refused('Do not match dim', @zq_bcast_times, X, V);
end
grown = data_kb() - before;
assert(grown < 400 * 1024, 'refused calls left %d MiB allocated', round(grown / 1024));
end

function accepted_calls_release_their_outputs()
% 600 calls of three functions, each output 8 MiB and overwritten by the next call.
if ~has_proc(), return; end
X = ones(1024); Z = zeros(1024, 4);
for k = 1:201
  if k == 2
    before = data_kb();
  end
  Y = zq_bcast_plus(X, 1); %#ok<NASGU>
  [Y, S] = zq_expsmooth_low(0.5, X, X(:, 1)); %#ok<ASGLU>
  [Y, S] = zq_statefilter_stream(eye(4), 1:4, 1:4, 1, X, Z); %#ok<ASGLU>
end
grown = data_kb() - before;
assert(grown < 400 * 1024, 'accepted calls left %d MiB allocated', round(grown / 1024));
end

function zq_refused(message, fn, varargin)
% fn(args), asked for one result, must end with message (after Octave's "name: ").
try
  Y = fn(varargin{:}); %#ok<NASGU>
catch err
  assert(~isempty(regexp(err.message, [regexptranslate('escape', message) '$'], 'once')), ...
         'expected "%s", got "%s"', message, err.message);
  return;
end
error('zq:notRefused', '%s was not refused', func2str(fn));
end

function ok = has_proc()
ok = exist('/proc/self/status', 'file') == 2;
if ~ok
  fprintf('(needs /proc/self/status; not measured here)\n');
end
end

function kb = data_kb()
s = fileread('/proc/self/status');
kb = str2double(regexp(s, 'VmData:\s*(\d+)', 'tokens', 'once'));
end
