function cases = test_inputs()
% Inputs that are not real double matrices, as the MEX layer hands them over.
cases = {@other_classes_refused, @coefficient_of_any_class, @coefficient_not_a_value, ...
         @what_stays_double, @n_dimensional_as_matrix};
end

function bad = other_classes(v)
% The same values as single, integer, logical, char, complex and sparse arrays.
bad = {single(v), int32(v), v ~= 0, char(v + 65), complex(v, 1), sparse(v)};
end

function other_classes_refused()
A = eye(2); b = [1 2]; c = [3; 4]; d = 0.5; X = ones(2, 3); Z = zeros(2, 2);
state_inputs = {'transition', 'input_gain', 'output_gain', 'direct_gain', 'X', 'Z'};
good = {A, b, c, d, X, Z};
for k = 1:numel(good)
  for bad = other_classes(good{k})
    args = good;
    args{k} = bad{1};
    zq_assert_refused([state_inputs{k} ' must be a real double matrix.'], 2, ...
                      @zq_statefilter_stream, args{:});
  end
end
sos_inputs = {'sos', 'X', 'Z'};
good = {[1 2 1 1 -1.8 0.81], ones(2, 3), zeros(2, 2)};
for k = 1:numel(good)
  for bad = other_classes(good{k})
    args = good;
    args{k} = bad{1};
    zq_assert_refused([sos_inputs{k} ' must be a real double matrix.'], 2, ...
                      @zq_sosfilter_stream, args{:});
  end
end
for f = {@zq_expsmooth_low, @zq_expsmooth_high}
  for bad = other_classes(ones(2, 3))
    zq_assert_refused('X must be a real double matrix.', 2, f{1}, 0.5, bad{1}, [0; 0]);
  end
  for bad = other_classes([1; 2])
    zq_assert_refused('Z must be a real double matrix.', 2, f{1}, 0.5, ones(2, 3), bad{1});
  end
end
for f = {@zq_bcast_plus, @zq_bcast_times}
  for bad = other_classes(ones(2, 3))
    zq_assert_refused('X must be a real double matrix.', 1, f{1}, bad{1}, 1);
  end
  for bad = other_classes([1 2 3])
    zq_assert_refused('V must be a real double matrix.', 1, f{1}, ones(2, 3), bad{1});
  end
end
% A complex array whose imaginary parts are all zero is still complex, and refused.
zq_assert_refused('V must be a real double matrix.', 1, @zq_bcast_plus, 1, complex(2, 0));
end

function coefficient_of_any_class()
% The smoothing coefficient is the one number the host makes of input 1, whatever its class:
% the real part of a complex value, a character's code, 1 for true.
X = [1 2 3; 4 5 6]; Z = [0.5; -0.5];
table = {single(0.25), 0.25; int8(1), 1; true, 1; false, 0; complex(0.5, 3), 0.5;
         sparse(0.75), 0.75; sparse(1, 1), 0; char(2), 2};
if exist('OCTAVE_VERSION', 'builtin')
  % An empty coefficient: Octave's own mxGetScalar refuses it, the Octave build gives 0
  % (host/octave_mx.cpp), as the embedded host does.  MATLAB does not state the value.
  table = [table; {[], 0; zeros(0, 3), 0}];
end
for k = 1:size(table, 1)
  [Y, S] = zq_expsmooth_low(table{k, 1}, X, Z);
  [R, RS] = zq_expsmooth_low(table{k, 2}, X, Z);
  what = sprintf('coefficient %d (%s)', k, class(table{k, 1}));
  zq_assert_bits(Y, R, what);
  zq_assert_bits(S, RS, [what ', state']);
end
end

function coefficient_not_a_value()
% A coefficient that stands for no number (a cell, a struct, a function handle, empty ones too)
% is refused before anything else is read, after the counts.
for f = {@zq_expsmooth_low, @zq_expsmooth_high}
  for bad = {{0.9}, {}, struct('a', 0.9), struct([]), @sin}
    zq_assert_refused('a must be a numeric value.', 2, f{1}, bad{1}, ones(2, 3), [0; 0]);
    zq_assert_refused('a must be a numeric value.', 2, f{1}, bad{1}, single(ones(2, 3)), [0; 0]);
  end
  zq_assert_refused('2 output required.', 1, f{1}, {0.9}, ones(2, 3), [0; 0]);
end
end

function what_stays_double()
% Ranges and the real results of complex arithmetic arrive as plain real double matrices.
Y = zq_bcast_plus(1:4, 0:3);
zq_assert_bits(Y, [1 3 5 7], 'a range');
v = (2 + 3i) - 3i;
zq_assert_bits(zq_bcast_times([1 2], v), [2 4], 'a complex result narrowed to real');
end

function n_dimensional_as_matrix()
% An array of more dimensions is its M x (N * P * ...) matrix: the columns run on through the
% later dimensions, and the results are two-dimensional.
X = reshape(1:24, 2, 3, 4);
zq_assert_bits(zq_bcast_plus(X, 0.5), reshape(1:24, 2, 12) + 0.5, 'an M x N x P matrix');
[Y, S] = zq_expsmooth_low(0.5, X, [0; 0]);
[R, RS] = zq_expsmooth_low(0.5, reshape(X, 2, 12), [0; 0]);
zq_assert_bits(Y, R, 'smoothing an M x N x P block');
zq_assert_bits(S, RS, 'its state');
zq_assert_refused('Do not match dim', 1, @zq_bcast_plus, X, ones(1, 3));
end
