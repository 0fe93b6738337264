% ZQ_BANDPASS_SECTIONS  An EEG alpha band (8-12 Hz) taken out with a band-pass of order 8.
%   The filter is designed as four second-order sections (a Butterworth band-pass built from its
%   poles, zeros at 1 and -1, gain 1 at the centre of the band) and realised as one filter of
%   order 8 with ZQ_SOS2SS.  Sixteen channels arrive half a second at a time, each sitting on its
%   own offset; the stream starts settled on the first samples (ZQ_SETTLED_STATE), so no channel
%   rings at the start.  The blocks must give what one call gives, the filter must match FILTER
%   run section by section, and the 10 Hz component must pass while 3 Hz and 30 Hz do not.

channels = 16;  rate = 250;  seconds = 20;  block = rate / 2;
t = (0:seconds * rate - 1) / rate;
offset = 50 * (1:channels)';
X = offset + sin(2 * pi * 10 * t) + 2 * sin(2 * pi * 3 * t) + 2 * sin(2 * pi * 30 * t) + ...
    0.1 * sin(2 * pi * 57.3 * t + (1:channels)');

% The sections: the analog band-pass prototype's poles, pre-warped edges, the bilinear map.
n = 4;
e = 2 * rate * tan(pi * [8 12] / rate);
p = exp(1i * pi * (2 * (1:n) + n - 1) / (2 * n)) * (e(2) - e(1)) / 2;
s = [p + sqrt(p .^ 2 - prod(e)), p - sqrt(p .^ 2 - prod(e))];
z = (2 * rate + s) ./ (2 * rate - s);
z = z(imag(z) > 0);
sos = [repmat([1 0 -1], n, 1), ones(n, 1), -2 * real(z(:)), abs(z(:)) .^ 2];
u = exp(-2i * atan(sqrt(prod(e)) / (2 * rate)));          % z^-1 at the centre of the band
g = 1 / abs(prod((1 - u ^ 2) ./ (1 + sos(:, 5) * u + sos(:, 6) * u ^ 2)));
[A, b, c, d] = zq_sos2ss(sos, g);

Z0 = zq_settled_state(A, b, X(:, 1));
Y = zeros(channels, 0);
Z = Z0;
for k = 1:numel(t) / block
  [y, Z] = zq_statefilter_stream(A, b, c, d, X(:, (k - 1) * block + 1:k * block), Z);
  Y = [Y, y]; %#ok<AGROW>
end
[Y_whole, Z_whole] = zq_statefilter_stream(A, b, c, d, X, Z0);
if ~isequal(typecast(Y(:), 'uint64'), typecast(Y_whole(:), 'uint64')) || ...
   ~isequal(typecast(Z(:), 'uint64'), typecast(Z_whole(:), 'uint64'))
  error('zq:example', 'the blocks differ from one call');
end
fprintf('%d channels, %d s at %d Hz in blocks of %d samples: the same bits as one call\n', ...
        channels, seconds, rate, block);

% The same cascade with filter, section after section, from the same settled state: equal up
% to rounding (the two order their sums differently).
R = X;
for k = 1:n
  num = sos(k, 1:3);
  if k == 1
    num = g * num;
  end
  R = filter(num, sos(k, 4:6), R, Z0(:, 2 * k - 1:2 * k).', 2);
end
err = max(abs(R(:) - Y(:))) / max(abs(X(:)));
fprintf('against filter run section by section: %.1e of the signal''s scale\n', err);
if err > 1e-10
  error('zq:example', 'the sections differ from filter');
end

% Settled: the offsets, outside the band, give no start-up transient.
start = max(abs(Y(:, 1:rate / 5)), [], 2);
if any(start > 3)
  error('zq:example', 'a channel rings at the start: %g', max(start));
end
% The band: the amplitude at 3, 10 and 30 Hz over the last ten seconds (whole cycles of each).
last = t >= seconds - 10;
amp = @(f) 2 * abs(mean(Y(:, last) .* exp(-2i * pi * f * t(last)), 2));
fprintf('amplitude per channel at 3, 10 and 30 Hz: %.3f, %.3f, %.3f (in: 2, 1, 2)\n', ...
        mean(amp(3)), mean(amp(10)), mean(amp(30)));
if any(abs(amp(10) - 1) > 0.05) || any(amp(3) > 0.05) || any(amp(30) > 0.05)
  error('zq:example', 'the band-pass does not pass 10 Hz alone');
end
