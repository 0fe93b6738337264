// Every variant of every kernel that this processor runs, with ordinary and with streaming
// stores, against the reference (reference.hpp), bit for bit.  Shapes cover the vector
// tails, unaligned outputs (the scalar head before the first line boundary) and the size from
// which the default kernels stream.
#include "support.hpp"

#include <cmath>

#include "bcast_kernels.h"
#include "cache_lines.h"
#include "dense_kernels.hpp"
#include "fused_columns.h"
#include "forms.h"
#include "kernel_variants.hpp"
#include "reference.hpp"
#include "simd.h"
#include "smooth_kernels.h"
#include "sos_kernels.h"

namespace {

using zqtest::same_bits;
using zqtest::Values;

// Random values with specials (infinities, NaN, subnormals, zeros of both signs) mixed in.
Values data(std::mt19937_64& rng, size_t count)
{
    Values v = zqtest::random_values(rng, count);
    const Values& special = zqtest::special_values();
    std::uniform_int_distribution<size_t> pick(0, special.size() * 4);
    for (double& x : v) {
        const size_t p = pick(rng);
        if (p < special.size()) x = special[p];
    }
    return v;
}

// An output of count doubles starting `offset` doubles past a line boundary, inside a buffer
// of poison: offset 0 lets the streaming stores start at once, offset 1 puts the output off every
// vector and line boundary.  same() compares the output and checks that nothing around it was
// written.
struct Out {
    Values buffer;
    size_t start;
    size_t count;
    Out(size_t count, size_t offset) : buffer(count + 16, zqtest::from_bits(ZQH_POISON_BITS)), count(count)
    {
        const size_t misalign = zq_line_phase(buffer.data());
        start = (ZQ_LINE_DOUBLES - misalign) % ZQ_LINE_DOUBLES + offset;
    }
    double* data() { return buffer.data() + start; }
    Values view() const { return Values(buffer.begin() + start, buffer.begin() + start + count); }
    // The output holds want, and nothing around it was written.
    ::testing::AssertionResult holds(const Values& want, bool nan_any = true) const
    {
        for (size_t i = 0; i < buffer.size(); ++i)
            if ((i < start || i >= start + count) && zqtest::bits(buffer[i]) != ZQH_POISON_BITS)
                return ::testing::AssertionFailure() << "element " << i << " of the buffer, outside the output, was written";
        return same_bits(view(), want, nan_any);
    }
    ::testing::AssertionResult same(const Out& want, bool nan_any = true) const { return holds(want.view(), nan_any); }
};

const char* isa_name(int isa)
{
    return isa == ZQ_ISA_AVX512 ? "avx512" : isa == ZQ_ISA_AVX2 ? "avx2" : "base";
}

std::vector<int> isas()
{
    std::vector<int> out;
    for (int isa = 0; isa <= zq_isa_best(); ++isa) out.push_back(isa);
    return out;
}

const bcast_route kRoutes[] = {BCAST_BY_ROW, BCAST_BY_COLUMN, BCAST_BY_SCALAR};

template <bcast_op op>
constexpr bool times_of()
{
    return op == op_times;
}

// --- the dense kernels ------------------------------------------------------------------------

// The documented kernels are the reference that every comparison of the state-space filter stands
// on, so their own arithmetic is checked on cases worked by hand, where another order of the sum,
// another starting value or a fused multiply-add would give other bits.
TEST(Kernels, DocumentedKernelsOnWorkedCases)
{
    const double big = 0x1p53, third = 1.0 / 3.0, nan = zqtest::from_bits(0x7ff400000000beefULL);
    // left 2 x 3 and right 3 x 2, column-major.  dest(0, 0) sums 1, 2^53 and -2^53 in that order:
    // 2^53 + 1 rounds to 2^53, so the sum is 0, where another order gives 1.  Row 1 holds
    // products of -0.0, whose sum from +0.0 is +0.0.  Column 1 of right reaches dest(0, 1) through
    // the stride inner: 2 + 2^52 + -0.0.
    const Values left = {1.0, -0.0, big, -0.0, -big, -0.0};
    const Values right = {1.0, 1.0, 1.0, 2.0, 0.5, 0.0};
    Out product(4, 1);
    mat_mul(left.data(), right.data(), product.data(), 2, 2, 3);
    EXPECT_TRUE(product.holds({0.0, 0.0, 0x1p52 + 2.0, 0.0}, false)) << "mat_mul";
    // No inner dimension: every entry +0.0.  No rows or no columns: nothing written.
    Out empty_sum(4, 1), none(0, 1);
    mat_mul(left.data(), right.data(), empty_sum.data(), 2, 2, 0);
    EXPECT_TRUE(empty_sum.holds(Values(4, 0.0), false)) << "mat_mul, inner 0";
    const struct { int rows, cols; } no_output[] = {{0, 2}, {2, 0}, {-1, 2}, {2, -1}};
    for (const auto& shape : no_output)
        mat_mul(left.data(), right.data(), none.data(), shape.rows, shape.cols, 3);
    for (int rows : {0, -1})
        mat_vec(left.data(), right.data(), none.data(), rows, 3);
    EXPECT_TRUE(none.holds({})) << "nothing written without rows or columns";
    // mat_vec: 1 * -1 first, then 1/3 * 3 rounded to 1 before it is added: 0, where a fused
    // multiply-add gives -2^-54.
    const Values row = {-1.0, 3.0}, vector = {1.0, third};
    Out dot(1, 1);
    mat_vec(row.data(), vector.data(), dot.data(), 1, 2);
    EXPECT_TRUE(dot.holds({0.0}, false)) << "mat_vec";
    // The element-wise kernels, one rounded operation each; the copy keeps every bit of a
    // signalling NaN and of -0.0, and with no elements touches no pointer.
    const Values a = {third, -0.0, big}, b = {3.0, -0.0, 1.0};
    Out scaled(3, 1), sum(3, 1), copy(4, 1);
    vec_scale(a.data(), 3.0, scaled.data(), 3);
    vec_add(a.data(), b.data(), sum.data(), 3);
    const Values odd = {nan, -0.0, 1e-310, -big};
    vec_copy(odd.data(), copy.data(), 4);
    vec_copy(nullptr, nullptr, 0);
    vec_copy(nullptr, nullptr, -3);
    EXPECT_TRUE(scaled.holds({1.0, -0.0, 3.0 * big}, false)) << "vec_scale";
    EXPECT_TRUE(sum.holds({third + 3.0, -0.0, big}, false)) << "vec_add";
    EXPECT_TRUE(copy.holds(odd, false)) << "vec_copy";
}

// The operands of one state-space block, as the kernels take them.
struct FilterArgs {
    const double *A, *b, *c;
    double d;
    const double* x;
    double *y, *z, *scratch;
};

// run(args) filters a D x T block of random data with random coefficients from a random state,
// into an output at each place on a line (0 .. 7 values past its boundary); Y and the state must
// match the reference's bit for bit.
template <typename Run>
void expect_filter(int D, int K, int T, std::mt19937_64& rng, Run run)
{
    const Values A = data(rng, size_t(K) * K), b = data(rng, K), c = data(rng, K);
    const Values x = data(rng, size_t(D) * T), z0 = data(rng, size_t(D) * K);
    const double d = data(rng, 1)[0];
    for (size_t off = 0; off < ZQ_LINE_DOUBLES; ++off) {
        Out y(size_t(D) * T, off), want(size_t(D) * T, off);
        Values z = z0, wz = z0, scratch(size_t(D) * K);
        run(FilterArgs{A.data(), b.data(), c.data(), d, x.data(), y.data(), z.data(), scratch.data()});
        reference::statefilter(A.data(), b.data(), c.data(), d, x.data(), z0.data(), want.data(), wz.data(), D, K,
                               T);
        EXPECT_TRUE(y.same(want)) << "Y";
        EXPECT_TRUE(same_bits(z, wz)) << "state";
    }
}

TEST(Kernels, FilterColumnsEveryVariant)
{
    std::mt19937_64 rng(12);
    const int Ds[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 24, 29, 32, 64, 69};
    const int Ks[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 16, 17, 64, 65};
    for (int isa : isas())
        for (bool stream : {false, true})
            for (int D : Ds)
                for (int K : Ks) {
                    const int T = 4;
                    SCOPED_TRACE(std::string(isa_name(isa)) + (stream ? " stream" : "") + " D=" +
                                 std::to_string(D) + " K=" + std::to_string(K));
                    expect_filter(D, K, T, rng, [&](const FilterArgs& f) {
                        filter_columns_isa(isa, stream, f.A, f.b, f.c, f.d, f.x, f.y, f.z, f.scratch, D, K, T);
                    });
                }
}

// --- the forms of the fused state-space loop (statespace/forms.h) ---------------------------

// A block of D channels of a signal whose columns lie ld apart, its output `phase` doubles past a
// line boundary, and the form it takes for each width of vector: W = 1 (the plain build), 2 (the
// base variant on x86), 4 (AVX2), 8 (AVX-512).
struct FormCase {
    int D, K, T, ld;
    bool stream;
    int phase;
    filter_form form[4];
};

constexpr filter_form S = FORM_SCALARS, R = FORM_REGISTERS, H = FORM_SHIFTED, G = FORM_STAGED, E = FORM_ENTRIES,
                      P = FORM_PAIRS, C = FORM_COLUMNS;

const FormCase kFormCases[] = {
    // D  K  T  ld  stream phase   W = 1  2  4  8
    {1, 2, 5, 1, false, 0, {R, S, S, S}},
    {3, 4, 6, 3, true, 1, {R, R, S, S}},
    {4, 1, 3, 4, true, 1, {R, H, H, S}},        // streamed off a vector boundary
    {16, 1, 4, 16, true, 0, {C, R, R, R}},      // whole lines, streamed as they are
    {16, 2, 9, 16, true, 1, {G, H, H, H}},
    {8, 1, 1, 8, true, 2, {R, R, H, H}},        // one column: the shifted run's first and last
    {24, 2, 5, 24, true, 3, {G, G, H, H}},
    {8, 3, 5, 8, true, 1, {G, R, R, R}},        // no shifted form past K = 2
    {6, 2, 7, 13, true, 0, {R, R, R, C}},       // a group of a signal's channels
    {40, 2, 3, 64, true, 0, {C, C, C, R}},
    {32, 1, 3, 32, true, 0, {C, C, R, R}},
    {20, 4, 5, 20, true, 0, {G, G, G, R}},
    {37, 3, 5, 37, true, 0, {G, G, G, G}},
    {300, 1, 3, 300, true, 4, {G, G, G, G}},    // two parts a column
    {5, 0, 4, 5, true, 3, {G, G, G, G}},
    {128, 2, 3, 128, true, 0, {C, C, C, C}},    // whole lines, too wide for the registers
    {100, 3, 4, 100, false, 3, {C, C, C, C}},
    {5, 0, 4, 9, false, 0, {C, C, C, C}},
    {3, 7, 6, 3, false, 1, {P, P, E, E}},
    {1, 16, 5, 1, true, 5, {C, E, E, E}},       // streamed past K = 4: ordinary stores
    {4, 5, 6, 4, false, 0, {P, P, C, E}},
    {19, 8, 6, 19, true, 0, {P, P, P, P}},
    {19, 8, 20, 40, false, 2, {P, P, P, P}},    // lines asked for ahead
    {17, 17, 4, 17, false, 0, {P, P, P, P}},    // A not spread over vectors
    {5, 17, 4, 5, false, 0, {P, P, P, C}},
    {20, 65, 3, 20, false, 0, {C, C, C, C}},
};

int width_column(int W)
{
    return W == 1 ? 0 : W == 2 ? 1 : W == 4 ? 2 : 3;
}

// The table reaches every form at every width but W = 1, where no block is narrower than a vector
// (the scalar and entries-in-lanes forms) and no output lies off a vector boundary (the shifted).
TEST(Kernels, FormTableReachesEveryForm)
{
    for (int column = 0; column < 4; ++column)
        for (int form = 0; form < FORM_COUNT; ++form) {
            bool reached = false;
            for (const FormCase& f : kFormCases) reached = reached || f.form[column] == form;
            const bool needs_lanes = form == FORM_SCALARS || form == FORM_ENTRIES || form == FORM_SHIFTED;
            EXPECT_EQ(reached, column > 0 || !needs_lanes) << "form " << form << " at W = " << (1 << column);
        }
}

// Each row on every variant this processor runs: the chooser gives its form for the variant's
// width, and the block run in it gives the reference's Y and state bit for bit, with state rows
// ldz = D or ld apart, leaving the channels past D of y and of the state as they were.
TEST(Kernels, EachFormMatchesTheReference)
{
    std::mt19937_64 rng(16);
    const double poison = zqtest::from_bits(ZQH_POISON_BITS);
    for (int isa : isas())
        for (const FormCase& f : kFormCases)
            for (int ldz : {f.D, f.ld}) {
                const int W = zq_isa_lanes(isa);
                SCOPED_TRACE(std::string(isa_name(isa)) + " D=" + std::to_string(f.D) + " K=" + std::to_string(f.K) +
                             " T=" + std::to_string(f.T) + " ld=" + std::to_string(f.ld) + (f.stream ? " stream" : "") +
                             " phase " + std::to_string(f.phase) + " ldz=" + std::to_string(ldz));
                const size_t D = f.D, K = f.K, T = f.T, ld = f.ld;
                const Values A = data(rng, K * K), b = data(rng, K), c = data(rng, K), x = data(rng, ld * T);
                const Values z0 = data(rng, size_t(ldz) * K);
                const double d = data(rng, 1)[0];
                Out y(ld * T, f.phase);
                ASSERT_EQ(filter_form_isa(isa, f.stream, y.data(), f.D, f.K, f.ld), f.form[width_column(W)]);
                Values z = z0, scratch(std::max<size_t>(1, D * K));
                filter_block_isa(isa, f.stream, A.data(), b.data(), c.data(), d, x.data(), y.data(), z.data(),
                                 scratch.data(), f.D, f.ld, ldz, f.K, f.T);

                Values xb(D * T), zb(D * K), want(D * T), wz(D * K);
                for (size_t t = 0; t < T; ++t) std::copy_n(x.begin() + t * ld, D, xb.begin() + t * D);
                for (size_t k = 0; k < K; ++k) std::copy_n(z0.begin() + k * ldz, D, zb.begin() + k * D);
                reference::statefilter(A.data(), b.data(), c.data(), d, xb.data(), zb.data(), want.data(), wz.data(),
                                       f.D, f.K, f.T);
                Values want_y(ld * T, poison), want_z = z0;
                for (size_t t = 0; t < T; ++t) std::copy_n(want.begin() + t * D, D, want_y.begin() + t * ld);
                for (size_t k = 0; k < K; ++k) std::copy_n(wz.begin() + k * D, D, want_z.begin() + k * ldz);
                EXPECT_TRUE(y.holds(want_y)) << "Y";
                for (size_t t = 0; t < T; ++t)
                    for (size_t i = D; i < ld; ++i)
                        EXPECT_EQ(zqtest::bits(y.data()[t * ld + i]), ZQH_POISON_BITS) << "y(" << i << ", " << t << ")";
                EXPECT_TRUE(same_bits(z, want_z)) << "state";
                for (size_t k = 0; k < K; ++k)
                    for (size_t i = D; i < size_t(ldz); ++i)
                        EXPECT_EQ(zqtest::bits(z[k * ldz + i]), zqtest::bits(z0[k * ldz + i])) << "z(" << i << ", " << k << ")";
            }
}

// run(x, y, s) smooths a D x T block of random data from a random state, into an output at each
// place on a line (0 .. 7 values past its boundary); Y and the state must match the reference's
// bit for bit.
template <typename Run>
void expect_smooth(bool high, double a, int D, int T, std::mt19937_64& rng, Run run)
{
    const Values x = data(rng, size_t(D) * T), s0 = data(rng, D);
    for (size_t off = 0; off < ZQ_LINE_DOUBLES; ++off) {
        Out y(size_t(D) * T, off), want(size_t(D) * T, off);
        Values s = s0, ws = s0;
        run(x.data(), y.data(), s.data());
        reference::expsmooth(high, a, x.data(), s0.data(), want.data(), ws.data(), D, T);
        EXPECT_TRUE(y.same(want)) << "Y";
        EXPECT_TRUE(same_bits(s, ws)) << "state";
    }
}

TEST(Kernels, SmoothBlockEveryVariant)
{
    std::mt19937_64 rng(13);
    const double as[] = {0.3, 0.0, 1.0, 2.0, -1.0};
    for (int isa : isas())
        for (bool stream : {false, true})
            for (bool high : {false, true})
                for (int D : {1, 2, 5, 8, 13, 64, 67})
                    for (double a : as) {
                        const int T = 5;
                        SCOPED_TRACE(std::string(isa_name(isa)) + (stream ? " stream" : "") +
                                     (high ? " high" : " low") + " D=" + std::to_string(D) + " a=" +
                                     std::to_string(a));
                        expect_smooth(high, a, D, T, rng, [&](const double* x, double* y, double* s) {
                            smooth_block_isa(isa, stream, high, x, y, s, a, D, T);
                        });
                    }
}

// L random sections, sos L x 6 column-major, poles inside radius 0.95, a0 other than 1 in some
// rows, some rows first-order; specials are left to the signal and state.
Values random_sos(std::mt19937_64& rng, int L)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Values sos(size_t(L) * 6);
    for (int s = 0; s < L; ++s) {
        const double r = 0.95 * std::fabs(unit(rng)), a0 = rng() % 2 ? 1.0 : 3.0 * unit(rng) + 0.01;
        const bool first_order = rng() % 4 == 0;
        const double row[6] = {unit(rng), unit(rng), first_order ? 0.0 : unit(rng), 1.0,
                               first_order ? -r : -2.0 * r * std::cos(3.0 * unit(rng)), first_order ? 0.0 : r * r};
        for (int c = 0; c < 6; ++c)
            sos[s + c * size_t(L)] = c == 3 ? a0 : row[c] * a0;
    }
    return sos;
}

// run(coef, x, y, z) filters a D x T block of random data through L random sections from a
// random state, into an output at each place on a line (0 .. 7 values past its boundary); Y and
// the state must match the reference's bit for bit.
template <typename Run>
void expect_sos(int D, int L, int T, std::mt19937_64& rng, Run run)
{
    const Values sos = random_sos(rng, L), x = data(rng, size_t(D) * T), z0 = data(rng, size_t(D) * 2 * L);
    Values coef(size_t(L) * 5);
    sos_normalise(sos.data(), coef.data(), L);
    for (size_t off = 0; off < ZQ_LINE_DOUBLES; ++off) {
        Out y(size_t(D) * T, off), want(size_t(D) * T, off);
        Values z = z0, wz = z0;
        run(coef.data(), x.data(), y.data(), z.data());
        reference::sosfilter(sos.data(), L, x.data(), z0.data(), want.data(), wz.data(), D, T);
        EXPECT_TRUE(y.same(want)) << "Y";
        EXPECT_TRUE(same_bits(z, wz)) << "state";
    }
}

// Each form of the cascade's loop on channel counts around the vector widths and the group of 4
// vectors, tiles of 64 columns and a partial one, every section count to 8.
TEST(Kernels, SosBlockEveryVariant)
{
    std::mt19937_64 rng(16);
    for (int isa : isas())
        for (bool stream : {false, true})
            for (int D : {1, 2, 3, 5, 7, 8, 9, 15, 16, 19, 24, 31, 32, 33, 40, 60, 64, 100, 264})
                for (int L = 1; L <= 8; ++L) {
                    const int T = D > 64 ? 70 : 130;
                    SCOPED_TRACE(std::string(isa_name(isa)) + (stream ? " stream" : "") + " D=" +
                                 std::to_string(D) + " L=" + std::to_string(L));
                    expect_sos(D, L, T, rng, [&](const double* coef, const double* x, double* y, double* z) {
                        sos_block_isa(isa, stream, coef, x, y, z, D, L, T);
                    });
                }
}

// Which form a block takes: narrow below the lanes, the direct streamed form for columns of whole
// lines on a line boundary, the staged one for other flat outputs of up to 256 channels.  (The
// plain build's one lane streams nothing straight.)
TEST(Kernels, SosBlockForms)
{
    alignas(64) double line[16] = {};
    const double* aligned = line;
    const double* off = line + 1;
    for (int isa : isas()) {
        SCOPED_TRACE(isa_name(isa));
        EXPECT_EQ(sos_block_form(isa, false, aligned, 64, 64), SOS_FORM_TILES);
        EXPECT_EQ(sos_block_form(isa, true, off, 64, 64), SOS_FORM_TILES_STAGED);
        EXPECT_EQ(sos_block_form(isa, true, aligned, 19, 19), SOS_FORM_TILES_STAGED);
        EXPECT_EQ(sos_block_form(isa, true, off, 256, 256), SOS_FORM_TILES_STAGED);
        EXPECT_EQ(sos_block_form(isa, true, off, 264, 264), SOS_FORM_TILES);
        EXPECT_EQ(sos_block_form(isa, true, aligned, 19, 64), SOS_FORM_TILES);
#if ZQ_GNU
        const int W = isa == ZQ_ISA_AVX512 ? 8 : isa == ZQ_ISA_AVX2 ? 4 : 2;
        EXPECT_EQ(sos_block_form(isa, false, aligned, W - 1, W - 1), SOS_FORM_NARROW);
        EXPECT_EQ(sos_block_form(isa, false, aligned, W, W), SOS_FORM_TILES);
        EXPECT_EQ(sos_block_form(isa, true, aligned, 64, 64), SOS_FORM_TILES_STREAMED);
        EXPECT_EQ(sos_block_form(isa, true, aligned, 64, 128), SOS_FORM_TILES_STREAMED);
        EXPECT_EQ(sos_block_form(isa, true, aligned, 256, 256), SOS_FORM_TILES_STREAMED);
#endif
    }
}

template <bcast_op op>
void check_bcast(int isa, bool stream, bcast_route route, int M, int N, std::mt19937_64& rng)
{
    const Values x = data(rng, size_t(M) * N);
    const Values v = data(rng, route == BCAST_BY_ROW ? N : route == BCAST_BY_COLUMN ? M : 1);
    for (size_t off : {0, 1}) {
        Out got(size_t(M) * N, off), want(size_t(M) * N, off);
        bcast_isa<op>(isa, stream, route, v.data(), route == BCAST_BY_SCALAR ? v[0] : 0.0, x.data(), got.data(), M,
                      N);
        reference::bcast(times_of<op>(), route, x.data(), v.data(), want.data(), M, N);
        EXPECT_TRUE(got.same(want));
    }
}

TEST(Kernels, BroadcastEveryVariant)
{
    std::mt19937_64 rng(14);
    const int shapes[][2] = {{1, 1}, {1, 17}, {17, 1}, {5, 7}, {16, 3}, {16, 9}, {33, 9}, {64, 2}, {64, 5}, {0, 4}, {4, 0}};
    for (int isa : isas())
        for (bool stream : {false, true})
            for (bcast_route route : kRoutes)
                for (const auto& s : shapes) {
                    SCOPED_TRACE(std::string(isa_name(isa)) + (stream ? " stream" : "") + " route " +
                                 std::to_string(route) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
                    check_bcast<op_plus>(isa, stream, route, s[0], s[1], rng);
                    check_bcast<op_times>(isa, stream, route, s[0], s[1], rng);
                }
}

// --- threads -------------------------------------------------------------------------------
//
// The thread forms against the same reference, for 1, 2, 3, 7 and 64 threads: splits of a few
// channels or columns (not multiples of any vector width), splits rounded to groups of 8, more
// threads than channels, outputs on and off the line boundary; columns of whole lines split into
// strips of the output's line view, run a strip at a time (64, 136) or a part's channels together
// (520, 1024), and a call of one column, which is the view's head and tail only.

const int kThreadCounts[] = {1, 2, 3, 7, 64};

TEST(Kernels, FilterColumnsOverThreads)
{
    std::mt19937_64 rng(21);
    const int isa = zq_isa_best();
    for (int D : {5, 13, 64, 69, 100, 136, 520})
        for (int K : {1, 2, 3, 4, 5, 17})
            for (int threads : kThreadCounts)
                for (bool stream : {false, true})
                    for (int T : {1, 3}) {
                        SCOPED_TRACE(std::to_string(threads) + " threads" + (stream ? " stream" : "") + " D=" +
                                     std::to_string(D) + " K=" + std::to_string(K) + " T=" + std::to_string(T));
                        expect_filter(D, K, T, rng, [&](const FilterArgs& f) {
                            filter_columns_threads(isa, stream, threads, f.A, f.b, f.c, f.d, f.x, f.y, f.z,
                                                   f.scratch, D, K, T);
                        });
                    }
}

TEST(Kernels, SmoothBlockOverThreads)
{
    std::mt19937_64 rng(22);
    const int isa = zq_isa_best();
    // 1100: parts of more channels than a part's state block; 1024: a view's parts of two chunks.
    for (int D : {1, 13, 64, 67, 136, 200, 520, 1024, 1100})
        for (int threads : kThreadCounts)
            for (bool stream : {false, true})
                for (bool high : {false, true})
                    for (int T : {1, 4}) {
                        const double a = 0.3;
                        SCOPED_TRACE(std::to_string(threads) + " threads" + (stream ? " stream" : "") +
                                     (high ? " high" : " low") + " D=" + std::to_string(D) + " T=" +
                                     std::to_string(T));
                        expect_smooth(high, a, D, T, rng, [&](const double* x, double* y, double* s) {
                            smooth_block_threads(isa, stream, threads, high, x, y, s, a, D, T);
                        });
                    }
}

// The channel counts users have and every count to 33 (each remainder after full vectors of 2, 4
// and 8), through the thread forms on one thread and several, streamed and not, with every block
// 16 bytes off a line as malloc gives them, or with only the output off by one value: Y and the
// state against the reference, bit for bit.
const int kShapeThreads[] = {1, 2, 3, 8};

std::vector<int> shape_channels()
{
    std::vector<int> Ds;
    for (int D = 1; D <= 33; ++D) Ds.push_back(D);
    for (int D : {48, 60, 64, 128, 256, 384, 1024}) Ds.push_back(D);
    return Ds;
}

// A copy of v in a buffer of its own, `offset` doubles past a 64-byte boundary.
struct Placed {
    Values buffer;
    size_t start;
    Placed(const Values& v, size_t offset) : buffer(v.size() + 16)
    {
        start = (8 - (reinterpret_cast<uintptr_t>(buffer.data()) / sizeof(double)) % 8) % 8 + offset;
        std::copy(v.begin(), v.end(), buffer.begin() + static_cast<long>(start));
    }
    double* data() { return buffer.data() + start; }
    Values view(size_t n) const { return Values(buffer.begin() + static_cast<long>(start), buffer.begin() + static_cast<long>(start + n)); }
};

TEST(Kernels, ShapesOverThreadsAndOffsets)
{
    std::mt19937_64 rng(24);
    const int isa = zq_isa_best();
    // Offsets of x, z and scratch, and of y, in doubles.
    const size_t placements[][2] = {{2, 2}, {0, 1}};
    for (int D : shape_channels())
        for (int K : {0, 1, 2, 3, 4, 5, 8, 16, 17}) {
            const int T = D >= 256 ? 3 : 6;
            const Values A = data(rng, size_t(K) * K), b = data(rng, K), c = data(rng, K);
            const Values x0 = data(rng, size_t(D) * T), z0 = data(rng, size_t(D) * K);
            const double d = data(rng, 1)[0];
            Out want(size_t(D) * T, 0);
            Values wz = z0;
            reference::statefilter(A.data(), b.data(), c.data(), d, x0.data(), z0.data(), want.data(), wz.data(), D,
                                   K, T);
            for (int threads : kShapeThreads)
                for (bool stream : {false, true})
                    for (const auto& place : placements) {
                        SCOPED_TRACE("D=" + std::to_string(D) + " K=" + std::to_string(K) + ", " +
                                     std::to_string(threads) + " threads" + (stream ? " stream" : "") +
                                     ", offsets " + std::to_string(place[0]) + "/" + std::to_string(place[1]));
                        Placed x(x0, place[0]), z(z0, place[0]), scratch(Values(z0.size()), place[0]);
                        Out y(size_t(D) * T, place[1]);
                        filter_columns_threads(isa, stream, threads, A.data(), b.data(), c.data(), d, x.data(),
                                               y.data(), z.data(), scratch.data(), D, K, T);
                        EXPECT_TRUE(y.same(want)) << "Y";
                        EXPECT_TRUE(same_bits(z.view(z0.size()), wz)) << "state";
                    }
        }
    for (int D : shape_channels())
        for (bool high : {false, true}) {
            const int T = 6;
            const double a = 0.3;
            const Values x0 = data(rng, size_t(D) * T), s0 = data(rng, D);
            Out want(size_t(D) * T, 0);
            Values ws = s0;
            reference::expsmooth(high, a, x0.data(), s0.data(), want.data(), ws.data(), D, T);
            for (int threads : kShapeThreads)
                for (bool stream : {false, true})
                    for (const auto& place : placements) {
                        SCOPED_TRACE("smoothing D=" + std::to_string(D) + (high ? " high, " : " low, ") +
                                     std::to_string(threads) + " threads" + (stream ? " stream" : "") +
                                     ", offsets " + std::to_string(place[0]) + "/" + std::to_string(place[1]));
                        Placed x(x0, place[0]), s(s0, place[0]);
                        Out y(size_t(D) * T, place[1]);
                        smooth_block_threads(isa, stream, threads, high, x.data(), y.data(), s.data(), a, D, T);
                        EXPECT_TRUE(y.same(want)) << "Y";
                        EXPECT_TRUE(same_bits(s.view(s0.size()), ws)) << "state";
                    }
        }
    for (int D : shape_channels())
        for (int L : {1, 3, 8}) {
            const int T = 70;
            const Values sos = random_sos(rng, L), x0 = data(rng, size_t(D) * T), z0 = data(rng, size_t(D) * 2 * L);
            Values coef(size_t(L) * 5);
            sos_normalise(sos.data(), coef.data(), L);
            Out want(size_t(D) * T, 0);
            Values wz = z0;
            reference::sosfilter(sos.data(), L, x0.data(), z0.data(), want.data(), wz.data(), D, T);
            for (int threads : kShapeThreads)
                for (bool stream : {false, true})
                    for (const auto& place : placements) {
                        SCOPED_TRACE("sections D=" + std::to_string(D) + " L=" + std::to_string(L) + ", " +
                                     std::to_string(threads) + " threads" + (stream ? " stream" : "") +
                                     ", offsets " + std::to_string(place[0]) + "/" + std::to_string(place[1]));
                        Placed x(x0, place[0]), z(z0, place[0]);
                        Out y(size_t(D) * T, place[1]);
                        sos_block_threads(isa, stream, threads, coef.data(), x.data(), y.data(), z.data(), D, L, T);
                        EXPECT_TRUE(y.same(want)) << "Y";
                        EXPECT_TRUE(same_bits(z.view(z0.size()), wz)) << "state";
                    }
        }
}

TEST(Kernels, SosBlockOverThreads)
{
    std::mt19937_64 rng(25);
    const int isa = zq_isa_best();
    // 600 channels: parts of more than a chunk of state; 130 sections: the state left in place.
    for (int D : {5, 13, 69, 100, 600})
        for (int L : {1, 2, 4, 9, 130})
            for (int threads : kThreadCounts)
                for (bool stream : {false, true}) {
                    if (L > 9 && D > 100) continue;
                    const int T = 70;
                    SCOPED_TRACE(std::to_string(threads) + " threads" + (stream ? " stream" : "") + " D=" +
                                 std::to_string(D) + " L=" + std::to_string(L));
                    expect_sos(D, L, T, rng, [&](const double* coef, const double* x, double* y, double* z) {
                        sos_block_threads(isa, stream, threads, coef, x, y, z, D, L, T);
                    });
                }
}

template <bcast_op op>
void check_bcast_threads(int threads, bool stream, bcast_route route, int M, int N, std::mt19937_64& rng)
{
    const Values x = data(rng, size_t(M) * N);
    const Values v = data(rng, route == BCAST_BY_ROW ? N : route == BCAST_BY_COLUMN ? M : 1);
    for (size_t off : {0, 1}) {
        Out got(size_t(M) * N, off), want(size_t(M) * N, off);
        const int isa = zq_isa_best();
        bcast_threads<op>(isa, stream, threads, route, v.data(), route == BCAST_BY_SCALAR ? v[0] : 0.0, x.data(),
                          got.data(), M, N);
        reference::bcast(times_of<op>(), route, x.data(), v.data(), want.data(), M, N);
        EXPECT_TRUE(got.same(want));
    }
}

TEST(Kernels, BroadcastOverThreads)
{
    std::mt19937_64 rng(23);
    const int shapes[][2] = {{1, 13}, {5, 13}, {16, 9}, {33, 40}, {64, 70}, {7, 0}};
    for (int threads : kThreadCounts)
        for (bool stream : {false, true})
            for (bcast_route route : kRoutes)
                for (const auto& s : shapes) {
                    SCOPED_TRACE(std::to_string(threads) + " threads" + (stream ? " stream" : "") + " route " +
                                 std::to_string(route) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
                    check_bcast_threads<op_plus>(threads, stream, route, s[0], s[1], rng);
                    check_bcast_threads<op_times>(threads, stream, route, s[0], s[1], rng);
                }
}

// Outputs past ZQ_STREAM_MIN_BYTES, through the kernels as the entries call them.
TEST(Kernels, LargeOutputsAsTheEntriesRunThem)
{
    std::mt19937_64 rng(15);
    const int D = 1031, T = 1030;  // 8.1 MiB of output, columns off the line boundaries
    ASSERT_GE(int64_t(D) * T * 8, int64_t(ZQ_STREAM_MIN_BYTES));
    const Values x = data(rng, size_t(D) * T);
    {
        const int K = 2;
        const Values A = data(rng, K * K), b = data(rng, K), c = data(rng, K), z0 = data(rng, size_t(D) * K);
        Values y(x.size()), want(x.size()), z = z0, wz = z0, scratch(z0.size());
        filter_columns(A.data(), b.data(), c.data(), 0.5, x.data(), y.data(), z.data(), scratch.data(), D, K, T, 4);
        reference::statefilter(A.data(), b.data(), c.data(), 0.5, x.data(), z0.data(), want.data(), wz.data(), D,
                               K, T);
        EXPECT_TRUE(same_bits(y, want)) << "filter_columns";
        EXPECT_TRUE(same_bits(z, wz)) << "filter_columns state";
    }
    {
        const Values s0 = data(rng, D);
        Values y(x.size()), want(x.size()), s = s0, ws = s0;
        smooth_block_high(x.data(), y.data(), s.data(), 0.75, D, T, 4);
        reference::expsmooth(true, 0.75, x.data(), s0.data(), want.data(), ws.data(), D, T);
        EXPECT_TRUE(same_bits(y, want)) << "smooth_block_high";
        EXPECT_TRUE(same_bits(s, ws)) << "smooth_block_high state";
    }
    {
        const int L = 3;
        const Values sos = random_sos(rng, L), z0 = data(rng, size_t(D) * 2 * L);
        Values coef(size_t(L) * 5), y(x.size()), want(x.size()), z = z0, wz = z0;
        sos_normalise(sos.data(), coef.data(), L);
        sos_block(coef.data(), x.data(), y.data(), z.data(), D, L, T, 4);
        reference::sosfilter(sos.data(), L, x.data(), z0.data(), want.data(), wz.data(), D, T);
        EXPECT_TRUE(same_bits(y, want)) << "sos_block";
        EXPECT_TRUE(same_bits(z, wz)) << "sos_block state";
    }
    {
        const Values v = data(rng, T);
        Values y(x.size()), want(x.size());
        bcast_by_row<op_times>(v.data(), x.data(), y.data(), D, T, 4);
        reference::bcast(true, BCAST_BY_ROW, x.data(), v.data(), want.data(), D, T);
        EXPECT_TRUE(same_bits(y, want)) << "bcast_by_row";
    }
}

}  // namespace
