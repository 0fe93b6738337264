function cases = test_sections()
% zq_sos2ss, and zq_settled_state on its cascades, with Octave's (or MATLAB's) own filter run
% section after section as the reference.
%
% Tolerance: the realisation runs each section's recurrence with filter's own state, but does not
% round alike: it folds each section's b0 into its input gain and into the gains through which
% the later sections read it (products of the b0 that lie between), and its sums start at +0 in a
% fixed order.  Each sample therefore differs by a few units in the last place of its terms, and
% each section carries such a difference on through its own decaying impulse response, which is
% long and has a large gain when its poles are close to 1; the differences stay a few thousand
% eps of the signal's scale for the designs here (docs/sections.md gives them).  TOL = 1e-10 of
% that scale leaves a wide margin for other hosts' filter, while a wrong coefficient, sign,
% section order or state layout gives differences of the order of the signal.
%
% The settled states are compared with each section's own, computed on its own from the level
% that the sections before it pass on (y = u * sum(b) / sum(a), then z1 = (b1 + b2) u -
% (a1 + a2) y and z2 = b2 u - a2 y), within the same TOL.  Solved section by section they meet
% it by the same margin; one solve of the whole I - A does not, for the low-pass of order 16
% with its gain in G, whose I - A is singular to working precision as a whole.
cases = {@realisation_matches_filter, @stream_handed_over_at_every_block, @gain_argument, ...
         @settled_start_gives_constant_output, @unstable_sections_warn, ...
         @integrator_section_has_no_settled_state, @settled_sections_refusals, @sos2ss_refusals};
end

function t = tol()
t = 1e-10;
end

function list = designs()
% {name, sos, g}: the sections a user brings, of orders 2 to 16, as a design tool gives them:
% each section with its own gain, or monic numerators and the whole gain in G.
[lp16, g16] = butterworth('low', 16, 1, 250, true);
[bp16, gb16] = butterworth('band', 8, [0.5 4], 250, true);
lp5 = butterworth('low', 5, 40, 1000, false);
lp5 = lp5([1 3 2], :);   % the first-order section between the other two
bp6 = butterworth('band', 3, [8 12], 1000, false);
list = {'band-pass 8-12 Hz at 1 kHz, order 2',         butterworth('band', 1, [8 12], 1000, false), 1
        'band-pass 8-12 Hz at 1 kHz, order 8',         butterworth('band', 4, [8 12], 1000, false), 1
        'band-pass 8-12 Hz at 1 kHz, order 12',        butterworth('band', 6, [8 12], 1000, false), 1
        'band-pass 0.5-4 Hz at 250 Hz, order 16, G',   bp16, gb16
        'low-pass 1 Hz at 250 Hz, order 16, G',        lp16, g16
        'high-pass 0.5 Hz at 250 Hz, order 4',         butterworth('high', 4, 0.5, 250, false), 1
        'low-pass, order 5, a first-order section',    lp5, 1
        'band-pass, order 6, a0 = 4 and -2',           [4 * bp6(1, :); bp6(2, :); -2 * bp6(3, :)], 1};
end

function [sos, g] = butterworth(kind, n, f, fs, gain_in_g)
% A Butterworth low-pass or high-pass of order n (cut-off f), or band-pass of order 2n (band
% f(1) to f(2)), at the sampling rate fs, as sections built from its poles: the analog
% prototype's poles on the left half of the unit circle, moved to the band, then to z by the
% bilinear transform at pre-warped frequencies.  Gain 1 at zero frequency (low-pass), at the
% Nyquist frequency (high-pass) or at the centre of the band (band-pass).  With gain_in_g
% false each section has gain 1 there on its own and g = 1; with it true the numerators are
% monic, the band-pass ones pair both zeros at 1 or both at -1 (as zp2sos pairs them), and g
% holds the whole gain.
p = exp(1i * pi * (2 * (1:n) + n - 1) / (2 * n));
e = 2 * fs * tan(pi * f / fs);
switch kind
  case 'low'
    s = e * p;
    at = 1;
  case 'high'
    s = e ./ p;
    at = -1;
  case 'band'
    q = p * (e(2) - e(1)) / 2;
    s = [q + sqrt(q.^2 - prod(e)), q - sqrt(q.^2 - prod(e))];
    at = exp(2i * atan(sqrt(prod(e)) / (2 * fs)));
end
z = (2 * fs + s) ./ (2 * fs - s);
pairs = z(imag(z) > 1e-12);                  % one pole of each pair: a second-order section
single = real(z(abs(imag(z)) <= 1e-12));     % a real pole: a first-order section
den = [ones(numel(pairs), 1), -2 * real(pairs(:)), abs(pairs(:)).^2
       ones(numel(single), 1), -single(:), zeros(numel(single), 1)];
L = size(den, 1);
switch kind
  case 'low'
    num = repmat([1 2 1], L, 1);
    num(numel(pairs) + 1:end, :) = repmat([1 1 0], numel(single), 1);
  case 'high'
    num = repmat([1 -2 1], L, 1);
    num(numel(pairs) + 1:end, :) = repmat([1 -1 0], numel(single), 1);
  case 'band'
    num = repmat([1 0 -1], L, 1);
    if gain_in_g
      half = floor(L / 2);
      num(1:2 * half, :) = [repmat([1 -2 1], half, 1); repmat([1 2 1], half, 1)];
    end
end
u = [1; 1 / at; 1 / at^2];
h = abs((num * u) ./ (den * u));             % each section's gain where the filter has gain 1
if gain_in_g
  sos = [num, den];
  g = 1 / prod(h);
else
  sos = [num ./ h, den];
  g = 1;
end
end

function [Y, Zf] = by_sections(sos, g, X, Z)
% filter run section after section along dimension 2, G in section 1's numerator, with each
% section's state in its two columns of Z (D x 2L).
Y = X;
Zf = Z;
for s = 1:size(sos, 1)
  b = sos(s, 1:3);
  if s == 1
    b = g * b;
  end
  [Y, zf] = filter(b, sos(s, 4:6), Y, Z(:, 2 * s - 1:2 * s).', 2);
  Zf(:, 2 * s - 1:2 * s) = zf.';
end
end

function Z = settled_by_sections(sos, g, x0)
% Each section's settled state on its own, from the level the sections before it pass on.
L = size(sos, 1);
Z = zeros(numel(x0), 2 * L);
u = x0;
for s = 1:L
  b = sos(s, 1:3) / sos(s, 4);
  a = sos(s, 4:6) / sos(s, 4);
  if s == 1
    b = g * b;
  end
  y = u * sum(b) / sum(a);
  Z(:, 2 * s - 1) = (b(2) + b(3)) * u - (a(2) + a(3)) * y;
  Z(:, 2 * s) = b(3) * u - a(3) * y;
  u = y;
end
end

function restore = no_unstable_warning()
% While the result lives, a warning of an unstable design is an error: the designs are stable.
saved = warning();
restore = onCleanup(@() warning(saved));
warning('error', 'zq:unstableTransferFunction');
end

function realisation_matches_filter()
% Output and final state, from a state that is not zero, against filter section by section;
% the coefficient shapes, and the block triangular A that zq_settled_state relies on.
quiet = no_unstable_warning(); %#ok<NASGU>
randn('state', 31);
list = designs();
for k = 1:size(list, 1)
  [sos, g] = deal(list{k, 2:3});
  [A, B, C, D] = zq_sos2ss(sos, g);
  K = 2 * size(sos, 1);
  assert(isequal(size(A), [K K]) && isequal(size(B), [1 K]) && isequal(size(C), [K 1]) && ...
         isscalar(D), '%s: coefficient shapes', list{k, 1});
  [i, j] = find(A);
  assert(all(ceil(i / 2) <= ceil(j / 2)), '%s: A is not block upper triangular', list{k, 1});
  X = randn(3, 600);
  Zi = randn(3, K);
  [Y1, Zf1] = by_sections(sos, g, X, Zi);
  [Y2, Zf2] = zq_statefilter_stream(A, B, C, D, X, Zi);
  scale = max(abs([Y1(:); Zf1(:)]));
  zq_assert_close(Y2, Y1, scale, tol(), [list{k, 1} ', Y']);
  zq_assert_close(Zf2, Zf1, scale, tol(), [list{k, 1} ', final state']);
end
end

function stream_handed_over_at_every_block()
% A stream starts in one and goes on in the other, at every split point, both ways round: the
% order-5 low-pass with its first-order section in the middle, and a gain G, so that the state
% of every kind of section, and of section 1 with G, is handed over.
randn('state', 32);
list = designs();
sos = list{7, 2};
g = 0.75;
[A, B, C, D] = zq_sos2ss(sos, g);
X = randn(2, 30);
Zi = randn(2, 6);
[Y, Zf] = by_sections(sos, g, X, Zi);
scale = max(abs([Y(:); Zf(:)]));
for cut = 0:size(X, 2)
  first = X(:, 1:cut);
  rest = X(:, cut + 1:end);
  [Y1, S] = by_sections(sos, g, first, Zi);
  [Y2, S] = zq_statefilter_stream(A, B, C, D, rest, S);
  zq_assert_close([Y1, Y2], Y, scale, tol(), sprintf('filter then stream, split at %d, Y', cut));
  zq_assert_close(S, Zf, scale, tol(), sprintf('filter then stream, split at %d, state', cut));
  [Y1, S] = zq_statefilter_stream(A, B, C, D, first, Zi);
  [Y2, S] = by_sections(sos, g, rest, S);
  zq_assert_close([Y1, Y2], Y, scale, tol(), sprintf('stream then filter, split at %d, Y', cut));
  zq_assert_close(S, Zf, scale, tol(), sprintf('stream then filter, split at %d, state', cut));
end
end

function gain_argument()
% G acts as a factor of section 1's numerator, bit for bit; without G the gain is 1.
list = designs();
sos = list{4, 2};
g = list{4, 3};
folded = [g * sos(1, 1:3), sos(1, 4:6); sos(2:end, :)];
got = cell(1, 4);
want = cell(1, 4);
[got{:}] = zq_sos2ss(sos, g);
[want{:}] = zq_sos2ss(folded);
for k = 1:4
  zq_assert_bits(got{k}, want{k}, sprintf('G given against G folded into row 1, output %d', k));
end
[got{:}] = zq_sos2ss(sos);
[want{:}] = zq_sos2ss(sos, 1);
for k = 1:4
  zq_assert_bits(got{k}, want{k}, sprintf('no G against G = 1, output %d', k));
end
% An integer G, as MATLAB users pass it, is taken as its value.
[got{:}] = zq_sos2ss(sos, int8(-3));
[want{:}] = zq_sos2ss(sos, -3);
zq_assert_bits([got{2}, got{4}], [want{2}, want{4}], 'G = int8(-3)');
end

function settled_start_gives_constant_output()
% From the settled state, a constant input gives x0 * H(1) from the first column on, in the
% stream and in filter section by section, and leaves the state where it was; the state is each
% section's own.  Both forms of zq_settled_state: the realisation's (A, B, x0) and the
% sections' own (sos, x0), G folded into row 1.
quiet = no_unstable_warning(); %#ok<NASGU>
x0 = [1; -3; 500; 0];
X = repmat(x0, 1, 300);
list = designs();
for k = [2 4 5 6 7 8]
  [sos, g] = deal(list{k, 2:3});
  [A, B, C, D] = zq_sos2ss(sos, g);
  folded = [g * sos(1, 1:3), sos(1, 4:6); sos(2:end, :)];
  want = settled_by_sections(sos, g, x0);
  gain = g * prod(sum(sos(:, 1:3), 2) ./ sum(sos(:, 4:6), 2));
  scale = max(abs([x0; want(:)]));
  forms = {'(A, B, x0)', zq_settled_state(A, B, x0); '(sos, x0)', zq_settled_state(folded, x0)};
  for f = 1:2
    [form, Z] = deal(forms{f, :});
    label = [list{k, 1} ', ' form];
    zq_assert_close(Z, want, scale, tol(), [label ', settled state']);
    [Y, Zf] = zq_statefilter_stream(A, B, C, D, X, Z);
    zq_assert_close(Y, repmat(x0 * gain, 1, 300), scale, tol(), [label ', Y']);
    zq_assert_close(Zf, Z, scale, tol(), [label ', final state']);
    zq_assert_close(by_sections(sos, g, X, Z), repmat(x0 * gain, 1, 300), scale, tol(), ...
                 [label ', filter from Z']);
  end
end
end

function unstable_sections_warn()
% A pole on or outside the unit circle in any section: a warning with the largest radius, and
% the realisation all the same (its stream is filter's, section by section); poles just inside
% warn of nothing.  zq_settled_state warns too, and still returns the state at which
% the filter would rest.
stable = [1 2 1 1 -1.8 0.81];                        % a double pole at 0.9
message = @(r, s) sprintf(['zq_sos2ss: a pole on or outside the unit circle (largest pole ' ...
                           'radius %s, in section %d): the filter is not stable.'], r, s);
cases = {[1 0 0 1 -1 0],                 message('1', 1)    % an integrator, first order
         [1 0 0 1 -2 1],                 message('1', 1)    % a double pole at 1
         [stable; 1 0 0 1 1 0],          message('1', 2)    % a pole at -1
         [stable; 1 0 0 1 0 1],          message('1', 2)    % poles at i and -i
         [stable; 2 0 0 2 -5 2; stable], message('2', 2)    % poles at 2 and 0.5, a0 = 2
         [1 0 0 1 0 -1.21; 1 0 0 1 0 4], message('2', 2)};  % poles at +-1.1 and +-2i
x = [1 0.5 -2 0 0 3 1 -1];
for k = 1:size(cases, 1)
  [got, out] = zq_assert_warning('zq:unstableTransferFunction', @zq_sos2ss, cases(k, 1), 4);
  assert(strcmp(got, cases{k, 2}), 'case %d: "%s", expected "%s"', k, got, cases{k, 2});
  K = size(out{1}, 1);
  [Y, ~] = zq_statefilter_stream(out{:}, x, zeros(1, K));
  want = by_sections(cases{k, 1}, 1, x, zeros(1, K));
  zq_assert_close(Y, want, max(abs(want)), tol(), sprintf('case %d, the realisation returned', k));
end
quiet = no_unstable_warning(); %#ok<NASGU>
zq_sos2ss([stable; 1 0 0 1 0 0.999999; 1 0 0 1 -1.999998 0.999998000001]);   % 0.999999
clear quiet;
% An unstable cascade's settled state, with its warning: poles at 2 and 0.5, then 0.9 twice.
[~, out] = zq_assert_warning('zq:unstableTransferFunction', @zq_sos2ss, ...
                             {[2 0 0 2 -5 2; stable]}, 2);
[got, Z] = zq_assert_warning('zq:unstableFilter', @zq_settled_state, [out, {[1; 2]}], 1);
assert(strcmp(got, ['zq_settled_state: the filter is unstable (largest pole radius 2, on or ' ...
                    'outside the unit circle): a stream does not come back to this state ' ...
                    'after the least disturbance.']), 'zq_settled_state warned "%s"', got);
want = settled_by_sections([2 0 0 2 -5 2; stable], 1, [1; 2]);
zq_assert_close(Z{1}, want, max(abs(want(:))), tol(), 'unstable cascade, settled state');
[got, Z] = zq_assert_warning('zq:unstableFilter', @zq_settled_state, ...
                             {[2 0 0 2 -5 2; stable], [1; 2]}, 1);
assert(strncmp(got, 'zq_settled_state: the filter is unstable (largest pole radius 2,', 64), ...
       'zq_settled_state(sos, x0) warned "%s"', got);
zq_assert_close(Z{1}, want, max(abs(want(:))), tol(), 'unstable cascade, (sos, x0)');
end

function integrator_section_has_no_settled_state()
% A section with a pole at 1 anywhere in the cascade: no settled state, as for zq_tf2ss's
% integrator, and not the warning of an unstable filter; in both forms of zq_settled_state, the
% pole at 1 exact or in coefficients rounded from it (1 - 1.9 + 0.9 is 1.1e-16, not 0).
no_rest = ['zq_settled_state: the filter has no settled state (I - A is singular: a pole at 1, ' ...
           'as of an integrator).'];
no_rest_sections = ['zq_settled_state: the filter has no settled state (a pole at 1 in a ' ...
                    'section, as of an integrator).'];
stable = [1 2 1 1 -1.8 0.81];
for sos = {[stable; 1 0 0 1 -1 0], [1 0 -1 1 -1.5 0.5; stable], [stable; stable; 1 -1 0 1 -2 1], ...
           [stable; 2 0 0 2 -3.8 1.8]}
  [~, out] = zq_assert_warning('zq:unstableTransferFunction', @zq_sos2ss, sos, 2);
  zq_assert_error('zq:noSettledState', no_rest, @zq_settled_state, [out, {[1; 2]}]);
  zq_assert_error('zq:noSettledState', no_rest_sections, @zq_settled_state, [sos, {[1; 2]}]);
end
end

function settled_sections_refusals()
% zq_settled_state(sos, x0): the sections' own refusals, and the level's.
cases = {{'abcdef', 1},                 'SOS must be an L x 6 real numeric matrix of finite values, L >= 1.'
         {[1 0 0 1 0 0] * 1i, 1},       'SOS must be an L x 6 real numeric matrix of finite values, L >= 1.'
         {zeros(0, 6), 1},              'SOS must be an L x 6 real numeric matrix of finite values, L >= 1.'
         {[1 0 0 1 0], 1},              'SOS must be an L x 6 real numeric matrix of finite values, L >= 1.'
         {[1 0 0 1 NaN 0], 1},          'SOS must be an L x 6 real numeric matrix of finite values, L >= 1.'
         {[1 0 0 1 0 0; 1 0 0 0 1 0], 1}, 'a0 (column 4 of SOS) must not be 0 in any section.'
         {[1 0 0 1 0 0], [1 2]},        'X0 must be a real numeric D x 1 column.'
         {[1 0 0 1 0 0], true},         'X0 must be a real numeric D x 1 column.'
         {[1 0 0 1 0 0]},               'give A, B and X0, or SOS and X0.'};
for k = 1:size(cases, 1)
  zq_assert_error('zq:badSettledInput', ['zq_settled_state: ' cases{k, 2}], @zq_settled_state, ...
                  cases{k, 1});
end
end

function sos2ss_refusals()
cases = {{},                         'SOS is required.'
         {'abcdef'},                 'SOS must be a real numeric matrix.'
         {true(1, 6)},               'SOS must be a real numeric matrix.'
         {[1 0 0 1 0 0] * 1i},       'SOS must be a real numeric matrix.'
         {{1 0 0 1 0 0}},            'SOS must be a real numeric matrix.'
         {[]},                       'SOS must hold at least one section.'
         {zeros(0, 6)},              'SOS must hold at least one section.'
         {[1 0 0 1 0]},              'SOS must be L x 6, one row [b0 b1 b2 a0 a1 a2] per section.'
         {[1 0 0 1 0 0]'},           'SOS must be L x 6, one row [b0 b1 b2 a0 a1 a2] per section.'
         {ones(2, 6, 2)},            'SOS must be L x 6, one row [b0 b1 b2 a0 a1 a2] per section.'
         {[1 0 0 1 0 0; 1 NaN 0 1 0 0]}, 'SOS must hold finite values.'
         {[1 0 0 1 -Inf 0]},         'SOS must hold finite values.'
         {[1 0 0 1 0 0; 1 0 0 0 1 0]}, 'a0 (column 4 of SOS) must not be 0 in any section.'
         {[1 0 0 1 0 0], [1 2]},     'G must be a real finite numeric scalar.'
         {[1 0 0 1 0 0], []},        'G must be a real finite numeric scalar.'
         {[1 0 0 1 0 0], Inf},       'G must be a real finite numeric scalar.'
         {[1 0 0 1 0 0], 2i},        'G must be a real finite numeric scalar.'
         {[1 0 0 1 0 0], true},      'G must be a real finite numeric scalar.'
         {[1 0 0 1 0 0], 'g'},       'G must be a real finite numeric scalar.'};
for k = 1:size(cases, 1)
  zq_assert_error('zq:badSections', ['zq_sos2ss: ' cases{k, 2}], @zq_sos2ss, cases{k, 1});
end
end
