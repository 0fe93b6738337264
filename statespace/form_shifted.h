// The shifted form (forms.h: FORM_SHIFTED): the register-resident loop of form_registers.h for a
// streamed flat output (ld = D, D a multiple of W, W <= D <= 8 W) that starts q lanes short of a
// vector boundary, 0 < q < W, at K = 1 .. SHIFTED_MAX_K.  fused_columns.cpp makes it variants of
// its own, never inlined: inlined beside the other forms, a sanitized build gives each of its
// bodies' locals slots of their own in one frame, more than a worker thread's stack.
#ifndef ZQ_STATESPACE_FORM_SHIFTED_H
#define ZQ_STATESPACE_FORM_SHIFTED_H

#include <stdint.h>

#include "cache_lines.h"
#include "forms.h"
#include "form_registers.h"
#include "resident_stores.h"
#include "simd.h"

namespace {

template <typename V, int KC, int NB>
ZQ_ALWAYS_INLINE void filter_shifted_by(const double* A, const double* b, const double* c, double d, const double* x,
                                        double* y, double* z, int32_t D, int32_t ldz, int32_t T, int32_t q)
{
    constexpr int W = static_cast<int>(sizeof(V) / sizeof(double));
#define ZQ_FILTER_SHIFTED(Q) filter_small<V, KC, NB, Q>(A, b, c, d, x, y, z, D, D, ldz, T, true)
    ZQ_BY_SHIFT(q, W, ZQ_FILTER_SHIFTED)
#undef ZQ_FILTER_SHIFTED
}

template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_shifted(const double* A, const double* b, const double* c, double d, const double* x,
                                     double* y, double* z, int32_t D, int32_t ldz, int32_t T)
{
    static_assert(SHIFTED_MAX_K <= 2 && REGISTERS_VECTORS_K2 == 8, "one case per count of vectors");
    constexpr int W = static_cast<int>(sizeof(V) / sizeof(double));
    const int32_t q = zq_vector_shift(y, W);
    switch (D / W) {
    case 1: filter_shifted_by<V, KC, 1>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    case 2: filter_shifted_by<V, KC, 2>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    case 3: filter_shifted_by<V, KC, 3>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    case 4: filter_shifted_by<V, KC, 4>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    case 5: filter_shifted_by<V, KC, 5>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    case 6: filter_shifted_by<V, KC, 6>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    case 7: filter_shifted_by<V, KC, 7>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    default: filter_shifted_by<V, KC, 8>(A, b, c, d, x, y, z, D, ldz, T, q); return;
    }
}

}  // namespace

#endif
