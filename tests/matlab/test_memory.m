function cases = test_memory()
% What calls leave allocated, measured as the process's data size (VmData of /proc/self/status,
% Linux only): a refused call releases what it made before the refusal (a broadcast makes Y
% before its shape test), and the outputs of accepted calls go when the caller drops them; in
% Octave, a call whose output cannot be allocated ends with Octave's out-of-memory error.
cases = {@refused_calls_release_everything, @accepted_calls_release_their_outputs, ...
         @out_of_memory};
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
% 800 calls of four functions, each output 8 MiB and overwritten by the next call.
if ~has_proc(), return; end
X = ones(1024); Z = zeros(1024, 4);
for k = 1:201
  if k == 2
    before = data_kb();
  end
  Y = zq_bcast_plus(X, 1); %#ok<NASGU>
  [Y, S] = zq_expsmooth_low(0.5, X, X(:, 1)); %#ok<ASGLU>
  [Y, S] = zq_statefilter_stream(eye(4), 1:4, 1:4, 1, X, Z); %#ok<ASGLU>
  [Y, S] = zq_sosfilter_stream([1 0 0 1 -0.5 0; 1 0 0 1 0.5 0], X, Z); %#ok<ASGLU>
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

function out_of_memory()
% With the address space held to what the session uses now plus 64 MiB, an output of 256 MiB
% cannot be allocated: each call ends with Octave's out-of-memory error, and once the limit is
% lifted the same calls work and the memory the session holds is as before.
if ~exist('OCTAVE_VERSION', 'builtin') || ~has_proc() || system('prlimit --version > /dev/null 2>&1') ~= 0
  fprintf('(out_of_memory: Octave with /proc and prlimit only; not run)\n');
  return;
end
X = zeros(1, 2^25);
calls = {'zq_bcast_plus', @() zq_bcast_plus(X, 1), 1
         'zq_expsmooth_low', @() zq_expsmooth_low(0.5, X, 0), 2
         'zq_statefilter_stream', @() zq_statefilter_stream(0.5, 1, 1, 0, X, 0), 2
         'zq_sosfilter_stream', @() zq_sosfilter_stream([1 0 0 1 -0.5 0], X, [0 0]), 2};
for k = 1:size(calls, 1)
  out = cell(1, calls{k, 3});
  [out{:}] = calls{k, 2}();   % once, so that anything loaded on a first call is there
  clear out;
end
before = vm_size();
restore = onCleanup(@() zq_set_address_limit('unlimited'));
zq_set_address_limit(sprintf('%d', (before + 64 * 1024) * 1024));
failed = cell(size(calls, 1), 1);
for k = 1:size(calls, 1)
  try
    out = cell(1, calls{k, 3});
    [out{:}] = calls{k, 2}();
    clear out;
  catch err
    failed{k} = err.identifier;
  end
end
zq_set_address_limit('unlimited');
for k = 1:size(calls, 1)
  assert(strcmp(failed{k}, 'Octave:bad-alloc'), '%s: under the limit the call ended with "%s"', ...
         calls{k, 1}, failed{k});
end
assert(vm_size() <= before + 1024, 'the session grew by %d kB', vm_size() - before);
Y = zq_bcast_plus(X, 1);
assert(isequal(size(Y), size(X)) && Y(end) == 1, 'the call after the limit');
end

function kb = vm_size()
s = fileread('/proc/self/status');
kb = str2double(regexp(s, 'VmSize:\s*(\d+)', 'tokens', 'once'));
end
