function [A, input_gain, output_gain, direct_gain] = zq_sos2ss(sos, g)
%ZQ_SOS2SS  Second-order sections as coefficients of zq_statefilter_stream.
%   [A, B, C, D] = ZQ_SOS2SS(SOS) returns the four coefficient inputs of ZQ_STATEFILTER_STREAM
%   for the cascade of the L second-order sections of SOS, run one after the other: section s
%   (row s of SOS, [b0 b1 b2 a0 a1 a2]) is the transfer function
%       H_s(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2),
%   normalised by its a0, and the filter is H_1(z) H_2(z) ... H_L(z), of order K = 2L.
%   [A, B, C, D] = ZQ_SOS2SS(SOS, G) multiplies section 1's numerator by the gain G, so that
%   the sections and gain of a design ([SOS, G] = ZQ_ZP2SOS(Z, P, K), or SciPy's
%   output='sos' with G = 1) are taken as they come.
%
%   Sections are the form for a high order (above about 4) or poles close to 1, as band-pass
%   and high-pass designs at a low frequency have: each section's poles depend on its own two
%   coefficients only, where the coefficients of one transfer function of high order move the
%   poles far when they are rounded, even out of the unit circle (see ZQ_TF2SS).
%
%   To run sections, call ZQ_SOSFILTER_STREAM(SOS, X, Z): 5 products per section and sample,
%   where this realisation of order K costs (K + 1)^2, and bit for bit what FILTER gives section
%   by section.  ZQ_SOS2SS serves where the cascade is one part of a larger state-space design
%   (its A, B, C and D combined with other parts' into one filter); its state has the layout
%   of ZQ_SOSFILTER_STREAM's, so a stream can pass between the two at any block.
%
%   SOS  L x 6, real numeric, finite, L >= 1, with a0 (column 4) not 0 in any row.  A
%        first-order section is a row with b2 = a2 = 0.
%   G    a real finite numeric scalar (1 when not given).
%   A    K x K double, the transition matrix, block upper triangular: each section's state
%        depends on its own and on the earlier sections' states only.
%   B    1 x K double, the input gain.
%   C    K x 1 double, the output gain.
%   D    the direct gain, G times the product of the sections' b0 / a0.
%
%   The state is laid out section by section: columns 2s-1 and 2s of a D x K state Z are the
%   state that FILTER keeps for section s, one row per channel (the layout that SciPy's sosfilt
%   keeps in zi(s, channel, :)).  For X of D x T, with G in section 1's numerator,
%       Y = X;
%       for s = 1:L
%         [Y, zf] = filter(sos(s, 1:3), sos(s, 4:6), Y, Z(:, 2*s-1:2*s).', 2);
%         Zf(:, 2*s-1:2*s) = zf.';
%       end
%   and [Y, Zf] = zq_statefilter_stream(A, B, C, D, X, Z) give the same Y and Zf up to
%   rounding, so a stream can pass from one to the other between any two blocks.  Give FILTER
%   a first-order section's whole row, b2 = a2 = 0 included, so that its state has two values.
%   The two do not round alike: compare them with a tolerance, and compare blocks of
%   ZQ_STATEFILTER_STREAM with each other bit for bit.
%
%   A pole on or outside the unit circle (|a2| >= 1 or |a1| >= 1 + a2 in a section, once
%   normalised) gives the warning zq:unstableTransferFunction, with the largest pole radius;
%   the coefficients are returned all the same, as an integrator is a legitimate design.
%
%   Example: a Butterworth band-pass of 8 to 12 Hz at fs = 1 kHz, of order 8, from BUTTER's
%   zeros, poles and gain as four sections (ZQ_ZP2SOS: in Octave the signal package's zp2sos
%   gives rows with a0 = 0 for it); a block through the realisation, and the stream on from
%   its state through ZQ_SOSFILTER_STREAM, the gain put into section 1:
%       [z, p, k] = butter(4, [8 12] / 500, 'bandpass');  [sos, g] = zq_zp2sos(z, p, k);
%       [A, B, C, D] = zq_sos2ss(sos, g);
%       X = randn(4, 3000);
%       [Y1, Z] = zq_statefilter_stream(A, B, C, D, X(:, 1:1000), zeros(4, 8));
%       sos(1, 1:3) = g * sos(1, 1:3);
%       [Y2, Z] = zq_sosfilter_stream(sos, X(:, 1001:end), Z);
%
%   Errors, each with the identifier zq:badSections:
%       zq_sos2ss: SOS is required.
%       zq_sos2ss: SOS must be a real numeric matrix.       (char, logical, complex, a cell)
%       zq_sos2ss: SOS must hold at least one section.      (empty)
%       zq_sos2ss: SOS must be L x 6, one row [b0 b1 b2 a0 a1 a2] per section.
%       zq_sos2ss: SOS must hold finite values.
%       zq_sos2ss: a0 (column 4 of SOS) must not be 0 in any section.
%       zq_sos2ss: G must be a real finite numeric scalar.
%
%   See also ZQ_SOSFILTER_STREAM, ZQ_ZP2SOS, ZQ_STATEFILTER_STREAM, ZQ_SETTLED_STATE, FILTER.

if nargin < 1
  bad('SOS is required.');
end
if ~isnumeric(sos) || ~isreal(sos)
  bad('SOS must be a real numeric matrix.');
end
if isempty(sos)
  bad('SOS must hold at least one section.');
end
if ~ismatrix(sos) || size(sos, 2) ~= 6
  bad('SOS must be L x 6, one row [b0 b1 b2 a0 a1 a2] per section.');
end
sos = double(full(sos));
if ~all(isfinite(sos(:)))
  bad('SOS must hold finite values.');
end
if any(sos(:, 4) == 0)
  bad('a0 (column 4 of SOS) must not be 0 in any section.');
end
if nargin < 2
  g = 1;
elseif ~isnumeric(g) || ~isreal(g) || ~isscalar(g) || ~isfinite(g)
  bad('G must be a real finite numeric scalar.');
end

L = size(sos, 1);
K = 2 * L;
num = sos(:, 1:3);
num(1, :) = double(full(g)) * num(1, :);
num = num ./ sos(:, 4);
den = sos(:, 4:6) ./ sos(:, 4);
warn_if_unstable(den);

% Section s, with input u and its own Direct Form II transposed state (z1, z2), as filter runs it:
%   y = z1 + b0 u,   z1 <- z2 + b1 u - a1 y,   z2 <- b2 u - a2 y,
% that is z1 <- z2 - a1 z1 + beta1 u and z2 <- -a2 z1 + beta2 u with beta = [b1 b2] - [a1 a2] b0.
% Its input is the previous section's output, a sum over the earlier sections' first state
% entries and x: u = feed * z' + fx * x.  So column 2s-1 (2s) of A holds -a1 (-a2) in row 2s-1,
% 1 (0) in row 2s, and beta1 (beta2) times feed in the rows of the earlier sections; every entry
% below the diagonal blocks is 0.
A = zeros(K);
input_gain = zeros(1, K);
feed = zeros(1, K);
fx = 1;
for s = 1:L
  j = 2 * s - 1;
  beta = num(s, 2:3) - den(s, 2:3) * num(s, 1);
  A(1:j - 1, j:j + 1) = feed(1:j - 1).' * beta;
  A(j, j:j + 1) = -den(s, 2:3);
  A(j + 1, j) = 1;
  input_gain(j:j + 1) = fx * beta;
  % This section's output, the next one's input: y = z1 + b0 u.
  feed = num(s, 1) * feed;
  feed(j) = 1;
  fx = num(s, 1) * fx;
end
output_gain = feed.';
direct_gain = fx;
end

function warn_if_unstable(den)
% The stability triangle decides, on the coefficients themselves (up to the rounding of 1 + a2):
% the poles of z^2 + a1 z + a2 lie inside the unit circle if and only if |a2| < 1 and
% |a1| < 1 + a2.  The radius is for the message.
a1 = den(:, 2);
a2 = den(:, 3);
unstable = ~(abs(a2) < 1 & abs(a1) < 1 + a2);
if ~any(unstable)
  return;
end
radius = zeros(size(a1));
for s = find(unstable).'
  radius(s) = max(abs(roots(den(s, :))));
end
% Rounding in roots can put a pole that lies on the circle just inside it.
radius(unstable) = max(radius(unstable), 1);
[largest, s] = max(radius);
warning('zq:unstableTransferFunction', ['zq_sos2ss: a pole on or outside the unit circle ' ...
        '(largest pole radius %.6g, in section %d): the filter is not stable.'], largest, s);
end

function bad(message)
error('zq:badSections', 'zq_sos2ss: %s', message);
end
