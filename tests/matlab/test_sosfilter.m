function cases = test_sosfilter()
% zq_sosfilter_stream against the host's own filter run section by section, bit for bit (a NaN
% matches any NaN): filter computes each section in the order the function documents, so every
% output and final state must come out the same, on any split into blocks.  The hand-over to
% and from zq_statefilter_stream with zq_sos2ss's coefficients is compared to TOL of the
% signal's scale instead: that realisation sums in another order (test_sections.m says why).
cases = {@matches_filter_section_by_section, @blocks_match_one_call, ...
         @handed_over_with_the_realisation, @settled_start_gives_constant_output, ...
         @sosfilter_refusals};
end

function t = tol()
t = 1e-10;
end

function [z, p, k] = butterworth(kind, n, f)
% A Butterworth design of order n (band-pass and band-stop: 2n) as zeros, poles and gain, edges f
% in cycles per sample: the analog prototype's poles, moved to the kind, then to z by the bilinear
% transform at pre-warped edges.  The gain is 1 at the centre of the pass band.
q = exp(1i * pi * (2 * (1:n) + n - 1) / (2 * n));
e = 2 * tan(pi * f);
switch kind
  case 'low'
    s = e * q;            z = -ones(1, n);            at = 1;
  case 'high'
    s = e ./ q;           z = ones(1, n);             at = -1;
  case {'band', 'stop'}
    w0 = sqrt(prod(e));
    if strcmp(kind, 'band')
      h = q * (e(2) - e(1)) / 2;
      z = [ones(1, n), -ones(1, n)];
      at = exp(2i * atan(w0 / 2));
    else
      h = (e(2) - e(1)) / 2 ./ q;
      c = (2 + 1i * w0) / (2 - 1i * w0);
      z = repmat([c, conj(c)], 1, n);
      at = 1;
    end
    s = [h + sqrt(h.^2 - w0^2), h - sqrt(h.^2 - w0^2)];
end
p = (2 + s) ./ (2 - s);
k = 1 / abs(prod(1 - z / at) / prod(1 - p / at));
end

function list = designs()
% {name, sos}: orders 2 to 16, poles close to 1 among them, a first-order section, rows whose a0
% is not 1 (3, -0.5: filter divides by them as the function does), a pure gain.
lp4 = sections('low', 4, 0.05);
lp5 = [lp4(1, :); 0.1 0.1 0 2 -1.8 0; lp4(2, :)];   % a pole at 0.9, gain 1 at zero frequency
[z, p, k] = butterworth('band', 3, [0.008 0.012]);
bp6 = zq_zp2sos(z, p, k);
list = {'order 2, poles at 0.9999, 0.001 rad', zq_zp2sos([1 1], 0.9999 * exp([0.001i -0.001i]), 1e-6)
        'low-pass, order 5, a first-order row, a0 = 2', lp5
        'band-pass, order 6, a0 = 3 and -0.5',   [3 * bp6(1, :); bp6(2, :); -0.5 * bp6(3, :)]
        'band-pass 8-12 Hz at 1 kHz, order 8',   sections('band', 4, [0.008 0.012])
        'high-pass 0.5 Hz at 250 Hz, order 10',  sections('high', 10, 0.002)
        'band-stop 45-55 Hz at 1 kHz, order 12', sections('stop', 6, [0.045 0.055])
        'low-pass 1 Hz at 250 Hz, order 16',     sections('low', 16, 0.004)
        'band-pass 0.5-4 Hz at 250 Hz, order 16', sections('band', 8, [0.002 0.016])
        'a pure gain, one section',              [2.5 0 0 1 0 0]};
end

function sos = sections(varargin)
[z, p, k] = butterworth(varargin{:});
sos = zq_zp2sos(z, p, k);
end

function [Y, Zf] = by_sections(sos, X, Z)
% filter section after section along dimension 2, each section with its two columns of Z.
Y = X;
Zf = Z;
for s = 1:size(sos, 1)
  [Y, zf] = filter(sos(s, 1:3), sos(s, 4:6), Y, Z(:, 2 * s - 1:2 * s).', 2);
  Zf(:, 2 * s - 1:2 * s) = zf.';
end
end

function matches_filter_section_by_section()
% Every design at several channel counts (one, the vector's remainders 19 and 60), from a state
% that is not zero, and with a NaN and an infinity among the samples of one channel; T = 0 gives
% the state back.
randn('state', 41);
list = designs();
for c = 1:size(list, 1)
  [name, sos] = deal(list{c, :});
  K = 2 * size(sos, 1);
  for D = [1 19 60]
    X = randn(D, 700);
    Z = randn(D, K);
    if D > 1
      X(2, 100) = NaN;
      X(3, 50) = Inf;
    end
    [Y, Zf] = zq_sosfilter_stream(sos, X, Z);
    [Yr, Zr] = by_sections(sos, X, Z);
    zq_assert_bits(Y, Yr, sprintf('%s, D = %d, Y', name, D));
    zq_assert_bits(Zf, Zr, sprintf('%s, D = %d, final state', name, D));
  end
  [Y, Zf] = zq_sosfilter_stream(sos, zeros(3, 0), Z(1:3, :));
  zq_assert_bits(Y, zeros(3, 0), [name ', T = 0, Y']);
  zq_assert_bits(Zf, Z(1:3, :), [name ', T = 0, final state']);
end
% A call large enough to split its channels over threads, and the same call on one thread.
sos = list{8, 2};
X = randn(64, 4096);
Z = randn(64, 16);
[Yr, Zr] = by_sections(sos, X, Z);
saved = getenv('ZQ_NUM_THREADS');
restore = onCleanup(@() setenv('ZQ_NUM_THREADS', saved));
for threads = {'', '1'}
  setenv('ZQ_NUM_THREADS', threads{1});
  [Y, Zf] = zq_sosfilter_stream(sos, X, Z);
  label = sprintf('64 x 4096, order 16, ZQ_NUM_THREADS=''%s''', threads{1});
  zq_assert_bits(Y, Yr, [label ', Y']);
  zq_assert_bits(Zf, Zr, [label ', final state']);
end
end

function blocks_match_one_call()
% Random splits into blocks (empty ones among them), the state passed on, against one call and
% against filter: the same bits.
randn('state', 42);
rand('state', 42);
list = designs();
for c = [2 3 4 7 8]
  [name, sos] = deal(list{c, :});
  X = randn(19, 3000);
  Z = randn(19, 2 * size(sos, 1));
  [whole, whole_z] = zq_sosfilter_stream(sos, X, Z);
  [Yr, Zr] = by_sections(sos, X, Z);
  zq_assert_bits(whole, Yr, [name ', one call against filter']);
  zq_assert_bits(whole_z, Zr, [name ', one call against filter, state']);
  for trial = 1:5
    cuts = unique([0, sort(randi(size(X, 2) + 1, 1, 6) - 1), size(X, 2)]);
    cuts = sort([cuts, cuts(2)]);                  % an empty block
    Y = zeros(size(X));
    S = Z;
    for b = 1:numel(cuts) - 1
      idx = cuts(b) + 1:cuts(b + 1);
      [y, S] = zq_sosfilter_stream(sos, X(:, idx), S);
      Y(:, idx) = y;
    end
    label = sprintf('%s, blocks at %s', name, mat2str(cuts));
    zq_assert_bits(Y, whole, [label ', Y']);
    zq_assert_bits(S, whole_z, [label ', final state']);
  end
end
end

function handed_over_with_the_realisation()
% A short stream starts in one function and goes on in the other at every block boundary, both
% ways round: the layouts are the same, so the stream goes on; the sums differ, so the outputs
% are close, not the same bits.  The order-5 low-pass (its first-order row) and the band-pass
% with a0 = 3 and -0.5.
randn('state', 43);
list = designs();
for c = [2 3]
  [name, sos] = deal(list{c, :});
  [A, B, C, D] = zq_sos2ss(sos);
  X = randn(2, 30);
  Zi = randn(2, 2 * size(sos, 1));
  [Y, Zf] = zq_sosfilter_stream(sos, X, Zi);
  scale = max(abs([Y(:); Zf(:)]));
  for cut = 0:size(X, 2)
    first = X(:, 1:cut);
    rest = X(:, cut + 1:end);
    [Y1, S] = zq_sosfilter_stream(sos, first, Zi);
    [Y2, S] = zq_statefilter_stream(A, B, C, D, rest, S);
    label = sprintf('%s, sections then the realisation at %d', name, cut);
    zq_assert_close([Y1, Y2], Y, scale, tol(), [label ', Y']);
    zq_assert_close(S, Zf, scale, tol(), [label ', state']);
    [Y1, S] = zq_statefilter_stream(A, B, C, D, first, Zi);
    [Y2, S] = zq_sosfilter_stream(sos, rest, S);
    label = sprintf('%s, the realisation then sections at %d', name, cut);
    zq_assert_close([Y1, Y2], Y, scale, tol(), [label ', Y']);
    zq_assert_close(S, Zf, scale, tol(), [label ', state']);
  end
end
end

function settled_start_gives_constant_output()
% zq_settled_state(sos, x0): a constant input gives x0 * H(1) from the first column on, and the
% state stays where it was.  Started from zeros, the low-pass of order 16 is far from its level.
x0 = [1; -3; 500; 0];
X = repmat(x0, 1, 200);
list = designs();
for c = [2 3 4 5 7 9]
  [name, sos] = deal(list{c, :});
  Z = zq_settled_state(sos, x0);
  gain = prod(sum(sos(:, 1:3), 2) ./ sum(sos(:, 4:6), 2));
  scale = max(abs([x0; Z(:)]));
  [Y, Zf] = zq_sosfilter_stream(sos, X, Z);
  zq_assert_close(Y, repmat(x0 * gain, 1, 200), scale, tol(), [name ', Y']);
  zq_assert_close(Zf, Z, scale, tol(), [name ', final state']);
end
[Y, ~] = zq_sosfilter_stream(list{7, 2}, X, zeros(4, 16));
assert(abs(Y(3, 1) - 500) > 100, 'a start from zeros looks settled too');
end

function sosfilter_refusals()
% Each refusal, with its message, and the order of the tests where a call has two faults (the
% classes are in test_inputs.m).
sos = [1 2 1 1 -1.8 0.81; 1 0 0 2 -1 0];
X = ones(3, 4);
Z = zeros(3, 4);
nan_a0 = sos;
nan_a0(2, 4) = NaN;
zero_a0 = sos;
zero_a0(2, 4) = -0;
cases = {'3 inputs required.',                  2, {}
         '3 inputs required.',                  2, {sos, X}
         '3 inputs required.',                  2, {sos, X, Z, Z}
         '3 inputs required.',                  1, {single(sos), X}          % counts first
         '2 outputs required.',                 0, {sos, X, Z}
         '2 outputs required.',                 1, {sos, X, Z}
         '2 outputs required.',                 3, {sos, X, Z}
         'sos must be L x 6 with L >= 1.',      2, {zeros(0, 6), X, zeros(3, 0)}
         'sos must be L x 6 with L >= 1.',      2, {[], X, zeros(3, 0)}
         'sos must be L x 6 with L >= 1.',      2, {sos(:, 1:5), X, Z}
         'sos must be L x 6 with L >= 1.',      2, {sos.', X, zeros(3, 12)}
         'sos must be L x 6 with L >= 1.',      2, {ones(1, 6, 2), X, Z}
         'sos must be L x 6 with L >= 1.',      2, {sos(:, 1:5), X, ones(2)}  % before Z
         'sos must hold finite values.',        2, {[1 NaN 0 1 0 0], X, Z(:, 1:2)}
         'sos must hold finite values.',        2, {[sos; 1 0 0 1 -Inf 0], X, Z}  % before Z
         'sos must hold finite values.',        2, {nan_a0, X, Z}            % before a0
         'a0 of every section must be nonzero.', 2, {zero_a0, X, Z}
         'a0 of every section must be nonzero.', 2, {zero_a0, X, ones(2)}    % before Z
         'Dimension of X and Z do not match.',  2, {sos, X, zeros(4, 4)}
         'Dimension of X and Z do not match.',  2, {sos, zeros(0, 5), zeros(1, 4)}
         'Dimension of X and Z do not match.',  2, {sos, X, zeros(2, 3)}     % rows first
         'Dimension of Z should be D x 2L.',    2, {sos, X, zeros(3, 3)}
         'Dimension of Z should be D x 2L.',    2, {sos, X, zeros(3, 5)}
         'Dimension of Z should be D x 2L.',    2, {sos, X, zeros(3, 2)}};
for c = 1:size(cases, 1)
  zq_assert_refused(cases{c, 1}, cases{c, 2}, @zq_sosfilter_stream, cases{c, 3}{:});
end
end
