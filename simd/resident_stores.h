// The outputs of a register-resident loop: a few vectors of channels whose state stays in
// registers from a block's first column to its last, so that no column waits for the last one's
// state to be stored and loaded again.  Both filters run such a loop for their few-channel blocks;
// each keeps its own recurrence and its own choice of stores, and writes its outputs through these.
//
// Placement: W <= D <= NB W channels as NB vectors, vector n at channel n W and the last at D - W.
// Where D is not a multiple of W the last vector overlaps the one before it: both form the
// overlapped channels by the same operations from the same state, so they agree bit for bit.
//
// Stores.  Columns of whole lines may go out with streaming stores, vector by vector.  A flat
// output (ld = D, D a multiple of W) whose vectors lie Q lanes short of the output's vector
// boundaries (Q > 0, zq_vector_shift) is streamed shifted: the outputs are one run, so each
// aligned vector is the tail of one output vector and the head of the next (valign<Q>), kept in a
// register from one to the next; the first column and the last vector go with ordinary stores,
// which rewrite the streamed lanes they overlap with the same bits.  Other outputs are written
// with ordinary stores: a stage (stream_lines.h) would put a store and a load of every vector
// beside the short recurrence.
#ifndef ZQ_SIMD_RESIDENT_STORES_H
#define ZQ_SIMD_RESIDENT_STORES_H

#include <stdint.h>

#include "simd.h"

// The first channel of each of the NB vectors over D channels (W <= D <= NB W).
template <int NB>
ZQ_ALWAYS_INLINE void zq_resident_at(int32_t* at, int32_t D, int32_t W)
{
    for (int n = 0; n < NB; ++n)
        at[n] = n + 1 < NB ? n * W : D - W;
}

// Output vector `out` of column t, for the channels from `at` on of the column whose outputs
// start at yt: shifted by Q lanes when Q > 0 (*last holds the column's previous output vector,
// or the last one of the column before), else streamed when stream is set.
template <int Q, typename V>
ZQ_ALWAYS_INLINE void zq_resident_put(double* yt, int32_t at, int32_t t, V out, V* last, bool stream)
{
    const int32_t W = zq_lanes<V>;
    if constexpr (Q > 0) {
        if (t == 0)
            vstore(yt + at, out);
        else
            vstream(yt + at - W + Q, valign<Q>(*last, out));
        *last = out;
    } else if (stream) {
        vstream(yt + at, out);
    } else {
        vstore(yt + at, out);
    }
}

// After the last column, y_end the end of the output: the last vector of a shifted run, and the
// streaming stores ordered before what follows.
template <int Q, typename V>
ZQ_ALWAYS_INLINE void zq_resident_end(double* y_end, V last, bool stream)
{
    const int32_t W = zq_lanes<V>;
    if constexpr (Q > 0)
        vstore(y_end - W, last);
    if (stream)
        vstream_done();
}

// ZQ_BY_SHIFT(q, W, RUN): RUN(Q) with Q = q as a constant, for the shift q = 1 .. W - 1 that
// zq_vector_shift gives (W the lanes, at most 8); nothing for q = 0.  RUN is a function-like
// macro; q % W keeps every case's argument below W, and the cases past W - 1 are never taken.
#define ZQ_BY_SHIFT(q, W, RUN)                                                                                       \
    switch (q) {                                                                                                     \
    case 1: RUN(1 % (W)); break;                                                                                     \
    case 2: RUN(2 % (W)); break;                                                                                     \
    case 3: RUN(3 % (W)); break;                                                                                     \
    case 4: RUN(4 % (W)); break;                                                                                     \
    case 5: RUN(5 % (W)); break;                                                                                     \
    case 6: RUN(6 % (W)); break;                                                                                     \
    case 7: RUN(7 % (W)); break;                                                                                     \
    }

#endif
