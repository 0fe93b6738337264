function cases = test_statefilter()
% zq_statefilter_stream against the filter written out as scalar loops in the documented order.
cases = {@matches_scalar_loop, @order_one_matches_matrix_form, @worked_example, ...
         @streaming_identity, @gains_of_any_shape, @edge_shapes, @refusals};
end

function [Y, Z] = reference(A, b, c, d, X, Z)
% Per column, from the state before it: y = z c + d x, then z = z A + x b.  Every sum starts
% at +0 and adds one rounded product at a time, the newest product first, k = 1, 2, ...
[D, T] = size(X);
K = size(A, 1);
Y = zeros(D, T);
for t = 1:T
  x = X(:, t);
  P = zeros(D, K);
  for j = 1:D
    acc = 0;
    for k = 1:K
      acc = c(k) * Z(j, k) + acc;
    end
    Y(j, t) = acc + d(1) * x(j);
    for i = 1:K
      acc = 0;
      for k = 1:K
        acc = A(k, i) * Z(j, k) + acc;
      end
      P(j, i) = acc + (b(i) * x(j) + 0);
    end
  end
  Z = P;
end
end

function matches_scalar_loop()
randn('state', 11);
for K = [1 2 3 5]
  A = randn(K) / K;
  b = randn(1, K); c = randn(K, 1); d = randn();
  X = randn(4, 30);
  Z = randn(4, K);
  [Y, Zf] = zq_statefilter_stream(A, b, c, d, X, Z);
  [R, RZ] = reference(A, b, c, d, X, Z);
  zq_assert_bits(Y, R, sprintf('K = %d, Y', K));
  zq_assert_bits(Zf, RZ, sprintf('K = %d, state', K));
end
end

function order_one_matches_matrix_form()
% With K = 1 every sum has one product, so the vector form does the same operations.
randn('state', 12);
a = 0.7; b = -1.3; c = 0.4; d = 2.5;
X = randn(6, 50);
z = randn(6, 1);
[Y, Zf] = zq_statefilter_stream(a, b, c, d, X, z);
R = zeros(size(X));
for t = 1:size(X, 2)
  R(:, t) = (c * z + 0) + d * X(:, t);
  z = (a * z + 0) + (b * X(:, t) + 0);
end
zq_assert_bits(Y, R, 'Y');
zq_assert_bits(Zf, z, 'state');
end

function worked_example()
[Y, Zf] = zq_statefilter_stream(0.5, 1, 1, 0, [1 0 0], 0);
zq_assert_bits(Y, [0 1 0.5], 'Y');
zq_assert_bits(Zf, 0.25, 'state');
end

function streaming_identity()
randn('state', 13);
A = [1.9 1; -0.95 0]; b = [1 0.5]; c = [1; -1]; d = 0.1;
X = randn(3, 20);
Z = randn(3, 2);
[Y, S] = zq_statefilter_stream(A, b, c, d, X, Z);
for cut = 0:size(X, 2)
  [Y1, S1] = zq_statefilter_stream(A, b, c, d, X(:, 1:cut), Z);
  [Y2, S2] = zq_statefilter_stream(A, b, c, d, X(:, cut + 1:end), S1);
  zq_assert_bits([Y1, Y2], Y, sprintf('split at %d, Y', cut));
  zq_assert_bits(S2, S, sprintf('split at %d, state', cut));
end
end

function gains_of_any_shape()
% Only the first K values of the gains count, and the first value of direct_gain.
randn('state', 14);
A = randn(2); X = randn(2, 9); Z = randn(2, 2);
[Y, S] = zq_statefilter_stream(A, [1 2], [3; 4], 0.5, X, Z);
shapes = {{[1; 2], [3 4], 0.5}, {[1 3; 2 4], [3 5; 4 6], [0.5 9; 9 9]}, {[1 2 7], [3 4 8], [0.5 1]}};
for k = 1:numel(shapes)
  g = shapes{k};
  [Yk, Sk] = zq_statefilter_stream(A, g{1}, g{2}, g{3}, X, Z);
  zq_assert_bits(Yk, Y, sprintf('gain shapes %d, Y', k));
  zq_assert_bits(Sk, S, sprintf('gain shapes %d, state', k));
end
end

function edge_shapes()
Z = [1 2; 3 4];
[Y, S] = zq_statefilter_stream(eye(2), [1 1], [1 1], 1, zeros(2, 0), Z);   % T = 0
zq_assert_bits(Y, zeros(2, 0), 'T = 0, Y');
zq_assert_bits(S, Z, 'T = 0, state');
[Y, S] = zq_statefilter_stream(eye(2), [1 1], [1 1], 1, zeros(0, 3), zeros(0, 2));   % D = 0
zq_assert_bits(Y, zeros(0, 3), 'D = 0, Y');
zq_assert_bits(S, zeros(0, 2), 'D = 0, state');
% K = 0: no state, Y = +0 + d x, so a zero product is +0 even when d is negative.
[Y, S] = zq_statefilter_stream([], [], [], -2, [1 0; -3 0], zeros(2, 0));
zq_assert_bits(Y, [-2 0; 6 0], 'K = 0, Y');
zq_assert_bits(S, zeros(2, 0), 'K = 0, state');
end

function refusals()
A = eye(2); X = ones(3, 4); Z = zeros(3, 2);
fn = @zq_statefilter_stream;
zq_assert_refused('6 inputs required.', 2, fn, A, [1 1], [1 1], 1, X);
zq_assert_refused('6 inputs required.', 2, fn, A, [1 1], [1 1], 1, X, Z, Z);
zq_assert_refused('6 inputs required.', 1, fn, A, [1 1], [1 1], 1, X, Z, Z);   % inputs first
zq_assert_refused('2 outputs required.', 1, fn, A, [1 1], [1 1], 1, X, Z);
zq_assert_refused('2 outputs required.', 0, fn, A, [1 1], [1 1], 1, X, Z);     % a bare call
zq_assert_refused('dimension mismatch.', 2, fn, ones(2, 3), [1 1], [1 1], 1, X, Z);
zq_assert_refused('dimension mismatch.', 2, fn, A, [1 1], [1 1], 1, X, zeros(2, 2));
zq_assert_refused('dimension mismatch.', 2, fn, A, [1 1], [1 1], 1, X, zeros(3, 3));
zq_assert_refused('input_gain must hold at least K values.', 2, fn, A, 1, [1 1], 1, X, Z);
zq_assert_refused('output_gain must hold at least K values.', 2, fn, A, [1 1], 1, 1, X, Z);
zq_assert_refused('direct_gain must hold a value.', 2, fn, A, [1 1], [1 1], [], X, Z);
end
