// The column step of the column loop and the staged form (forms.h: FORM_COLUMNS, FORM_STAGED): the
// channels of one column, a group of W at a time and then one at a time, each group through its
// whole column step before the next group starts.
//
// For channels j .. j + W - 1 of one column, in the order of the six steps: the read-out
// sum_k c(k) * z(j, k) from +0.0, y = read-out + d * x, the propagated state
// sum_k A(k, i) * z(j, k) from +0.0, the input term b(i) * x + 0.0, and the new state, their sum.
// The state of a group stays in registers (K <= 4) or in the cache.
#ifndef ZQ_STATESPACE_COLUMN_STEP_H
#define ZQ_STATESPACE_COLUMN_STEP_H

#include <stddef.h>
#include <stdint.h>

#include "cache_lines.h"
#include "forms.h"
#include "simd.h"

namespace {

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

// Any K: the group's old state rows are first copied (to a local array, or past ROW_LOCAL_MAX_K to
// its rows of scratch), since every new entry needs the group's whole old state row; the new rows
// then go straight into z.
template <typename V>
ZQ_ALWAYS_INLINE void filter_lanes_any(const double* A, const V* splat, const double* b, const double* c, double d,
                                       const double* x, double* y, double* z, double* scratch, int32_t ld,
                                       int32_t K, int32_t j, bool stream)
{
    const V xv = vload<V>(x + j);
    const V zero = vsplat<V>(kZero);
    V local[ROW_LOCAL_MAX_K];
    V* zk = local;
    if (K > ROW_LOCAL_MAX_K) {
        // Past it, the group's K vectors go to scratch from element j * K on: W * K elements,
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

// One column's D channels, W at a time and then one at a time, with the state in z (column
// stride ldz); with stream set, the channels before yt's first line boundary one at a time and
// the full vectors from there on streamed.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_one_column(const double* A, const V* splat, const double* b, const double* c, double d,
                                        const double* xt, double* yt, double* z, double* scratch, int32_t D,
                                        int32_t ldz, int32_t K, bool stream)
{
    const int32_t W = zq_lanes<V>;
    int32_t j = 0;
    if (stream)
        for (; j < D && !zq_line_aligned(yt + j); ++j)
            filter_lanes<double, KC>(A, nullptr, b, c, d, xt, yt, z, scratch, ldz, K, j, false);
    for (; j + W <= D; j += W)
        filter_lanes<V, KC>(A, splat, b, c, d, xt, yt, z, scratch, ldz, K, j, stream);
    for (; j < D; ++j)
        filter_lanes<double, KC>(A, nullptr, b, c, d, xt, yt, z, scratch, ldz, K, j, false);
}

}  // namespace

#endif
