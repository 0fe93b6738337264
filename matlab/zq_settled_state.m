function Z = zq_settled_state(transition, input_gain, x0)
%ZQ_SETTLED_STATE  The state at which a state-space filter rests under constant input.
%   Z = ZQ_SETTLED_STATE(A, B, X0) returns the D x K state of ZQ_STATEFILTER_STREAM at which
%   the filter with transition A and input gain B rests when channel i has held the input
%   X0(i) forever: the solution of
%       z = z * A + X0(i) * b
%   for each channel, that is z = X0(i) * b / (I - A).  A stream started from Z with a
%   constant input X0 gives the constant output X0 * H(1), up to rounding, from its first
%   sample on, H(1) being the filter's gain at zero frequency (sum(NUM) / sum(DEN) for the
%   transfer function of ZQ_TF2SS); a stream started from zeros rises to it from 0 instead.
%
%   A   K x K double, the transition matrix (K = 0 allowed: Z is then D x 0).
%   B   numeric, holding at least K values, any shape: b is its first K values as a row, as
%       ZQ_STATEFILTER_STREAM takes it.
%   X0  D x 1 column, one level per channel (a scalar for one channel).
%   Z   D x K double, one state row per channel.
%
%   For the smoothing filters ZQ_EXPSMOOTH_LOW and ZQ_EXPSMOOTH_HIGH the state is the
%   smoothed value, and the settled state is the level itself: Z = X0.
%
%   Example: a low-pass filter that starts on the level of each channel's first sample,
%   with no transient:
%       [A, B, C, D] = zq_tf2ss([0.02 0.04 0.02], [1 -1.6 0.68]);
%       X = [5; -2] + 0.01 * randn(2, 1000);
%       Z = zq_settled_state(A, B, X(:, 1));
%       [Y, Z] = zq_statefilter_stream(A, B, C, D, X, Z);   % Y starts near [5; -2]
%
%   Errors:
%       zq:noSettledState     zq_settled_state: the filter has no settled state (I - A is
%                             singular: a pole at 1, as of an integrator).
%       zq:badSettledInput    zq_settled_state: A, B and X0 are all required.
%                             zq_settled_state: A must be a square real numeric matrix of
%                             finite values.
%                             zq_settled_state: B must hold at least K real finite values.
%                             zq_settled_state: X0 must be a real numeric D x 1 column.
%
%   See also ZQ_TF2SS, ZQ_STATEFILTER_STREAM, ZQ_EXPSMOOTH_LOW, FILTER.

if nargin ~= 3
  bad('A, B and X0 are all required.');
end
if ~real_numeric(transition) || ~ismatrix(transition) || ...
   size(transition, 1) ~= size(transition, 2) || ~all(isfinite(transition(:)))
  bad('A must be a square real numeric matrix of finite values.');
end
K = size(transition, 1);
if ~real_numeric(input_gain) || numel(input_gain) < K || ~all(isfinite(input_gain(1:K)))
  bad('B must hold at least K real finite values.');
end
if ~real_numeric(x0) || ~ismatrix(x0) || size(x0, 2) ~= 1
  bad('X0 must be a real numeric D x 1 column.');
end
M = eye(K) - double(full(transition));
b = double(full(reshape(input_gain(1:K), 1, K)));
% One row w with w (I - A) = b serves every channel: Z(i, :) = x0(i) * w.  For the smoothing
% filters (A = a, b = 1 - a) w is exactly 1, so Z is x0 itself.
if K > 0 && ~(rcond(M) >= eps)
  error('zq:noSettledState', ['zq_settled_state: the filter has no settled state (I - A ' ...
        'is singular: a pole at 1, as of an integrator).']);
end
w = b / M;
Z = double(full(x0)) * w;
end

function ok = real_numeric(v)
ok = isnumeric(v) && isreal(v);
end

function bad(message)
error('zq:badSettledInput', 'zq_settled_state: %s', message);
end
