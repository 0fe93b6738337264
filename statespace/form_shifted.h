// The shifted form (forms.h: FORM_SHIFTED): the register-resident loop of form_registers.h for a
// streamed flat output (ld = D, D a multiple of W, W <= D <= 8 W) that starts q lanes short of a
// vector boundary, 0 < q < W, at K = 1 .. SHIFTED_MAX_K: one instance per count of vectors and
// per shift.
#ifndef ZQ_STATESPACE_FORM_SHIFTED_H
#define ZQ_STATESPACE_FORM_SHIFTED_H

#include <stdint.h>

#include "cache_lines.h"
#include "forms.h"
#include "form_registers.h"
#include "resident_stores.h"
#include "simd.h"

namespace {

// filter_small for n = NB .. register_vectors(KC) vectors, at the shift q.
template <typename V, int KC, int NB = 1>
ZQ_ALWAYS_INLINE void filter_shifted_of(int32_t n, int32_t q, const double* A, const double* b, const double* c,
                                        double d, const double* x, double* y, double* z, int32_t D, int32_t ldz,
                                        int32_t T)
{
    constexpr int W = zq_lanes<V>;
    if constexpr (NB < register_vectors(KC)) {
        if (n != NB) {
            filter_shifted_of<V, KC, NB + 1>(n, q, A, b, c, d, x, y, z, D, ldz, T);
            return;
        }
    }
#define ZQ_FILTER_SHIFTED(Q) filter_small<V, KC, NB, Q>(A, b, c, d, x, y, z, D, D, ldz, T, true)
    ZQ_BY_SHIFT(q, W, ZQ_FILTER_SHIFTED)
#undef ZQ_FILTER_SHIFTED
}

template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_shifted(const double* A, const double* b, const double* c, double d, const double* x,
                                     double* y, double* z, int32_t D, int32_t ldz, int32_t T)
{
    constexpr int W = zq_lanes<V>;
    filter_shifted_of<V, KC>(D / W, zq_vector_shift(y, W), A, b, c, d, x, y, z, D, ldz, T);
}

}  // namespace

#endif
