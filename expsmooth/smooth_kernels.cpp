#include "smooth_kernels.h"

#include "simd.h"

namespace {

// Channels i = 0 .. D - 1 of one column, W at a time; from y's first line boundary on with
// streaming stores when stream is set.
template <typename V, bool high>
ZQ_ALWAYS_INLINE void smooth_lanes(const double* x, double* y, double* s, double a, double b, int32_t D,
                                   bool stream)
{
    const int32_t W = static_cast<int32_t>(sizeof(V) / sizeof(double));
    const V av = vsplat<V>(a);
    const V bv = vsplat<V>(b);
    int32_t i = 0;
    if (stream) {
        for (; i < D && !zq_line_aligned(y + i); ++i) {
            const double z = b * x[i] + a * s[i];
            s[i] = z;
            y[i] = high ? x[i] - z : z;
        }
    }
    for (; i + W <= D; i += W) {
        const V xv = vload<V>(x + i);
        const V z = vadd(vmul(bv, xv), vmul(av, vload<V>(s + i)));
        vstore(s + i, z);
        const V out = high ? vsub(xv, z) : z;
        if (stream)
            vstream(y + i, out);
        else
            vstore(y + i, out);
    }
    for (; i < D; ++i) {
        const double z = b * x[i] + a * s[i];
        s[i] = z;
        y[i] = high ? x[i] - z : z;
    }
}

template <typename V, bool high>
ZQ_ALWAYS_INLINE void smooth_block_body(const double* x, double* y, double* s, double a, int32_t D, int32_t T,
                                        bool stream)
{
    if (D <= 0 || T <= 0)
        return;
    const double b = 1.0 - a;
    if (D == 1) {
        double state = s[0];
        for (int32_t t = 0; t < T; ++t) {
            const double z = b * x[t] + a * state;
            state = z;
            y[t] = high ? x[t] - z : z;
        }
        s[0] = state;
        return;
    }
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        smooth_lanes<V, high>(x + offset, y + offset, s, a, b, D, stream);
        offset += D;
    }
    if (stream)
        vstream_done();
}

template <bool high>
void smooth_base(const double* x, double* y, double* s, double a, int32_t D, int32_t T, bool stream)
{
    smooth_block_body<zq_v2, high>(x, y, s, a, D, T, stream);
}

#if ZQ_WIDE
template <bool high>
ZQ_TARGET_AVX2 void smooth_avx2(const double* x, double* y, double* s, double a, int32_t D, int32_t T, bool stream)
{
    smooth_block_body<zq_v4, high>(x, y, s, a, D, T, stream);
}

template <bool high>
ZQ_TARGET_AVX512 void smooth_avx512(const double* x, double* y, double* s, double a, int32_t D, int32_t T,
                                    bool stream)
{
    smooth_block_body<zq_v8, high>(x, y, s, a, D, T, stream);
}
#endif

template <bool high>
void smooth_dispatch(int isa, bool stream, const double* x, double* y, double* s, double a, int32_t D, int32_t T)
{
#if ZQ_WIDE
    if (isa >= ZQ_ISA_AVX512)
        return smooth_avx512<high>(x, y, s, a, D, T, stream);
    if (isa >= ZQ_ISA_AVX2)
        return smooth_avx2<high>(x, y, s, a, D, T, stream);
#endif
    (void)isa;
    smooth_base<high>(x, y, s, a, D, T, stream);
}

bool stream_block(int32_t D, int32_t T)
{
    return D > 1 && T > 0 && static_cast<int64_t>(D) * T * 8 >= ZQ_STREAM_MIN_BYTES;
}

}  // namespace

void smooth_block_isa(int isa, bool stream, bool high, const double* x, double* y, double* s, double a,
                      int32_t D, int32_t T)
{
    if (high)
        smooth_dispatch<true>(isa, stream, x, y, s, a, D, T);
    else
        smooth_dispatch<false>(isa, stream, x, y, s, a, D, T);
}

void smooth_step_low(const double* x, double* y, double* s, double a, int32_t D)
{
    smooth_dispatch<false>(zq_isa_best(), false, x, y, s, a, D, 1);
}

void smooth_step_high(const double* x, double* y, double* s, double a, int32_t D)
{
    smooth_dispatch<true>(zq_isa_best(), false, x, y, s, a, D, 1);
}

void smooth_block_low(const double* x, double* y, double* s, double a, int32_t D, int32_t T)
{
    smooth_dispatch<false>(zq_isa_best(), stream_block(D, T), x, y, s, a, D, T);
}

void smooth_block_high(const double* x, double* y, double* s, double a, int32_t D, int32_t T)
{
    smooth_dispatch<true>(zq_isa_best(), stream_block(D, T), x, y, s, a, D, T);
}
