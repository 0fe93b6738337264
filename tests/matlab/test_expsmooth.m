function cases = test_expsmooth()
% zq_expsmooth_low and zq_expsmooth_high against the recurrence written out sample by sample.
cases = {@matches_scalar_loop, @low_matches_filter, @streaming_identity, @edge_shapes, ...
         @coefficient_edges, @nan_stays_in_state, @refusals};
end

function [Y, S] = reference(a, X, Z, high)
% s = (1 - a) x + a s, each product rounded, then the sum: the documented order.
b = 1 - a;
[D, T] = size(X);
Y = zeros(D, T);
S = Z;
for t = 1:T
  for i = 1:D
    z = b * X(i, t) + a * S(i);
    S(i) = z;
    if high
      Y(i, t) = X(i, t) - z;
    else
      Y(i, t) = z;
    end
  end
end
end

function X = signal(D, T, seed)
randn('state', seed);
X = randn(D, T) .* repmat(10 .^ (-3:D - 4)', 1, T);
end

function matches_scalar_loop()
for a = [0.9, 0.5, 0.001, 0, 1, 2, -1, 1 - eps]
  X = signal(5, 40, 1);
  Z = randn(5, 1);
  [Yl, Sl] = zq_expsmooth_low(a, X, Z);
  [Yh, Sh] = zq_expsmooth_high(a, X, Z);
  [Rl, Rs] = reference(a, X, Z, false);
  Rh = reference(a, X, Z, true);
  what = sprintf('a = %g', a);
  zq_assert_bits(Yl, Rl, [what ', low-pass Y']);
  zq_assert_bits(Yh, Rh, [what ', high-pass Y']);
  zq_assert_bits(Sl, Rs, [what ', low-pass state']);
  zq_assert_bits(Sh, Rs, [what ', high-pass state']);
  zq_assert_bits(Yh, X - Yl, [what ', high-pass is X minus low-pass']);
end
end

function low_matches_filter()
% Octave's filter along dimension 2 forms the same products and sum; its final condition is
% a times the smoother's state.  (Octave only: MATLAB's filter is not documented to match.)
if ~exist('OCTAVE_VERSION', 'builtin')
  return;
end
X = signal(6, 300, 2);
Z = randn(6, 1);
for a = [0.95, 0.3]
  [Y, S] = zq_expsmooth_low(a, X, Z);
  [F, zf] = filter(1 - a, [1, -a], X, (a * Z)', 2);
  zq_assert_bits(Y, F, sprintf('a = %g, Y against filter', a));
  zq_assert_bits((a * S)', zf, sprintf('a = %g, a * state against filter''s final condition', a));
end
end

function streaming_identity()
X = signal(3, 25, 3);
Z = X(:, 1);
for f = {@zq_expsmooth_low, @zq_expsmooth_high}
  fn = f{1};
  [Y, S] = fn(0.8, X, Z);
  for cut = 0:size(X, 2)
    [Y1, S1] = fn(0.8, X(:, 1:cut), Z);
    [Y2, S2] = fn(0.8, X(:, cut + 1:end), S1);
    what = sprintf('%s split at %d', func2str(fn), cut);
    zq_assert_bits([Y1, Y2], Y, [what ', Y']);
    zq_assert_bits(S2, S, [what ', state']);
  end
end
end

function edge_shapes()
Z = [1.5; -2; 0.25];
[Y, S] = zq_expsmooth_low(0.5, zeros(3, 0), Z);           % no samples: the state passes through
zq_assert_bits(Y, zeros(3, 0), 'T = 0, Y');
zq_assert_bits(S, Z, 'T = 0, state');
[Y, S] = zq_expsmooth_high(0.5, zeros(0, 4), zeros(0, 1)); % no channels
zq_assert_bits(Y, zeros(0, 4), 'D = 0, Y');
zq_assert_bits(S, zeros(0, 1), 'D = 0, state');
[Y, S] = zq_expsmooth_low(0.25, [4 8], 0);                 % one channel, a scalar state
zq_assert_bits(Y, [3 6.75], 'D = 1, Y');
zq_assert_bits(S, 6.75, 'D = 1, state');
end

function coefficient_edges()
X = [1 2 3; 4 5 6];
Z = [10; 20];
[Y, S] = zq_expsmooth_low(0, X, Z);                        % a = 0 follows the input
zq_assert_bits(Y, X, 'a = 0, Y');
zq_assert_bits(S, X(:, end), 'a = 0, state');
[Y, S] = zq_expsmooth_low(1, X, Z);                        % a = 1 holds the state
zq_assert_bits(Y, repmat(Z, 1, 3), 'a = 1, Y');
zq_assert_bits(S, Z, 'a = 1, state');
[Yh, Sh] = zq_expsmooth_high(1, X, Z);
zq_assert_bits(Sh, Z, 'a = 1, high-pass state');
zq_assert_bits(Yh, X - repmat(Z, 1, 3), 'a = 1, high-pass Y');
% The coefficient is the first value of whatever is passed; an empty one acts as 0 in Octave.
[Y, S] = zq_expsmooth_low([0.5 7; 9 9], X, Z);
[R, RS] = reference(0.5, X, Z, false);
zq_assert_bits(Y, R, 'a from a matrix');
zq_assert_bits(S, RS, 'state, a from a matrix');
if exist('OCTAVE_VERSION', 'builtin')   % the Octave build's choice; MATLAB states no value
  [Y, S] = zq_expsmooth_low([], X, Z);
  zq_assert_bits(Y, X, 'empty a, Y');
  zq_assert_bits(S, X(:, end), 'empty a, state');
end
end

function nan_stays_in_state()
X = [1 NaN 3 4; 1 2 3 4];
Z = [0; 0];
for a = [0, 0.5, 1]
  [Y, S] = zq_expsmooth_low(a, X, Z);
  assert(all(isnan(Y(1, 2:end))) && isnan(S(1)), 'a = %g: the NaN left the state', a);
  assert(~any(isnan(Y(2, :))) && ~isnan(S(2)), 'a = %g: the NaN reached another channel', a);
  [Y2, S2] = zq_expsmooth_low(a, [5 6; 5 6], S);
  assert(all(isnan(Y2(1, :))) && isnan(S2(1)), 'a = %g: the NaN left the next call''s state', a);
end
% a = 1 with an infinite sample: 0 * Inf is NaN, from that column on.
[Y, S] = zq_expsmooth_low(1, [1 Inf 3], 2);
zq_assert_bits(Y(1), 2, 'before the infinite sample');
assert(all(isnan(Y(2:3))) && isnan(S), 'a = 1 with Inf did not give NaN');
end

function refusals()
X = ones(3, 4);
for f = {@zq_expsmooth_low, @zq_expsmooth_high}
  fn = f{1};
  zq_assert_refused('3 inputs required.', 1, fn, 0.5, X, ones(3, 1), 1);   % inputs first
  zq_assert_refused('3 inputs required.', 2, fn, 0.5, X);
  zq_assert_refused('2 output required.', 1, fn, 0.5, X, ones(3, 1));
  zq_assert_refused('2 output required.', 0, fn, 0.5, X, ones(3, 1));     % a bare call
  zq_assert_refused('2 output required.', 3, fn, 0.5, X, ones(3, 1));
  zq_assert_refused('Dimension of X and Z do not match.', 2, fn, 0.5, X, ones(1, 3));
  zq_assert_refused('Dimension of X and Z do not match.', 2, fn, 0.5, X, ones(2, 1));
  zq_assert_refused('Dimension of Z should be D x 1.', 2, fn, 0.5, X, ones(3, 2));
  zq_assert_refused('Dimension of Z should be D x 1.', 2, fn, 0.5, zeros(0, 4), zeros(0, 0));
end
end
