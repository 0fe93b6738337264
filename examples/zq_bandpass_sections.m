% ZQ_BANDPASS_SECTIONS  An EEG alpha band (8-12 Hz) kept by a band-pass of order 8 as sections.
%   To run: in Octave, pkg load zq (or addpath a native build's folder, build/dev/octave-native)
%   with the signal package installed for butter (the script loads it); in MATLAB, addpath the
%   folder of the built functions (matlab/ after zq_build), with the Signal Processing Toolbox;
%   then type the script's name.
%
%   BUTTER designs the Butterworth band-pass as zeros, poles and gain; ZQ_ZP2SOS groups them into
%   four second-order sections, the gain in the first (the signal package's zp2sos gives rows
%   with a0 = 0 on this design, which no filter runs); ZQ_SOSFILTER_STREAM runs them.  Sixteen
%   channels arrive half a second at a time, each sitting on its own offset; the stream starts
%   settled on the first samples (ZQ_SETTLED_STATE), so no channel rings at the start.  The
%   blocks must give what one call gives and what FILTER gives run section by section, bit for
%   bit, and the 10 Hz component must pass while 3 Hz and 30 Hz do not.

if exist('OCTAVE_VERSION', 'builtin') && ~exist('butter', 'file')
  pkg load signal
end
channels = 16;  rate = 250;  seconds = 20;  block = rate / 2;
t = (0:seconds * rate - 1) / rate;
offset = 50 * (1:channels)';
X = offset + sin(2 * pi * 10 * t) + 2 * sin(2 * pi * 3 * t) + 2 * sin(2 * pi * 30 * t) + ...
    0.1 * sin(2 * pi * 57.3 * t + (1:channels)');

% From the design to a settled stream, block by block into a preallocated output.
[z, p, k] = butter(4, [8 12] / (rate / 2), 'bandpass');
sos = zq_zp2sos(z, p, k);
Z0 = zq_settled_state(sos, X(:, 1));
Y = zeros(size(X));
Z = Z0;
for first = 1:block:numel(t)
  idx = first:min(first + block - 1, numel(t));
  [y, Z] = zq_sosfilter_stream(sos, X(:, idx), Z);
  Y(:, idx) = y;
end
[Y_whole, Z_whole] = zq_sosfilter_stream(sos, X, Z0);
if ~isequaln(Y, Y_whole) || ~isequaln(Z, Z_whole)
  error('zq:example', 'the blocks differ from one call');
end
fprintf('%d channels, %d s at %d Hz in blocks of %d samples: the same bits as one call\n', ...
        channels, seconds, rate, block);

% FILTER section after section, each section from its own two columns of the settled state.
R = X;
for s = 1:size(sos, 1)
  R = filter(sos(s, 1:3), sos(s, 4:6), R, Z0(:, 2 * s - 1:2 * s).', 2);
end
if ~isequaln(R, Y)
  error('zq:example', 'the sections differ from filter run section by section');
end
fprintf('the same bits as filter run section by section\n');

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
