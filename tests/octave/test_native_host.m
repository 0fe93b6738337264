function cases = test_native_host()
% The native Octave host against Octave's MEX layer, through the probe entry built for both
% (zq_probe_mex.mex and zq_probe_oct.oct, see zq_host_probe.cpp), the native build's functions
% loaded together, refused, and reading and handing over their arrays without a copy.  Octave
% only; run by ctest as octave-native.host_calls with the probe, the native build and
% tests/matlab on the path.
cases = {@host_calls_agree, @counts_agree, @messages_agree, @all_in_one_session, ...
         @no_copy_of_inputs_or_outputs, @lazy_values_sized_before_made};
end

function vals = values()
% Every kind of value a caller can pass: classes, complexity, sparsity, shapes, and the
% double values that hold no block of doubles of their own (range, diagonal, permutation, the
% lazy index of find).
[~, ~, P] = lu(magic(3));
vals = {1, [1 2; 3 4], 1:4, -(0:0.5:2), eye(3), 2 * eye(2, 3), P, find([0 1 1 0 1]), [], ...
        zeros(0, 3), zeros(2, 0, 3), reshape(1:24, 2, 3, 4), [-0 NaN Inf -Inf 4.9e-324], ...
        complex(2, 0), [1+2i 3], single(3), single([1 2; 3 4]), single(1+1i), int8(-2), ...
        uint64(7), int32([]), true, [true false], 'ab', '', "dq", sparse([0 5; 0 0]), ...
        sparse(2, 2), sparse(3, 3, 0.9), sparse([1i 0]), sparse([false true]), {1}, {}, ...
        struct('a', 1), struct('a', {}), @sin};
end

function host_calls_agree()
% Class, complexity, sparsity, shape, the scalar (or the error it raises) and the doubles
% behind mxGetPr, as Octave's MEX layer reports them.
vals = values();
for k = 1:numel(vals)
  v = vals{k};
  what = sprintf('value %d (%s %s)', k, class(v), mat2str(size(v)));
  zq_assert_bits(zq_probe_oct(v), zq_probe_mex(v), [what ', class and shape']);
  [s_mex, e_mex] = attempt(@() zq_probe_mex(v, 0));
  [s_oct, e_oct] = attempt(@() zq_probe_oct(v, 0));
  assert(strcmp(e_oct, e_mex), '%s: mxGetScalar raises "%s", the MEX layer "%s"', what, e_oct, e_mex);
  if isempty(e_mex)
    zq_assert_bits(s_oct, s_mex, [what ', mxGetScalar']);
  end
  if isa(v, 'double') && isreal(v) && ~issparse(v)
    zq_assert_bits(zq_probe_oct(v, 0, 0), zq_probe_mex(v, 0, 0), [what ', mxGetPr']);
    zq_assert_bits(zq_probe_oct(v, 0, 0), reshape(full(v), 1, []), [what ', mxGetPr values']);
  end
end
end

function [value, message] = attempt(f)
% f()'s value, or the message of the error it raises, less a function name before it.
value = []; message = '';
try
  value = f();
catch err
  message = regexprep(err.message, '^zq_probe_(mex|oct): ', '');
end
end

function counts_agree()
% nlhs and nrhs as the MEX layer passes them (each output of the probe is [nlhs nrhs]): a bare
% call has no output asked for, and its one filled slot becomes ans.
for p = {@zq_probe_mex, @zq_probe_oct}
  f = p{1};
  f(1, 2, 3, 4);
  got.bare = ans; %#ok<NOANS>
  got.one = f(1, 2, 3, 4);
  [a, ~, c] = f(1, 2, 3, 4, 5);
  got.three = [a c];
  got.in_cell = {f(1, 2, 3, 4)};
  got.cellfun = cellfun(@(x) f(x, 2, 3, 4), {1}, 'UniformOutput', false);
  results.(func2str(f)) = got;
end
zq_assert_bits(results.zq_probe_oct.bare, [0 4], 'bare call');
names = fieldnames(results.zq_probe_mex);
for k = 1:numel(names)
  assert(isequal(results.zq_probe_oct.(names{k}), results.zq_probe_mex.(names{k})), ...
         'counts of a call %s: native %s, MEX layer %s', names{k}, ...
         disp_value(results.zq_probe_oct.(names{k})), disp_value(results.zq_probe_mex.(names{k})));
end
end

function text = disp_value(v)
text = strtrim(evalc('disp(v)'));
end

function messages_agree()
% A refusal reaches the caller as the MEX layer raises it: the function's name, then the
% message; the same identifier (none) and the same message text.
for f = {@zq_probe_mex, @zq_probe_oct}
  try
    f{1}();
    error('zq:test', '%s was not refused', func2str(f{1}));
  catch err
    name = func2str(f{1});
    assert(strcmp(err.message, [name ': 1 to 4 or more inputs.']), '%s: "%s"', name, err.message);
    assert(isempty(err.identifier), '%s: identifier "%s"', name, err.identifier);
  end
end
% Octave's own error raised inside a host call keeps its identifier as well.
v = {1};
try, zq_probe_mex(v, 0); catch e_mex, end
try, zq_probe_oct(v, 0); catch e_oct, end
assert(strcmp(e_oct.identifier, e_mex.identifier) && strcmp(e_oct.message, e_mex.message), ...
       'an error inside mxGetScalar: native "%s" (%s), MEX layer "%s" (%s)', e_oct.message, ...
       e_oct.identifier, e_mex.message, e_mex.identifier);
end

function all_in_one_session()
% The six .oct files loaded into one session, beside a MEX file of Octave's MEX layer, each
% called in turn twice: every call reaches its own entry (plus and times, low and high share their
% sources and differ only in the operator or the read-out).
names = {'zq_statefilter_stream', 'zq_sosfilter_stream', 'zq_expsmooth_low', ...
         'zq_expsmooth_high', 'zq_bcast_plus', 'zq_bcast_times'};
for k = 1:numel(names)
  where = which(names{k});
  assert(~isempty(regexp(where, '\.oct$', 'once')), '%s is %s, not a .oct file', names{k}, where);
end
zq_probe_mex(1);
for round = 1:2
  [Y, Z] = zq_statefilter_stream(0.5, 1, 1, 0, [1 0 0], 0);
  zq_assert_bits([Y Z], [0 1 0.5 0.25], 'zq_statefilter_stream');
  [Y, Z] = zq_sosfilter_stream([2 0 0 2 -1 0], [1 0 0], [0 0]);
  zq_assert_bits([Y Z], [1 0.5 0.25 0.125 0], 'zq_sosfilter_stream');
  [Y, S] = zq_expsmooth_low(0.25, 2, 0);
  zq_assert_bits([Y S], [1.5 1.5], 'zq_expsmooth_low');
  [Y, S] = zq_expsmooth_high(0.25, 2, 0);
  zq_assert_bits([Y S], [0.5 1.5], 'zq_expsmooth_high');
  zq_assert_bits(zq_bcast_plus(2, 3), 5, 'zq_bcast_plus');
  zq_assert_bits(zq_bcast_times(2, 3), 6, 'zq_bcast_times');
  zq_assert_bits(zq_probe_oct(1, 0), 1, 'the native probe');
end
end

function no_copy_of_inputs_or_outputs()
% X is read where it is and Y's block becomes Octave's array as it is: the peak resident size
% during a call with a 256 MiB X and Y ends where the resident size ends, where a copy of either
% would have put it 256 MiB higher (as Octave's MEX layer does, copying Y).
if ~exist('/proc/self/clear_refs', 'file')
  fprintf('(no_copy_of_inputs_or_outputs: needs /proc/self/clear_refs; not run)\n');
  return;
end
X = ones(2^12, 2^13);
Z = zeros(2^12, 1);
calls = {'one output', @() zq_bcast_plus(X, 1), 1
         'two outputs', @() zq_expsmooth_low(0.5, X, Z), 2};
for k = 1:size(calls, 1)
  out = cell(1, calls{k, 3});
  reset_peak();
  [out{:}] = calls{k, 2}();
  [rss, peak] = resident_kb();
  assert(peak - rss < 32 * 1024, '%s: the peak is %d MiB above the resident size', calls{k, 1}, ...
         round((peak - rss) / 1024));
  clear out;
end
end

function lazy_values_sized_before_made()
% Values that Octave stores lazily and whose doubles would take far more than the address space
% left: a range of 2^31 values (16 GiB as doubles), eye(50000) (a diagonal matrix, 20 GB) and a
% permutation matrix of that order.  With the address space held to what the session uses now
% plus 64 MiB, an input that its entry shapes is refused with its own size message, as an
% ordinary matrix of that size is, before anything is made of it; a gain, only counted, and the
% smoothing coefficient give the results of their first values.
if ~has_prlimit()
  fprintf('(lazy_values_sized_before_made: Linux with /proc and prlimit only; not run)\n');
  return;
end
n = 50000;
big = 1:2^31;
D = eye(n);
P = D(:, [2:n 1]);
assert(strcmp(typeinfo(big), 'double_range') && strcmp(typeinfo(D), 'diagonal matrix') && ...
       strcmp(typeinfo(P), 'permutation matrix'), 'the values are not stored lazily');
%          function, its call, outputs, the input its message names
refused = {'zq_bcast_plus', @() zq_bcast_plus(big, 1), 1, 'X'
           'zq_bcast_times', @() zq_bcast_times(1, big), 1, 'V'
           'zq_bcast_plus', @() zq_bcast_plus(D, 1), 1, 'X'
           'zq_statefilter_stream', @() zq_statefilter_stream(D, 1, 1, 0, 1, 0), 2, 'transition'
           'zq_statefilter_stream', @() zq_statefilter_stream(0.5, 1, 1, 0, big, 0), 2, 'X'
           'zq_statefilter_stream', @() zq_statefilter_stream(0.5, 1, 1, 0, 1, P), 2, 'Z'
           'zq_expsmooth_low', @() zq_expsmooth_low(0.5, big, 0), 2, 'X'
           'zq_expsmooth_high', @() zq_expsmooth_high(0.5, 1, D), 2, 'Z'};
A = [0.5 0.1; 0 0.25];  X = [1 2 3; 4 5 6];  Z = [1 2; 3 4];
%           what, the call with lazy values, the same call with their first values
accepted = {'range and diagonal gains', @() zq_statefilter_stream(A, big, D, 2:2^31 + 1, X, Z), ...
                @() zq_statefilter_stream(A, [1 2], [1 0], 2, X, Z)
            'permutation and falling range gains', @() zq_statefilter_stream(A, P, -1:-1:-2^31, 3, X, Z), ...
                @() zq_statefilter_stream(A, [0 1], [-1 -2], 3, X, Z)
            'a range as the coefficient', @() zq_expsmooth_low(big, X, [0; 0]), ...
                @() zq_expsmooth_low(1, X, [0; 0])
            'a permutation matrix as the coefficient', @() zq_expsmooth_high(P, X, [1; 2]), ...
                @() zq_expsmooth_high(0, X, [1; 2])};
want = cell(size(accepted, 1), 2);
for k = 1:size(accepted, 1)
  [want{k, :}] = accepted{k, 3}();   % also loads what a first call loads
end
got = cell(size(want));
messages = cell(size(refused, 1), 1);
restore = onCleanup(@() zq_set_address_limit('unlimited'));
zq_set_address_limit(sprintf('%d', (vm_size() + 64 * 1024) * 1024));
for k = 1:size(refused, 1)
  try
    out = cell(1, refused{k, 3});
    [out{:}] = refused{k, 2}();
    messages{k} = 'no error';
  catch err
    messages{k} = err.message;
  end
end
for k = 1:size(accepted, 1)
  try
    [got{k, :}] = accepted{k, 2}();
  catch err
    got{k, 1} = err.message;
  end
end
zq_set_address_limit('unlimited');
for k = 1:size(refused, 1)
  expected = sprintf('%s: %s is too large for 32-bit indexing.', refused{k, 1}, refused{k, 4});
  assert(strcmp(messages{k}, expected), 'refused call %d: "%s", not "%s"', k, messages{k}, expected);
end
for k = 1:size(accepted, 1)
  assert(~ischar(got{k, 1}), '%s: %s', accepted{k, 1}, got{k, 1});
  zq_assert_bits(got{k, 1}, want{k, 1}, [accepted{k, 1} ', output']);
  zq_assert_bits(got{k, 2}, want{k, 2}, [accepted{k, 1} ', state']);
end
end

function ok = has_prlimit()
ok = exist('/proc/self/status', 'file') == 2 && system('prlimit --version > /dev/null 2>&1') == 0;
end

function kb = vm_size()
s = fileread('/proc/self/status');
kb = str2double(regexp(s, 'VmSize:\s*(\d+)', 'tokens', 'once'));
end

function reset_peak()
fid = fopen('/proc/self/clear_refs', 'w');
assert(fid >= 0, 'cannot open /proc/self/clear_refs');
fprintf(fid, '5');
fclose(fid);
end

function [rss, peak] = resident_kb()
s = fileread('/proc/self/status');
rss = str2double(regexp(s, 'VmRSS:\s*(\d+)', 'tokens', 'once'));
peak = str2double(regexp(s, 'VmHWM:\s*(\d+)', 'tokens', 'once'));
end
