% zq: streaming filters and broadcast operators
% Version 1.0.0 24-Dec-2026
%
% Streaming filters (one row per channel, one column per sample; each returns its state)
%   zq_statefilter_stream - One block of a multichannel signal through a linear state-space filter.
%   zq_sosfilter_stream   - One block of a multichannel signal through second-order sections.
%   zq_expsmooth_low      - One block of first-order exponential smoothing (low-pass).
%   zq_expsmooth_high     - One block of first-order exponential smoothing (high-pass).
%
% Filter design
%   zq_zp2sos             - Zeros, poles and gain as real second-order sections, a0 = 1 in each.
%   zq_tf2ss              - A transfer function b(z)/a(z) as coefficients of zq_statefilter_stream.
%   zq_sos2ss             - Second-order sections as coefficients of zq_statefilter_stream.
%   zq_settled_state      - The state at which a filter or a cascade of sections rests under constant input.
%
% Broadcast operators
%   zq_bcast_plus         - Add a row, a column or a scalar to a matrix, element by element.
%   zq_bcast_times        - Multiply a matrix by a row, a column or a scalar, element by element.
%
% Building, in a source tree
%   zq_build              - Build the compiled functions into this folder, in MATLAB or in Octave.
%
% The demo
%   zq_demo               - Stream a multichannel signal through the functions, block by block.
