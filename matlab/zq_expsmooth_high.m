function [Y, Sf] = zq_expsmooth_high(a, X, Z)
%ZQ_EXPSMOOTH_HIGH  One block of first-order exponential smoothing (high-pass).
%   [Y, SF] = ZQ_EXPSMOOTH_HIGH(A, X, Z) smooths the block X channel by channel and returns the
%   high-passed block Y and the smoother's state SF after the block.  For every sample x of a
%   channel, in column order, the channel's smoothed value s becomes
%       s = (1 - A) * x + A * s
%   and Y holds x - s.  Each product is rounded, then the two are added; nothing is fused.
%
%   A   the smoothing coefficient: the weight of the previous smoothed value.  Only its first
%       value is used, as given (no range test): A near 1 smooths strongly, A = 0 follows X.
%       A must be numeric, logical or char; an empty A acts as 0.
%   X   D x T double: D channels, one ROW each, and T samples, one COLUMN each (unlike
%       filter's default).
%   Z   D x 1 double: the smoothed value of each channel before the block.
%   Y   D x T double: each sample minus the smoothed value after it.
%   SF  D x 1 double: the smoothed value after the block, as ZQ_EXPSMOOTH_LOW gives it.
%
%   A column X (D x 1) with a D x 1 state is D channels of one sample each, not one channel of D
%   samples: a single channel is a row, X.' with a 1 x 1 state.  An N-d array is taken as its
%   M x (N*P...) matrix, its later dimensions joined into columns: a D x T x P X is the D x (T*P)
%   block of its P trials joined in time, the state carried from each trial into the next, and
%   Y comes back D x (T*P).
%
%   Streaming: pass SF back as Z with the next block.  A signal filtered in blocks gives the
%   same Y and SF, bit for bit, as one call over the whole signal.  The state at which the
%   smoother rests under a constant input x0 (what ZQ_SETTLED_STATE gives for it) is the level
%   itself, Z = x0.  So start a stream with zeros(D, 1), or with X(:, 1) for a smoother that
%   starts settled on the first sample:
%       X = randn(4, 1000);
%       [Y1, S] = zq_expsmooth_high(0.9, X(:, 1:600), X(:, 1));
%       [Y2, S] = zq_expsmooth_high(0.9, X(:, 601:end), S);
%       % [Y1, Y2] and S are what zq_expsmooth_high(0.9, X, X(:, 1)) returns
%   A NaN that reaches a channel's state stays there, in this call and the calls it is passed
%   to, until the caller passes a fresh Z.  Both results must be asked for: a call with one
%   result, or a bare call at the prompt, is refused.
%
%   Threads: a large call splits its channels over threads, each channel's samples on one
%   thread in order, at most one thread per CPU the process may run on; a small call, or a
%   single channel, runs on the calling thread alone.  The results are the same bits for any
%   number of threads.  The environment variable ZQ_NUM_THREADS caps the count:
%   setenv('ZQ_NUM_THREADS', '1') before a call (or in the shell before starting MATLAB or
%   Octave) keeps every call on one thread, beside parallel workers for instance.  Any value
%   other than a whole number from 1 up, in digits alone, is ignored.
%
%   Errors (Octave puts "zq_expsmooth_high: " before each message):
%       3 inputs required.
%       2 output required.
%       Dimension of X and Z do not match.      (Z does not have D rows)
%       Dimension of Z should be D x 1.
%       a must be a numeric value.              (A is a cell, a struct or a function handle)
%       X must be a real double matrix.         (single, integer, logical, char, complex or
%       Z must be a real double matrix.          sparse)
%       X is too large for 32-bit indexing.     (and the same for Z)
%
%   See also ZQ_EXPSMOOTH_LOW, ZQ_STATEFILTER_STREAM, ZQ_SETTLED_STATE, FILTER.

% Not built here: the error says what builds it, or where it is built.
zq_not_built(mfilename());
end
