#include "fused_columns.h"

#include <stddef.h>

#include "cache_lines.h"
#include "first_touch.h"
#include "simd.h"
#include "channel_parts.h"
#include "filter_thread_count.h"
#include "fused_columns_call.h"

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
