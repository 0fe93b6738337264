#include "bcast_kernels.h"

#include <stddef.h>

#include "bcast_call.h"
#include "bcast_thread_count.h"
#include "cache_lines.h"
#include "channel_parts.h"
#include "simd.h"

namespace {

// Which operator op is, known at compile time (an address comparison is not, in every build).
template <bcast_op op> inline constexpr bool bcast_is_plus = false;
template <> inline constexpr bool bcast_is_plus<op_plus> = true;

// The operator on a vector of lanes, each lane the scalar operation.
template <bcast_op op, typename V>
ZQ_ALWAYS_INLINE V bcast_apply(V x, V v)
{
    if constexpr (bcast_is_plus<op>)
        return vadd(x, v);
    else
        return vmul(x, v);
}

// y[i] = x[i] op (per_row ? v[i] : s) for i = 0 .. n - 1, in increasing i.  With stream, the
// lines of y from its first line boundary on are written with streaming stores.
template <bcast_op op, typename V, bool per_row>
ZQ_ALWAYS_INLINE void bcast_run(const double* x, const double* v, double s, double* y, int32_t n, bool stream)
{
    const int32_t W = zq_lanes<V>;
    int32_t i = 0;
    if (stream) {
        for (; i < n && !zq_line_aligned(y + i); ++i)
            y[i] = op(x[i], per_row ? v[i] : s);
        const V sv = vsplat<V>(s);
        for (; i + 2 * W <= n; i += 2 * W) {
            vstream(y + i, bcast_apply<op>(vload<V>(x + i), per_row ? vload<V>(v + i) : sv));
            vstream(y + i + W, bcast_apply<op>(vload<V>(x + i + W), per_row ? vload<V>(v + i + W) : sv));
        }
    } else {
        const V sv = vsplat<V>(s);
        for (; i + 2 * W <= n; i += 2 * W) {
            vstore(y + i, bcast_apply<op>(vload<V>(x + i), per_row ? vload<V>(v + i) : sv));
            vstore(y + i + W, bcast_apply<op>(vload<V>(x + i + W), per_row ? vload<V>(v + i + W) : sv));
        }
    }
    for (; i < n; ++i)
        y[i] = op(x[i], per_row ? v[i] : s);
}

// C neighbouring columns by column, y[c M + i] = x[c M + i] op v[i] for c = 0 .. C - 1, each
// vector of v loaded once for all C.  All C columns are read before any is written: x and y
// columns often share their address bits below 4 KiB, and a read just after a write to such an
// address waits for it.  With stream, M is a multiple of ZQ_LINE_DOUBLES, so that every column
// reaches a line boundary at the same row.
template <bcast_op op, typename V, int C, bool stream>
ZQ_ALWAYS_INLINE int32_t bcast_column_vectors(const double* x, const double* v, double* y, int32_t M, int32_t i)
{
    const int32_t W = zq_lanes<V>;
    for (; i + W <= M; i += W) {
        const V vv = vload<V>(v + i);
        V r[C];
        ZQ_UNROLL(4)
        for (int c = 0; c < C; ++c)
            r[c] = bcast_apply<op>(vload<V>(x + c * M + i), vv);
        ZQ_UNROLL(4)
        for (int c = 0; c < C; ++c)
            vput<stream>(y + c * M + i, r[c]);
    }
    return i;
}

template <bcast_op op, typename V, int C>
ZQ_ALWAYS_INLINE void bcast_columns(const double* x, const double* v, double* y, int32_t M, bool stream)
{
    int32_t i = 0;
    if (stream) {
        for (; i < M && !zq_line_aligned(y + i); ++i)
            for (int c = 0; c < C; ++c)
                y[c * M + i] = op(x[c * M + i], v[i]);
        i = bcast_column_vectors<op, V, C, true>(x, v, y, M, i);
    } else {
        i = bcast_column_vectors<op, V, C, false>(x, v, y, M, i);
    }
    for (; i < M; ++i)
        for (int c = 0; c < C; ++c)
            y[c * M + i] = op(x[c * M + i], v[i]);
}

// The route of every element's operand (bcast_kernels.h), known at compile time.
template <typename V, bcast_op op, bcast_route route>
ZQ_ALWAYS_INLINE void bcast_body(const double* v, double s, const double* x, double* y, int32_t M, int32_t N,
                                 bool stream)
{
    if (M <= 0 || N <= 0)
        return;
    if (route == BCAST_BY_SCALAR) {
        bcast_run<op, V, false>(x, nullptr, s, y, M * N, stream);
    } else {
        int32_t k = 0;
        int32_t j = 0;
        // By column, with streaming stores, two columns per pass below 8 lanes: every further
        // column adds a stream read and a stream written, and with AVX2 four of each at once fall
        // behind memory (docs/performance.md).
        enum { C_STREAM = zq_lanes<V> >= 8 ? 4 : 2 };
        if (route == BCAST_BY_COLUMN && stream && M % ZQ_LINE_DOUBLES == 0)
            for (; j + C_STREAM <= N; j += C_STREAM, k += C_STREAM * M)
                bcast_columns<op, V, C_STREAM>(x + k, v, y + k, M, true);
        if (route == BCAST_BY_COLUMN && !stream)
            for (; j + 4 <= N; j += 4, k += 4 * M)
                bcast_columns<op, V, 4>(x + k, v, y + k, M, false);
        for (; j < N; ++j, k += M) {
            if (route == BCAST_BY_ROW)
                bcast_run<op, V, false>(x + k, nullptr, v[j], y + k, M, stream);
            else
                bcast_run<op, V, true>(x + k, v, 0.0, y + k, M, stream);
        }
    }
    if (stream)
        vstream_done();
}

ZQ_ISA_VARIANTS(bcast_variant, bcast_body)

// Columns [first, first + count) of a call: the callback of its parts (threads/channel_parts.h),
// whose channels are the call's columns, with no state.
template <bcast_op op, bcast_route route>
void bcast_columns_of(void* context, int32_t first, int32_t count, double* /*state*/, int32_t /*ld*/,
                      double* /*scratch*/)
{
    const BcastCall& j = *static_cast<const BcastCall*>(context);
    const size_t offset = static_cast<size_t>(first) * static_cast<size_t>(j.M);
    const double* v = route == BCAST_BY_ROW ? j.v + first : j.v;
    bcast_variant<op, route>(j.isa, v, j.s, j.x + offset, j.y + offset, j.M, count, j.stream);
}

template <bcast_op op>
zq_channels_fn bcast_columns_fn(bcast_route route)
{
    if (route == BCAST_BY_ROW) return bcast_columns_of<op, BCAST_BY_ROW>;
    if (route == BCAST_BY_COLUMN) return bcast_columns_of<op, BCAST_BY_COLUMN>;
    return bcast_columns_of<op, BCAST_BY_SCALAR>;
}

// A call as its entry makes it: the widest variant, streaming stores for a large output, and the
// threads the call's size gives under the cap.
template <bcast_op op>
void bcast_call(bcast_route route, const double* v, double s, const double* x, double* y, int32_t M, int32_t N,
                int32_t max_threads)
{
    const BcastCall call = {zq_isa_best(), zq_stream_output(static_cast<int64_t>(M) * N), route, v, s, x, y, M, N};
    bcast_on<op>(&call, zq_bcast_threads(M, N, max_threads));
}

}  // namespace

template <bcast_op op>
void bcast_on(const BcastCall* call, int32_t threads)
{
    if (call->M <= 0 || call->N <= 0)
        return;
    const zq_channel_parts parts = {bcast_columns_fn<op>(call->route), const_cast<BcastCall*>(call), call->N, threads,
                                    ZQ_SPLIT_EVEN, nullptr, nullptr, 0, ZQ_STATE_COLUMNS, nullptr, 0, 0, 0,
                                    nullptr, 0, 0, 0};
    zq_run_channel_parts(&parts);
}

template <bcast_op op>
void bcast_by_row(const double* v, const double* x, double* y, int32_t M, int32_t N, int32_t max_threads)
{
    bcast_call<op>(BCAST_BY_ROW, v, 0.0, x, y, M, N, max_threads);
}

template <bcast_op op>
void bcast_by_column(const double* v, const double* x, double* y, int32_t M, int32_t N, int32_t max_threads)
{
    bcast_call<op>(BCAST_BY_COLUMN, v, 0.0, x, y, M, N, max_threads);
}

template <bcast_op op>
void bcast_by_scalar(double s, const double* x, double* y, int32_t M, int32_t N, int32_t max_threads)
{
    bcast_call<op>(BCAST_BY_SCALAR, nullptr, s, x, y, M, N, max_threads);
}

// The two operators' kernels, which the two MEX files and the tests link.
template void bcast_by_row<op_plus>(const double*, const double*, double*, int32_t, int32_t, int32_t);
template void bcast_by_row<op_times>(const double*, const double*, double*, int32_t, int32_t, int32_t);
template void bcast_by_column<op_plus>(const double*, const double*, double*, int32_t, int32_t, int32_t);
template void bcast_by_column<op_times>(const double*, const double*, double*, int32_t, int32_t, int32_t);
template void bcast_by_scalar<op_plus>(double, const double*, double*, int32_t, int32_t, int32_t);
template void bcast_by_scalar<op_times>(double, const double*, double*, int32_t, int32_t, int32_t);
template void bcast_on<op_plus>(const BcastCall*, int32_t);
template void bcast_on<op_times>(const BcastCall*, int32_t);
