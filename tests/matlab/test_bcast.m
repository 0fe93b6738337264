function cases = test_bcast()
% zq_bcast_plus and zq_bcast_times against the same element operations on repmat copies.
cases = {@accepted_shapes, @square_orientation, @empty_matrices, @refusals};
end

function ops = operators()
ops = {@zq_bcast_plus, @plus; @zq_bcast_times, @times};
end

function accepted_shapes()
randn('state', 21);
X34 = randn(3, 4); X15 = randn(1, 5); X51 = randn(5, 1);
% X, V, V spread to X's shape
table = {X34, randn(1, 4), @(X, V) repmat(V, 3, 1)
         X34, randn(3, 1), @(X, V) repmat(V, 1, 4)
         X34, pi,          @(X, V) repmat(V, 3, 4)
         X15, randn(1, 5), @(X, V) V
         X51, randn(5, 1), @(X, V) V
         X15, -2.5,        @(X, V) repmat(V, 1, 5)
         X51, -2.5,        @(X, V) repmat(V, 5, 1)
         7,   0.125,       @(X, V) V};
ops = operators();
for r = 1:size(ops, 1)
  for k = 1:size(table, 1)
    [X, V, spread] = table{k, :};
    what = sprintf('%s, X %s, V %s', func2str(ops{r, 1}), mat2str(size(X)), mat2str(size(V)));
    zq_assert_bits(ops{r, 1}(X, V), ops{r, 2}(X, spread(X, V)), what);
  end
end
end

function square_orientation()
% For a square X a row operand goes by column and a column operand by row.
X = magic(4); v = [1 10 100 1000];
zq_assert_bits(zq_bcast_plus(X, v), X + repmat(v, 4, 1), 'row operand');
zq_assert_bits(zq_bcast_plus(X, v'), X + repmat(v', 1, 4), 'column operand');
zq_assert_bits(zq_bcast_times(X, v), X .* repmat(v, 4, 1), 'row operand, times');
zq_assert_bits(zq_bcast_times(X, v'), X .* repmat(v', 1, 4), 'column operand, times');
end

function empty_matrices()
ops = operators();
table = {zeros(0, 3), 5; zeros(0, 3), zeros(1, 3); zeros(0, 3), zeros(0, 1);
         zeros(2, 0), 5; zeros(2, 0), zeros(1, 0); zeros(2, 0), zeros(2, 1);
         zeros(0, 0), zeros(1, 0)};
for r = 1:size(ops, 1)
  for k = 1:size(table, 1)
    Y = ops{r, 1}(table{k, 1}, table{k, 2});
    zq_assert_bits(Y, table{k, 1}, sprintf('%s, X %s, V %s', func2str(ops{r, 1}), ...
                   mat2str(size(table{k, 1})), mat2str(size(table{k, 2}))));
  end
end
end

function refusals()
ops = operators();
X = ones(3, 4);
refused = {X, ones(4, 1); X, ones(1, 3); X, X; X, zeros(0, 0);        % no implicit expansion:
           ones(1, 5), ones(5, 1); ones(5, 1), ones(1, 5);            % no outer expansion,
           zeros(0, 3), zeros(0, 0); zeros(2, 0), zeros(0, 1); ones(2, 3), zeros(1, 0)};
for r = 1:size(ops, 1)
  fn = ops{r, 1};
  for k = 1:size(refused, 1)
    zq_assert_refused('Do not match dim', 1, fn, refused{k, :});
  end
  zq_assert_refused('Two inputs required.', 0, fn, X, 1, 1);   % inputs first
  zq_assert_refused('Two inputs required.', 1, fn, X);
  zq_assert_refused('One output required.', 2, fn, X, 1);
  zq_assert_refused('One output required.', 0, fn, X, 1);      % a bare call
end
end
