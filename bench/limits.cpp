#include "limits.hpp"

#include "simd.h"

namespace limits {
namespace {

// S = 1: one stream read and one written.  S = 2: the two halves at once, two of each, which
// on some processors moves more bytes per cycle from one core than a single pair of streams.
template <typename V, int S>
ZQ_ALWAYS_INLINE void copy_body(const double* src, double* dst, int64_t n, bool stream)
{
    const int64_t W = sizeof(V) / sizeof(double);
    // The second stream starts on a line boundary of dst when the first does.
    const int64_t half = S == 2 ? n / 2 / 8 * 8 : n;
    const int64_t off = S == 2 ? half : 0;
    int64_t i = 0;
    if (stream) {
        for (; i < half && !zq_line_aligned(dst + i); ++i) {
            dst[i] = src[i];
            if (S == 2) dst[off + i] = src[off + i];
        }
        for (; i + 2 * W <= half; i += 2 * W) {
            vstream(dst + i, vload<V>(src + i));
            vstream(dst + i + W, vload<V>(src + i + W));
            if (S == 2) {
                vstream(dst + off + i, vload<V>(src + off + i));
                vstream(dst + off + i + W, vload<V>(src + off + i + W));
            }
        }
        vstream_done();
    } else {
        for (; i + 2 * W <= half; i += 2 * W) {
            vstore(dst + i, vload<V>(src + i));
            vstore(dst + i + W, vload<V>(src + i + W));
            if (S == 2) {
                vstore(dst + off + i, vload<V>(src + off + i));
                vstore(dst + off + i + W, vload<V>(src + off + i + W));
            }
        }
    }
    for (; i < half; ++i) {
        dst[i] = src[i];
        if (S == 2) dst[off + i] = src[off + i];
    }
    for (int64_t k = S == 2 ? 2 * half : n; k < n; ++k)
        dst[k] = src[k];
}

template <typename V>
ZQ_ALWAYS_INLINE void copy_any(const double* src, double* dst, int64_t n, bool stream, int streams)
{
    if (streams == 2)
        copy_body<V, 2>(src, dst, n, stream);
    else
        copy_body<V, 1>(src, dst, n, stream);
}

template <typename V>
ZQ_ALWAYS_INLINE void fill_body(double* dst, int64_t n, double value, bool stream)
{
    const int64_t W = sizeof(V) / sizeof(double);
    const V v = vsplat<V>(value);
    int64_t i = 0;
    if (stream) {
        for (; i < n && !zq_line_aligned(dst + i); ++i)
            dst[i] = value;
        for (; i + 2 * W <= n; i += 2 * W) {
            vstream(dst + i, v);
            vstream(dst + i + W, v);
        }
        vstream_done();
    } else {
        for (; i + 2 * W <= n; i += 2 * W) {
            vstore(dst + i, v);
            vstore(dst + i + W, v);
        }
    }
    for (; i < n; ++i)
        dst[i] = value;
}

// Independent chains of products and of sums, CH of each kind in the loop, all held in
// registers: a chain spilled to memory would add a store and a load to every step and measure
// their latency instead of the units' rate.  CH is more than the latency times the issue rate of
// the units on every processor of interest (4 cycles times 2 units), and the vectors in flight
// fit the register file (16 vectors for SSE2 and AVX2, 32 for AVX-512).
template <typename V, int KIND, int CH>
ZQ_ALWAYS_INLINE double peak_kind(double m, double c, int64_t n, int64_t* muls, int64_t* adds)
{
    const int64_t W = sizeof(V) / sizeof(double);
    V p[CH], q[CH];
    for (int i = 0; i < CH; ++i) {
        p[i] = vsplat<V>(1.0 + i * 1e-3);
        q[i] = vsplat<V>(1.0 + i * 1e-3);
    }
    const V mv = vsplat<V>(m);
    const V cv = vsplat<V>(c);
    for (int64_t r = 0; r < n; ++r) {
        if (KIND != PEAK_ADD) {
            ZQ_UNROLL(16)
            for (int i = 0; i < CH; ++i)
                p[i] = vmul(p[i], mv);
        }
        if (KIND != PEAK_MUL) {
            ZQ_UNROLL(16)
            for (int i = 0; i < CH; ++i)
                q[i] = vadd(q[i], cv);
        }
    }
    *muls = KIND != PEAK_ADD ? n * CH * W : 0;
    *adds = KIND != PEAK_MUL ? n * CH * W : 0;
    double sum = 0.0;
    for (int i = 0; i < CH; ++i)
        for (int64_t l = 0; l < W; ++l)
            sum += (KIND != PEAK_ADD ? p[i][l] : 0.0) + (KIND != PEAK_MUL ? q[i][l] : 0.0);
    return sum;
}

// regs: the vector registers of the instruction set.
template <typename V, int regs>
ZQ_ALWAYS_INLINE double peak_body(int kind, double m, double c, int64_t n, int64_t* muls, int64_t* adds)
{
    // One kind alone: 12 chains (16 with AVX-512's larger file); both: half the file each, less
    // the two constants.
    enum { ONE = regs >= 32 ? 16 : 12, BOTH = regs >= 32 ? 14 : 7 };
    if (kind == PEAK_MUL) return peak_kind<V, PEAK_MUL, ONE>(m, c, n, muls, adds);
    if (kind == PEAK_ADD) return peak_kind<V, PEAK_ADD, ONE>(m, c, n, muls, adds);
    return peak_kind<V, PEAK_BOTH, BOTH>(m, c, n, muls, adds);
}

template <typename V>
ZQ_ALWAYS_INLINE double chain_body(bool with_mul, double s, double m, double c, int64_t n)
{
    V sv = vsplat<V>(s);
    const V mv = vsplat<V>(m), cv = vsplat<V>(c);
    for (int64_t i = 0; i < n; ++i) {
        if (with_mul)
            sv = vmul(sv, mv);
        sv = vadd(sv, cv);
    }
    return sv[0];
}

double chain_base(bool w, double s, double m, double c, int64_t n) { return chain_body<zq_v2>(w, s, m, c, n); }
#if ZQ_WIDE
ZQ_TARGET_AVX2 double chain_avx2(bool w, double s, double m, double c, int64_t n)
{
    return chain_body<zq_v4>(w, s, m, c, n);
}
ZQ_TARGET_AVX512 double chain_avx512(bool w, double s, double m, double c, int64_t n)
{
    return chain_body<zq_v8>(w, s, m, c, n);
}
#endif

double chain_wide(bool with_mul, double s, double m, double c, int64_t n)
{
#if ZQ_WIDE
    const int isa = zq_isa_best();
    if (isa >= ZQ_ISA_AVX512) return chain_avx512(with_mul, s, m, c, n);
    if (isa >= ZQ_ISA_AVX2) return chain_avx2(with_mul, s, m, c, n);
#endif
    return chain_base(with_mul, s, m, c, n);
}

void copy_base(const double* s, double* d, int64_t n, bool st, int k) { copy_any<zq_v2>(s, d, n, st, k); }
void fill_base(double* d, int64_t n, double v, bool st) { fill_body<zq_v2>(d, n, v, st); }
double peak_base(int k, double m, double c, int64_t n, int64_t* mu, int64_t* ad)
{
    return peak_body<zq_v2, 16>(k, m, c, n, mu, ad);
}
#if ZQ_WIDE
ZQ_TARGET_AVX2 void copy_avx2(const double* s, double* d, int64_t n, bool st, int k)
{
    copy_any<zq_v4>(s, d, n, st, k);
}
ZQ_TARGET_AVX2 void fill_avx2(double* d, int64_t n, double v, bool st) { fill_body<zq_v4>(d, n, v, st); }
ZQ_TARGET_AVX2 double peak_avx2(int k, double m, double c, int64_t n, int64_t* mu, int64_t* ad)
{
    return peak_body<zq_v4, 16>(k, m, c, n, mu, ad);
}
ZQ_TARGET_AVX512 void copy_avx512(const double* s, double* d, int64_t n, bool st, int k)
{
    copy_any<zq_v8>(s, d, n, st, k);
}
ZQ_TARGET_AVX512 void fill_avx512(double* d, int64_t n, double v, bool st) { fill_body<zq_v8>(d, n, v, st); }
ZQ_TARGET_AVX512 double peak_avx512(int k, double m, double c, int64_t n, int64_t* mu, int64_t* ad)
{
    return peak_body<zq_v8, 32>(k, m, c, n, mu, ad);
}
#endif

}  // namespace

void copy(const double* src, double* dst, int64_t n, bool stream, int streams)
{
#if ZQ_WIDE
    const int isa = zq_isa_best();
    if (isa >= ZQ_ISA_AVX512) return copy_avx512(src, dst, n, stream, streams);
    if (isa >= ZQ_ISA_AVX2) return copy_avx2(src, dst, n, stream, streams);
#endif
    copy_base(src, dst, n, stream, streams);
}

void fill(double* dst, int64_t n, double value, bool stream)
{
#if ZQ_WIDE
    const int isa = zq_isa_best();
    if (isa >= ZQ_ISA_AVX512) return fill_avx512(dst, n, value, stream);
    if (isa >= ZQ_ISA_AVX2) return fill_avx2(dst, n, value, stream);
#endif
    fill_base(dst, n, value, stream);
}

double peak(int kind, double m, double c, int64_t n, int64_t* muls, int64_t* adds)
{
#if ZQ_WIDE
    const int isa = zq_isa_best();
    if (isa >= ZQ_ISA_AVX512) return peak_avx512(kind, m, c, n, muls, adds);
    if (isa >= ZQ_ISA_AVX2) return peak_avx2(kind, m, c, n, muls, adds);
#endif
    return peak_base(kind, m, c, n, muls, adds);
}

double mul_add_chain(double s, double m, double c, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        s = s * m;
        s = s + c;
    }
    return s;
}

double add_chain(double s, double c, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        s = s + c;
    return s;
}

double mul_add_chain_wide(double s, double m, double c, int64_t n) { return chain_wide(true, s, m, c, n); }
double add_chain_wide(double s, double c, int64_t n) { return chain_wide(false, s, 1.0, c, n); }

int vector_doubles()
{
    const int isa = zq_isa_best();
    return isa >= ZQ_ISA_AVX512 ? 8 : isa >= ZQ_ISA_AVX2 ? 4 : 2;
}

const char* vector_name()
{
    const int isa = zq_isa_best();
    return isa >= ZQ_ISA_AVX512 ? "AVX-512" : isa >= ZQ_ISA_AVX2 ? "AVX2" : "SSE2/base";
}

}  // namespace limits
