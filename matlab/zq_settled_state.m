function Z = zq_settled_state(varargin)
%ZQ_SETTLED_STATE  The state at which a filter or a cascade of sections rests under constant input.
%   Z = ZQ_SETTLED_STATE(A, B, X0) returns the D x K state of ZQ_STATEFILTER_STREAM at which
%   the filter with transition A and input gain B rests when channel i has held the input
%   X0(i) forever: the solution of
%       z = z * A + X0(i) * b
%   for each channel, that is z = X0(i) * b / (I - A).  A stream started from Z with a
%   constant input X0 gives the constant output X0 * H(1), up to rounding, from its first
%   sample on, H(1) being the filter's gain at zero frequency (sum(NUM) / sum(DEN) for the
%   transfer function of ZQ_TF2SS, the product of the sections' for ZQ_SOS2SS); a stream
%   started from zeros rises to it from 0 instead.
%
%   Z = ZQ_SETTLED_STATE(SOS, X0) returns the D x 2L state of ZQ_SOSFILTER_STREAM at which the
%   cascade of the L sections of SOS (one row [b0 b1 b2 a0 a1 a2] each, an overall gain folded
%   into row 1's numerator) rests on the levels X0: columns 2s-1 and 2s hold section s's own
%   state (z1, z2), from the level u that the sections before it pass on.  With each row
%   divided by its a0, section s passes on y = u * sum(b) / sum(a) and rests at
%       z1 = (b1 + b2) * u - (a1 + a2) * y,     z2 = b2 * u - a2 * y.
%   The layout is that of ZQ_SOS2SS, so this Z also starts ZQ_STATEFILTER_STREAM with
%   ZQ_SOS2SS(SOS)'s coefficients, and FILTER section by section (Z(:, 2*s-1:2*s).' for
%   section s).  The number of inputs tells the two forms apart: two for sections, three for
%   a state-space filter.
%
%   A    K x K double, the transition matrix (K = 0 allowed: Z is then D x 0).
%   B    numeric, holding at least K values, any shape: b is its first K values as a row, as
%        ZQ_STATEFILTER_STREAM takes it.
%   SOS  L x 6, real numeric, finite, L >= 1, a0 (column 4) not 0 in any row.  A first-order
%        section is a row with b2 = a2 = 0.
%   X0   D x 1 column, one level per channel (a scalar for one channel).
%   Z    D x K double, one state row per channel (K = 2L for sections).
%
%   For the smoothing filters ZQ_EXPSMOOTH_LOW and ZQ_EXPSMOOTH_HIGH the state is the
%   smoothed value, and the settled state is the level itself: Z = X0.
%
%   Cascades: where A is block upper triangular (every entry below its diagonal blocks 0, as
%   ZQ_SOS2SS makes it), the blocks are solved one after the other, each section on its own with
%   the level the earlier sections feed it, so Z is as accurate as each section's own small
%   system allows, however ill-conditioned I - A is as a whole.  Any other A is solved whole.
%
%   An unstable filter (a pole on or outside the unit circle, a pole at 1 aside) gives the
%   warning zq:unstableFilter with its largest pole radius, and Z is returned all the same: the
%   state at which the filter would rest, which a stream leaves at the least disturbance.
%
%   Examples: a low-pass filter that starts on the level of each channel's first sample,
%   with no transient; and a band-pass of order 8 as sections, whose channels sit on offsets
%   outside its band, started settled so that no channel rings:
%       [A, B, C, D] = zq_tf2ss([0.02 0.04 0.02], [1 -1.6 0.68]);
%       X = [5; -2] + 0.01 * randn(2, 1000);
%       Z = zq_settled_state(A, B, X(:, 1));
%       [Y, Z] = zq_statefilter_stream(A, B, C, D, X, Z);   % Y starts near [5; -2]
%
%       [z, p, k] = butter(4, [8 12] / 125);  sos = zq_zp2sos(z, p, k);
%       X = 50 * (1:4)' + randn(4, 2500);
%       Z = zq_settled_state(sos, X(:, 1));
%       [Y, Z] = zq_sosfilter_stream(sos, X, Z);            % Y starts near 0
%
%   Errors:
%       zq:noSettledState     zq_settled_state: the filter has no settled state (I - A is
%                             singular: a pole at 1, as of an integrator).
%                             zq_settled_state: the filter has no settled state (a pole at 1
%                             in a section, as of an integrator).
%                             zq_settled_state: I - A is singular to working precision with
%                             no pole at 1: its poles are too close to 1 for the order of the
%                             transfer function; realise the filter as second-order sections
%                             with zq_sos2ss.
%       zq:badSettledInput    zq_settled_state: give A, B and X0, or SOS and X0.
%                             zq_settled_state: A must be a square real numeric matrix of
%                             finite values.
%                             zq_settled_state: B must hold at least K real finite values.
%                             zq_settled_state: SOS must be an L x 6 real numeric matrix of
%                             finite values, L >= 1.
%                             zq_settled_state: a0 (column 4 of SOS) must not be 0 in any
%                             section.
%                             zq_settled_state: X0 must be a real numeric D x 1 column.
%
%   See also ZQ_TF2SS, ZQ_ZP2SOS, ZQ_SOS2SS, ZQ_STATEFILTER_STREAM, ZQ_SOSFILTER_STREAM, FILTER.

switch nargin
  case 2
    Z = settled_sections(varargin{:});
  case 3
    Z = settled_state_space(varargin{:});
  otherwise
    bad('give A, B and X0, or SOS and X0.');
end
end

function Z = settled_sections(sos, x0)
if ~real_numeric(sos) || isempty(sos) || ~ismatrix(sos) || size(sos, 2) ~= 6 || ...
   ~all(isfinite(sos(:)))
  bad('SOS must be an L x 6 real numeric matrix of finite values, L >= 1.');
end
if any(sos(:, 4) == 0)
  bad('a0 (column 4 of SOS) must not be 0 in any section.');
end
check_levels(x0);
sos = double(full(sos));
b = sos(:, 1:3) ./ sos(:, 4);
a = sos(:, 4:6) ./ sos(:, 4);
% A section rests nowhere when 1 + a1 + a2 = (1 - p1)(1 - p2) is 0 to the rounding of its terms:
% a pole at 1.
rest = sum(a, 2);
if any(abs(rest) <= eps * sum(abs(a), 2))
  error('zq:noSettledState', ['zq_settled_state: the filter has no settled state (a pole ' ...
        'at 1 in a section, as of an integrator).']);
end
radius = 0;
for s = 1:size(a, 1)
  radius = max([radius; abs(roots(a(s, :)))]);
end
warn_if_unstable(radius);
u = double(full(x0));
Z = zeros(numel(u), 2 * size(sos, 1));
for s = 1:size(sos, 1)
  y = u * (sum(b(s, :)) / rest(s));
  Z(:, 2 * s - 1) = (b(s, 2) + b(s, 3)) * u - (a(s, 2) + a(s, 3)) * y;
  Z(:, 2 * s) = b(s, 3) * u - a(s, 3) * y;
  u = y;
end
end

function Z = settled_state_space(transition, input_gain, x0)
if ~real_numeric(transition) || ~ismatrix(transition) || ...
   size(transition, 1) ~= size(transition, 2) || ~all(isfinite(transition(:)))
  bad('A must be a square real numeric matrix of finite values.');
end
K = size(transition, 1);
if ~real_numeric(input_gain) || numel(input_gain) < K || ~all(isfinite(input_gain(1:K)))
  bad('B must hold at least K real finite values.');
end
check_levels(x0);
A = double(full(transition));
b = double(full(reshape(input_gain(1:K), 1, K)));
% One row w with w (I - A) = b serves every channel: Z(i, :) = x0(i) * w.  Where A is block upper
% triangular (every entry below the diagonal blocks 0, as in zq_sos2ss's cascade), the blocks are
% solved one after the other, each with what the earlier blocks feed into it: each section's own
% small system, where one solve of the whole I - A would carry the condition of the whole cascade
% into every entry.  A that is not block triangular (zq_tf2ss's) is one block, solved as a whole.
% For the smoothing filters (A = a, b = 1 - a) w is exactly 1, so Z is x0 itself.
[first, last] = diagonal_blocks(A);
radius = 0;
singular = false;
integrator = false;
for k = 1:numel(first)
  J = first(k):last(k);
  poles = eig(A(J, J));
  radius = max([radius; abs(poles)]);
  if ~(rcond(eye(numel(J)) - A(J, J)) >= eps)
    singular = true;
    % I - A is singular because of a pole at 1 when eig puts one near it: eig finds a pole of
    % multiplicity m at 1 within about eps^(1/m) of it, so up to four at 1 are caught here.
    integrator = integrator || any(abs(poles - 1) <= eps^(1 / 4));
  end
end
if integrator
  error('zq:noSettledState', ['zq_settled_state: the filter has no settled state (I - A ' ...
        'is singular: a pole at 1, as of an integrator).']);
end
warn_if_unstable(radius);
if radius < 1 && singular
  error('zq:noSettledState', ['zq_settled_state: I - A is singular to working precision ' ...
        'with no pole at 1: its poles are too close to 1 for the order of the transfer ' ...
        'function; realise the filter as second-order sections with zq_sos2ss.']);
end
if singular
  % An unstable filter's I - A, warned of above: the host's own warning would only repeat it.
  saved = warning();
  restore = onCleanup(@() warning(saved));
  for id = {'Octave:singular-matrix', 'Octave:nearly-singular-matrix', ...
            'MATLAB:singularMatrix', 'MATLAB:nearlySingularMatrix'}
    warning('off', id{1});
  end
end
w = zeros(1, K);
for k = 1:numel(first)
  J = first(k):last(k);
  if k == 1
    rhs = b(J);
  else
    rhs = b(J) + w(1:first(k) - 1) * A(1:first(k) - 1, J);
  end
  w(J) = rhs / (eye(numel(J)) - A(J, J));
end
Z = double(full(x0)) * w;
end

function [first, last] = diagonal_blocks(A)
% The finest split of 1:K into consecutive blocks with every entry of A below them 0: a block
% ends at k when no column up to k has a nonzero entry in a row after k.
K = size(A, 1);
reach = zeros(1, K);
for j = 1:K
  r = find(A(:, j), 1, 'last');
  if ~isempty(r)
    reach(j) = r;
  end
end
last = find(cummax(reach) <= 1:K);
first = [1, last(1:end - 1) + 1];
first = first(1:numel(last));   % no block when K = 0
end

function check_levels(x0)
if ~real_numeric(x0) || ~ismatrix(x0) || size(x0, 2) ~= 1
  bad('X0 must be a real numeric D x 1 column.');
end
end

function warn_if_unstable(radius)
if radius >= 1
  warning('zq:unstableFilter', ['zq_settled_state: the filter is unstable (largest pole ' ...
          'radius %.6g, on or outside the unit circle): a stream does not come back to ' ...
          'this state after the least disturbance.'], radius);
end
end

function ok = real_numeric(v)
ok = isnumeric(v) && isreal(v);
end

function bad(message)
error('zq:badSettledInput', 'zq_settled_state: %s', message);
end
