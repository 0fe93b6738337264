function cases = test_zp2sos()
% zq_zp2sos: its grouping rules on small designs whose sections are exact, the designs of the
% signal package's butter, cheby1 and ellip (orders 1 to 16; low-pass, high-pass, band-pass,
% band-stop) against their own zeros, poles and gain and against SciPy's zpk2sos run as a peer,
% and the refusals.
%
% Peers: the designs need the signal package (Debian's octave-signal; MATLAB's Signal Processing
% Toolbox), the comparison SciPy (python3-scipy, for the system's /usr/bin/python3).  Without
% them a case prints a SKIP line with the reason and passes, unless ZQ_REQUIRE_PEERS is 1, as CI
% sets it, which makes a missing peer a failure.
%
% What is compared with SciPy: both follow the same pairing and ordering rules, but each rounds
% its own way in the last digits (a pair's coefficients, the gain put into section 1), and where
% two sections' poles lie at the same distance from the unit circle the rules leave their order
% to the order of the input, which the two need not keep alike.  So each section must match
% SciPy's section in the same row to 1e-12 (every coefficient is at most 4 in size), or, only
% among rows whose poles tie in that distance to 1e-9, a section of another of those rows.  A
% wrong pairing or order changes coefficients by far more than that on these designs.
cases = {@grouping_rules, @gain_and_forms, @response_of_designs, @sections_match_scipy, ...
         @zp2sos_refusals};
end

function grouping_rules()
% {z, p, k, sections}: values exact in binary, so that each expected row is exact.  Each case
% shows one rule: which pole starts a section, which zero it takes, its partners, the padding.
cases = {
  % A complex pole with a real zero takes its conjugate and the next real zero nearest to it;
  % an odd count gets a pole and a zero at the origin, here in the last section (0.875 is the
  % pole nearest to the unit circle) with the real zero nearest to that pole's partner, 0.
  [1, -1, 0.5], [0.5 + 0.5i, 0.5 - 0.5i, 0.875], 2, ...
      [1 0.5 -0.5 1 -1 0.5; 1 -1 0 1 -0.875 0]
  % A real pole with a complex zero takes the zero's conjugate and the real pole nearest to the
  % zero (0.5, not the pole -0.25 nearer to the unit circle); then two real poles, nearest to
  % the circle first, each products with 0 written as +0.
  [0.75 + 0.25i, 0.75 - 0.25i, -1, 0], [0.875, 0.5, -0.25, 0], 1, ...
      [1 1 0 1 0.25 0; 1 -1.5 0.625 1 -1.375 0.4375]
  % Complex poles with complex zeros, each with its conjugate, the pole pair nearer to the
  % circle last; zeros given in any order, as a column.
  [-1; 1i; -1; -1i], [0.5 - 0.5i, 0.9i, -0.9i, 0.5 + 0.5i], 1, ...
      [1 2 1 1 -1 0.5; 1 0 1 1 0 0.9 * 0.9]
  % Fewer zeros than poles: the rest at the origin.
  [], [0.5 + 0.5i, 0.5 - 0.5i], 3, [1 0 0 1 -1 0.5]
  -0.5, [0.25, -0.75, 0.5], 1, [1 0 0 1 -0.25 0; 1 0.5 0 1 0.25 -0.375]
  % Real values held as complex (as butter returns some), and conjugates a few eps apart.
  complex([1 1]), complex([0.5 0.25]), 1, [1 -2 1 1 -0.75 0.125]
  % (their mean 0.5 + (0.5 + 2 eps) i, rounded as a pair's formula rounds it)
  [], [0.5 + 0.5i, 0.5 - (0.5 + 4 * eps) * 1i], 1, ...
      [1 0 0 1 -1 0.25 + (0.5 + 2 * eps) * (0.5 + 2 * eps)]
  % No pole: the one section of a pure gain.
  [], [], -4, [1 0 0 1 0 0]};
for c = 1:size(cases, 1)
  [z, p, k, want] = deal(cases{c, :});
  [sos, g] = zq_zp2sos(z, p, k);
  zq_assert_bits(sos, want, sprintf('case %d, sections', c));
  zq_assert_bits(g, k, sprintf('case %d, gain', c));
end
end

function gain_and_forms()
% With one result the gain is section 1's numerator times K, bit for bit, every other row as with
% two results; K of another class is taken as its value.
z = [1, 1, -1];
p = [0.5 + 0.25i, 0.5 - 0.25i, 0.3];
[sos, g] = zq_zp2sos(z, p, 0.1);
one = zq_zp2sos(z, p, 0.1);
zq_assert_bits(one, [g * sos(1, 1:3), sos(1, 4:6); sos(2:end, :)], 'the gain in section 1');
[sos8, g8] = zq_zp2sos(single(z), p, int8(3));
zq_assert_bits(sos8, sos, 'single zeros');
zq_assert_bits(g8, 3, 'an int8 gain');
end

function ok = peer_missing(why)
% A case that needs a peer prints SKIP and passes, or fails where peers are required.
if strcmp(getenv('ZQ_REQUIRE_PEERS'), '1')
  error('zq:test', 'ZQ_REQUIRE_PEERS=1, but %s', why);
end
fprintf('SKIP %s\n', why);
ok = false;
end

function [list, ok] = designs()
% {name, z, p, k}: butter, cheby1 and ellip, low-pass and high-pass of orders 1 to 16, band-pass
% and band-stop of orders 2 to 16, at edges that move with the order (low edges put the poles
% close to 1).
list = {};
ok = true;
if exist('OCTAVE_VERSION', 'builtin')
  try
    pkg('load', 'signal');
  catch
  end
end
if ~exist('butter', 'file') || ~exist('ellip', 'file')
  ok = peer_missing('the signal package is not installed (octave-signal): no designs to compare');
  return;
end
edges = {0.02, 0.1, 0.3, 0.6};
bands = {[0.016 0.06], [0.1 0.35], [0.3 0.7], [0.05 0.15]};
families = {'butter', @(n, w, varargin) butter(n, w, varargin{:})
            'cheby1', @(n, w, varargin) cheby1(n, 1, w, varargin{:})
            'ellip',  @(n, w, varargin) ellip(n, 0.5, 60, w, varargin{:})};
for f = 1:size(families, 1)
  design = families{f, 2};
  for n = 1:16
    w = edges{mod(n, 4) + 1};
    [z, p, k] = design(n, w);
    list(end + 1, :) = {sprintf('%s low-pass, order %d', families{f, 1}, n), z, p, k}; %#ok<AGROW>
    [z, p, k] = design(n, w, 'high');
    list(end + 1, :) = {sprintf('%s high-pass, order %d', families{f, 1}, n), z, p, k}; %#ok<AGROW>
  end
  for n = 1:8
    w = bands{mod(n, 4) + 1};
    [z, p, k] = design(n, w);
    list(end + 1, :) = {sprintf('%s band-pass, order %d', families{f, 1}, 2 * n), z, p, k}; %#ok<AGROW>
    [z, p, k] = design(n, w, 'stop');
    list(end + 1, :) = {sprintf('%s band-stop, order %d', families{f, 1}, 2 * n), z, p, k}; %#ok<AGROW>
  end
end
end

function d = distance(sos)
% Per section, the least distance of its poles from the unit circle: a complex pair's radius is
% sqrt(a2), more accurate than roots gives it.
d = zeros(size(sos, 1), 1);
for s = 1:size(sos, 1)
  a = sos(s, 4:6);
  if a(2)^2 < 4 * a(3)
    d(s) = abs(sqrt(a(3)) - 1);
  else
    d(s) = min(abs(abs(roots(a)) - 1));
  end
end
end

function response_of_designs()
% Each design's sections: real, a0 = b0 = 1, ordered from the poles farthest from the unit
% circle to the nearest, and with G the response of the design's own zeros, poles and gain,
% H(w) = k prod(1 - z e^-iw) / prod(1 - p e^-iw), on a grid over 0 to pi.
[list, ok] = designs();
if ~ok
  return;
end
w = linspace(0, pi, 777).';
u = exp(-1i * w);
for c = 1:size(list, 1)
  [name, z, p, k] = deal(list{c, :});
  [sos, g] = zq_zp2sos(z, p, k);
  L = size(sos, 1);
  assert(isreal(sos) && L == ceil(numel(p) / 2), '%s: %d sections', name, L);
  assert(all(sos(:, 1) == 1) && all(sos(:, 4) == 1), '%s: b0 or a0 is not 1', name);
  d = distance(sos);
  assert(all(diff(d) <= 1e-9), '%s: sections out of order, distances %s', name, mat2str(d', 3));
  want = k * ones(size(w));
  for j = 1:numel(z)
    want = want .* (1 - z(j) * u);
  end
  for j = 1:numel(p)
    want = want ./ (1 - p(j) * u);
  end
  powers = [ones(size(u)), u, u.^2];
  got = g * ones(size(w));
  for s = 1:L
    got = got .* (powers * sos(s, 1:3).') ./ (powers * sos(s, 4:6).');
  end
  err = max(abs(got - want)) / max(abs(want));
  assert(err <= 1e-9, '%s: the response differs by %g of its peak', name, err);
end
end

function sections_match_scipy()
[list, ok] = designs();
if ~ok
  return;
end
python = '/usr/bin/python3';
if ~exist(python, 'file')
  python = 'python3';
end
[status, ~] = system(sprintf('"%s" -c "import scipy.signal" 2>&1', python));
if status ~= 0
  peer_missing(sprintf('SciPy is not installed for %s (python3-scipy): no peer to compare', ...
                       python));
  return;
end
source = [tempname() '.txt'];
target = [tempname() '.txt'];
cleanup = onCleanup(@() delete_files(source, target));
fid = fopen(source, 'w');
for c = 1:size(list, 1)
  [~, z, p, k] = deal(list{c, :});
  fprintf(fid, 'z%s\np%s\nk %.17g\n', sprintf(' %.17g %.17g', [real(z(:)), imag(z(:))].'), ...
          sprintf(' %.17g %.17g', [real(p(:)), imag(p(:))].'), k);
end
fclose(fid);
peer = fullfile(fileparts(mfilename('fullpath')), 'zpk2sos_peer.py');
[status, output] = system(sprintf('"%s" "%s" "%s" "%s" 2>&1', python, peer, source, target));
assert(status == 0, 'zpk2sos_peer.py failed: %s', output);
numbers = sscanf(fileread(target), '%f');
at = 0;
for c = 1:size(list, 1)
  [name, z, p, k] = deal(list{c, :});
  L = numbers(at + 1);
  theirs = reshape(numbers(at + 2:at + 1 + 6 * L), 6, L).';
  at = at + 1 + 6 * L;
  [sos, g] = zq_zp2sos(z, p, k);
  assert(L == size(sos, 1), '%s: %d sections, SciPy %d', name, size(sos, 1), L);
  theirs(1, 1:3) = theirs(1, 1:3) / g;
  d = distance(sos);
  free = true(1, L);
  for s = 1:L
    tied = find(free & abs(d.' - d(s)) <= 1e-9);
    gaps = max(abs(theirs(tied, :) - sos(s, :)), [], 2);
    [gap, j] = min(gaps);
    assert(gap <= 1e-12, ['%s: section %d is %s, SciPy''s nearest among the tied rows %s ' ...
           '(%s)'], name, s, mat2str(sos(s, :), 6), mat2str(theirs(tied(j), :), 6), ...
           mat2str(tied));
    free(tied(j)) = false;
  end
end
assert(at == numel(numbers), 'SciPy gave %d numbers, %d read', numel(numbers), at);
end

function delete_files(varargin)
for f = varargin
  if exist(f{1}, 'file')
    delete(f{1});
  end
end
end

function zp2sos_refusals()
pair = [0.5 + 0.5i, 0.5 - 0.5i];
cases = {{},                        'Z, P and K are all required.'
         {[], pair},                'Z, P and K are all required.'
         {'a', pair, 1},            'Z must be a numeric vector.'
         {true, pair, 1},           'Z must be a numeric vector.'
         {{1}, pair, 1},            'Z must be a numeric vector.'
         {ones(2), ones(1, 4), 1},  'Z must be a numeric vector.'
         {1, ones(2, 2, 2), 1},     'P must be a numeric vector.'
         {[1 NaN], pair, 1},        'Z must hold finite values.'
         {1, [0.5 Inf], 1},         'P must hold finite values.'
         {[], pair, [1 2]},         'K must be a real finite numeric scalar.'
         {[], pair, []},            'K must be a real finite numeric scalar.'
         {[], pair, 1i},            'K must be a real finite numeric scalar.'
         {[], pair, NaN},           'K must be a real finite numeric scalar.'
         {[], pair, true},          'K must be a real finite numeric scalar.'
         {[1 2 3], pair, 1},        'Z holds more zeros than P holds poles.'
         {[1, 1i], pair, 1},        'a complex zero has no conjugate among the zeros.'
         {[1i, 1i], pair, 1},       'a complex zero has no conjugate among the zeros.'
         {[], [pair, 0.2i], 1},     'a complex pole has no conjugate among the poles.'
         {[], [0.5 + 0.5i, 0.5 - 0.501i], 1}, 'a complex pole has no conjugate among the poles.'};
for c = 1:size(cases, 1)
  zq_assert_error('zq:badDesign', ['zq_zp2sos: ' cases{c, 2}], @zq_zp2sos, cases{c, 1});
end
end
