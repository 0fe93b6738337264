// The register-resident form (forms.h: FORM_REGISTERS), and the loop that it, the scalar form
// (form_scalars.h) and the shifted form (form_shifted.h) run: K = 1 .. 4, the whole state in
// registers from the first column to the last.
#ifndef ZQ_STATESPACE_FORM_REGISTERS_H
#define ZQ_STATESPACE_FORM_REGISTERS_H

#include <stdint.h>

#include "cache_lines.h"
#include "forms.h"
#include "resident_stores.h"
#include "simd.h"

namespace {

// Channels 0 .. D - 1 as NB vectors of W (V = double: NB = D single channels) at K = KC, placed
// and stored as resident_stores.h describes: shifted by Q lanes when Q > 0, else streamed when
// stream is set.
template <typename V, int KC, int NB, int Q = 0>
ZQ_ALWAYS_INLINE void filter_small(const double* A, const double* b, const double* c, double d, const double* x,
                                   double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t T, bool stream)
{
    const int32_t W = zq_lanes<V>;
    const V zero = vsplat<V>(kZero);
    int32_t at[NB];
    zq_resident_at<NB>(at, D, W);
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
        double* yt = y + offset;
        ZQ_UNROLL(8)
        for (int n = 0; n < NB; ++n) {
            const V xv = vload<V>(x + offset + at[n]);
            V readout = zero;
            ZQ_UNROLL(4)
            for (int k = 0; k < KC; ++k)
                readout = vadd(vmul(cv[k], zk[n][k]), readout);
            zq_resident_put<Q>(yt, at[n], t, vadd(readout, vmul(dv, xv)), &last, stream);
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
        offset += ld;
    }
    ZQ_UNROLL(8)
    for (int n = 0; n < NB; ++n)
        ZQ_UNROLL(4)
        for (int k = 0; k < KC; ++k)
            vstore(z + k * ldz + at[n], zk[n][k]);
    zq_resident_end<Q>(y + offset, last, stream);
}

// filter_small for n = NB .. MAXN vectors (single channels for V = double).
template <typename V, int KC, int MAXN, int NB = 1>
ZQ_ALWAYS_INLINE void filter_small_of(int32_t n, const double* A, const double* b, const double* c, double d,
                                      const double* x, double* y, double* z, int32_t D, int32_t ld, int32_t ldz,
                                      int32_t T, bool stream)
{
    if constexpr (NB < MAXN) {
        if (n != NB) {
            filter_small_of<V, KC, MAXN, NB + 1>(n, A, b, c, d, x, y, z, D, ld, ldz, T, stream);
            return;
        }
    }
    filter_small<V, KC, NB>(A, b, c, d, x, y, z, D, ld, ldz, T, stream);
}

// The form: W <= D <= register_vectors(KC) W, streamed where every column's vectors lie on
// vector boundaries.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_registers(const double* A, const double* b, const double* c, double d, const double* x,
                                       double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t T,
                                       bool stream)
{
    const int32_t W = zq_lanes<V>;
    const bool aligned = stream && zq_line_aligned(y) && ld % W == 0 && D % W == 0;
    filter_small_of<V, KC, register_vectors(KC)>((D + W - 1) / W, A, b, c, d, x, y, z, D, ld, ldz, T, aligned);
}

}  // namespace

#endif
