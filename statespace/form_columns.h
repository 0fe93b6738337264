// The column loop (forms.h: FORM_COLUMNS): column after column, each column's channels through
// the column step (column_step.h).
#ifndef ZQ_STATESPACE_FORM_COLUMNS_H
#define ZQ_STATESPACE_FORM_COLUMNS_H

#include <stdint.h>

#include "forms.h"
#include "column_step.h"
#include "simd.h"

namespace {

// The T columns of a block of D channels (column stride ld, the state's ldz), for KC = K (1 .. 4)
// or any K (KC = 0), the entries of A spread over vectors in splat (or null); y streamed from each
// column's first line boundary when stream is set.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_columns_of(const double* A, const V* splat, const double* b, const double* c, double d,
                                        const double* x, double* y, double* z, double* scratch, int32_t D,
                                        int32_t ld, int32_t ldz, int32_t K, int32_t T, bool stream)
{
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        filter_one_column<V, KC>(A, splat, b, c, d, x + offset, y + offset, z, scratch, D, ldz, K, stream);
        offset += ld;
    }
    if (stream)
        vstream_done();
}

// The form: the entries of A spread over vectors once per call up to SPLAT_MAX_K, each case a loop
// of its own, so that none chooses between splat and A in every product.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_column_loop(const double* A, const double* b, const double* c, double d,
                                         const double* x, double* y, double* z, double* scratch, int32_t D,
                                         int32_t ld, int32_t ldz, int32_t K, int32_t T, bool stream)
{
    if constexpr (KC == 0) {
        if (K > 0 && K <= SPLAT_MAX_K) {
            V splat[SPLAT_MAX_K * SPLAT_MAX_K];
            for (int32_t i = 0; i < K * K; ++i)
                splat[i] = vsplat<V>(A[i]);
            filter_columns_of<V, KC>(A, splat, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream);
            return;
        }
    }
    filter_columns_of<V, KC>(A, nullptr, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream);
}

}  // namespace

#endif
