function cases = test_design()
% zq_tf2ss and zq_settled_state, with Octave's (or MATLAB's) own filter as the reference.
%
% Tolerance: zq_statefilter_stream runs the same recurrence as filter, with the same state, but
% does not round alike: filter subtracts a(i+1) * y from each state entry, where the realisation
% folds the b(1) part of y into its input gain, and its sums start at +0 in a fixed order.  Each
% sample therefore differs by a few units in the last place of its terms, and a stable filter
% carries each such difference on through its decaying impulse response, so the differences stay
% a few hundred eps of the signal's scale for the filters here (docs/testing.md gives them).
% TOL = 1e-10 of that scale leaves a wide margin for other hosts' filter, while a wrong
% coefficient, sign or state order gives differences of the order of the signal.
cases = {@realisation_matches_filter, @stream_handed_between_filter_and_stream, ...
         @settled_start_gives_constant_output, @smoothing_settled_state_is_the_level, ...
         @unstable_transfer_functions_warn, @tf2ss_refusals, @settled_state_refusals};
end

function t = tol()
t = 1e-10;
end

function list = transfer_functions()
% {name, num, den}: the shapes of transfer function a user brings.
p6 = [0.95 * exp(0.2i), 0.9 * exp(0.5i), 0.85 * exp(0.8i)];
list = {'low-pass, order 1',   lowpass(0.8)
        'high-pass, order 1',  highpass(0.8)
        'low-pass, order 2',   lowpass(0.9 * exp(0.3i))
        'high-pass, order 2',  highpass(0.9 * exp(0.3i))
        'low-pass, order 6',   lowpass(p6)
        'high-pass, order 6',  highpass(p6)
        'FIR',                 {[0.25 0.5 0.25 -0.125], 1}
        'all-pole',            {1, [1 -0.5 0.25]}
        'numerator longer',    {[1 2 3 4 5] / 15, [1 -0.6]}
        'numerator shorter',   {[0.5 0.5], [1 -0.3 0.2 -0.1]}
        'den(1) = 4, columns', {[2; 1; -1], [4; -2; 1]}
        'pure gain, K = 0',    {3, -2}};
end

function c = lowpass(poles)
% poles: one of each conjugate pair; zeros at -1; gain 1 at zero frequency.
a = real(poly([poles, conj(poles(imag(poles) ~= 0))]));
n = numel(a) - 1;
c = {poly(-ones(1, n)) * sum(a) / 2^n, a};
end

function c = highpass(poles)
% zeros at 1; gain 1 at the Nyquist frequency.
a = real(poly([poles, conj(poles(imag(poles) ~= 0))]));
n = numel(a) - 1;
c = {poly(ones(1, n)) * sum(a .* (-1).^(0:n)) / 2^n, a};
end

function realisation_matches_filter()
% Output and final state, from a state that is not zero, against filter along dimension 2.
randn('state', 21);
list = transfer_functions();
for k = 1:size(list, 1)
  [num, den] = deal(list{k, 2}{:});
  [A, B, C, D] = zq_tf2ss(num, den);
  K = max(numel(num), numel(den)) - 1;
  assert(isequal(size(A), [K K]) && isequal(size(B), [1 K]) && isequal(size(C), [K 1]) && ...
         isscalar(D), '%s: coefficient shapes', list{k, 1});
  X = randn(3, 400);
  Zi = randn(3, K);
  [Y1, Zf1] = filter(num, den, X, Zi.', 2);
  [Y2, Zf2] = zq_statefilter_stream(A, B, C, D, X, Zi);
  scale = max(abs([Y1(:); Zf1(:)]));
  zq_assert_close(Y2, Y1, scale, tol(), [list{k, 1} ', Y']);
  zq_assert_close(Zf2, Zf1.', scale, tol(), [list{k, 1} ', final state']);
end
end

function stream_handed_between_filter_and_stream()
% A stream starts in one and goes on in the other, at every split point, both ways round.
randn('state', 22);
list = transfer_functions();
[num, den] = deal(list{5, 2}{:});   % low-pass, order 6
[A, B, C, D] = zq_tf2ss(num, den);
X = randn(2, 40);
Zi = randn(2, 6);
[Y, Zf] = filter(num, den, X, Zi.', 2);
scale = max(abs([Y(:); Zf(:)]));
for cut = 0:size(X, 2)
  first = X(:, 1:cut);
  rest = X(:, cut + 1:end);
  [Y1, S] = filter(num, den, first, Zi.', 2);
  [Y2, S] = zq_statefilter_stream(A, B, C, D, rest, S.');
  zq_assert_close([Y1, Y2], Y, scale, tol(), sprintf('filter then stream, split at %d, Y', cut));
  zq_assert_close(S, Zf.', scale, tol(), sprintf('filter then stream, split at %d, state', cut));
  [Y1, S] = zq_statefilter_stream(A, B, C, D, first, Zi);
  [Y2, S] = filter(num, den, rest, S.', 2);
  zq_assert_close([Y1, Y2], Y, scale, tol(), sprintf('stream then filter, split at %d, Y', cut));
  zq_assert_close(S, Zf, scale, tol(), sprintf('stream then filter, split at %d, state', cut));
end
end

function settled_start_gives_constant_output()
% From the settled state, a constant input gives x0 * H(1) from the first column on, in the
% stream and in filter, and leaves the state where it was.
x0 = [1; -3; 500; 0];
list = transfer_functions();
for k = [3 4 5 6 7 11 12]   % orders 2 and 6, FIR, den(1) = 4, K = 0
  [num, den] = deal(list{k, 2}{:});
  [A, B, C, D] = zq_tf2ss(num, den);
  Z = zq_settled_state(A, B, x0);
  X = repmat(x0, 1, 50);
  want = repmat(x0 * (sum(num) / sum(den)), 1, 50);
  scale = max(abs([x0; Z(:)]));
  [Y, Zf] = zq_statefilter_stream(A, B, C, D, X, Z);
  zq_assert_close(Y, want, scale, tol(), [list{k, 1} ', Y']);
  zq_assert_close(Zf, Z, scale, tol(), [list{k, 1} ', final state']);
  zq_assert_close(filter(num, den, X, Z.', 2), want, scale, tol(), [list{k, 1} ', filter from Z']);
end
% Started from zeros the low-pass filter's first output is far from the level.
[A, B, C, D] = zq_tf2ss(list{3, 2}{:});
[Y, ~] = zq_statefilter_stream(A, B, C, D, repmat(x0, 1, 2), zeros(4, 2));
assert(abs(Y(3, 1) - 500) > 100, 'a start from zeros looks settled too');
% One channel: a scalar level.
both = zq_settled_state(A, B, [2; 1]);
zq_assert_bits(zq_settled_state(A, B, 2), both(1, :), 'a scalar level');
end

function smoothing_settled_state_is_the_level()
% The smoothing filter as a state-space filter of order 1 (A = a, b = 1 - a): Z = x0, exactly.
x0 = [0.1; -7; 1e300; 5e-324];
for a = [0.5 0.9 0.99 0.123456789]
  zq_assert_bits(zq_settled_state(a, 1 - a, x0), x0, sprintf('a = %g', a));
end
end

function tf2ss_refusals()
cases = {{},                 'NUM and DEN are both required.'
         {[1 2]},            'NUM and DEN are both required.'
         {[], 1},            'NUM must be a real numeric vector.'
         {'ab', 1},          'NUM must be a real numeric vector.'
         {true, 1},          'NUM must be a real numeric vector.'
         {[1 1i], 1},        'NUM must be a real numeric vector.'
         {ones(2), 1},       'NUM must be a real numeric vector.'
         {{1}, 1},           'NUM must be a real numeric vector.'
         {1, zeros(1, 0)},   'DEN must be a real numeric vector.'
         {1, ones(1, 1, 2)}, 'DEN must be a real numeric vector.'
         {[1 NaN], 1},       'NUM must hold finite values.'
         {1, [1 -Inf]},      'DEN must hold finite values.'
         {1, [0 1]},         'DEN(1) must not be 0.'};
for k = 1:size(cases, 1)
  zq_assert_error('zq:badTransferFunction', ['zq_tf2ss: ' cases{k, 2}], @zq_tf2ss, cases{k, 1});
end
end

function unstable_transfer_functions_warn()
% A pole on or outside the unit circle: zq_tf2ss warns with the largest radius and still returns
% the realisation, and zq_settled_state warns in place of the integrator's message.  The
% band-pass of order 12 is stable as designed, but its rounded coefficients have poles outside.
message = @(r) sprintf(['zq_tf2ss: a pole on or outside the unit circle (largest pole radius ' ...
                        '%s): the filter is not stable; for a high order, realise it as ' ...
                        'second-order sections with zq_sos2ss.'], r);
cases = {{1, [1 -1]},                       message('1')      % an integrator
         {[1 2 1], conv([1 -1], [1 -0.5])}, message('1')      % a pole at 1 among others
         {1, [1 1]},                        message('1')      % a pole at -1
         {1, [2 0 2]},                      message('1')      % poles at i and -i, den(1) = 2
         {[1 1], [1 -2]},                   message('2')};    % a pole at 2
x = [1 0.5 -2 0 0 3 1 -1];
for k = 1:size(cases, 1)
  [got, out] = zq_assert_warning('zq:unstableTransferFunction', @zq_tf2ss, cases{k, 1}, 4);
  assert(strcmp(got, cases{k, 2}), 'case %d: "%s", expected "%s"', k, got, cases{k, 2});
  [Y, ~] = zq_statefilter_stream(out{:}, x, zeros(1, size(out{1}, 1)));
  want = filter(cases{k, 1}{:}, x);
  zq_assert_close(Y, want, max(abs(want)), tol(), sprintf('case %d, the realisation returned', k));
end
% Designed stable, the band-pass of 8 to 12 Hz at 1 kHz of order 8 keeps its poles inside and
% warns of nothing; the one of order 12, whose coefficients' rounding takes them out, warns with
% a radius above 1.
[num8, den8] = bandpass_tf(4);
[num12, den12] = bandpass_tf(6);
saved = warning();
restore = onCleanup(@() warning(saved));
warning('error', 'zq:unstableTransferFunction');
zq_tf2ss(num8, den8);
got = zq_assert_warning('zq:unstableTransferFunction', @zq_tf2ss, {num12, den12}, 1);
radius = sscanf(got, 'zq_tf2ss: a pole on or outside the unit circle (largest pole radius %f');
assert(radius > 1, 'order 12: "%s"', got);
% zq_settled_state: the unstable filter's warning, not the integrator's message, and the state at
% which it would rest (for 1 / (1 - 2 z^-1) and a level 1 the output is -1 and the state -2).
[~, out] = zq_assert_warning('zq:unstableTransferFunction', @zq_tf2ss, {1, [1 -2]}, 2);
[got, Z] = zq_assert_warning('zq:unstableFilter', @zq_settled_state, [out, {[1; 3]}], 1);
assert(strcmp(got, ['zq_settled_state: the filter is unstable (largest pole radius 2, on or ' ...
                    'outside the unit circle): a stream does not come back to this state ' ...
                    'after the least disturbance.']), 'zq_settled_state warned "%s"', got);
zq_assert_bits(Z{1}, [-2; -6], 'the settled state of 1 / (1 - 2 z^-1)');
[~, out] = zq_assert_warning('zq:unstableTransferFunction', @zq_tf2ss, {num12, den12}, 2);
zq_assert_warning('zq:unstableFilter', @zq_settled_state, [out, {1}], 1);
% Stable, but I - A of the order-8 transfer function is singular to working precision at a
% lower band: no settled state, with the reason, where sections have one.
[num, den] = bandpass_tf(4, [0.5 4], 250);
[A, B] = zq_tf2ss(num, den);
zq_assert_error('zq:noSettledState', ['zq_settled_state: I - A is singular to working ' ...
                'precision with no pole at 1: its poles are too close to 1 for the order of ' ...
                'the transfer function; realise the filter as second-order sections with ' ...
                'zq_sos2ss.'], @zq_settled_state, {A, B, 1});
end

function [num, den] = bandpass_tf(n, band, fs)
% The Butterworth band-pass of order 2n (8 to 12 Hz at 1 kHz unless given) as one transfer
% function: its pole pairs from the analog prototype, moved to the band and to z by the
% bilinear transform, zeros at 1 and -1; the gain is left at 1.
if nargin < 2
  band = [8 12];
  fs = 1000;
end
e = 2 * fs * tan(pi * band / fs);
q = exp(1i * pi * (2 * (1:n) + n - 1) / (2 * n)) * (e(2) - e(1)) / 2;
s = [q + sqrt(q.^2 - prod(e)), q - sqrt(q.^2 - prod(e))];
den = real(poly((2 * fs + s) ./ (2 * fs - s)));
num = poly([ones(1, n), -ones(1, n)]);
end

function varargout = tf2ss_quietly(varargin)
% zq_tf2ss with its warning of an unstable filter turned off, for the refusals that follow it.
saved = warning();
restore = onCleanup(@() warning(saved));
warning('off', 'zq:unstableTransferFunction');
[varargout{1:nargout}] = zq_tf2ss(varargin{:});
end

function settled_state_refusals()
no_rest = ['zq_settled_state: the filter has no settled state (I - A is singular: a pole at 1, ' ...
           'as of an integrator).'];
[A, B] = tf2ss_quietly(1, [1 -1]);                     % an integrator
zq_assert_error('zq:noSettledState', no_rest, @zq_settled_state, {A, B, 1});
[A, B] = tf2ss_quietly([1 2 1], conv([1 -1], [1 -0.5]));   % a pole at 1 among others
zq_assert_error('zq:noSettledState', no_rest, @zq_settled_state, {A, B, [1; 2]});
[A, B] = tf2ss_quietly(1, conv([1 -1], [1 -2]));        % a pole at 1 and one outside
zq_assert_error('zq:noSettledState', no_rest, @zq_settled_state, {A, B, 1});
zq_assert_error('zq:noSettledState', no_rest, @zq_settled_state, {eye(3), ones(1, 3), 1});
cases = {{0.5},                    'give A, B and X0, or SOS and X0.'
         {0.5, 1, 1, 1},           'give A, B and X0, or SOS and X0.'
         {ones(2, 3), ones(1, 3), 1}, 'A must be a square real numeric matrix of finite values.'
         {[0.5 NaN; 0 0.5], [1 1], 1}, 'A must be a square real numeric matrix of finite values.'
         {'a', 1, 1},              'A must be a square real numeric matrix of finite values.'
         {0.5i, 1, 1},             'A must be a square real numeric matrix of finite values.'
         {0.5 * eye(2), 1, 1},     'B must hold at least K real finite values.'
         {0.5, Inf, 1},            'B must hold at least K real finite values.'
         {0.5, 1, [1 2]},          'X0 must be a real numeric D x 1 column.'
         {0.5, 1, zeros(0, 0)},    'X0 must be a real numeric D x 1 column.'
         {0.5, 1, true},           'X0 must be a real numeric D x 1 column.'};
for k = 1:size(cases, 1)
  zq_assert_error('zq:badSettledInput', ['zq_settled_state: ' cases{k, 2}], @zq_settled_state, ...
               cases{k, 1});
end
end
