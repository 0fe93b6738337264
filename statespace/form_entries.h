// The entries-in-lanes form (forms.h: FORM_ENTRIES): fewer channels than a vector's lanes at
// K = 5 .. ENTRIES_MAX_K.
#ifndef ZQ_STATESPACE_FORM_ENTRIES_H
#define ZQ_STATESPACE_FORM_ENTRIES_H

#include <stdint.h>

#include "cache_lines.h"
#include "forms.h"
#include "simd.h"

namespace {

// Fewer channels than a vector's lanes (D < W) at K = 5 .. ENTRIES_MAX_K: the lanes hold a
// channel's state entries instead, entry i in lane i % W of vector i / W, in a line-aligned block
// (state).  Column by column, for each channel: the new entry vectors are formed from +0.0 as
// sum_k A(k, i) * z(k) over k in order (row k of A laid out over vectors once per call, entries
// past K zero; z(k) spread over a vector from the block), the read-out sum_k c(k) * z(k) from
// +0.0 beside them, and only then the block takes z = propagated + (b(i) * x + 0.0).  MC, the
// vectors of a channel's entries (K / W rounded up), is known at compile time.  Every element's
// operations are those of filter_lanes_any (column_step.h), in the same order; lanes past K
// compute values never used.
template <typename V, int MC>
ZQ_ALWAYS_INLINE void filter_entries_of(const double* A, const double* b, const double* c, double d, const double* x,
                                        double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t K,
                                        int32_t T)
{
    constexpr int W = zq_lanes<V>;
    enum { M = (ENTRIES_MAX_K + W - 1) / W, MAX_D = W - 1 > 0 ? W - 1 : 1 };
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
            V acc[MC];
            ZQ_UNROLL(8)
            for (int m = 0; m < MC; ++m)
                acc[m] = zero;
            double readout = kZero;
            ZQ_UNROLL(8)
            for (int32_t k = 0; k < K; ++k) {
                const double zk = state[j][k];
                ZQ_UNROLL(8)
                for (int m = 0; m < MC; ++m)
                    acc[m] = vadd(vmul(vload<V>(rows[k] + m * W), vsplat<V>(zk)), acc[m]);
                readout = c[k] * zk + readout;
            }
            const V xv = vsplat<V>(xj);
            ZQ_UNROLL(8)
            for (int m = 0; m < MC; ++m)
                vstore(state[j] + m * W, vadd(acc[m], vadd(vmul(vload<V>(bs + m * W), xv), zero)));
            y[offset + j] = readout + d * xj;
        }
        offset += ld;
    }
    for (int32_t j = 0; j < D; ++j)
        for (int32_t i = 0; i < K; ++i)
            z[i * ldz + j] = state[j][i];
}

// The form: filter_entries_of for order K's count of entry vectors, one of MC .. M.
template <typename V, int MC = 1>
ZQ_ALWAYS_INLINE void filter_entries(const double* A, const double* b, const double* c, double d, const double* x,
                                     double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T)
{
    constexpr int W = zq_lanes<V>;
    constexpr int M = (ENTRIES_MAX_K + W - 1) / W;
    if constexpr (MC < M) {
        if ((K + W - 1) / W != MC) {
            filter_entries<V, MC + 1>(A, b, c, d, x, y, z, D, ld, ldz, K, T);
            return;
        }
    }
    filter_entries_of<V, MC>(A, b, c, d, x, y, z, D, ld, ldz, K, T);
}

}  // namespace

#endif
