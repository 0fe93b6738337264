% ZQ_FILTER_RECORDING  Filter a multichannel int16 recording from a file, block by block.
%   To run: in Octave, pkg load zq (or addpath a native build's folder, build/dev/octave-native);
%   in MATLAB, addpath the folder of the built functions (matlab/ after zq_build); then type
%   the script's name.
%
%   A recording of 6 channels is stored as an acquisition system writes it: 16-bit samples,
%   interleaved, one frame of 6 samples after another.  It is read in blocks of 4096 frames,
%   each block as a 6 x 4096 matrix (channels in rows), low-pass filtered with the state carried
%   from block to block, and written back in the same form.  The file written block by block
%   must hold what filtering the whole recording in one call gives.

channels = 6;  rate = 8000;  frames = 5 * rate + 123;   % not a whole number of blocks
block = 4096;

% The recording: a tone, noise and an offset on each channel, as int16, written frame by frame
% (a channels x frames matrix is stored column by column, so its samples come out interleaved).
randn('state', 1);
t = (0:frames - 1) / rate;
recording = int16(round(3000 * sin(2 * pi * 400 * (1:channels)' * t) ...
                        + 300 * randn(channels, frames) + 1000 * (1:channels)'));
raw_file = [tempname() '.raw'];
filtered_file = [tempname() '.raw'];
fid = fopen(raw_file, 'w');
fwrite(fid, recording, 'int16');
fclose(fid);

% A second-order low-pass filter with gain 1 at zero frequency, started settled on the first
% frame so that the offsets give no transient.
r = 0.9;  w = 2 * pi * 300 / rate;
den = [1, -2 * r * cos(w), r^2];
num = sum(den) / 4 * [1 2 1];
[A, B, C, D] = zq_tf2ss(num, den);

reader = fopen(raw_file, 'r');
writer = fopen(filtered_file, 'w');
Z = [];
blocks = 0;
while true
  X = fread(reader, [channels, block], 'int16=>double');   % channels in rows
  if isempty(X)
    break;
  end
  if isempty(Z)
    Z = zq_settled_state(A, B, X(:, 1));
  end
  [Y, Z] = zq_statefilter_stream(A, B, C, D, X, Z);
  fwrite(writer, int16(Y), 'int16');                      % rounded, saturated, interleaved
  blocks = blocks + 1;
end
fclose(reader);
fclose(writer);
fprintf('%d channels x %d frames of int16 read in %d blocks of up to %d frames\n', ...
        channels, frames, blocks, block);

% The same job in one call over the whole recording.
fid = fopen(raw_file, 'r');
whole = fread(fid, [channels, Inf], 'int16=>double');
fclose(fid);
[Y_whole, Z_whole] = zq_statefilter_stream(A, B, C, D, whole, zq_settled_state(A, B, whole(:, 1)));
fid = fopen(filtered_file, 'r');
written = fread(fid, [channels, Inf], 'int16=>int16');
fclose(fid);
delete(raw_file);
delete(filtered_file);

if ~isequal(whole, double(recording))
  error('zq:example', 'the recording read back is not the one written');
end
if ~isequal(written, int16(Y_whole)) || ...
   ~isequal(typecast(Z(:), 'uint64'), typecast(Z_whole(:), 'uint64'))
  error('zq:example', 'the file filtered in blocks differs from one call over the recording');
end
fprintf('the file written block by block is the one call''s output, the final state the same\n');
fprintf('standard deviation of each channel, in -> out:%s\n', ...
        sprintf('  %.0f -> %.0f', [std(whole, 0, 2), std(double(written), 0, 2)]'));
