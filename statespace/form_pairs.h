// The pairs' form (forms.h: FORM_PAIRS): more channels than a vector's lanes at
// K = 5 .. PAIRS_MAX_K, two vectors of channels at a time.
#ifndef ZQ_STATESPACE_FORM_PAIRS_H
#define ZQ_STATESPACE_FORM_PAIRS_H

#include <stddef.h>
#include <stdint.h>

#include "cache_lines.h"
#include "forms.h"
#include "simd.h"

namespace {

// K = 5 .. PAIRS_MAX_K, channels in pairs of vectors (2 W channels).  For the whole call, the
// state of the channels 0 .. 2 W P - 1 (P pairs) is kept in scratch pair by pair: pair p's
// entries k = 0 .. K - 1 as vectors 2 k (its first W channels) and 2 k + 1, contiguous.  In z the
// K entries of a channel lie a column of D apart, and for D a multiple of 512 they all fall in one
// set of the first-level cache, which then cannot hold them (docs/performance.md); the last pair,
// where it runs with the channels past it, keeps its state with theirs.  Each entry of A spread
// over a vector (from splat up to SPLAT_MAX_K) is used for both vectors of a pair, and the new
// entries are formed 4 at a time: 8 sums, 2 state vectors and the entry in registers.  The same
// body takes a group of N = 3 vectors (the last pair and the channels past it), its state vectors
// 3 k + h.
// Every element's operations are those of filter_lanes_any (column_step.h), in the same order.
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


// One column of a group of N vectors (a pair, or 3): their state (N K vectors, as in scratch)
// replaced by the new one, the old one kept in old (N K vectors) while the first entries are
// formed, the outputs of their channels returned: vector h of channels x + h W on, the last of
// x + last_at on.  The copy goes with the first entries' loads: a copy of its own, just after the
// last column's stores, became a block move whose result each later load waited for.
template <typename V, int N, bool splatted>
ZQ_ALWAYS_INLINE void filter_pair_column(const double* A, const V* splat, const V* cv, const V* bv, V dv, V* state,
                                         V* old, const double* x, int32_t last_at, int32_t K, V* out)
{
    const int32_t W = zq_lanes<V>;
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
    const int32_t W = zq_lanes<V>;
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
    V cv[PAIRS_MAX_K], bv[PAIRS_MAX_K];
    for (int32_t k = 0; k < K; ++k) {
        cv[k] = vsplat<V>(c[k]);
        bv[k] = vsplat<V>(b[k]);
    }
    // A part of a block (ld > D) reads and writes a few lines of every column, a column apart;
    // the processor's prefetchers do not follow that, so the lines a few columns ahead are asked
    // for here.
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        const double* xt = x + offset;
        double* yt = y + offset;
        if (ld != D && t + PAIRS_AHEAD < T)
            prefetch_columns(xt + static_cast<size_t>(PAIRS_AHEAD) * ld, yt + static_cast<size_t>(PAIRS_AHEAD) * ld, D);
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

// The form: A spread over vectors up to SPLAT_MAX_K, and the blocks for the tail's state and a
// group's old state, one frame on a part's stack.
template <typename V>
ZQ_ALWAYS_INLINE void filter_pairs_form(const double* A, const double* b, const double* c, double d, const double* x,
                                        double* y, double* z, double* scratch, int32_t D, int32_t ld, int32_t ldz,
                                        int32_t K, int32_t T)
{
    const int32_t W = zq_lanes<V>;
    const int32_t pairs = D / (2 * W);
    alignas(ZQ_LINE_BYTES) V tail_state[3 * PAIRS_MAX_K];
    alignas(ZQ_LINE_BYTES) V old[3 * PAIRS_MAX_K];
    if (K <= SPLAT_MAX_K) {
        alignas(ZQ_LINE_BYTES) V splat[SPLAT_MAX_K * SPLAT_MAX_K];
        for (int32_t i = 0; i < K * K; ++i)
            splat[i] = vsplat<V>(A[i]);
        filter_pairs<V, true>(A, splat, b, c, d, x, y, z, scratch, tail_state, old, pairs, D, ld, ldz, K, T);
    } else {
        filter_pairs<V, false>(A, nullptr, b, c, d, x, y, z, scratch, tail_state, old, pairs, D, ld, ldz, K, T);
    }
}

}  // namespace

#endif
