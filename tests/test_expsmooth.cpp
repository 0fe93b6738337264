// zq_expsmooth_low and zq_expsmooth_high through the embedded host, against the reference.
#include "support.hpp"

#include "reference.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace zqtest;

const char* const kLow = "zq_expsmooth_low";
const char* const kHigh = "zq_expsmooth_high";
const double kInf = std::numeric_limits<double>::infinity();

struct Result {
    Values y, s;
};

// What the reference gives for a block.
Result expected(bool high, double a, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Result r{Values(X.size()), Values(Z.size())};
    reference::expsmooth(high, a, X.data(), Z.data(), r.y.data(), r.s.data(), D, T);
    return r;
}

Outputs run(const char* fn, const mxArray* a, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Array x = mexhost::matrix(D, T, X), z = mexhost::matrix(D, 1, Z);
    return call_ok(fn, 2, {a, x.get(), z.get()});
}

Outputs run(const char* fn, double a, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Array coefficient = mexhost::scalar(a);
    return run(fn, coefficient.get(), X, Z, D, T);
}

TEST(ExpSmooth, BothFormsMatchTheReference)
{
    std::mt19937_64 rng(5);
    const Values coefficients = {0.0, 1.0, 0.5, 0.9, 0.999, 1.0 / 3.0, 2.0, -1.0, -0.0, 1e-300};
    const struct { int32_t D, T; } shapes[] = {{1, 1}, {1, 50}, {3, 7}, {16, 33}, {5, 1}};
    for (double a : coefficients)
        for (const auto& s : shapes) {
            Values X = random_values(rng, static_cast<size_t>(s.D) * s.T), Z = random_values(rng, s.D);
            for (bool high : {false, true}) {
                Result want = expected(high, a, X, Z, s.D, s.T);
                Outputs out = run(high ? kHigh : kLow, a, X, Z, s.D, s.T);
                ASSERT_EQ(out.values.size(), 2u);
                EXPECT_TRUE(same_bits(out.values[0], want.y)) << (high ? kHigh : kLow) << " a=" << a << " D=" << s.D;
                EXPECT_TRUE(same_bits(out.values[1], want.s)) << (high ? kHigh : kLow) << " a=" << a << " D=" << s.D;
            }
        }
}

TEST(ExpSmooth, SpecialValuesInSamplesStateAndCoefficient)
{
    const Values& sv = special_values();
    const int32_t D = static_cast<int32_t>(sv.size()), T = 4;
    for (double a : sv) {
        Values X(static_cast<size_t>(D) * T), Z(sv);
        for (size_t k = 0; k < X.size(); ++k) X[k] = sv[(k * 5 + 3) % D];
        for (bool high : {false, true}) {
            Result want = expected(high, a, X, Z, D, T);
            Outputs out = run(high ? kHigh : kLow, a, X, Z, D, T);
            EXPECT_TRUE(same_bits(out.values[0], want.y)) << "a=" << a;
            EXPECT_TRUE(same_bits(out.values[1], want.s)) << "a=" << a;
        }
    }
}

TEST(ExpSmooth, CoefficientsAtTheEnds)
{
    const Values X = {1.5, -2.0, 0.25, 8.0, -0.5, 3.0}, Z = {10.0, -20.0};
    // a = 0 follows the input: low-pass Y equals X, the state ends at the last column, high-pass is 0.
    Outputs low0 = run(kLow, 0.0, X, Z, 2, 3), high0 = run(kHigh, 0.0, X, Z, 2, 3);
    EXPECT_TRUE(same_bits(low0.values[0], X));
    EXPECT_TRUE(same_bits(low0.values[1], {-0.5, 3.0}));
    EXPECT_TRUE(same_bits(high0.values[0], Values(6, 0.0)));
    // a = 1 holds the state: low-pass Y repeats Z, high-pass Y is X minus Z.
    Outputs low1 = run(kLow, 1.0, X, Z, 2, 3), high1 = run(kHigh, 1.0, X, Z, 2, 3);
    EXPECT_TRUE(same_bits(low1.values[0], {10, -20, 10, -20, 10, -20}));
    EXPECT_TRUE(same_bits(low1.values[1], Z));
    EXPECT_TRUE(same_bits(high1.values[0], {-8.5, 18.0, -9.75, 28.0, -10.5, 23.0}));
}

TEST(ExpSmooth, AnInfiniteSampleWithFullWeightOnTheStateGivesANaNThatStays)
{
    // a = 1 gives the sample the weight 0, and 0 * Inf is NaN: the channel's state is NaN from
    // that column on, and carries into the next call whatever a is then.
    const Values X = {1.0, 2.0, kInf, 3.0, 4.0, 5.0};
    Outputs first = run(kLow, 1.0, X, {7.0, 8.0}, 2, 3);
    EXPECT_EQ(first.values[0][0], 7.0);
    EXPECT_EQ(first.values[0][3], 8.0);
    EXPECT_TRUE(is_nan(first.values[0][2]) && is_nan(first.values[0][4]));
    EXPECT_TRUE(is_nan(first.values[1][0]));
    EXPECT_EQ(first.values[1][1], 8.0);
    Outputs next = run(kHigh, 0.25, {1.0, 1.0}, first.values[1], 2, 1);
    EXPECT_TRUE(is_nan(next.values[0][0]) && is_nan(next.values[1][0]));
    EXPECT_FALSE(is_nan(next.values[1][1]));
}

TEST(ExpSmooth, HighPassIsTheSampleMinusTheLowPassWithTheSameState)
{
    std::mt19937_64 rng(9);
    const int32_t D = 6, T = 40;
    Values X = random_values(rng, D * T), Z = random_values(rng, D);
    Outputs low = run(kLow, 0.8125, X, Z, D, T), high = run(kHigh, 0.8125, X, Z, D, T);
    Values difference(X.size());
    for (size_t k = 0; k < X.size(); ++k) difference[k] = X[k] - low.values[0][k];
    EXPECT_TRUE(same_bits(high.values[0], difference));
    EXPECT_TRUE(same_bits(high.values[1], low.values[1], false));
}

TEST(ExpSmooth, EmptyBlocks)
{
    const double odd_nan = from_bits(0xfff800000000abcdULL);
    for (const char* fn : {kLow, kHigh}) {
        // No samples: Y is D x 0 and the state comes back exactly as given.
        const Values Z = {-0.0, odd_nan, 1e-310};
        Outputs none = run(fn, 0.5, {}, Z, 3, 0);
        EXPECT_EQ(rows(none.arrays[0].get()), 3u);
        EXPECT_EQ(cols(none.arrays[0].get()), 0u);
        EXPECT_TRUE(same_bits(none.values[1], Z, false)) << fn;
        // No channels: a 0 x T block with a 0 x 1 state.
        Outputs empty = run(fn, 0.5, {}, {}, 0, 5);
        EXPECT_EQ(rows(empty.arrays[0].get()), 0u);
        EXPECT_EQ(cols(empty.arrays[0].get()), 5u);
        EXPECT_EQ(rows(empty.arrays[1].get()), 0u);
        EXPECT_EQ(cols(empty.arrays[1].get()), 1u);
    }
}

TEST(ExpSmooth, BlockWiseEqualsOneCall)
{
    std::mt19937_64 rng(17);
    for (int round = 0; round < 40; ++round) {
        const char* fn = round % 2 ? kHigh : kLow;
        const int32_t D = 1 + static_cast<int32_t>(rng() % 8), T = static_cast<int32_t>(rng() % 80);
        const double a = std::uniform_real_distribution<double>(-0.2, 1.2)(rng);
        Values X = random_values(rng, static_cast<size_t>(D) * T), Z = random_values(rng, D);
        Outputs whole = run(fn, a, X, Z, D, T);
        std::vector<int32_t> cuts = {0, T};
        for (int p = static_cast<int>(rng() % 6); p > 0; --p)
            cuts.push_back(static_cast<int32_t>(rng() % (T + 1)));
        std::sort(cuts.begin(), cuts.end());
        Values y, s = Z;
        for (size_t p = 0; p + 1 < cuts.size(); ++p) {
            const int32_t t0 = cuts[p], n = cuts[p + 1] - t0;
            Values block(X.begin() + static_cast<ptrdiff_t>(t0) * D, X.begin() + static_cast<ptrdiff_t>(t0 + n) * D);
            Outputs part = run(fn, a, block, s, D, n);
            y.insert(y.end(), part.values[0].begin(), part.values[0].end());
            s = part.values[1];
        }
        EXPECT_TRUE(same_bits(y, whole.values[0], false)) << fn << " round " << round;
        EXPECT_TRUE(same_bits(s, whole.values[1], false)) << fn << " round " << round;
    }
}

TEST(ExpSmooth, CoefficientIsWhateverTheHostSaysTheArrayStandsFor)
{
    // Input 1 is not tested: a vector gives its first value, other classes their value, an
    // empty array what the host's mxGetScalar gives (0 here).
    const Values X = {1.0, 2.0, 3.0}, Z = {4.0};
    Array vector = mexhost::matrix(1, 3, {0.25, 9.0, 9.0});
    Array single(zqh_create(ZQH_SINGLE, 1, 1, 0));
    static_cast<float*>(zqh_data(single.get()))[0] = 0.25f;
    Array integer(zqh_create(ZQH_INT32, 1, 1, 0));
    Array logical(zqh_create(ZQH_LOGICAL, 1, 1, 0));
    static_cast<unsigned char*>(zqh_data(logical.get()))[0] = 1;
    Array empty = mexhost::matrix(0, 0);
    const struct { const mxArray* a; double as; } cases[] = {
        {vector.get(), 0.25}, {single.get(), 0.25}, {integer.get(), 0.0}, {logical.get(), 1.0}, {empty.get(), 0.0},
    };
    for (const auto& c : cases)
        for (bool high : {false, true}) {
            Outputs out = run(high ? kHigh : kLow, c.a, X, Z, 1, 3);
            Result want = expected(high, c.as, X, Z, 1, 3);
            EXPECT_TRUE(same_bits(out.values[0], want.y)) << "as " << c.as;
            EXPECT_TRUE(same_bits(out.values[1], want.s)) << "as " << c.as;
        }
}

TEST(ExpSmooth, CoefficientThatIsNotAValueIsRefusedFirst)
{
    // A cell or a struct (empty ones too) stands for no number; the test comes before X's and
    // Z's, after the counts.
    Array x = mexhost::matrix(2, 3), z = mexhost::matrix(2, 1), x_single = bad_array(BadKind::single, 2, 3);
    for (zqh_class cls : {ZQH_CELL, ZQH_STRUCT})
        for (size_t n : {size_t{1}, size_t{0}}) {
            Array a(zqh_create(cls, n, n, 0));
            for (const char* fn : {kLow, kHigh}) {
                EXPECT_EQ(call_refused(fn, 2, {a.get(), x.get(), z.get()}), "a must be a numeric value.") << fn;
                EXPECT_EQ(call_refused(fn, 2, {a.get(), x_single.get(), z.get()}), "a must be a numeric value.")
                    << fn;
                EXPECT_EQ(call_refused(fn, 1, {a.get(), x.get(), z.get()}), "2 output required.") << fn;
            }
        }
}

TEST(ExpSmooth, RefusalsInTheirOrder)
{
    Array a = mexhost::scalar(0.5), x = mexhost::matrix(3, 4), z = mexhost::matrix(3, 1);
    Array z_row = mexhost::matrix(1, 3), z_wide = mexhost::matrix(3, 2), z_00 = mexhost::matrix(0, 0);
    Array x_0t = mexhost::matrix(0, 4);
    Array x_single = bad_array(BadKind::single, 3, 4), z_complex = bad_array(BadKind::complex, 3, 1);
    const struct {
        const char* what;
        int nlhs;
        std::vector<const mxArray*> args;
        const char* message;
    } cases[] = {
        {"no inputs", 2, {}, "3 inputs required."},
        {"four inputs, one output", 1, {a.get(), x.get(), z.get(), z.get()}, "3 inputs required."},
        {"two inputs", 2, {a.get(), x.get()}, "3 inputs required."},
        {"one output", 1, {a.get(), x.get(), z.get()}, "2 output required."},
        {"no output", 0, {a.get(), x.get(), z.get()}, "2 output required."},
        {"three outputs", 3, {a.get(), x.get(), z.get()}, "2 output required."},
        {"one output, bad X", 1, {a.get(), x_single.get(), z.get()}, "2 output required."},
        {"X single and Z complex", 2, {a.get(), x_single.get(), z_complex.get()}, "X must be a real double matrix."},
        {"Z as a row", 2, {a.get(), x.get(), z_row.get()}, "Dimension of X and Z do not match."},
        {"Z D x 2", 2, {a.get(), x.get(), z_wide.get()}, "Dimension of Z should be D x 1."},
        {"0 x T with a 0 x 0 Z", 2, {a.get(), x_0t.get(), z_00.get()}, "Dimension of Z should be D x 1."},
    };
    for (const char* fn : {kLow, kHigh})
        for (const auto& c : cases)
            EXPECT_EQ(call_refused(fn, c.nlhs, c.args), c.message) << fn << ": " << c.what;
}

}  // namespace
