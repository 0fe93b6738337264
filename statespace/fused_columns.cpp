#include "fused_columns.h"

#include <stddef.h>

#include "cache_lines.h"
#include "first_touch.h"
#include "simd.h"
#include "fused_columns_variants.h"
#include "threads.h"

#include "form_columns.h"
#include "form_entries.h"
#include "form_pairs.h"
#include "form_registers.h"
#include "form_scalars.h"
#include "form_shifted.h"
#include "form_staged.h"
#include "forms.h"

namespace {

// Form F (forms.h) at order K, known at compile time up to FIXED_MAX_K (KC = K), any other K at
// run time (KC = 0); nothing for the orders that F does not take.
template <typename V, int F, int KC>
ZQ_ALWAYS_INLINE void filter_form_of_order(const double* A, const double* b, const double* c, double d,
                                           const double* x, double* y, double* z, double* scratch, int32_t D,
                                           int32_t ld, int32_t ldz, int32_t K, int32_t T, bool stream)
{
    if constexpr (F == FORM_SCALARS) {
        if constexpr (KC > 0)
            filter_scalars<KC>(A, b, c, d, x, y, z, D, ld, ldz, T);
    } else if constexpr (F == FORM_REGISTERS) {
        if constexpr (KC > 0)
            filter_registers<V, KC>(A, b, c, d, x, y, z, D, ld, ldz, T, stream);
    } else if constexpr (F == FORM_SHIFTED) {
        if constexpr (KC > 0 && KC <= SHIFTED_MAX_K)
            filter_shifted<V, KC>(A, b, c, d, x, y, z, D, ldz, T);
    } else if constexpr (F == FORM_STAGED) {
        filter_staged<V, KC>(A, b, c, d, x, y, z, scratch, D, ldz, K, T);
    } else if constexpr (F == FORM_ENTRIES) {
        if constexpr (KC == 0)
            filter_entries<V>(A, b, c, d, x, y, z, D, ld, ldz, K, T);
    } else if constexpr (F == FORM_PAIRS) {
        if constexpr (KC == 0)
            filter_pairs_form<V>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T);
    } else {
        static_assert(F == FORM_COLUMNS, "a form of forms.h");
        filter_column_loop<V, KC>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream);
    }
}

// Form F for the block's order, one instance per order known at compile time.
template <typename V, int F>
ZQ_ALWAYS_INLINE void filter_form_body(const double* A, const double* b, const double* c, double d, const double* x,
                                       double* y, double* z, double* scratch, int32_t D, int32_t ld, int32_t ldz,
                                       int32_t K, int32_t T, bool stream)
{
    static_assert(FIXED_MAX_K == 4, "one case per order known at compile time");
    switch (K) {
    case 1: filter_form_of_order<V, F, 1>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream); return;
    case 2: filter_form_of_order<V, F, 2>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream); return;
    case 3: filter_form_of_order<V, F, 3>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream); return;
    case 4: filter_form_of_order<V, F, 4>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream); return;
    default: filter_form_of_order<V, F, 0>(A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream); return;
    }
}

// Each form's variants are functions of their own, never inlined beside the other forms: there a
// sanitized build gives every form's locals slots of their own in one frame, more than a worker
// thread's stack, and the pairs' loop measured slower (docs/performance.md).
ZQ_ISA_VARIANTS_APART(filter_form_variant, filter_form_body)

// Runs form F (and every form after it) when it is `form`.
template <int F = 0, typename... A>
ZQ_ALWAYS_INLINE void filter_run_form(int form, int isa, A... args)
{
    if constexpr (F < FORM_COUNT) {
        if (form == F)
            filter_form_variant<F>(isa, args...);
        else
            filter_run_form<F + 1>(form, isa, args...);
    }
}

// A block of D channels whose x and y columns lie ld apart and whose state rows lie ldz apart, at
// level isa, in the form that choose_filter_form (forms.h) gives for it.
void filter_variant(int isa, const double* A, const double* b, const double* c, double d, const double* x,
                    double* y, double* z, double* scratch, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T,
                    bool stream)
{
    if (D <= 0 || T <= 0)
        return;
    const filter_form form = choose_filter_form(D, K, ld, stream, y, zq_isa_lanes(isa));
    filter_run_form(form, isa, A, b, c, d, x, y, z, scratch, D, ld, ldz, K, T, stream && K <= STREAM_MAX_K);
}

}  // namespace

int filter_form_isa(int isa, bool stream, const double* y, int32_t D, int32_t K, int32_t ld)
{
    return choose_filter_form(D, K, ld, stream, y, zq_isa_lanes(isa));
}

void filter_block_isa(int isa, bool stream, const double* transition, const double* input_gain,
                      const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                      double* scratch, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T)
{
    filter_variant(isa, transition, input_gain, output_gain, direct_gain, x, y, z, scratch, D, ld, ldz, K, T, stream);
}

namespace {

// A block split into groups of channels, one group per part (threads.h: zq_row_part).
struct FilterJob {
    int isa;
    bool stream;
    const double* A;
    const double* b;
    const double* c;
    double d;
    const double* x;
    double* y;
    double* z;
    double* scratch;
    int32_t D;
    int32_t K;
    int32_t T;
};

// Channels [first, end) of a part of several.  Their state and working space are kept in blocks
// of the part's own stack, a chunk of channels at a time, copied in before the chunk's columns
// and back after: in z and scratch, which the host gives at any alignment, two parts' rows would
// share a line at every boundary, written by both in every column.  Orders whose chunk would be
// narrower than ZQ_THREAD_GRAIN channels use z and scratch in place.
void filter_rows(const FilterJob& j, int32_t first, int32_t end)
{
    enum { LOCAL = 2048 };
    if (first >= end)
        return;
    const int32_t K = j.K > 0 ? j.K : 0;
    if (K == 0 || K > LOCAL / ZQ_THREAD_GRAIN) {
        filter_variant(j.isa, j.A, j.b, j.c, j.d, j.x + first, j.y + first, j.z + first,
                       j.scratch + static_cast<size_t>(first) * K, end - first, j.D, j.D, j.K, j.T, j.stream);
        return;
    }
    const int32_t chunk = LOCAL / K / ZQ_THREAD_GRAIN * ZQ_THREAD_GRAIN;
    alignas(ZQ_LINE_BYTES) double state[LOCAL];
    alignas(ZQ_LINE_BYTES) double work[LOCAL];
    for (int32_t c = first; c < end; c += chunk) {
        const int32_t n = end - c < chunk ? end - c : chunk;
        for (int32_t k = 0; k < K; ++k)
            for (int32_t i = 0; i < n; ++i)
                state[k * n + i] = j.z[static_cast<size_t>(k) * j.D + c + i];
        filter_variant(j.isa, j.A, j.b, j.c, j.d, j.x + c, j.y + c, state, work, n, j.D, n, j.K, j.T, j.stream);
        for (int32_t k = 0; k < K; ++k)
            for (int32_t i = 0; i < n; ++i)
                j.z[static_cast<size_t>(k) * j.D + c + i] = state[k * n + i];
    }
}

// The whole block on one thread.  The state and working space of a few channels go to blocks of
// the thread's own, on line boundaries: the host gives z and scratch at any alignment, and a
// vector of state off a line is stored across two lines and loaded again in the next column,
// which then waits for both stores to reach the cache.  With more channels a vector is loaded
// again long after its store.
void filter_whole(const FilterJob& j)
{
    enum { LOCAL = 2048, FEW = 128 };
    const int64_t size = static_cast<int64_t>(j.D) * (j.K > 0 ? j.K : 0);
    if (size == 0 || size > LOCAL || j.D > FEW) {
        filter_variant(j.isa, j.A, j.b, j.c, j.d, j.x, j.y, j.z, j.scratch, j.D, j.D, j.D, j.K, j.T, j.stream);
        return;
    }
    alignas(ZQ_LINE_BYTES) double state[LOCAL];
    alignas(ZQ_LINE_BYTES) double work[LOCAL];
    for (int64_t i = 0; i < size; ++i)
        state[i] = j.z[i];
    filter_variant(j.isa, j.A, j.b, j.c, j.d, j.x, j.y, state, work, j.D, j.D, j.D, j.K, j.T, j.stream);
    for (int64_t i = 0; i < size; ++i)
        j.z[i] = state[i];
}

void filter_part(void* context, int32_t part, int32_t parts)
{
    const FilterJob& j = *static_cast<const FilterJob*>(context);
    if (parts == 1) {
        filter_whole(j);
        return;
    }
    int32_t first, end, wrap;
    if (j.K >= 5) {
        // The compute-bound orders split on whole pairs of vectors: a part that ends off them
        // runs the channels past its last pair as a tail, which costs more than the line its
        // neighbour shares.
        first = zq_part_start(j.D, parts, part);
        end = zq_part_start(j.D, parts, part + 1);
        wrap = j.D;
    } else {
        zq_row_part(j.D, parts, part, j.y, &first, &end, &wrap);
    }
    filter_rows(j, first, end);
    filter_rows(j, wrap, j.D);
}

}  // namespace

void filter_columns_isa(int isa, bool stream, const double* transition, const double* input_gain,
                        const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                        double* scratch, int32_t D, int32_t K, int32_t T)
{
    filter_variant(isa, transition, input_gain, output_gain, direct_gain, x, y, z, scratch, D, D, D, K, T, stream);
}

void filter_columns_threads(int isa, bool stream, int32_t threads, const double* transition,
                            const double* input_gain, const double* output_gain, double direct_gain, const double* x,
                            double* y, double* z, double* scratch, int32_t D, int32_t K, int32_t T)
{
    if (D <= 0 || T <= 0)
        return;
    const int32_t parts = threads < D ? threads : D;
    FilterJob job = {isa, stream, transition, input_gain, output_gain, direct_gain, x, y, z, scratch, D, K, T};
    zq_run_parts(parts, filter_part, &job);
}

void filter_columns(const double* transition, const double* input_gain, const double* output_gain,
                    double direct_gain, const double* x, double* y, double* z, double* scratch, int32_t D,
                    int32_t K, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0)
        return;
    const int64_t n = static_cast<int64_t>(D) * T;
    const int32_t threads = zq_filter_threads(D, K, T, max_threads);
    zq_first_touch_fresh(y, n, threads);
    filter_columns_threads(zq_isa_best(), zq_stream_output(n), threads, transition, input_gain, output_gain,
                           direct_gain, x, y, z, scratch, D, K, T);
}
