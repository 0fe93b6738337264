function zq_demo()
%ZQ_DEMO  Stream a multichannel signal through the zq functions, block by block.
%   ZQ_DEMO filters signals in blocks of uneven length, passing each filter's state from call
%   to call, and checks bit for bit that the blocks give what one call over the whole signal
%   gives; streams a designed transfer function from a settled start, and a band-pass of order 8
%   as second-order sections, bit for bit what FILTER gives section by section; then centres,
%   calibrates and windows a block with the broadcast operators.  It ends with an error if any
%   check fails.
%
%   See also ZQ_STATEFILTER_STREAM, ZQ_SOSFILTER_STREAM, ZQ_ZP2SOS, ZQ_TF2SS, ZQ_SOS2SS,
%   ZQ_SETTLED_STATE, ZQ_EXPSMOOTH_LOW, ZQ_EXPSMOOTH_HIGH, ZQ_BCAST_PLUS, ZQ_BCAST_TIMES.

ok = state_space_demo();
ok = design_demo() && ok;
ok = sections_demo() && ok;
ok = smoothing_demo() && ok;
ok = broadcast_demo() && ok;
if ~ok
  error('zq:demo', 'zq_demo: a stream did not match its one-call result.');
end
fprintf('\nall streams match\n');
end

function ok = state_space_demo()
D = 8; T = 48000; K = 2;
fprintf('zq_statefilter_stream: a second-order resonator over %d channels, %d samples\n', D, T);
% Poles at r e^(+-i theta): z1' = 2 r cos(theta) z1 - r^2 z2 + x, z2' = z1, y = z1.
r = 0.995; theta = 2 * pi * 440 / 48000;
A = [2 * r * cos(theta), 1; -r * r, 0];
b = [1 0]; c = [1; 0]; d = 0;
t = 0:T - 1;
X = zeros(D, T);
X(1, mod(t, 4800) == 0) = 1;                       % impulses
randn('state', 42);                               % the same noise every run
for j = 2:5
  X(j, :) = randn(1, T) * 10^(1 - j);              % noise of several levels
end
for j = 6:D
  X(j, :) = sin(2 * pi * (100 * (j - 1)) * t / 48000 .* (1 + t / 96000));  % slow sweeps
end

[whole_y, whole_z] = zq_statefilter_stream(A, b, c, d, X, zeros(D, K));
% The same signal in blocks of uneven length (an empty one among them), the state passed on.
sizes = [1 127 1024 0 4410 3];
Y = zeros(D, T); Z = zeros(D, K); t0 = 0; blocks = 0;
while t0 < T
  n = min(sizes(mod(blocks, numel(sizes)) + 1), T - t0);
  idx = t0 + 1:t0 + n;
  [y, Z] = zq_statefilter_stream(A, b, c, d, X(:, idx), Z);
  Y(:, idx) = y;
  t0 = t0 + n; blocks = blocks + 1;
end
ok = same_bits(Y, whole_y) && same_bits(Z, whole_z);
fprintf('  %d block calls against one call: Y and final state %s\n', blocks, verdict(ok));
fprintf('  final state (channel: z1, z2):\n');
fprintf('    %d: % .17g  % .17g\n', [0:D - 1; Z(:, 1)'; Z(:, 2)']);
try
  [y, Z] = zq_statefilter_stream(A, b, c, d, X, zeros(D, 1)); %#ok<ASGLU>
  ok = false;
catch err
  fprintf('  a call with an %d x 1 state is refused: "%s"\n', D, err.message);
end
end

function ok = design_demo()
D = 4; T = 12000;
fprintf(['\nzq_tf2ss / zq_settled_state: a fourth-order low-pass transfer function over %d ' ...
         'channels, started settled\n'], D);
% Two pole pairs, zeros at -1, gain 1 at zero frequency: what filter(num, den, ...) takes.
p = [0.9 * exp(0.25i), 0.95 * exp(0.1i)];
den = real(poly([p, conj(p)]));
num = sum(den) / 16 * [1 4 6 4 1];
[A, B, C, D0] = zq_tf2ss(num, den);
randn('state', 3);
X = repmat([1; -2; 10; 0.5], 1, T) + 0.2 * randn(D, T);
start = zq_settled_state(A, B, X(:, 1));           % at rest on each channel's first sample
[whole, whole_z] = zq_statefilter_stream(A, B, C, D0, X, start);
Y = zeros(D, T); Z = start;
for t0 = 0:1500:T - 1
  idx = t0 + 1:t0 + 1500;
  [y, Z] = zq_statefilter_stream(A, B, C, D0, X(:, idx), Z);
  Y(:, idx) = y;
end
blocks = same_bits(Y, whole) && same_bits(Z, whole_z);
% filter runs the same recurrence with the same state but rounds otherwise: a tolerance.
[R, RZ] = filter(num, den, X, start.', 2);
RZ = RZ.';                                         % filter's state is K x D
err = max(abs([R(:) - Y(:); RZ(:) - Z(:)])) / max(abs(X(:)));
[from_zero, ~] = zq_statefilter_stream(A, B, C, D0, X(:, 1), zeros(D, 4));
fprintf('  8 blocks of 1500 samples against one call: %s\n', verdict(blocks));
fprintf('  against filter(num, den, X, Z.'', 2): differences up to %.2g of the output''s size\n', ...
        err);
fprintf('  first sample   %s\n', sprintf(' %9.4f', X(:, 1)));
fprintf('  first output   %s   (settled start)\n', sprintf(' %9.4f', Y(:, 1)));
fprintf('  first output   %s   (start from zeros)\n', sprintf(' %9.4f', from_zero));
ok = blocks && err < 1e-10 && max(abs(Y(:, 1) - X(:, 1))) < 1e-10 * max(abs(X(:, 1)));
end

function ok = sections_demo()
D = 8; T = 20000; fs = 1000; n = 4;
fprintf(['\nzq_zp2sos / zq_sosfilter_stream: a band-pass of 8 to 12 Hz at %d Hz, order %d, as ' ...
         '%d second-order sections over %d channels\n'], fs, 2 * n, n, D);
% Butterworth, as butter(4, [8 12] / 500) gives [z, p, k]: the analog prototype's poles moved to
% the band, then to z by the bilinear transform at pre-warped band edges; zeros at 1 and -1; the
% gain k for 1 at the centre of the band.
e = 2 * fs * tan(pi * [8 12] / fs);
q = exp(1i * pi * (2 * (1:n) + n - 1) / (2 * n)) * (e(2) - e(1)) / 2;
s = [q + sqrt(q.^2 - prod(e)), q - sqrt(q.^2 - prod(e))];
p = (2 * fs + s) ./ (2 * fs - s);                 % 2n poles, in conjugate pairs
z = [ones(1, n), -ones(1, n)];
u = exp(-2i * atan(sqrt(prod(e)) / (2 * fs)));     % z^-1 at the centre
k = 1 / abs(prod(1 - z * u) / prod(1 - p * u));
sos = zq_zp2sos(z, p, k);                          % the gain in section 1
% An alpha rhythm on a drifting baseline, in noise: the band keeps the rhythm alone.
randn('state', 11);
t = (0:T - 1) / fs;
X = 50 * (1:D)' + 20 * sin(2 * pi * 0.1 * t) + 5 * sin(2 * pi * 10 * t + (1:D)') + randn(D, T);
Z0 = zeros(D, 2 * n);
[whole, whole_z] = zq_sosfilter_stream(sos, X, Z0);
Y = zeros(D, T); Z = Z0;
for t0 = 0:2500:T - 1
  idx = t0 + 1:t0 + 2500;
  [y, Z] = zq_sosfilter_stream(sos, X(:, idx), Z);
  Y(:, idx) = y;
end
blocks = same_bits(Y, whole) && same_bits(Z, whole_z);
% filter section after section, each with its own two columns of the state: the same arithmetic.
R = X; RZ = Z0;
for j = 1:n
  [R, zf] = filter(sos(j, 1:3), sos(j, 4:6), R, RZ(:, 2 * j - 1:2 * j).', 2);
  RZ(:, 2 * j - 1:2 * j) = zf.';
end
by_filter = same_bits(R, Y) && same_bits(RZ, Z);
% The same cascade as one state-space filter of order 8 (zq_sos2ss), the form for a cascade
% inside a larger state-space design: the same state, its sums in another order.
[A, B, C, D0] = zq_sos2ss(sos);
[Ys, Zs] = zq_statefilter_stream(A, B, C, D0, X, Z0);
dense = max(abs([Ys(:) - Y(:); Zs(:) - Z(:)])) / max(abs(X(:)));
% The same filter as one transfer function: its rounded coefficients move the poles.
[At, Bt, Ct, Dt] = zq_tf2ss(k * poly(z), real(poly(p)));
[Yt, ~] = zq_statefilter_stream(At, Bt, Ct, Dt, X, zeros(D, 2 * n));
fprintf('  8 blocks of 2500 samples against one call: %s\n', verdict(blocks));
fprintf('  against filter run section by section: %s\n', verdict(by_filter));
fprintf(['  as one state-space filter (zq_sos2ss, zq_statefilter_stream): differences up to ' ...
         '%.2g of the input''s size\n'], dense);
fprintf(['  as one transfer function (zq_tf2ss): differences from the sections up to %.2g of ' ...
         'the input''s size\n'], max(abs(Yt(:) - Y(:))) / max(abs(X(:))));
fprintf('  amplitude of the last second, per channel:%s\n', ...
        sprintf(' %.2f', max(abs(Y(:, end - fs + 1:end)), [], 2)));
ok = blocks && by_filter && dense < 1e-10;
end

function ok = smoothing_demo()
D = 8; T = 20000; a = 0.99;
fprintf('\nzq_expsmooth_low / zq_expsmooth_high: a = %.2f over %d channels, %d samples\n', a, D, T);
randn('state', 7);
t = 0:T - 1;
X = (0:D - 1)' + sin(2 * pi * t ./ (500 * (1:D)')) + 0.1 * randn(D, T);
% Start settled: the state is the first column, so there is no start-up transient.
z_low = X(:, 1); z_high = X(:, 1);
y_low = zeros(D, T); y_high = zeros(D, T);
for t0 = 0:1000:T - 1
  idx = t0 + 1:t0 + 1000;
  [yl, z_low] = zq_expsmooth_low(a, X(:, idx), z_low);
  [yh, z_high] = zq_expsmooth_high(a, X(:, idx), z_high);
  y_low(:, idx) = yl; y_high(:, idx) = yh;
end
[whole, whole_z] = zq_expsmooth_low(a, X, X(:, 1));
split = same_bits(X - y_low, y_high);
ok = split && same_bits(y_low, whole) && same_bits(z_low, whole_z) && same_bits(z_low, z_high);
fprintf('  20 blocks of 1000 samples against one call: %s; high-pass == X - low-pass: %s\n', ...
        verdict(same_bits(y_low, whole) && same_bits(z_low, whole_z)), verdict(split));
fprintf('  final smoothed value per channel:%s\n', sprintf(' %.4f', z_low));
end

function ok = broadcast_demo()
D = 4; T = 6;
fprintf('\nzq_bcast_plus / zq_bcast_times: centre, calibrate and window a %d x %d block\n', D, T);
[t, j] = meshgrid(0:T - 1, 0:D - 1);
X = 10 * (j + 1) + mod(t, 3) - 1 + 0.5 * j .* t;
gain = [1; 0.5; 0.25; 2];
window = 0.5 - 0.5 * cos(2 * pi * ((0:T - 1) + 0.5) / T);
centred = zq_bcast_plus(X, -mean(X, 2));   % a column operand: one value per channel
scaled = zq_bcast_times(centred, gain);
Y = zq_bcast_times(scaled, window);        % a row operand: one value per sample
for k = 1:D
  fprintf('  channel %d:%s\n', k - 1, sprintf(' %8.4f', Y(k, :)));
end
% Element by element, as the same operations in MATLAB language.
ok = same_bits(Y, ((X + repmat(-mean(X, 2), 1, T)) .* repmat(gain, 1, T)) .* repmat(window, D, 1));
fprintf('  the same as repmat and element-wise operators: %s\n', verdict(ok));
try
  Y = zq_bcast_plus(X, X); %#ok<NASGU>
  ok = false;
catch err
  fprintf('  a %d x %d operand is refused: "%s"\n', D, T, err.message);
end
end

function same = same_bits(a, b)
same = isequal(size(a), size(b)) && isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'));
end

function s = verdict(ok)
if ok
  s = 'identical bit for bit';
else
  s = 'DIFFERENT';
end
end
