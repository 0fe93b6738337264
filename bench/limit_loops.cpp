#include "limit_loops.hpp"

#include "cache_lines.h"
#include "simd.h"

namespace limits {
namespace {

// S = 1: one stream read and one written.  S = 2: the two halves at once, two of each, which
// on some processors moves more bytes per cycle from one core than a single pair of streams.
template <typename V, int S>
ZQ_ALWAYS_INLINE void copy_body(const double* src, double* dst, int64_t n, bool stream)
{
    const int64_t W = zq_lanes<V>;
    // The second stream starts on a line boundary of dst when the first does.
    const int64_t half = S == 2 ? n / 2 / ZQ_LINE_DOUBLES * ZQ_LINE_DOUBLES : n;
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
    const int64_t W = zq_lanes<V>;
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
    const int64_t W = zq_lanes<V>;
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

template <typename V>
ZQ_ALWAYS_INLINE double peak_body(int kind, double m, double c, int64_t n, int64_t* muls, int64_t* adds)
{
    // One kind alone: 12 chains (16 with AVX-512's larger file of 32 vector registers, where
    // SSE2 and AVX2 have 16); both: half the file each, less the two constants.
    enum { REGS = sizeof(V) >= 64 ? 32 : 16, ONE = REGS >= 32 ? 16 : 12, BOTH = REGS >= 32 ? 14 : 7 };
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

ZQ_ISA_VARIANTS(chain_variant, chain_body)
ZQ_ISA_VARIANTS(copy_variant, copy_any)
ZQ_ISA_VARIANTS(fill_variant, fill_body)
ZQ_ISA_VARIANTS(peak_variant, peak_body)

}  // namespace

void copy(const double* src, double* dst, int64_t n, bool stream, int streams)
{
    copy_variant(zq_isa_best(), src, dst, n, stream, streams);
}

void fill(double* dst, int64_t n, double value, bool stream)
{
    fill_variant(zq_isa_best(), dst, n, value, stream);
}

double peak(int kind, double m, double c, int64_t n, int64_t* muls, int64_t* adds)
{
    return peak_variant(zq_isa_best(), kind, m, c, n, muls, adds);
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

double mul_add_chain_wide(double s, double m, double c, int64_t n)
{
    return chain_variant(zq_isa_best(), true, s, m, c, n);
}

double add_chain_wide(double s, double c, int64_t n)
{
    return chain_variant(zq_isa_best(), false, s, 1.0, c, n);
}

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
