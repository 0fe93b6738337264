% ZQ_REREFERENCE  Per-channel gain and common average reference with the broadcast operators.
%   To run: in Octave, pkg load zq (or addpath a native build's folder, build/dev/octave-native);
%   in MATLAB, addpath the folder of the built functions (matlab/ after zq_build); then type
%   the script's name.
%
%   A 16-channel recording in the raw units of its converter is calibrated with one gain per
%   channel (a column operand of ZQ_BCAST_TIMES: one value per row), then re-referenced to the
%   common average: at each sample, the mean over the channels is subtracted from every channel
%   (a row operand of ZQ_BCAST_PLUS: one value per column), which removes what all electrodes
%   pick up alike.  Each result must be, bit for bit, what the element-wise operators give with
%   implicit expansion, and the common signal must be gone.

channels = 16;  samples = 5000;  rate = 1000;
randn('state', 2);
t = (0:samples - 1) / rate;
common = 40 * sin(2 * pi * 50 * t);                  % mains hum, the same on every electrode
own = randn(channels, samples) .* (1:channels)';     % each channel's own activity, in microvolts
gain = 0.25 + (1:channels)' / 64;                    % microvolts per converter unit
raw = (own + common) ./ gain;

calibrated = zq_bcast_times(raw, gain);                       % microvolts
referenced = zq_bcast_plus(calibrated, -mean(calibrated, 1));

fprintf('%d channels x %d samples: gains %.3f to %.3f, then the common average subtracted\n', ...
        channels, samples, gain(1), gain(end));
if ~isequal(typecast(calibrated(:), 'uint64'), typecast(reshape(raw .* gain, [], 1), 'uint64')) || ...
   ~isequal(typecast(referenced(:), 'uint64'), ...
            typecast(reshape(calibrated - mean(calibrated, 1), [], 1), 'uint64'))
  error('zq:example', 'the broadcasts differ from the element-wise operators');
end
% What is left is each channel's own activity less its average over the channels.
expected = own - mean(own, 1);
residue = max(abs(referenced(:) - expected(:)));
hum = @(Y) abs(Y * exp(-2i * pi * 50 * t(:))) / samples * 2;    % amplitude at 50 Hz
fprintf('50 Hz on channel 1: %.2f microvolts before, %.3f after (its own activity: %.3f)\n', ...
        hum(calibrated(1, :)), hum(referenced(1, :)), hum(expected(1, :)));
if residue > 1e-12 * max(abs(calibrated(:)))
  error('zq:example', 'the common signal is not removed: %g left', residue);
end
fprintf('the same bits as .* and - with implicit expansion; the common signal removed\n');
