function [Y, Zf] = zq_statefilter_stream(transition, input_gain, output_gain, direct_gain, X, Z)
%ZQ_STATEFILTER_STREAM  One block of a multichannel signal through a linear state-space filter.
%   [Y, ZF] = ZQ_STATEFILTER_STREAM(TRANSITION, INPUT_GAIN, OUTPUT_GAIN, DIRECT_GAIN, X, Z)
%   filters every channel (row) of X with the same filter of order K and returns the filtered
%   block Y and the state ZF after the block.  With A the matrix TRANSITION, b, c and d the gains
%   taken from INPUT_GAIN, OUTPUT_GAIN and DIRECT_GAIN, z a channel's 1 x K state row and x its
%   sample, every column of X does, for every channel, from the state as it stands before the
%   column:
%       y = z * c + d * x        then        z = z * A + x * b
%   Every sum starts at +0 and adds one rounded product at a time, in increasing index order;
%   nothing is fused and no BLAS is used.  The error messages name the inputs as the usage line
%   does: transition is A, input_gain b, output_gain c, direct_gain d.
%
%   TRANSITION   A: K x K double, applied on the RIGHT of each state row.
%   INPUT_GAIN   b: double holding at least K values, any shape; b is its first K values as a
%                row.
%   OUTPUT_GAIN  c: double holding at least K values, any shape; c is its first K values as a
%                column.
%   DIRECT_GAIN  d: double holding at least one value; d is its first value.
%   X            D x T double: D channels, one ROW each, and T samples, one COLUMN each (unlike
%                filter's default).
%   Z            D x K double: one state row per channel, the state before the block.
%   Y            D x T double: the output of each sample.
%   ZF           D x K double: the state after the block (Z when T = 0).
%
%   A column X (D x 1) with a D x K state is D channels of one sample each, not one channel of D
%   samples: a single channel is a row, X.' with a 1 x K state.  An N-d array is taken as its
%   M x (N*P...) matrix, its later dimensions joined into columns: a D x T x P X is the D x (T*P)
%   block of its P trials joined in time, the state carried from each trial into the next, and
%   Y comes back D x (T*P).
%
%   Streaming: pass ZF back as Z with the next block and the same four coefficient inputs.  A
%   signal filtered in blocks gives the same Y and ZF, bit for bit, as one call over the whole
%   signal.  Start a stream with zeros(size(X, 1), K) (or settled on a level, from
%   ZQ_SETTLED_STATE):
%       A = [1.99 -0.995; 1 0];  b = [1 0];  c = [1; 0];  d = 0;
%       X = randn(8, 48000);
%       [Y1, S] = zq_statefilter_stream(A, b, c, d, X(:, 1:1000), zeros(8, 2));
%       [Y2, S] = zq_statefilter_stream(A, b, c, d, X(:, 1001:end), S);
%       % [Y1, Y2] and S are what one call on X from zeros(8, 2) returns
%   ZQ_TF2SS gives A, b, c and d for a transfer function NUM/DEN, with FILTER's own state.
%   A NaN that reaches a channel's state stays there until the caller passes a fresh Z.  Both
%   results must be asked for: a call with one result, or a bare call at the prompt, is refused.
%
%   Threads: a large call splits its channels over threads, each channel's samples on one
%   thread in order, at most one thread per CPU the process may run on; a small call, or a
%   single channel, runs on the calling thread alone.  The results are the same bits for any
%   number of threads.  The environment variable ZQ_NUM_THREADS caps the count:
%   setenv('ZQ_NUM_THREADS', '1') before a call (or in the shell before starting MATLAB or
%   Octave) keeps every call on one thread, beside parallel workers for instance.  Any value
%   other than a whole number from 1 up, in digits alone, is ignored.
%
%   Errors (Octave puts "zq_statefilter_stream: " before each message):
%       6 inputs required.
%       2 outputs required.
%       dimension mismatch.                       (transition not square, or Z not D x K)
%       input_gain must hold at least K values.
%       output_gain must hold at least K values.
%       direct_gain must hold a value.
%       transition must be a real double matrix.  (single, integer, logical, char, complex or
%                                                  sparse; the same for input_gain,
%                                                  output_gain, direct_gain, X and Z)
%       X is too large for 32-bit indexing.       (and the same for transition and Z)
%
%   See also ZQ_TF2SS, ZQ_SETTLED_STATE, ZQ_EXPSMOOTH_LOW, ZQ_EXPSMOOTH_HIGH, FILTER.

% Not built here: the error says what builds it, or where it is built.
zq_not_built(mfilename());
end
