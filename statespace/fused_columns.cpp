#include "fused_columns.h"

#include <stddef.h>

#include "cache_lines.h"
#include "first_touch.h"
#include "simd.h"
#include "stream_lines.h"
#include "channel_parts.h"
#include "filter_thread_count.h"
#include "fused_columns_call.h"

namespace {

const double kZero = +0.0;

// For channels j .. j + W - 1 of one column, in the order of the six steps: the read-out
// sum_k c(k) * z(j, k) from +0.0, y = read-out + d * x, the propagated state
// sum_k A(k, i) * z(j, k) from +0.0, the input term b(i) * x + 0.0, and the new state, their sum.
// Channels are independent, so each group of W channels runs its whole column step before the
// next group starts; the state of a group stays in registers (K <= 4) or in the cache.

// K known at compile time, 1 .. 4: the group's state row is read once into registers, and the
// new one written back over it.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_lanes_fixed(const double* A, const double* b, const double* c, double d,
                                         const double* x, double* y, double* z, double* /*scratch*/,
                                         int32_t ld, int32_t /*K*/, int32_t j, bool stream)
{
    V zk[KC];
    ZQ_UNROLL(4)
    for (int k = 0; k < KC; ++k)
        zk[k] = vload<V>(z + k * ld + j);
    const V xv = vload<V>(x + j);
    const V zero = vsplat<V>(kZero);

    V readout = zero;
    ZQ_UNROLL(4)
    for (int k = 0; k < KC; ++k)
        readout = vadd(vmul(vsplat<V>(c[k]), zk[k]), readout);
    const V out = vadd(readout, vmul(vsplat<V>(d), xv));
    if (stream)
        vstream(y + j, out);
    else
        vstore(y + j, out);

    ZQ_UNROLL(4)
    for (int i = 0; i < KC; ++i) {
        V propagated = zero;
        ZQ_UNROLL(4)
        for (int k = 0; k < KC; ++k)
            propagated = vadd(vmul(vsplat<V>(A[k + i * KC]), zk[k]), propagated);
        const V input_term = vadd(vmul(vsplat<V>(b[i]), xv), zero);
        vstore(z + i * ld + j, vadd(propagated, input_term));
    }
}

// G columns i0 .. i0 + G - 1 of the propagated state of one channel group, from the group's old
// state rows zk (k = 0 .. K - 1, W channels each); the first group also forms the read-out, over
// the same k.
template <typename V, int G>
ZQ_ALWAYS_INLINE void filter_group(const double* A, const V* splat, const double* c, const V* zk, V* out, int32_t K,
                                   int32_t i0, V* readout, bool with_readout)
{
    V acc[G];
    ZQ_UNROLL(8)
    for (int g = 0; g < G; ++g)
        acc[g] = vsplat<V>(kZero);
    for (int32_t k = 0; k < K; ++k) {
        const V z = vload<V>(reinterpret_cast<const double*>(zk + k));
        ZQ_UNROLL(8)
        for (int g = 0; g < G; ++g)
            acc[g] = vadd(vmul(splat ? splat[k + (i0 + g) * K] : vsplat<V>(A[k + (i0 + g) * K]), z), acc[g]);
        if (with_readout)
            *readout = vadd(vmul(vsplat<V>(c[k]), z), *readout);
    }
    ZQ_UNROLL(8)
    for (int g = 0; g < G; ++g)
        out[g] = acc[g];
}

// The new state entries i0 .. i0 + G - 1 of a group: propagated + (b(i) * x + 0.0).
template <typename V, int G>
ZQ_ALWAYS_INLINE void filter_new_state(const double* b, V xv, const V* propagated, double* z, int32_t ld, int32_t j,
                                       int32_t i0)
{
    const V zero = vsplat<V>(kZero);
    ZQ_UNROLL(8)
    for (int g = 0; g < G; ++g) {
        const V input_term = vadd(vmul(vsplat<V>(b[i0 + g]), xv), zero);
        vstore(z + (i0 + g) * ld + j, vadd(propagated[g], input_term));
    }
}

// Any K: the group's old state rows are first copied (to a local array, or for K > 16 to its
// rows of scratch), since every new entry needs the group's whole old state row; the new rows
// then go straight into z.
template <typename V>
ZQ_ALWAYS_INLINE void filter_lanes_any(const double* A, const V* splat, const double* b, const double* c, double d,
                                       const double* x, double* y, double* z, double* scratch, int32_t ld,
                                       int32_t K, int32_t j, bool stream)
{
    enum { LOCAL = 16 };
    const V xv = vload<V>(x + j);
    const V zero = vsplat<V>(kZero);
    V local[LOCAL];
    V* zk = local;
    if (K > LOCAL) {
        // Past 16, the group's K vectors go to scratch from element j * K on: W * K elements,
        // which lie inside the D * K of scratch (D the channels of this call) and belong to this
        // group alone.
        zk = reinterpret_cast<V*>(scratch + static_cast<size_t>(j) * K);
    }
    for (int32_t k = 0; k < K; ++k)
        vstore(reinterpret_cast<double*>(zk + k), vload<V>(z + k * ld + j));
    V readout = zero;
    V out[8];
    int32_t i0 = 0;
    for (; i0 + 8 <= K; i0 += 8) {
        filter_group<V, 8>(A, splat, c, zk, out, K, i0, &readout, i0 == 0);
        filter_new_state<V, 8>(b, xv, out, z, ld, j, i0);
    }
    for (; i0 + 4 <= K; i0 += 4) {
        filter_group<V, 4>(A, splat, c, zk, out, K, i0, &readout, i0 == 0);
        filter_new_state<V, 4>(b, xv, out, z, ld, j, i0);
    }
    for (; i0 < K; ++i0) {
        filter_group<V, 1>(A, splat, c, zk, out, K, i0, &readout, i0 == 0);
        filter_new_state<V, 1>(b, xv, out, z, ld, j, i0);
    }

    const V result = vadd(readout, vmul(vsplat<V>(d), xv));
    if (stream)
        vstream(y + j, result);
    else
        vstore(y + j, result);
}

// splat: A with each entry in every lane of a vector of the variant's width (or null), so that
// the products take it straight from memory.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_lanes(const double* A, const V* splat, const double* b, const double* c, double d,
                                   const double* x, double* y, double* z, double* scratch, int32_t ld,
                                   int32_t K, int32_t j, bool stream)
{
    if constexpr (KC > 0) {
        (void)splat;
        filter_lanes_fixed<V, KC>(A, b, c, d, x, y, z, scratch, ld, K, j, stream);
    } else {
        filter_lanes_any<V>(A, splat, b, c, d, x, y, z, scratch, ld, K, j, stream);
    }
}

// K = 5 .. PAIRS_MAX_K, channels in pairs of vectors (2 W channels).  For the whole call, the
// state of the channels 0 .. 2 W P - 1 (P pairs) is kept in scratch pair by pair: pair p's
// entries k = 0 .. K - 1 as vectors 2 k (its first W channels) and 2 k + 1, contiguous.  In z the
// K entries of a channel lie a column of D apart, and for D a multiple of 512 they all fall in one
// set of the first-level cache, which then cannot hold them (docs/performance.md); the last pair,
// where it runs with the channels past it, keeps its state with theirs.  Each entry of
// A spread over a vector (from splat up to K = 16) is used for both vectors of a pair, and the new
// entries are formed 4 at a time: 8 sums, 2 state vectors and the entry in registers.  The same
// body takes a group of N = 3 vectors (the last pair and the channels past it), its state vectors
// 3 k + h.
// Every element's operations are those of filter_lanes_any, in the same order.
template <typename V, int N, int G, bool splatted, bool first>
ZQ_ALWAYS_INLINE void filter_pair_group(const double* A, const V* splat, const V* cv, const V* old, V (*acc)[G],
                                        int32_t K, int32_t i0, V* readout, V* save)
{
    ZQ_UNROLL(4)
    for (int g = 0; g < G; ++g)
        ZQ_UNROLL(3)
        for (int h = 0; h < N; ++h)
            acc[h][g] = vsplat<V>(kZero);
    for (int32_t k = 0; k < K; ++k) {
        V zv[N];
        ZQ_UNROLL(3)
        for (int h = 0; h < N; ++h) {
            zv[h] = vload<V>(reinterpret_cast<const double*>(old + N * k + h));
            if constexpr (first)
                vstore(reinterpret_cast<double*>(save + N * k + h), zv[h]);
        }
        ZQ_UNROLL(4)
        for (int g = 0; g < G; ++g) {
            const V a = splatted ? splat[k + (i0 + g) * K] : vsplat<V>(A[k + (i0 + g) * K]);
            ZQ_UNROLL(3)
            for (int h = 0; h < N; ++h)
                acc[h][g] = vadd(vmul(a, zv[h]), acc[h][g]);
        }
        if constexpr (first)
            ZQ_UNROLL(3)
            for (int h = 0; h < N; ++h)
                readout[h] = vadd(vmul(cv[k], zv[h]), readout[h]);
    }
}

// The new entries i0 .. i0 + G - 1 of a group's state.  The first group (first, i0 = 0) reads the
// old state from state itself, forms the readout and keeps a copy of the old state in old for the
// groups after it, whose entries it overwrites; the others read old.
template <typename V, int N, int G, bool splatted, bool first>
ZQ_ALWAYS_INLINE void filter_pair_entries(const double* A, const V* splat, const V* cv, const V* bv, V* old,
                                          V* state, const V* xv, int32_t K, int32_t i0, V* readout)
{
    const V zero = vsplat<V>(kZero);
    V acc[N][G];
    filter_pair_group<V, N, G, splatted, first>(A, splat, cv, first ? state : old, acc, K, i0, readout, old);
    ZQ_UNROLL(4)
    for (int g = 0; g < G; ++g) {
        const V bi = bv[i0 + g];
        ZQ_UNROLL(3)
        for (int h = 0; h < N; ++h)
            vstore(reinterpret_cast<double*>(state + N * (i0 + g) + h), vadd(acc[h][g], vadd(vmul(bi, xv[h]), zero)));
    }
}

// Up to this order the pairs' form is used (its per-pair copies are on the stack).
enum { PAIRS_MAX_K = 64 };

// One column of a group of N vectors (a pair, or 3): their state (N K vectors, as in scratch)
// replaced by the new one, the old one kept in old (N K vectors) while the first entries are
// formed, the outputs of their channels returned: vector h of channels x + h W on, the last of
// x + last_at on.  The copy goes with the first entries' loads: a copy of its own, just after the
// last column's stores, became a block move whose result each later load waited for.
template <typename V, int N, bool splatted>
ZQ_ALWAYS_INLINE void filter_pair_column(const double* A, const V* splat, const V* cv, const V* bv, V dv, V* state,
                                         V* old, const double* x, int32_t last_at, int32_t K, V* out)
{
    const int32_t W = static_cast<int32_t>(sizeof(V) / sizeof(double));
    const V zero = vsplat<V>(kZero);
    V xv[N], readout[N];
    ZQ_UNROLL(3)
    for (int h = 0; h < N; ++h) {
        xv[h] = vload<V>(x + (h == N - 1 ? last_at : h * W));
        readout[h] = zero;
    }
    // K >= 5 here, so the first group is one of 4 entries.
    filter_pair_entries<V, N, 4, splatted, true>(A, splat, cv, bv, old, state, xv, K, 0, readout);
    int32_t i0 = 4;
    for (; i0 + 4 <= K; i0 += 4)
        filter_pair_entries<V, N, 4, splatted, false>(A, splat, cv, bv, old, state, xv, K, i0, readout);
    switch (K - i0) {
    case 3: filter_pair_entries<V, N, 3, splatted, false>(A, splat, cv, bv, old, state, xv, K, i0, readout); break;
    case 2: filter_pair_entries<V, N, 2, splatted, false>(A, splat, cv, bv, old, state, xv, K, i0, readout); break;
    case 1: filter_pair_entries<V, N, 1, splatted, false>(A, splat, cv, bv, old, state, xv, K, i0, readout); break;
    }
    ZQ_UNROLL(3)
    for (int h = 0; h < N; ++h)
        out[h] = vadd(readout[h], vmul(dv, xv[h]));
}

// Where column t's outputs go: the stage when there is one (lines), else column t of y.
inline double* column_out(zq_line_stage* lines, double* y, int32_t offset)
{
    return lines != nullptr ? zq_stage_next(*lines) : y + offset;
}

// The channels of one column from channel j on, W at a time and then one at a time, with the
// state in z (column stride ldz); from j_stream on (a line boundary of yt) full vectors are
// streamed when stream is set.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_rest(const double* A, const V* splat, const double* b, const double* c, double d,
                                  const double* xt, double* yt, double* z, double* scratch, int32_t D, int32_t ldz,
                                  int32_t K, int32_t j, bool stream)
{
    const int32_t W = static_cast<int32_t>(sizeof(V) / sizeof(double));
    if (stream)
        for (; j < D && !zq_line_aligned(yt + j); ++j)
            filter_lanes<double, KC>(A, nullptr, b, c, d, xt, yt, z, scratch, ldz, K, j, false);
    for (; j + W <= D; j += W)
        filter_lanes<V, KC>(A, splat, b, c, d, xt, yt, z, scratch, ldz, K, j, stream);
    for (; j < D; ++j)
        filter_lanes<double, KC>(A, nullptr, b, c, d, xt, yt, z, scratch, ldz, K, j, false);
}

// Hints for the lines of a column of D doubles (D >= 1) of x and of y.
ZQ_ALWAYS_INLINE void prefetch_columns(const double* x, double* y, int32_t D)
{
    for (int32_t i = 0; i < D; i += ZQ_LINE_DOUBLES) {
        vprefetch_read(x + i);
        vprefetch_write(y + i);
    }
    vprefetch_read(x + D - 1);
    vprefetch_write(y + D - 1);
}

// The pairs' form over all T columns, y written with ordinary stores.  The channels past the
// last pair run in a group of their own (the tail): where they are at most W, the last pair and
// one vector of channels D - W .. D - 1 run as one group of 3 vectors, each entry of A serving
// all 3; where they are more (or there is no pair, W < D < 2 W), the vectors of channels
// done .. done + W - 1 and D - W .. D - 1 run as one more pair.  The last vector overlaps the one
// before it and forms the overlapped channels again, by the same operations from the same old
// state, so that both give the same bits and y and z get the same values twice.  The tail's
// state is a copy of its own, vectors 3 k + h or 2 k + h, since every vector of a group must read
// the group's old state.  tail_state and old (a group's old state in each column) are the
// caller's, 3 PAIRS_MAX_K vectors each.
template <typename V, bool splatted>
ZQ_ALWAYS_INLINE void filter_pairs(const double* A, const V* splat, const double* b, const double* c, double d,
                                   const double* x, double* y, double* z, double* scratch, V* tail_state, V* old,
                                   int32_t pairs, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T)
{
    enum { LOCAL = PAIRS_MAX_K };
    const int32_t W = static_cast<int32_t>(sizeof(V) / sizeof(double));
    const int32_t done = pairs * 2 * W;
    const int32_t rest = D - done;
    const int32_t tail_n = rest == 0 ? 0 : rest <= W ? 3 : 2;
    // The pairs that run on their own; the tail's first channel, and its last vector's from there.
    const int32_t single = tail_n == 3 ? pairs - 1 : pairs;
    const int32_t tail_j = tail_n == 3 ? done - 2 * W : done;
    const int32_t tail_last = D - W - tail_j;
    V* packed = reinterpret_cast<V*>(scratch);
    for (int32_t p = 0; p < single; ++p)
        for (int32_t k = 0; k < K; ++k)
            for (int32_t h = 0; h < 2; ++h)
                vstore(reinterpret_cast<double*>(packed + (static_cast<size_t>(p) * K + k) * 2 + h),
                       vload<V>(z + k * ldz + (2 * p + h) * W));
    for (int32_t k = 0; k < K; ++k)
        for (int32_t h = 0; h < tail_n; ++h)
            vstore(reinterpret_cast<double*>(tail_state + k * tail_n + h),
                   vload<V>(z + k * ldz + tail_j + (h == tail_n - 1 ? tail_last : h * W)));
    // A tail pair runs as one more pass of the pairs' loop, so that its body is inlined once.
    const int32_t groups = tail_n == 2 ? single + 1 : single;
    const V dv = vsplat<V>(d);
    V cv[LOCAL], bv[LOCAL];
    for (int32_t k = 0; k < K; ++k) {
        cv[k] = vsplat<V>(c[k]);
        bv[k] = vsplat<V>(b[k]);
    }
    // A part of a block (ld > D) reads and writes a few lines of every column, a column apart;
    // the processor's prefetchers do not follow that, so the lines a few columns ahead are asked
    // for here.
    enum { AHEAD = 16 };
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        const double* xt = x + offset;
        double* yt = y + offset;
        if (ld != D && t + AHEAD < T)
            prefetch_columns(xt + static_cast<size_t>(AHEAD) * ld, yt + static_cast<size_t>(AHEAD) * ld, D);
        for (int32_t p = 0; p < groups; ++p) {
            const bool tail = p == single;
            const int32_t j = tail ? tail_j : 2 * p * W;
            const int32_t last = tail ? tail_last : W;
            V* state = tail ? tail_state : packed + static_cast<size_t>(p) * K * 2;
            V out[2];
            filter_pair_column<V, 2, splatted>(A, splat, cv, bv, dv, state, old, xt + j, last, K, out);
            vstore(yt + j, out[0]);
            vstore(yt + j + last, out[1]);
        }
        if (tail_n == 3) {
            V out[3];
            filter_pair_column<V, 3, splatted>(A, splat, cv, bv, dv, tail_state, old, xt + tail_j, tail_last, K,
                                                out);
            vstore(yt + tail_j, out[0]);
            vstore(yt + tail_j + W, out[1]);
            vstore(yt + tail_j + tail_last, out[2]);
        }
        offset += ld;
    }
    for (int32_t p = 0; p < single; ++p)
        for (int32_t k = 0; k < K; ++k)
            for (int32_t h = 0; h < 2; ++h)
                vstore(z + k * ldz + (2 * p + h) * W,
                       vload<V>(reinterpret_cast<const double*>(packed + (static_cast<size_t>(p) * K + k) * 2 + h)));
    for (int32_t k = 0; k < K; ++k)
        for (int32_t h = 0; h < tail_n; ++h)
            vstore(z + k * ldz + tail_j + (h == tail_n - 1 ? tail_last : h * W),
                   vload<V>(reinterpret_cast<const double*>(tail_state + k * tail_n + h)));
}

// Fewer channels than a vector's lanes (D < W) at K = 5 .. ENTRIES_MAX_K: the lanes hold a
// channel's state entries instead, entry i in lane i % W of vector i / W, in a line-aligned block
// (state).  Column by column, for each channel: the new entry vectors are formed from +0.0 as
// sum_k A(k, i) * z(k) over k in order (row k of A laid out over vectors once per call, entries
// past K zero; z(k) spread over a vector from the block), the read-out sum_k c(k) * z(k) from
// +0.0 beside them, and only then the block takes z = propagated + (b(i) * x + 0.0).  Every
// element's operations are those of filter_lanes_any, in the same order; lanes past K compute
// values never used.
enum { ENTRIES_MAX_K = 16 };

template <typename V>
ZQ_ALWAYS_INLINE void filter_entries(const double* A, const double* b, const double* c, double d, const double* x,
                                     double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T)
{
    constexpr int W = static_cast<int>(sizeof(V) / sizeof(double));
    enum { M = (ENTRIES_MAX_K + W - 1) / W, MAX_D = W - 1 > 0 ? W - 1 : 1 };
    const int32_t m_count = (K + W - 1) / W;
    alignas(ZQ_LINE_BYTES) double rows[ENTRIES_MAX_K][M * W];
    alignas(ZQ_LINE_BYTES) double bs[M * W];
    alignas(ZQ_LINE_BYTES) double state[MAX_D][M * W];
    for (int32_t k = 0; k < K; ++k)
        for (int32_t i = 0; i < M * W; ++i)
            rows[k][i] = i < K ? A[k + i * K] : 0.0;
    for (int32_t i = 0; i < M * W; ++i)
        bs[i] = i < K ? b[i] : 0.0;
    for (int32_t j = 0; j < D; ++j)
        for (int32_t i = 0; i < M * W; ++i)
            state[j][i] = i < K ? z[i * ldz + j] : 0.0;
    const V zero = vsplat<V>(kZero);
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        for (int32_t j = 0; j < D; ++j) {
            const double xj = x[offset + j];
            V acc[M];
            ZQ_UNROLL(4)
            for (int m = 0; m < M; ++m)
                acc[m] = zero;
            double readout = kZero;
            for (int32_t k = 0; k < K; ++k) {
                const double zk = state[j][k];
                ZQ_UNROLL(4)
                for (int m = 0; m < M; ++m)
                    if (m < m_count)
                        acc[m] = vadd(vmul(vload<V>(rows[k] + m * W), vsplat<V>(zk)), acc[m]);
                readout = c[k] * zk + readout;
            }
            const V xv = vsplat<V>(xj);
            ZQ_UNROLL(4)
            for (int m = 0; m < M; ++m)
                if (m < m_count)
                    vstore(state[j] + m * W, vadd(acc[m], vadd(vmul(vload<V>(bs + m * W), xv), zero)));
            y[offset + j] = readout + d * xj;
        }
        offset += ld;
    }
    for (int32_t j = 0; j < D; ++j)
        for (int32_t i = 0; i < K; ++i)
            z[i * ldz + j] = state[j][i];
}

// The T columns of a block of D channels (column stride ld, the state's ldz), one after another,
// each column's channels a group of W at a time, for KC = K (1 .. 4) or any K (KC = 0), which
// takes the channels in pairs where it can.  Outputs go to the stage when there is one (lines),
// else to y, streamed from each column's first line boundary when stream is set.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_column_loop(const double* A, const double* b, const double* c, double d,
                                        const double* x, double* y, double* z, double* scratch, int32_t D,
                                        int32_t ld, int32_t ldz, int32_t K, int32_t T, zq_line_stage* lines,
                                        bool stream)
{
    const int32_t W = static_cast<int32_t>(sizeof(V) / sizeof(double));
    // Up to K = 16, the transition's entries, each spread over a vector once per call.
    enum { SPLAT_K = 16 };
    V splat_store[KC > 0 ? 1 : SPLAT_K * SPLAT_K];
    const V* splat = nullptr;
    if (KC == 0 && K <= SPLAT_K) {
        for (int32_t i = 0; i < K * K; ++i)
            splat_store[i] = vsplat<V>(A[i]);
        splat = splat_store;
    }
    if constexpr (KC == 0) {
        // K >= 5 (K <= 0 reads no state; these orders are never streamed, filter_body): fewer
        // channels than a vector's lanes with the state entries in the lanes (up to
        // ENTRIES_MAX_K); the pairs from channel 0 on, and the channels past the last pair in
        // the same column; other blocks of one vector or fewer channels go through the column
        // loop.
        const int32_t pairs = D / (2 * W);
        if (K >= 5 && K <= ENTRIES_MAX_K && D < W) {
            filter_entries<V>(A, b, c, d, x, y, z, D, ld, ldz, K, T);
            return;
        }
        if (K > 0 && K <= PAIRS_MAX_K && D > W) {
            // Blocks for both forms: one frame on a part's stack.
            alignas(ZQ_LINE_BYTES) V tail_state[3 * PAIRS_MAX_K];
            alignas(ZQ_LINE_BYTES) V old[3 * PAIRS_MAX_K];
            if (splat != nullptr)
                filter_pairs<V, true>(A, splat, b, c, d, x, y, z, scratch, tail_state, old, pairs, D, ld, ldz, K, T);
            else
                filter_pairs<V, false>(A, splat, b, c, d, x, y, z, scratch, tail_state, old, pairs, D, ld, ldz, K,
                                       T);
            return;
        }
    }
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        filter_rest<V, KC>(A, splat, b, c, d, x + offset, column_out(lines, y, offset), z, scratch, D, ldz, K, 0,
                           stream);
        if (lines != nullptr)
            zq_stage_push<V>(*lines, D);
        offset += ld;
    }
    if (stream)
        vstream_done();
}

// K known at compile time, 1 .. 4, and a streamed output written in order whose columns, longer
// than the stage, are not whole lines: each column's channels through the stage in parts of up
// to ZQ_STAGE_MAX (stream_lines.h: zq_stage_parts).
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_staged_parts(const double* A, const double* b, const double* c, double d,
                                          const double* x, double* y, double* z, double* scratch, int32_t D,
                                          int32_t ldz, int32_t T)
{
    alignas(ZQ_LINE_BYTES) double stage[ZQ_STAGE_MAX + ZQ_LINE_DOUBLES];
    zq_line_stage lines = zq_stage_begin(y, stage);
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        for (int32_t part = 0; part < D; part += ZQ_STAGE_MAX) {
            const int32_t n = D - part < ZQ_STAGE_MAX ? D - part : static_cast<int32_t>(ZQ_STAGE_MAX);
            filter_rest<V, KC>(A, nullptr, b, c, d, x + offset + part, zq_stage_next(lines), z + part, scratch, n,
                               ldz, KC, 0, false);
            zq_stage_push<V>(lines, n);
        }
        offset += D;
    }
    zq_stage_end(lines);
}

// Few channels (W <= D <= NB * W; below W one at a time, NB = D) and K known at compile time,
// 1 .. 4: the whole state stays in registers from the first column to the last, so no column
// waits for the last one's state to be stored and loaded again.  Where D is not a multiple of W
// the last vector is channels D - W .. D - 1, overlapping the one before it: both form the
// overlapped channels by the same operations from the same state, so they agree bit for bit.
//   Q > 0: a flat output (ld = D, D a multiple of W, no stage) whose vectors lie Q lanes short of
// y's vector boundaries.  The outputs are one run, so each aligned vector is the tail of one
// output vector and the head of the next (valign<Q>), kept in a register from one to the next
// and streamed; the first column and the last vector go with ordinary stores, which rewrite the
// streamed lanes they overlap with the same bits.
template <typename V, int KC, int NB, int Q = 0>
ZQ_ALWAYS_INLINE void filter_small(const double* A, const double* b, const double* c, double d, const double* x,
                                   double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t T,
                                   zq_line_stage* lines, bool stream)
{
    const int32_t W = static_cast<int32_t>(sizeof(V) / sizeof(double));
    const V zero = vsplat<V>(kZero);
    int32_t at[NB];
    for (int n = 0; n < NB; ++n)
        at[n] = n + 1 < NB ? n * W : D - W;
    // The coefficients spread over vectors once: the compiler cannot tell that y does not
    // overlap them, and would fetch them again in every column.
    V cv[KC], bv[KC], Av[KC * KC];
    for (int k = 0; k < KC; ++k) {
        cv[k] = vsplat<V>(c[k]);
        bv[k] = vsplat<V>(b[k]);
    }
    for (int k = 0; k < KC * KC; ++k)
        Av[k] = vsplat<V>(A[k]);
    const V dv = vsplat<V>(d);
    V zk[NB][KC];
    ZQ_UNROLL(8)
    for (int n = 0; n < NB; ++n)
        ZQ_UNROLL(4)
        for (int k = 0; k < KC; ++k)
            zk[n][k] = vload<V>(z + k * ldz + at[n]);
    V last = zero;
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        double* yt = column_out(lines, y, offset);
        ZQ_UNROLL(8)
        for (int n = 0; n < NB; ++n) {
            const V xv = vload<V>(x + offset + at[n]);
            V readout = zero;
            ZQ_UNROLL(4)
            for (int k = 0; k < KC; ++k)
                readout = vadd(vmul(cv[k], zk[n][k]), readout);
            const V out = vadd(readout, vmul(dv, xv));
            if constexpr (Q > 0) {
                if (t == 0)
                    vstore(yt + at[n], out);
                else
                    vstream(yt + at[n] - W + Q, valign<Q>(last, out));
                last = out;
            } else if (stream) {
                vstream(yt + at[n], out);
            } else {
                vstore(yt + at[n], out);
            }
            V next[KC];
            ZQ_UNROLL(4)
            for (int i = 0; i < KC; ++i) {
                V propagated = zero;
                ZQ_UNROLL(4)
                for (int k = 0; k < KC; ++k)
                    propagated = vadd(vmul(Av[k + i * KC], zk[n][k]), propagated);
                next[i] = vadd(propagated, vadd(vmul(bv[i], xv), zero));
            }
            ZQ_UNROLL(4)
            for (int i = 0; i < KC; ++i)
                zk[n][i] = next[i];
        }
        if (lines != nullptr)
            zq_stage_push<V>(*lines, D);
        offset += ld;
    }
    if constexpr (Q > 0)
        vstore(y + offset - W, last);
    ZQ_UNROLL(8)
    for (int n = 0; n < NB; ++n)
        ZQ_UNROLL(4)
        for (int k = 0; k < KC; ++k)
            vstore(z + k * ldz + at[n], zk[n][k]);
    if (stream)
        vstream_done();
}

// filter_small shifted by q lanes (Q above), 1 .. W - 1, for a flat output streamed without a
// stage: D = ld, a multiple of W, W <= D <= 8 W.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_shifted_body(const double* A, const double* b, const double* c, double d,
                                          const double* x, double* y, double* z, int32_t D, int32_t ldz, int32_t T,
                                          int32_t q)
{
    constexpr int W = static_cast<int>(sizeof(V) / sizeof(double));
#define ZQ_SHIFTED(NB)                                                                                               \
    switch (q) {                                                                                                     \
    case 1: filter_small<V, KC, NB, 1 % W>(A, b, c, d, x, y, z, D, D, ldz, T, nullptr, true); return;               \
    case 2: filter_small<V, KC, NB, 2 % W>(A, b, c, d, x, y, z, D, D, ldz, T, nullptr, true); return;               \
    case 3: filter_small<V, KC, NB, 3 % W>(A, b, c, d, x, y, z, D, D, ldz, T, nullptr, true); return;               \
    case 4: filter_small<V, KC, NB, 4 % W>(A, b, c, d, x, y, z, D, D, ldz, T, nullptr, true); return;               \
    case 5: filter_small<V, KC, NB, 5 % W>(A, b, c, d, x, y, z, D, D, ldz, T, nullptr, true); return;               \
    case 6: filter_small<V, KC, NB, 6 % W>(A, b, c, d, x, y, z, D, D, ldz, T, nullptr, true); return;               \
    default: filter_small<V, KC, NB, 7 % W>(A, b, c, d, x, y, z, D, D, ldz, T, nullptr, true); return;              \
    }
    switch (D / W) {
    case 1: ZQ_SHIFTED(1)
    case 2: ZQ_SHIFTED(2)
    case 3: ZQ_SHIFTED(3)
    case 4: ZQ_SHIFTED(4)
    case 5: ZQ_SHIFTED(5)
    case 6: ZQ_SHIFTED(6)
    case 7: ZQ_SHIFTED(7)
    default: ZQ_SHIFTED(8)
    }
#undef ZQ_SHIFTED
}

// The shifted forms in a function of their own for each vector type, never inlined: inlined
// into filter_body, a sanitized build gives each of their bodies' locals slots of its own in one
// frame, more than a worker thread's stack.
template <int KC>
ZQ_NOINLINE void filter_shifted(zq_vbase, const double* A, const double* b, const double* c, double d,
                                const double* x, double* y, double* z, int32_t D, int32_t ldz, int32_t T, int32_t q)
{
    filter_shifted_body<zq_vbase, KC>(A, b, c, d, x, y, z, D, ldz, T, q);
}
#if ZQ_WIDE
template <int KC>
ZQ_TARGET_AVX2 ZQ_NOINLINE void filter_shifted(zq_v4, const double* A, const double* b, const double* c, double d,
                                               const double* x, double* y, double* z, int32_t D, int32_t ldz,
                                               int32_t T, int32_t q)
{
    filter_shifted_body<zq_v4, KC>(A, b, c, d, x, y, z, D, ldz, T, q);
}
template <int KC>
ZQ_TARGET_AVX512 ZQ_NOINLINE void filter_shifted(zq_v8, const double* A, const double* b, const double* c,
                                                 double d, const double* x, double* y, double* z, int32_t D,
                                                 int32_t ldz, int32_t T, int32_t q)
{
    filter_shifted_body<zq_v8, KC>(A, b, c, d, x, y, z, D, ldz, T, q);
}
#endif

// The register-resident form when it fits: true when it ran.  Up to 8 vectors of state for
// K <= 2, 4 for K = 3, 4 (their state and coefficients then fill the registers).
template <typename V, int KC>
ZQ_ALWAYS_INLINE bool filter_few(const double* A, const double* b, const double* c, double d, const double* x,
                                 double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t T,
                                 zq_line_stage* lines, bool stream)
{
    const int32_t W = static_cast<int32_t>(sizeof(V) / sizeof(double));
    const int32_t most = KC <= 2 ? 8 : 4;
    // Streaming stores need every column's vectors aligned to their size.
    const bool aligned = stream && zq_line_aligned(y) && ld % W == 0 && D % W == 0;
    if (D >= W && D <= most * W) {
        if constexpr (KC <= 2) {
            // A flat output off the vector boundaries is streamed shifted by q lanes.
            const int32_t q = stream && !aligned && lines == nullptr && ld == D && D % W == 0
                                  ? zq_vector_shift(y, W)
                                  : 0;
            if (q != 0) {
                filter_shifted<KC>(V{}, A, b, c, d, x, y, z, D, ldz, T, q);
                return true;
            }
            switch ((D + W - 1) / W) {
            case 5: filter_small<V, KC, 5>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
            case 6: filter_small<V, KC, 6>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
            case 7: filter_small<V, KC, 7>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
            case 8: filter_small<V, KC, 8>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
            }
        }
        switch ((D + W - 1) / W) {
        case 1: filter_small<V, KC, 1>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
        case 2: filter_small<V, KC, 2>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
        case 3: filter_small<V, KC, 3>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
        case 4: filter_small<V, KC, 4>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, aligned); return true;
        }
    }
    if (D < W && D <= 4) {
        switch (D) {
        case 1: filter_small<double, KC, 1>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, false); return true;
        case 2: filter_small<double, KC, 2>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, false); return true;
        case 3: filter_small<double, KC, 3>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, false); return true;
        case 4: filter_small<double, KC, 4>(A, b, c, d, x, y, z, D, ld, ldz, T, lines, false); return true;
        }
    }
    return false;
}

// The block in the column loop that fits its K.
template <typename V>
ZQ_ALWAYS_INLINE void filter_loops(const double* A, const double* b, const double* c, double d, const double* x,
                                   double* y, double* z, double* scratch, int32_t D, int32_t ld, int32_t ldz,
                                   int32_t K, int32_t T, zq_line_stage* lines, bool stream)
{
    switch (K) {
    case 1: filter_column_loop<V, 1>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, lines, stream); break;
    case 2: filter_column_loop<V, 2>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, lines, stream); break;
    case 3: filter_column_loop<V, 3>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, lines, stream); break;
    case 4: filter_column_loop<V, 4>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, lines, stream); break;
    default: filter_column_loop<V, 0>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, lines, stream); break;
    }
}

// A block of D channels whose x and y columns lie ld apart and whose state rows lie ldz apart,
// in the form that fits its D and K.  The register-resident form streams columns of whole lines,
// and a flat output (ld = D) of whole vectors at any alignment through vectors joined in
// registers; others it writes with ordinary stores: a stage would put a store and a load of every
// vector beside its short recurrence.  The column loops send a streamed output written in order
// (ld = D) whose columns are not whole lines through a stage, whole lines only (stream_lines.h).
template <typename V>
ZQ_ALWAYS_INLINE void filter_body(const double* A, const double* b, const double* c, double d, const double* x,
                                  double* y, double* z, double* scratch, int32_t D, int32_t ld, int32_t ldz,
                                  int32_t K, int32_t T, bool stream)
{
    if (D <= 0 || T <= 0)
        return;
    switch (K) {
    case 1: if (filter_few<V, 1>(A, b, c, d, x, y, z, D, ld, ldz, T, nullptr, stream)) return; break;
    case 2: if (filter_few<V, 2>(A, b, c, d, x, y, z, D, ld, ldz, T, nullptr, stream)) return; break;
    case 3: if (filter_few<V, 3>(A, b, c, d, x, y, z, D, ld, ldz, T, nullptr, stream)) return; break;
    case 4: if (filter_few<V, 4>(A, b, c, d, x, y, z, D, ld, ldz, T, nullptr, stream)) return; break;
    }
    // Past K = 4 a column costs K products per state entry, and the output is a small share of
    // the traffic: there streaming stores, whole vectors or a stage's whole lines, measured slower
    // than ordinary ones (docs/performance.md), so these orders write y with ordinary stores.
    if (K > 4)
        stream = false;
    if (stream && ld == D && D > ZQ_STAGE_MAX && zq_stage_parts(y, D)) {
        switch (K) {
        case 1: filter_staged_parts<V, 1>(A, b, c, d, x, y, z, scratch, D, ldz, T); return;
        case 2: filter_staged_parts<V, 2>(A, b, c, d, x, y, z, scratch, D, ldz, T); return;
        case 3: filter_staged_parts<V, 3>(A, b, c, d, x, y, z, scratch, D, ldz, T); return;
        case 4: filter_staged_parts<V, 4>(A, b, c, d, x, y, z, scratch, D, ldz, T); return;
        }
    }
    if (stream && ld == D && zq_stage_fits(y, D)) {
        alignas(ZQ_LINE_BYTES) double stage[ZQ_STAGE_MAX + ZQ_LINE_DOUBLES];
        zq_line_stage lines = zq_stage_begin(y, stage);
        filter_loops<V>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, &lines, false);
        zq_stage_end(lines);
        return;
    }
    filter_loops<V>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, nullptr, stream);
}

ZQ_ISA_VARIANTS(filter_variant, filter_body)

enum {
    // A part's blocks of state and of working space, in doubles (threads/channel_parts.h): orders
    // whose chunk would be narrower than ZQ_THREAD_GRAIN channels use z and scratch in place.
    FILTER_BLOCK = 2048,
    // Most channels whose state goes to a block when the whole block runs on one thread.
    FILTER_WHOLE_CHANNELS = 128,
};

}  // namespace

void filter_channels(void* context, int32_t first, int32_t count, double* state, int32_t ld, double* scratch)
{
    const FilterCall& f = *static_cast<const FilterCall*>(context);
    filter_variant(f.isa, f.A, f.b, f.c, f.d, f.x + first, f.y + first, state, scratch, count, f.D, ld, f.K, f.T,
                   f.stream);
}

namespace {

void filter_view(void* context, int64_t at, int32_t count, int32_t columns, bool edge, double* state, int32_t ld,
                 double* scratch)
{
    const FilterCall& f = *static_cast<const FilterCall*>(context);
    filter_variant(f.isa, f.A, f.b, f.c, f.d, f.x + at, f.y + at, state, scratch, count, f.D, ld, f.K, columns,
                   f.stream && !edge);
}

}  // namespace

void filter_columns_on(const FilterCall* call, int32_t threads, double* z, double* scratch)
{
    if (call->D <= 0 || call->T <= 0)
        return;
    // The compute-bound orders split on whole pairs of vectors: a part that ends off them runs
    // the channels past its last pair as a tail, which costs more than the line its neighbour
    // shares.  The others split y's line view into strips where its columns are whole lines; on
    // one thread they keep the whole block, whose register-resident forms join an output off its
    // lines in registers (docs/performance.md).
    const int32_t K = call->K > 0 ? call->K : 0;
    const int32_t split = K >= 5                                                    ? ZQ_SPLIT_EVEN
                          : K >= 1 && threads > 1 && call->D % ZQ_LINE_DOUBLES == 0 ? ZQ_SPLIT_STRIPS
                                                                                    : ZQ_SPLIT_LINES;
    const zq_channel_parts parts = {filter_channels, const_cast<FilterCall*>(call), call->D, threads, split, call->y,
                                    z, K, ZQ_STATE_COLUMNS, scratch, K, FILTER_BLOCK, FILTER_WHOLE_CHANNELS,
                                    filter_view, call->T, zq_filter_strip(K), FILTER_STRIP_MAX_D};
    zq_run_channel_parts(&parts);
}

void filter_columns(const double* transition, const double* input_gain, const double* output_gain,
                    double direct_gain, const double* x, double* y, double* z, double* scratch, int32_t D,
                    int32_t K, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0)
        return;
    const int64_t n = static_cast<int64_t>(D) * T;
    const int32_t threads = zq_filter_threads(D, K, T, max_threads, zq_lines_match(x, y));
    zq_first_touch_fresh(y, n, threads);
    const FilterCall call = {zq_isa_best(), zq_stream_output(n), transition, input_gain, output_gain, direct_gain,
                             x, y, D, K, T};
    filter_columns_on(&call, threads, z, scratch);
}
