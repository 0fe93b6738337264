// Vector arithmetic for the kernels' wide variants, and the choice among them at run time.
//
// A kernel body is written once as a template over a vector type V of W = zq_lanes<V> doubles
// (zq_vbase for the base variant, zq_v4, zq_v8, or plain double for tails) and instantiated
// inside a wrapper compiled for one instruction set: the base (SSE2 on x86, plain code
// elsewhere), AVX2, AVX-512.  Every operation below is one rounded IEEE operation per lane,
// exactly the scalar one: the variants compute the same bits as a scalar loop, only several
// channels at a time.  No variant enables the fused multiply-add instructions; the AVX-512
// products and sums go through the explicit-rounding forms (current rounding mode), which no
// compiler contracts.
//
// Streaming (non-temporal) stores write whole cache lines past the caches: for outputs too large
// to stay cached they save the read of each line before it is written.  Which outputs are
// streamed, and the line they are aligned to, is memory/cache_lines.h's.
//
// A kernel's variants are made and chosen in one way, ZQ_ISA_VARIANTS below: a body written once
// as a template over V, one function per instruction set instantiating it, and a call that runs
// the one of a given level (zq_isa_best() for the highest this processor runs).
//
// Two paths.  GCC and clang take the GNU one: vector types of GNU C++, forced inlining, unroll
// hints, the wide variants and run-time dispatch (GCC on x86).  Every other compiler, and GCC
// itself when ZQ_PLAIN is defined (the plain build, which tests that path here), takes the plain
// one: standard C++17 only, the base variant with V = double, no dispatch, no streaming stores.
// Both compute the same bits.  Nothing outside the two "#if ZQ_GNU" blocks below may use a GNU
// construct (tests/test_sources.cpp checks the deliverables' sources for it).
#ifndef ZQ_SIMD_SIMD_H
#define ZQ_SIMD_SIMD_H

#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZQ_PLAIN)
#  define ZQ_GNU 1
#else
#  define ZQ_GNU 0
#endif

#if ZQ_GNU
// Every product and sum is rounded on its own whatever flags a build passes: the AVX-512 variants
// could otherwise fuse them (AVX-512F has fused multiply-add), even in scalar tails.  clang has
// no such pragma; it builds the base variant only and takes -ffp-contract=off from the build.
#  if defined(__GNUC__) && !defined(__clang__)
#    pragma GCC optimize("fp-contract=off")
#  else
#    pragma STDC FP_CONTRACT OFF
#  endif

#  if defined(__x86_64__) || defined(__i386__)
#    define ZQ_X86 1
#    include <immintrin.h>
#    define ZQ_TARGET_AVX2 __attribute__((target("avx2")))
#    define ZQ_TARGET_AVX512 __attribute__((target("avx512f")))
#  else
#    define ZQ_X86 0
#  endif

// The AVX2 and AVX-512 variants need GCC's rule that a generic inline body takes the instruction
// set of the function it is inlined into; elsewhere only the base variant is built.
#  if ZQ_X86 && defined(__GNUC__) && !defined(__clang__)
#    define ZQ_WIDE 1
#  else
#    define ZQ_WIDE 0
#  endif

#  define ZQ_ALWAYS_INLINE inline __attribute__((always_inline))
#  define ZQ_NOINLINE __attribute__((noinline))
// ZQ_UNROLL(n) before a loop: unroll it n times.
#  define ZQ_PRAGMA(text) _Pragma(#text)
#  define ZQ_UNROLL(n) ZQ_PRAGMA(GCC unroll n)

// The wide vectors below never cross a function boundary that is not inlined, so the warning
// about their calling convention (given wherever a kernel body is instantiated) does not apply.
#  pragma GCC diagnostic ignored "-Wpsabi"
#else
// Microsoft's compiler contracts a multiply and an add under /fp:precise up to its 2022 release
// (with instruction sets that have fused multiply-add); the build passes neither, and this keeps
// every product and sum apart whatever the flags.
#  if defined(_MSC_VER)
#    pragma fp_contract(off)
#  endif
#  define ZQ_X86 0
#  define ZQ_WIDE 0
#  define ZQ_ALWAYS_INLINE inline
#  define ZQ_NOINLINE
#  define ZQ_UNROLL(n)
#endif

#include <stdint.h>
#include <string.h>

// Instruction-set levels, in increasing order.
enum { ZQ_ISA_BASE = 0, ZQ_ISA_AVX2 = 1, ZQ_ISA_AVX512 = 2, ZQ_ISA_LEVELS = 3 };

// The level the kernels run at: the highest this processor runs, no higher than the build's cap
// (isa.cpp).  Every level computes the same bits; the cap lets one machine's suites run the lower
// levels' code too.
int zq_isa_best(void);

// zq_lanes<V>: the doubles in a vector of type V, its lanes (1 for plain double).
template <typename V>
inline constexpr int32_t zq_lanes = static_cast<int32_t>(sizeof(V) / sizeof(double));

template <typename V>
ZQ_ALWAYS_INLINE V vload(const double* p)
{
    V v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
ZQ_ALWAYS_INLINE void vstore(double* p, V v)
{
    memcpy(p, &v, sizeof v);
}

// s in every lane, bit for bit.
template <typename V> ZQ_ALWAYS_INLINE V vsplat(double s);
template <> ZQ_ALWAYS_INLINE double vsplat<double>(double s) { return s; }

// zq_vector_of<W>::type: the vector of W doubles (a double for W = 1, and where there is none);
// zq_half<V>::type: the vector of half the lanes of V, down to one double, for a kernel's
// channels that fill no whole vector of V.
template <int W> struct zq_vector_of { typedef double type; };
template <typename V> struct zq_half {
    typedef typename zq_vector_of<zq_lanes<V> / 2>::type type;
};

template <typename V> ZQ_ALWAYS_INLINE V vadd(V a, V b) { return a + b; }
template <typename V> ZQ_ALWAYS_INLINE V vsub(V a, V b) { return a - b; }
template <typename V> ZQ_ALWAYS_INLINE V vmul(V a, V b) { return a * b; }

// A streaming store of one vector at an address aligned to its size; an ordinary store where
// the instruction set has none.
template <typename V> inline void vstream(double* p, V v) { vstore(p, v); }

// valign<Q>(a, b): lanes Q .. W - 1 of a followed by lanes 0 .. Q - 1 of b, 0 <= Q < W; bits
// moved, never computed.  Two vectors written one after the other, shifted by Q lanes: the
// vector that lies between them.
template <int Q> ZQ_ALWAYS_INLINE double valign(double a, double /*b*/)
{
    static_assert(Q == 0, "one lane");
    return a;
}

#if ZQ_GNU
// Vectors of doubles that may sit at any 8-byte boundary.
typedef double zq_v2 __attribute__((vector_size(16), aligned(8)));
typedef double zq_v4 __attribute__((vector_size(32), aligned(8)));
typedef double zq_v8 __attribute__((vector_size(64), aligned(8)));
// The base variant's vector.
typedef zq_v2 zq_vbase;

template <> struct zq_vector_of<2> { typedef zq_v2 type; };
template <> struct zq_vector_of<4> { typedef zq_v4 type; };
template <> struct zq_vector_of<8> { typedef zq_v8 type; };

// Its bits or'ed into a zero integer vector, which the compiler makes one broadcast in whatever
// instruction set the caller is compiled for.
template <typename V>
ZQ_ALWAYS_INLINE V vsplat(double s)
{
    typedef int64_t lanes __attribute__((vector_size(sizeof(V))));
    int64_t bits;
    memcpy(&bits, &s, sizeof bits);
    const lanes l = lanes{} | bits;
    V v;
    memcpy(&v, &l, sizeof v);
    return v;
}

template <int Q> ZQ_ALWAYS_INLINE zq_v2 valign(zq_v2 a, zq_v2 b)
{
    return __builtin_shufflevector(a, b, Q, Q + 1);
}
template <int Q> ZQ_ALWAYS_INLINE zq_v4 valign(zq_v4 a, zq_v4 b)
{
    return __builtin_shufflevector(a, b, Q, Q + 1, Q + 2, Q + 3);
}
template <int Q> ZQ_ALWAYS_INLINE zq_v8 valign(zq_v8 a, zq_v8 b)
{
    return __builtin_shufflevector(a, b, Q, Q + 1, Q + 2, Q + 3, Q + 4, Q + 5, Q + 6, Q + 7);
}

#  if ZQ_X86 && defined(__SSE2__)
inline void vstream(double* p, zq_v2 v) { _mm_stream_pd(p, (__m128d)(v)); }
#  endif

#  if ZQ_WIDE
ZQ_TARGET_AVX2 inline void vstream(double* p, zq_v4 v) { _mm256_stream_pd(p, (__m256d)(v)); }
ZQ_TARGET_AVX512 inline void vstream(double* p, zq_v8 v) { _mm512_stream_pd(p, (__m512d)(v)); }

// The explicit-rounding builtins, all lanes, current rounding mode: one vaddpd, vsubpd, vmulpd.
ZQ_TARGET_AVX512 inline zq_v8 vadd(zq_v8 a, zq_v8 b)
{
    return (zq_v8)__builtin_ia32_addpd512_mask((__v8df)a, (__v8df)b, (__v8df)_mm512_setzero_pd(), (__mmask8)-1,
                                               _MM_FROUND_CUR_DIRECTION);
}
ZQ_TARGET_AVX512 inline zq_v8 vsub(zq_v8 a, zq_v8 b)
{
    return (zq_v8)__builtin_ia32_subpd512_mask((__v8df)a, (__v8df)b, (__v8df)_mm512_setzero_pd(), (__mmask8)-1,
                                               _MM_FROUND_CUR_DIRECTION);
}
ZQ_TARGET_AVX512 inline zq_v8 vmul(zq_v8 a, zq_v8 b)
{
    return (zq_v8)__builtin_ia32_mulpd512_mask((__v8df)a, (__v8df)b, (__v8df)_mm512_setzero_pd(), (__mmask8)-1,
                                               _MM_FROUND_CUR_DIRECTION);
}
#  endif

// The highest level that this processor (and its operating system) runs.
inline int zq_isa_detected(void)
{
#  if ZQ_WIDE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return ZQ_ISA_AVX512;
    if (__builtin_cpu_supports("avx2")) return ZQ_ISA_AVX2;
#  endif
    return ZQ_ISA_BASE;
}

// Orders the streaming stores before whatever follows; called once after a kernel streamed.
inline void vstream_done(void)
{
#  if ZQ_X86 && defined(__SSE2__)
    _mm_sfence();
#  endif
}

// A hint that the line holding p is to be read, or written, soon; it changes no value.  Always
// inlined: a call to a function whose only effect is the hint would be dropped as having none.
ZQ_ALWAYS_INLINE void vprefetch_read(const double* p) { __builtin_prefetch(p, 0, 3); }
ZQ_ALWAYS_INLINE void vprefetch_write(double* p) { __builtin_prefetch(p, 1, 3); }
#else
// One double: every kernel body becomes the scalar loop it describes.
typedef double zq_vbase;

inline int zq_isa_detected(void)
{
    return ZQ_ISA_BASE;
}

// Nothing was streamed.
inline void vstream_done(void) {}

inline void vprefetch_read(const double*) {}
inline void vprefetch_write(double*) {}
#endif

// A streaming store when Stream is set, an ordinary one otherwise: for loop bodies written once
// for both kinds of store.
template <bool Stream, typename V>
ZQ_ALWAYS_INLINE void vput(double* p, V v)
{
    if constexpr (Stream)
        vstream(p, v);
    else
        vstore(p, v);
}

// ZQ_ISA_VARIANTS(name, body): the variants of a kernel and the call that chooses among them.
//   body is a function template whose first template parameter is the vector type V, followed
//   by any other template parameters P... (an operator, a flag).  Defines, where it stands,
//       name<P...>(isa, args...)
//   which calls body<V, P...>(args...) inside a function compiled for the highest instruction
//   set the build has at or below level isa: V = zq_v8 for AVX-512, zq_v4 for AVX2, zq_vbase
//   for the base; and returns what it returns.  Without the wide variants (the plain path, other
//   processors, clang) every level runs the base.
// ZQ_ISA_VARIANTS_APART(name, body): the same, each variant a function that is never inlined into
//   its caller: for a body whose locals must not join the caller's frame (a sanitized build gives
//   the locals of every body inlined into a function slots of their own in its frame).
#if ZQ_WIDE
#  define ZQ_ISA_VARIANTS_AS(name, body, attr)                                                      \
    template <auto... P, typename... A>                                                             \
    attr auto name##_base(A... a) { return body<zq_vbase, P...>(a...); }                           \
    template <auto... P, typename... A>                                                             \
    attr ZQ_TARGET_AVX2 auto name##_avx2(A... a) { return body<zq_v4, P...>(a...); }               \
    template <auto... P, typename... A>                                                             \
    attr ZQ_TARGET_AVX512 auto name##_avx512(A... a) { return body<zq_v8, P...>(a...); }           \
    template <auto... P, typename... A>                                                             \
    inline auto name(int isa, A... a)                                                               \
    {                                                                                               \
        if (isa >= ZQ_ISA_AVX512) return name##_avx512<P...>(a...);                                \
        if (isa >= ZQ_ISA_AVX2) return name##_avx2<P...>(a...);                                    \
        return name##_base<P...>(a...);                                                             \
    }
#else
#  define ZQ_ISA_VARIANTS_AS(name, body, attr)                                                      \
    template <auto... P, typename... A>                                                             \
    attr auto name##_base(A... a) { return body<zq_vbase, P...>(a...); }                           \
    template <auto... P, typename... A>                                                             \
    inline auto name(int isa, A... a)                                                               \
    {                                                                                               \
        (void)isa;                                                                                  \
        return name##_base<P...>(a...);                                                             \
    }
#endif
#define ZQ_ISA_VARIANTS(name, body) ZQ_ISA_VARIANTS_AS(name, body, )
#define ZQ_ISA_VARIANTS_APART(name, body) ZQ_ISA_VARIANTS_AS(name, body, ZQ_NOINLINE)

// zq_isa_lanes(isa): zq_lanes of the vector of level isa's variants, by the same choice.
template <typename V>
ZQ_ALWAYS_INLINE int32_t zq_lanes_of(void)
{
    return zq_lanes<V>;
}
ZQ_ISA_VARIANTS(zq_isa_lanes, zq_lanes_of)

#endif
