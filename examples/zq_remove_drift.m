% ZQ_REMOVE_DRIFT  Remove a slow drift with the high-pass smoother, one second at a time.
%   To run: in Octave, pkg load zq (or addpath a native build's folder, build/dev/octave-native);
%   in MATLAB, addpath the folder of the built functions (matlab/ after zq_build); then type
%   the script's name.
%
%   Four sensors whose baselines drift (a slow ramp and a wander over tens of seconds) carry a
%   10 Hz signal.  ZQ_EXPSMOOTH_HIGH subtracts from each channel its exponentially smoothed
%   value, which follows the drift but not the signal.  The recording arrives one second at a
%   time, the smoother's state passed from second to second, started settled on the first
%   sample.  The blocks must give what one call gives, and the drift must be gone.

channels = 4;  rate = 500;  seconds = 60;
t = (0:seconds * rate - 1) / rate;
signal = (1:channels)' * sin(2 * pi * 10 * t);
drift = 20 + (1:channels)' * (t / 10) + 3 * sin(2 * pi * t / 40 + (1:channels)');
X = signal + drift;
a = exp(-1 / (0.5 * rate));                     % a time constant of half a second

Y = zeros(size(X));
S = X(:, 1);
for second = 1:seconds
  idx = (second - 1) * rate + 1:second * rate;
  [y, S] = zq_expsmooth_high(a, X(:, idx), S);
  Y(:, idx) = y;
end
[Y_whole, S_whole] = zq_expsmooth_high(a, X, X(:, 1));
if ~isequal(typecast(Y(:), 'uint64'), typecast(Y_whole(:), 'uint64')) || ...
   ~isequal(typecast(S(:), 'uint64'), typecast(S_whole(:), 'uint64'))
  error('zq:example', 'the seconds filtered one by one differ from one call');
end
fprintf('%d channels, %d s at %d Hz, one call per second: the same bits as one call\n', ...
        channels, seconds, rate);

% The baseline of each second is the mean over it (a whole number of cycles of the signal).
baseline = @(Z) squeeze(mean(reshape(Z, channels, rate, seconds), 2));
before = baseline(X);
after = baseline(Y);
settled = 3:seconds;                            % past the smoother's first seconds
spread = @(B) max(B, [], 2) - min(B, [], 2);
fprintf('baseline range per channel, before:%s\n', sprintf(' %6.2f', spread(before)));
fprintf('                            after: %s\n', sprintf(' %6.2f', spread(after(:, settled))));
if any(spread(after(:, settled)) > 0.1 * spread(before))
  error('zq:example', 'the drift is not removed');
end
% The signal passes: once each second's baseline is taken off, its amplitude is within a few
% percent of what it was.
rest = Y - kron(after, ones(1, rate));
rest = rest(:, (settled(1) - 1) * rate + 1:end);
amplitude = sqrt(2 * mean(rest .^ 2, 2));
fprintf('10 Hz amplitude per channel, after:%s\n', sprintf(' %6.2f', amplitude));
if any(abs(amplitude - (1:channels)') > 0.05 * (1:channels)')
  error('zq:example', 'the 10 Hz signal does not pass unchanged');
end
