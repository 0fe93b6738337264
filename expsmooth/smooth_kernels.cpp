#include "smooth_kernels.h"

#include "cache_lines.h"
#include "first_touch.h"
#include "resident_stores.h"
#include "simd.h"
#include "channel_parts.h"
#include "smooth_call.h"
#include "smooth_thread_count.h"
#include "stream_lines.h"

namespace {

// One channel: z = b * x + a * s, s = z, y = z (low) or x - z (high).
template <typename V, bool high>
ZQ_ALWAYS_INLINE V smooth_one(V xv, double* s, V av, V bv)
{
    const V z = vadd(vmul(bv, xv), vmul(av, vload<V>(s)));
    vstore(s, z);
    return high ? vsub(xv, z) : z;
}

// Channels i .. D - 1 of one column, 2 W at a time while a pair fits, both vectors of a pair
// read before either is written: x, y and s often share their address bits below 4 KiB, and a
// read just after a write to such an address waits for the write.  Returns the first channel
// left.
template <typename V, bool high, bool stream>
ZQ_ALWAYS_INLINE int32_t smooth_pairs(const double* x, double* y, double* s, V av, V bv, int32_t i, int32_t D)
{
    const int32_t W = zq_lanes<V>;
    for (; i + 2 * W <= D; i += 2 * W) {
        const V x0 = vload<V>(x + i), x1 = vload<V>(x + i + W);
        const V s0 = vload<V>(s + i), s1 = vload<V>(s + i + W);
        const V z0 = vadd(vmul(bv, x0), vmul(av, s0)), z1 = vadd(vmul(bv, x1), vmul(av, s1));
        vstore(s + i, z0);
        vstore(s + i + W, z1);
        vput<stream>(y + i, high ? vsub(x0, z0) : z0);
        vput<stream>(y + i + W, high ? vsub(x1, z1) : z1);
    }
    return i;
}

// Channels i = 0 .. D - 1 of one column; from y's first line boundary on with streaming stores
// when stream is set.
template <typename V, bool high>
ZQ_ALWAYS_INLINE void smooth_lanes(const double* x, double* y, double* s, double a, double b, V av, V bv,
                                   int32_t D, bool stream)
{
    const int32_t W = zq_lanes<V>;
    int32_t i = 0;
    if (stream) {
        for (; i < D && !zq_line_aligned(y + i); ++i)
            y[i] = smooth_one<double, high>(x[i], s + i, a, b);
        i = smooth_pairs<V, high, true>(x, y, s, av, bv, i, D);
    } else {
        i = smooth_pairs<V, high, false>(x, y, s, av, bv, i, D);
    }
    // After the pairs i is still on a line boundary when streaming: the vector is streamed too, or
    // its line would be written half by streaming and half by ordinary stores.
    for (; i + W <= D; i += W) {
        const V out = smooth_one<V, high>(vload<V>(x + i), s + i, av, bv);
        if (stream)
            vstream(y + i, out);
        else
            vstore(y + i, out);
    }
    for (; i < D; ++i)
        y[i] = smooth_one<double, high>(x[i], s + i, a, b);
}

// Up to 4 channels, their state in registers from the first column to the last: through s
// each column would wait for the last one's store.
template <bool high, int N>
ZQ_ALWAYS_INLINE void smooth_few(const double* x, double* y, double* s, double a, double b, int32_t ld, int32_t T)
{
    double state[N];
    for (int i = 0; i < N; ++i)
        state[i] = s[i];
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        ZQ_UNROLL(4)
        for (int i = 0; i < N; ++i) {
            const double z = b * x[offset + i] + a * state[i];
            state[i] = z;
            y[offset + i] = high ? x[offset + i] - z : z;
        }
        offset += ld;
    }
    for (int i = 0; i < N; ++i)
        s[i] = state[i];
}

// W <= D <= NB * W channels, their state in NB vectors of registers from the first column to the
// last, placed and stored as resident_stores.h describes: shifted by Q lanes when Q > 0, else
// streamed when stream is set.
template <typename V, bool high, int NB, int Q>
ZQ_ALWAYS_INLINE void smooth_small(const double* x, double* y, double* s, V av, V bv, int32_t D, int32_t ld,
                                   int32_t T, bool stream)
{
    const int32_t W = zq_lanes<V>;
    int32_t at[NB];
    zq_resident_at<NB>(at, D, W);
    V state[NB];
    for (int n = 0; n < NB; ++n)
        state[n] = vload<V>(s + at[n]);
    V last = state[0];
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        ZQ_UNROLL(4)
        for (int n = 0; n < NB; ++n) {
            const V xv = vload<V>(x + offset + at[n]);
            const V z = vadd(vmul(bv, xv), vmul(av, state[n]));
            state[n] = z;
            zq_resident_put<Q>(y + offset, at[n], t, high ? vsub(xv, z) : z, &last, stream);
        }
        offset += ld;
    }
    for (int n = 0; n < NB; ++n)
        vstore(s + at[n], state[n]);
    zq_resident_end<Q>(y + offset, last, stream);
}

// smooth_small for NB vectors: columns of whole lines streamed, a flat output (ld = D, D a
// multiple of W) streamed at the shift that y's alignment asks for, others with ordinary stores.
template <typename V, bool high, int NB>
ZQ_ALWAYS_INLINE void smooth_small_shifted(const double* x, double* y, double* s, V av, V bv, int32_t D,
                                           int32_t ld, int32_t T, bool stream)
{
    constexpr int W = zq_lanes<V>;
    if (stream && zq_line_aligned(y) && ld % ZQ_LINE_DOUBLES == 0 && D % W == 0) {
        smooth_small<V, high, NB, 0>(x, y, s, av, bv, D, ld, T, true);
        return;
    }
    const int32_t q = stream && ld == D && D % W == 0 ? zq_vector_shift(y, W) : 0;
    if (q == 0) {
        smooth_small<V, high, NB, 0>(x, y, s, av, bv, D, ld, T, false);
        return;
    }
#define ZQ_SMOOTH_SHIFTED(Q) smooth_small<V, high, NB, Q>(x, y, s, av, bv, D, ld, T, true)
    ZQ_BY_SHIFT(q, W, ZQ_SMOOTH_SHIFTED)
#undef ZQ_SMOOTH_SHIFTED
}

// Channels part .. part + n - 1 of one column into the stage (stream_lines.h: zq_stage_in_parts),
// their inputs at x + at.
template <typename V, bool high>
ZQ_ALWAYS_INLINE void smooth_staged_part(int32_t at, int32_t part, int32_t n, double* out, const double* x, double* s,
                                         double a, double b, V av, V bv)
{
    smooth_lanes<V, high>(x + at, out, s + part, a, b, av, bv, n, false);
}

// Channels 0 .. D - 1 of a block whose columns lie ld apart (ld >= D): a group of the channels
// of a D' x T signal, D' = ld, is the same block over fewer rows.
template <typename V, bool high>
ZQ_ALWAYS_INLINE void smooth_block_body(const double* x, double* y, double* s, double a, int32_t D, int32_t ld,
                                        int32_t T, bool stream)
{
    if (D <= 0 || T <= 0)
        return;
    const double b = 1.0 - a;
    switch (D) {
    case 1: smooth_few<high, 1>(x, y, s, a, b, ld, T); return;
    case 2: smooth_few<high, 2>(x, y, s, a, b, ld, T); return;
    case 3: smooth_few<high, 3>(x, y, s, a, b, ld, T); return;
    case 4: smooth_few<high, 4>(x, y, s, a, b, ld, T); return;
    }
    const V av = vsplat<V>(a);
    const V bv = vsplat<V>(b);
    const int32_t W = zq_lanes<V>;
    if (D >= W && D <= 4 * W) {
        switch ((D + W - 1) / W) {
        case 1: smooth_small_shifted<V, high, 1>(x, y, s, av, bv, D, ld, T, stream); return;
        case 2: smooth_small_shifted<V, high, 2>(x, y, s, av, bv, D, ld, T, stream); return;
        case 3: smooth_small_shifted<V, high, 3>(x, y, s, av, bv, D, ld, T, stream); return;
        case 4: smooth_small_shifted<V, high, 4>(x, y, s, av, bv, D, ld, T, stream); return;
        }
    }
    if (stream && ld == D && zq_stage_parts(y, D)) {
        zq_stage_in_parts<V, &smooth_staged_part<V, high>>(y, D, T, x, s, a, b, av, bv);
        return;
    }
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        smooth_lanes<V, high>(x + offset, y + offset, s, a, b, av, bv, D, stream);
        offset += ld;
    }
    if (stream)
        vstream_done();
}

ZQ_ISA_VARIANTS(smooth_variant, smooth_block_body)

enum {
    // A part's block of state, in doubles (threads/channel_parts.h); also the most channels whose
    // state goes to a block when the whole block runs on one thread.
    SMOOTH_BLOCK = 512,
};

// The first touch of a fresh output for a kernel on threads (first_touch.h), then the kernel.
template <bool high>
void smooth_touched_block(const double* x, double* y, double* s, double a, int32_t D, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0)
        return;
    const int64_t n = static_cast<int64_t>(D) * T;
    const int32_t threads = zq_smooth_threads(D, T, max_threads, zq_lines_match(x, y));
    zq_first_touch_fresh(y, n, threads);
    const SmoothCall call = {zq_isa_best(), zq_stream_output(n), x, y, a, D, T};
    smooth_block_on<high>(&call, threads, s);
}

}  // namespace

template <bool high>
void smooth_channels(void* context, int32_t first, int32_t count, double* state, int32_t /*ld*/,
                     double* /*scratch*/)
{
    const SmoothCall& c = *static_cast<const SmoothCall*>(context);
    smooth_variant<high>(c.isa, c.x + first, c.y + first, state, c.a, count, c.D, c.T, c.stream);
}

template <bool high>
void smooth_view(void* context, int64_t at, int32_t count, int32_t columns, bool edge, double* state,
                 int32_t /*ld*/, double* /*scratch*/)
{
    const SmoothCall& c = *static_cast<const SmoothCall*>(context);
    smooth_variant<high>(c.isa, c.x + at, c.y + at, state, c.a, count, c.D, columns, c.stream && !edge);
}

template <bool high>
void smooth_block_on(const SmoothCall* call, int32_t threads, double* s)
{
    if (call->D <= 0 || call->T <= 0)
        return;
    const bool lines = call->D % ZQ_LINE_DOUBLES == 0;
    const zq_channel_parts parts = {smooth_channels<high>, const_cast<SmoothCall*>(call), call->D, threads,
                                    lines ? ZQ_SPLIT_STRIPS : ZQ_SPLIT_LINES, call->y, s, 1, ZQ_STATE_COLUMNS,
                                    nullptr, 0, SMOOTH_BLOCK, SMOOTH_BLOCK, smooth_view<high>, call->T,
                                    ZQ_THREAD_GRAIN, SMOOTH_STRIP_MAX_D};
    zq_run_channel_parts(&parts);
}

void smooth_block_low(const double* x, double* y, double* s, double a, int32_t D, int32_t T, int32_t max_threads)
{
    smooth_touched_block<false>(x, y, s, a, D, T, max_threads);
}

void smooth_block_high(const double* x, double* y, double* s, double a, int32_t D, int32_t T, int32_t max_threads)
{
    smooth_touched_block<true>(x, y, s, a, D, T, max_threads);
}

// The two outputs' blocks, which the two MEX files and the tests link.
template void smooth_channels<false>(void*, int32_t, int32_t, double*, int32_t, double*);
template void smooth_channels<true>(void*, int32_t, int32_t, double*, int32_t, double*);
template void smooth_block_on<false>(const SmoothCall*, int32_t, double*);
template void smooth_block_on<true>(const SmoothCall*, int32_t, double*);
