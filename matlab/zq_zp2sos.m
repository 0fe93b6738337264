function [sos, g] = zq_zp2sos(z, p, k)
%ZQ_ZP2SOS  Zeros, poles and gain as real second-order sections, a0 = 1 in each.
%   [SOS, G] = ZQ_ZP2SOS(Z, P, K) groups the zeros Z and poles P of a discrete-time filter into
%   L second-order sections, one row [b0 b1 b2 a0 a1 a2] of SOS each, and returns the gain
%   G = K apart: the filter is
%       H(z) = G * H_1(z) * H_2(z) * ... * H_L(z),
%       H_s(z) = (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2),
%   every b0 and a0 1, every coefficient real.  SOS = ZQ_ZP2SOS(Z, P, K) puts the gain into
%   section 1's numerator instead (row 1's b0 is then K), the form ZQ_SOSFILTER_STREAM and
%   ZQ_SETTLED_STATE take.  The filter is that of FILTER(K * POLY(Z), POLY(P), ...): zeros
%   fewer than the poles stand at the origin (z = 0).
%
%   Z  the zeros, a numeric vector (row or column) of finite values, or empty; complex values
%      in conjugate pairs.
%   P  the poles, the same, with at least as many values as Z.
%   K  the gain, a real finite numeric scalar.
%   SOS  L x 6 double, L = ceil(numel(P) / 2), and at least 1: a filter with no pole is the one
%        section [1 0 0 1 0 0] (with the gain K in row 1 when G is not asked for).
%   G    the gain K, as a double.
%
%   How the poles and zeros are grouped, so that each section's gain stays moderate and the
%   sections with the sharpest resonances come last:
%   - Complex values are taken as conjugate pairs: v and w are a pair when |v - conj(w)| is at
%     most 100 eps |v|, and v is real when |imag(v)| is at most 100 eps |v|.  Each pair is
%     built into a section as z^2 - 2 real(v) z + (real(v)^2 + imag(v)^2).
%   - The zeros are padded with zeros at the origin to the number of poles, and an odd number
%     of poles gets one pole and one zero more at the origin: that section is a first-order
%     section, a row with b2 = a2 = 0.
%   - Then, section after section from the last to the first, the pole that remains with the
%     least distance | |p| - 1 | to the unit circle starts a section, with the zero that remains
%     nearest to it (|zero - p| least):
%       a complex pole and a complex zero: each with its conjugate;
%       a complex pole and a real zero: the pole's conjugate and the real zero that remains
%         nearest to the pole;
%       a real pole and a complex zero: the zero's conjugate and the real pole that remains
%         nearest to the zero;
%       a real pole and a real zero: the real pole that remains next nearest to the unit circle,
%         and the real zero that remains nearest to that pole.
%     A tie goes to a complex value before a real one, and otherwise to the value given first.
%   So the first section holds the poles farthest from the unit circle and the last those
%   nearest to it, as the common convention orders them; real poles pair up with their
%   neighbours in magnitude.  SciPy's zpk2sos with pairing='nearest' follows the same rules:
%   with its gain in section 1, its sections are these, up to rounding in the last digits and
%   up to the order of sections whose poles lie at the same distance from the unit circle.
%
%   Design functions such as BUTTER, CHEBY1 and ELLIP give [Z, P, K] with the zeros and poles
%   in z; this is the way from them to sections in Octave, where the signal package's zp2sos
%   (1.4.3) gives rows with a0 = 0 for their low-pass, high-pass and band-pass designs, which
%   no filter can run.
%
%   Example: a band-pass of 8 to 30 Hz at fs = 1 kHz, order 8, streamed in blocks of a second:
%       [z, p, k] = butter(4, [8 30] / 500);  sos = zq_zp2sos(z, p, k);
%       X = randn(19, 20000);  Z = zeros(19, 2 * size(sos, 1));
%       [Y1, Z] = zq_sosfilter_stream(sos, X(:, 1:1000), Z);
%       [Y2, Z] = zq_sosfilter_stream(sos, X(:, 1001:2000), Z);
%
%   Errors, each with the identifier zq:badDesign:
%       zq_zp2sos: Z, P and K are all required.
%       zq_zp2sos: Z must be a numeric vector.                  (and the same for P; char,
%                                                                logical, a cell, a matrix)
%       zq_zp2sos: Z must hold finite values.                   (and the same for P)
%       zq_zp2sos: K must be a real finite numeric scalar.
%       zq_zp2sos: Z holds more zeros than P holds poles.
%       zq_zp2sos: a complex zero has no conjugate among the zeros.
%       zq_zp2sos: a complex pole has no conjugate among the poles.
%
%   See also ZQ_SOSFILTER_STREAM, ZQ_SETTLED_STATE, ZQ_SOS2SS, FILTER.

if nargin ~= 3
  bad('Z, P and K are all required.');
end
z = values(z, 'Z');
p = values(p, 'P');
if ~isnumeric(k) || ~isreal(k) || ~isscalar(k) || ~isfinite(k)
  bad('K must be a real finite numeric scalar.');
end
if numel(z) > numel(p)
  bad('Z holds more zeros than P holds poles.');
end
[zc, zr] = conjugate_pairs(z, 'a complex zero has no conjugate among the zeros.');
[pc, pr] = conjugate_pairs(p, 'a complex pole has no conjugate among the poles.');
zr = [zr, zeros(1, numel(p) - numel(z))];
if mod(numel(p), 2) == 1
  pr(end + 1) = 0;
  zr(end + 1) = 0;
end

L = max(1, ceil(numel(p) / 2));
sos = repmat([1 0 0 1 0 0], L, 1);
for s = L:-1:1
  if isempty(pc) && isempty(pr)
    break;                        % no pole at all: the one section is a pure gain
  end
  % The pole nearest to the unit circle, the complex ones (one of each pair) before the real.
  [~, j] = min(abs(abs([pc, pr]) - 1));
  if j <= numel(pc)
    pole = pc(j);
    pc(j) = [];
  else
    pole = pr(j - numel(pc));
    pr(j - numel(pc)) = [];
  end
  [~, j] = min(abs([zc, zr] - pole));
  if j <= numel(zc)
    zero = zc(j);
    zc(j) = [];
  else
    zero = zr(j - numel(zc));
    zr(j - numel(zc)) = [];
  end
  % The counts of real poles and of real zeros stay even, so the partner asked for is there.
  if ~isreal(pole) && ~isreal(zero)
    den = pair(pole);
    num = pair(zero);
  elseif ~isreal(pole)
    den = pair(pole);
    [other, zr] = take_nearest(zr, pole);
    num = two(zero, other);
  elseif ~isreal(zero)
    num = pair(zero);
    [other, pr] = take_nearest(pr, zero);
    den = two(pole, other);
  else
    [other, pr] = take_nearest(pr, 1, @(v) abs(abs(v) - 1));
    den = two(pole, other);
    [next, zr] = take_nearest(zr, other);
    num = two(zero, next);
  end
  sos(s, :) = [num, den];
end
sos(sos == 0) = 0;                % +0 for every zero coefficient (a product with 0 may be -0)
g = double(k);
if nargout < 2
  sos(1, 1:3) = g * sos(1, 1:3);
end
end

function v = values(v, name)
% A numeric vector of finite values, or empty, as a 1 x n double row.
if ~isnumeric(v) || (~isempty(v) && ~isvector(v))
  bad(sprintf('%s must be a numeric vector.', name));
end
v = double(full(reshape(v, 1, [])));
if ~all(isfinite(v))
  bad(sprintf('%s must hold finite values.', name));
end
end

function [upper, reals] = conjugate_pairs(v, unpaired)
% The real values of v (real parts, where the imaginary part is within the tolerance of 0) and
% one value of each conjugate pair, the one above the real axis, as the mean of the two.
tol = 100 * eps;
is_real = abs(imag(v)) <= tol * abs(v);
reals = real(v(is_real));
upper = v(~is_real & imag(v) > 0);
lower = v(~is_real & imag(v) < 0);
if numel(upper) ~= numel(lower)
  bad(unpaired);
end
for j = 1:numel(upper)
  [gap, i] = min(abs(upper(j) - conj(lower)));
  if gap > tol * abs(upper(j))
    bad(unpaired);
  end
  upper(j) = (upper(j) + conj(lower(i))) / 2;
  lower(i) = [];
end
end

function [value, list] = take_nearest(list, target, distance)
% The value of list nearest to target (by |v - target|, or by distance(v) when given), and the
% list without it.
if nargin < 3
  d = abs(list - target);
else
  d = distance(list);
end
[~, j] = min(d);
value = list(j);
list(j) = [];
end

function c = pair(v)
% (z - v)(z - conj(v)) as [1, c1, c2].
c = [1, -2 * real(v), real(v) * real(v) + imag(v) * imag(v)];
end

function c = two(u, v)
% (z - u)(z - v) for real u and v, as [1, c1, c2].
c = [1, -(u + v), u * v];
end

function bad(message)
error('zq:badDesign', 'zq_zp2sos: %s', message);
end
