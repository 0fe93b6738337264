function [A, input_gain, output_gain, direct_gain] = zq_tf2ss(num, den)
%ZQ_TF2SS  A transfer function b(z)/a(z) as coefficients of zq_statefilter_stream.
%   [A, B, C, D] = ZQ_TF2SS(NUM, DEN) returns the four coefficient inputs of
%   ZQ_STATEFILTER_STREAM for the filter that FILTER(NUM, DEN, ...) computes:
%       Y(z) / X(z) = (NUM(1) + NUM(2) z^-1 + ...) / (DEN(1) + DEN(2) z^-1 + ...)
%   Both are normalised by DEN(1).  The order is K = max(numel(NUM), numel(DEN)) - 1; the
%   shorter of the two is taken as padded with zeros.
%
%   NUM  numerator, a real numeric vector (row or column) of finite values, not empty.
%   DEN  denominator, the same, with DEN(1) not 0.  DEN = 1 gives an FIR filter.
%   A    K x K double, the transition matrix.
%   B    1 x K double, the input gain.
%   C    K x 1 double, the output gain: [1; 0; ...; 0].
%   D    the direct gain, NUM(1) / DEN(1).
%   For K = 0 (a pure gain) A is 0 x 0, B is 1 x 0 and C is 0 x 1, which
%   ZQ_STATEFILTER_STREAM takes as they are.
%
%   The state of the realisation is FILTER's own state, one row per channel: for X of D x T
%   and a state Z of D x K,
%       [Y1, ZF1] = filter(NUM, DEN, X, Z.', 2);
%       [Y2, ZF2] = zq_statefilter_stream(A, B, C, D, X, Z);
%   give the same Y and the same final state (ZF1.' against ZF2) up to rounding, so a stream
%   can pass from one to the other between blocks.  The two do not round alike: compare them
%   with a tolerance, and compare blocks of ZQ_STATEFILTER_STREAM with each other bit for bit.
%
%   Orders above about 4, and poles close to 1 (band-pass and high-pass designs at a low
%   frequency), call for second-order sections and ZQ_SOS2SS instead: the coefficients of one
%   transfer function of high order move its poles far when they are rounded, even out of the
%   unit circle, and then the filter, the stream and FILTER itself all go wrong, where each
%   section's poles depend on its own two coefficients only.
%
%   A pole on or outside the unit circle gives the warning zq:unstableTransferFunction, with the
%   largest pole radius: the largest that ROOTS finds among the roots of DEN, or 1 when DEN's
%   coefficients sum to 0 (a pole at 1) or alternate to 0 (a pole at -1).  The coefficients are
%   returned all the same, as an integrator is a legitimate design.
%
%   Example: a second-order low-pass filter, started settled on the first samples, in blocks:
%       r = 0.9;  w = 0.2 * pi;
%       den = [1, -2 * r * cos(w), r^2];  num = sum(den) / 4 * [1 2 1];   % gain 1 at DC
%       [A, B, C, D] = zq_tf2ss(num, den);
%       X = 1 + 0.1 * randn(4, 2000);
%       Z = zq_settled_state(A, B, X(:, 1));
%       [Y1, Z] = zq_statefilter_stream(A, B, C, D, X(:, 1:500), Z);
%       [Y2, Z] = zq_statefilter_stream(A, B, C, D, X(:, 501:end), Z);
%
%   Errors, each with the identifier zq:badTransferFunction:
%       zq_tf2ss: NUM and DEN are both required.
%       zq_tf2ss: NUM must be a real numeric vector.     (and the same for DEN; empty, char,
%                                                         logical, complex or a matrix)
%       zq_tf2ss: NUM must hold finite values.           (and the same for DEN)
%       zq_tf2ss: DEN(1) must not be 0.
%
%   See also ZQ_SOS2SS, ZQ_STATEFILTER_STREAM, ZQ_SETTLED_STATE, FILTER.

if nargin ~= 2
  bad('NUM and DEN are both required.');
end
b = coefficients(num, 'NUM');
a = coefficients(den, 'DEN');
if a(1) == 0
  bad('DEN(1) must not be 0.');
end

K = max(numel(a), numel(b)) - 1;
b = [b / a(1), zeros(1, K + 1 - numel(b))];
a = [a / a(1), zeros(1, K + 1 - numel(a))];
warn_if_unstable(a);
% filter's state after a sample x with output y = z(1) + b(1) x:
%   z(i) <- z(i + 1) + b(i + 1) x - a(i + 1) y,   with z(K + 1) taken as 0,
% that is, as a row state z <- z * A + x * input_gain:
%   z(i) <- z(i + 1) - a(i + 1) z(1) + (b(i + 1) - a(i + 1) b(1)) x.
A = zeros(K);
output_gain = zeros(K, 1);
if K > 0
  A(1, :) = -a(2:end);
  A(2:end, 1:end - 1) = eye(K - 1);
  output_gain(1) = 1;
end
input_gain = b(2:end) - a(2:end) * b(1);
direct_gain = b(1);
end

function warn_if_unstable(a)
% roots can put a pole that lies on the circle just inside it; the sums catch the poles at 1 and
% -1 that the coefficients hold exactly.
radius = max([0; abs(roots(a))]);
if sum(a) == 0 || sum(a(1:2:end)) == sum(a(2:2:end))
  radius = max(radius, 1);
end
if radius >= 1
  warning('zq:unstableTransferFunction', ['zq_tf2ss: a pole on or outside the unit circle ' ...
          '(largest pole radius %.6g): the filter is not stable; for a high order, realise ' ...
          'it as second-order sections with zq_sos2ss.'], radius);
end
end

function v = coefficients(v, name)
% A real, finite, non-empty numeric vector, as a 1 x n double row.
if ~isnumeric(v) || ~isreal(v) || isempty(v) || ~isvector(v)
  bad(sprintf('%s must be a real numeric vector.', name));
end
v = double(full(v(:).'));
if ~all(isfinite(v))
  bad(sprintf('%s must hold finite values.', name));
end
end

function bad(message)
error('zq:badTransferFunction', 'zq_tf2ss: %s', message);
end
