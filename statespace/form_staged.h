// The staged form (forms.h: FORM_STAGED): K <= STREAM_MAX_K, a streamed output written in order
// whose columns are not whole lines, each column's channels through the column step
// (column_step.h) into a stage, in parts of up to ZQ_STAGE_MAX (stream_lines.h:
// zq_stage_in_parts).
#ifndef ZQ_STATESPACE_FORM_STAGED_H
#define ZQ_STATESPACE_FORM_STAGED_H

#include <stdint.h>

#include "forms.h"
#include "column_step.h"
#include "simd.h"
#include "stream_lines.h"

namespace {

// Channels part .. part + n - 1 of one column, their inputs at x + at, their outputs to out.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_staged_part(int32_t at, int32_t part, int32_t n, double* out, const double* A,
                                         const double* b, const double* c, double d, const double* x, double* z,
                                         double* scratch, int32_t ldz, int32_t K)
{
    filter_one_column<V, KC>(A, nullptr, b, c, d, x + at, out, z + part, scratch, n, ldz, K, false);
}

// The form, for KC = K (1 .. 4) or any K <= 0 (KC = 0), ld = D.
template <typename V, int KC>
ZQ_ALWAYS_INLINE void filter_staged(const double* A, const double* b, const double* c, double d, const double* x,
                                    double* y, double* z, double* scratch, int32_t D, int32_t ldz, int32_t K, int32_t T)
{
    zq_stage_in_parts<V, &filter_staged_part<V, KC>>(y, D, T, A, b, c, d, x, z, scratch, ldz, K);
}

}  // namespace

#endif
