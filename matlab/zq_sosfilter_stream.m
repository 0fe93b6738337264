function [Y, Zf] = zq_sosfilter_stream(sos, X, Z)
%ZQ_SOSFILTER_STREAM  One block of a multichannel signal through second-order sections.
%   [Y, ZF] = ZQ_SOSFILTER_STREAM(SOS, X, Z) filters every channel (row) of X with the cascade of
%   the L second-order sections of SOS, section 1 first, the output of each the input of the
%   next, and returns the filtered block Y and the sections' state ZF after the block.  Section s
%   is row s of SOS, [b0 b1 b2 a0 a1 a2], the transfer function
%       H_s(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2),
%   each of its coefficients divided by its a0 once per call when a0 is not 1, as FILTER
%   divides them.  For each sample u entering section s, whose state is (z1, z2), in this order:
%       y  = z1 + b0 * u
%       z1 = (z2 - a1 * y) + b1 * u
%       z2 = b2 * u - a2 * y
%   and y is the input of section s + 1.  Each product is rounded, then added; nothing is fused.
%   This is FILTER's own arithmetic, so Y and ZF are bit for bit what FILTER gives run section
%   by section with each section's state (see below), NaNs aside: compare with ISEQUALN.
%
%   SOS  L x 6 double, L >= 1, finite, a0 (column 4) not 0 in any row.  A first-order section is
%        a row with b2 = a2 = 0.  An overall gain goes into row 1's numerator (the form
%        ZQ_ZP2SOS gives with one result).
%   X    D x T double: D channels, one ROW each, and T samples, one COLUMN each (unlike
%        filter's default).
%   Z    D x 2L double: columns 2s-1 and 2s hold section s's state (z1, z2), one row per
%        channel: the layout of ZQ_SOS2SS, so ZQ_SETTLED_STATE gives a settled Z, and a stream
%        can pass between this function and ZQ_STATEFILTER_STREAM with ZQ_SOS2SS(SOS)'s
%        coefficients at any block.
%   Y    D x T double: the last section's output of each sample.
%   ZF   D x 2L double: the state after the block (Z when T = 0).
%
%   The same stream with FILTER, for X of D x T:
%       Y = X;
%       for s = 1:L
%         [Y, zf] = filter(sos(s, 1:3), sos(s, 4:6), Y, Z(:, 2*s-1:2*s).', 2);
%         Zf(:, 2*s-1:2*s) = zf.';
%       end
%   Give FILTER a first-order section's whole row, b2 = a2 = 0 included, so that its state has
%   two values.
%
%   A column X (D x 1) with a D x 2L state is D channels of one sample each, not one channel of D
%   samples: a single channel is a row, X.' with a 1 x 2L state.  An N-d array is taken as its
%   M x (N*P...) matrix, its later dimensions joined into columns.
%
%   Streaming: pass ZF back as Z with the next block and the same SOS.  A signal filtered in
%   blocks gives the same Y and ZF, bit for bit, as one call over the whole signal.  Start a
%   stream with zeros(D, 2 * L), or settled on a level with ZQ_SETTLED_STATE(SOS, X(:, 1)).  A
%   Butterworth band-pass of 8 to 30 Hz at 1 kHz, order 8, in blocks of one second:
%       [z, p, k] = butter(4, [8 30] / 500);  sos = zq_zp2sos(z, p, k);   % 4 sections
%       X = randn(19, 20000);
%       [Y1, S] = zq_sosfilter_stream(sos, X(:, 1:1000), zeros(19, 8));
%       [Y2, S] = zq_sosfilter_stream(sos, X(:, 1001:end), S);
%       % [Y1, Y2] and S are what one call on X from zeros(19, 8) returns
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
%   Errors (Octave puts "zq_sosfilter_stream: " before each message), tested in this order:
%       3 inputs required.
%       2 outputs required.
%       sos must be a real double matrix.         (single, integer, logical, char, complex or
%                                                  sparse; the same for X and Z)
%       sos is too large for 32-bit indexing.     (and the same for X and Z)
%       sos must be L x 6 with L >= 1.
%       sos must hold finite values.
%       a0 of every section must be nonzero.
%       Dimension of X and Z do not match.        (Z does not have D rows)
%       Dimension of Z should be D x 2L.
%
%   See also ZQ_ZP2SOS, ZQ_SETTLED_STATE, ZQ_SOS2SS, ZQ_STATEFILTER_STREAM, FILTER.

% Not built here: the error says what builds it, or where it is built.
zq_not_built(mfilename());
end
