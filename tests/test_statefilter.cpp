// zq_statefilter_stream through the embedded host, against the reference.
#include "support.hpp"

#include "reference.hpp"

#include <algorithm>
#include <functional>

namespace {

using namespace zqtest;

const char* const kFn = "zq_statefilter_stream";

struct Model {
    int32_t K;
    Values A, b, c;   // A is K x K; b and c hold (at least) K values
    double d;
};

struct Result {
    Values y, z;
};

// What the reference gives for a block.
Result expected(const Model& m, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Result r{Values(static_cast<size_t>(D) * T), Values(Z.size())};
    reference::statefilter(m.A.data(), m.b.data(), m.c.data(), m.d, X.data(), Z.data(), r.y.data(), r.z.data(), D,
                           m.K, T);
    return r;
}

Outputs run(const Model& m, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Array A = mexhost::matrix(m.K, m.K, m.A);
    Array b = mexhost::matrix(1, m.b.size(), m.b);
    Array c = mexhost::matrix(m.c.size(), 1, m.c);
    Array d = mexhost::scalar(m.d);
    Array x = mexhost::matrix(D, T, X);
    Array z = mexhost::matrix(D, m.K, Z);
    return call_ok(kFn, 2, {A.get(), b.get(), c.get(), d.get(), x.get(), z.get()});
}

Model random_model(std::mt19937_64& rng, int32_t K)
{
    Model m{K, random_values(rng, K * K), random_values(rng, K), random_values(rng, K), 0.0};
    // Keep the recursion mostly stable so that long signals stay finite and informative.
    for (double& a : m.A)
        a *= 0.9 / std::max(1, K);
    m.d = random_values(rng, 1)[0];
    return m;
}

TEST(StateFilter, WorkedExampleOfOrderOne)
{
    const Model m{1, {0.5}, {1.0}, {1.0}, 0.0};
    Outputs out = run(m, {1.0, 0.0, 0.0}, {0.0}, 1, 3);
    ASSERT_EQ(out.values.size(), 2u);
    EXPECT_TRUE(same_bits(out.values[0], {0.0, 1.0, 0.5}));
    EXPECT_TRUE(same_bits(out.values[1], {0.25}));
    EXPECT_EQ(rows(out.arrays[0].get()), 1u);
    EXPECT_EQ(cols(out.arrays[0].get()), 3u);
}

TEST(StateFilter, MatchesReferenceOverShapesAndSpecialValues)
{
    std::mt19937_64 rng(20261222);
    const struct { int32_t D, T, K; } shapes[] = {
        {1, 1, 1}, {1, 17, 2}, {3, 5, 3}, {8, 40, 2}, {5, 9, 6}, {16, 3, 1}, {2, 64, 4},
    };
    for (const auto& s : shapes) {
        Model m = random_model(rng, s.K);
        Values X = random_values(rng, static_cast<size_t>(s.D) * s.T);
        Values Z = random_values(rng, static_cast<size_t>(s.D) * s.K);
        Result want = expected(m, X, Z, s.D, s.T);
        Outputs out = run(m, X, Z, s.D, s.T);
        ASSERT_EQ(out.values.size(), 2u);
        EXPECT_TRUE(same_bits(out.values[0], want.y)) << "Y, D=" << s.D << " T=" << s.T << " K=" << s.K;
        EXPECT_TRUE(same_bits(out.values[1], want.z)) << "state, D=" << s.D << " T=" << s.T << " K=" << s.K;
        EXPECT_EQ(rows(out.arrays[1].get()), static_cast<size_t>(s.D));
        EXPECT_EQ(cols(out.arrays[1].get()), static_cast<size_t>(s.K));
    }
    // Every special value in every role.
    const Values& sv = special_values();
    for (size_t i = 0; i < sv.size(); ++i) {
        const int32_t D = static_cast<int32_t>(sv.size()), T = 3, K = 2;
        Model m{K, {sv[i], 0.5, -0.25, sv[(i + 3) % D]}, {sv[(i + 1) % D], -1.0},
                {1.0, sv[(i + 2) % D]}, sv[(i + 5) % D]};
        Values X(static_cast<size_t>(D) * T), Z(static_cast<size_t>(D) * K);
        for (size_t k = 0; k < X.size(); ++k) X[k] = sv[(k + i) % D];
        for (size_t k = 0; k < Z.size(); ++k) Z[k] = sv[(k * 7 + i) % D];
        Result want = expected(m, X, Z, D, T);
        Outputs out = run(m, X, Z, D, T);
        EXPECT_TRUE(same_bits(out.values[0], want.y)) << "special values, round " << i;
        EXPECT_TRUE(same_bits(out.values[1], want.z)) << "special values, round " << i;
    }
}

TEST(StateFilter, ProductsAndSumsAreRoundedSeparately)
{
    // 1/3 * 3 + -1 is 0 when rounded twice and -2^-54 when fused; the state and the output both
    // carry one such product-then-add.
    const double third = 1.0 / 3.0;
    const Model m{1, {third}, {1.0}, {third}, third};
    Outputs out = run(m, {3.0, -1.0 / third}, {3.0}, 1, 2);
    Result want = expected(m, {3.0, -1.0 / third}, {3.0}, 1, 2);
    EXPECT_TRUE(same_bits(out.values[0], want.y));
    EXPECT_TRUE(same_bits(out.values[1], want.z));
}

TEST(StateFilter, BlockWiseEqualsOneCall)
{
    std::mt19937_64 rng(7);
    for (int round = 0; round < 40; ++round) {
        const int32_t D = 1 + static_cast<int32_t>(rng() % 6);
        const int32_t K = static_cast<int32_t>(rng() % 5);
        const int32_t T = static_cast<int32_t>(rng() % 50);
        Model m = random_model(rng, K);
        Values X = random_values(rng, static_cast<size_t>(D) * T);
        Values Z = random_values(rng, static_cast<size_t>(D) * K);
        Outputs whole = run(m, X, Z, D, T);

        std::vector<int32_t> cuts = {0, T};
        const int pieces = static_cast<int>(rng() % 5);
        for (int p = 0; p < pieces; ++p)
            cuts.push_back(T == 0 ? 0 : static_cast<int32_t>(rng() % (T + 1)));
        std::sort(cuts.begin(), cuts.end());

        Values y, z = Z;
        for (size_t p = 0; p + 1 < cuts.size(); ++p) {
            const int32_t t0 = cuts[p], n = cuts[p + 1] - cuts[p];
            Values block(X.begin() + static_cast<ptrdiff_t>(t0) * D,
                         X.begin() + static_cast<ptrdiff_t>(t0 + n) * D);
            Outputs part = run(m, block, z, D, n);
            y.insert(y.end(), part.values[0].begin(), part.values[0].end());
            z = part.values[1];
        }
        EXPECT_TRUE(same_bits(y, whole.values[0], false)) << "round " << round;
        EXPECT_TRUE(same_bits(z, whole.values[1], false)) << "round " << round;
    }
}

TEST(StateFilter, NoSamplesReturnsTheStateBitForBit)
{
    const double payload_nan = from_bits(0x7ff800000000beefULL);
    const double negative_nan = from_bits(0xfff8000000001234ULL);
    const Values Z = {-0.0, payload_nan, negative_nan, 4.9406564584124654e-324, -1.5, 2.0};
    const Model m{2, {1, 2, 3, 4}, {1, 1}, {1, 1}, 1.0};
    Outputs out = run(m, {}, Z, 3, 0);
    EXPECT_EQ(rows(out.arrays[0].get()), 3u);
    EXPECT_EQ(cols(out.arrays[0].get()), 0u);
    EXPECT_TRUE(same_bits(out.values[1], Z, false));
}

TEST(StateFilter, NoChannels)
{
    const Model m{3, Values(9, 1.0), Values(3, 1.0), Values(3, 1.0), 1.0};
    Outputs out = run(m, {}, {}, 0, 7);
    EXPECT_EQ(rows(out.arrays[0].get()), 0u);
    EXPECT_EQ(cols(out.arrays[0].get()), 7u);
    EXPECT_EQ(rows(out.arrays[1].get()), 0u);
    EXPECT_EQ(cols(out.arrays[1].get()), 3u);
}

TEST(StateFilter, OrderZeroIsPureFeedThroughFromPositiveZero)
{
    // K = 0: the gains are never read (empty here); each output is +0.0 + d * x, so a zero
    // product of a negative d gives +0.0, not -0.0.
    Array A = mexhost::matrix(0, 0), b = mexhost::matrix(0, 0), c = mexhost::matrix(0, 0);
    Array d = mexhost::scalar(-2.0);
    const Values X = {0.0, -0.0, 3.0, -1.5, 1e-310, -0.0};
    Array x = mexhost::matrix(2, 3, X);
    Array z = mexhost::matrix(2, 0);
    Outputs out = call_ok(kFn, 2, {A.get(), b.get(), c.get(), d.get(), x.get(), z.get()});
    Values want;
    for (double v : X) want.push_back(+0.0 + -2.0 * v);
    EXPECT_TRUE(same_bits(out.values[0], want));
    EXPECT_EQ(bits(out.values[0][0]), 0u);
    EXPECT_EQ(bits(out.values[0][5]), 0u);
    EXPECT_EQ(rows(out.arrays[1].get()), 2u);
    EXPECT_EQ(cols(out.arrays[1].get()), 0u);
}

TEST(StateFilter, NoNegativeZeroOnceASampleIsFiltered)
{
    std::mt19937_64 rng(11);
    for (int round = 0; round < 20; ++round) {
        const int32_t D = 4, T = 1 + round % 5, K = 1 + round % 3;
        Model m{K, Values(K * K, -0.0), Values(K, -1.0), Values(K, -0.0), -0.0};
        if (round % 2) m = random_model(rng, K);
        Values X(static_cast<size_t>(D) * T), Z(static_cast<size_t>(D) * K);
        for (size_t i = 0; i < X.size(); ++i) X[i] = (i % 3 == 0) ? -0.0 : 0.0;
        for (size_t i = 0; i < Z.size(); ++i) Z[i] = (i % 2 == 0) ? -0.0 : 0.0;
        Outputs out = run(m, X, Z, D, T);
        for (const Values& v : out.values)
            for (double e : v)
                EXPECT_NE(bits(e), bits(-0.0)) << "round " << round;
    }
}

TEST(StateFilter, GainsOfAnyShapeActThroughTheirFirstValues)
{
    std::mt19937_64 rng(3);
    const int32_t D = 3, T = 6, K = 3;
    Model m = random_model(rng, K);
    Values X = random_values(rng, D * T), Z = random_values(rng, D * K);
    Result want = expected(m, X, Z, D, T);

    Values b_long = m.b, c_long = m.c;
    b_long.insert(b_long.end(), {std::nan(""), 1e300, -7.0});
    c_long.insert(c_long.end(), {std::nan(""), -1e300, 5.0});
    Array A = mexhost::matrix(K, K, m.A), x = mexhost::matrix(D, T, X), z = mexhost::matrix(D, K, Z);
    const struct { size_t rows, cols; } shapes[] = {{1, 3}, {3, 1}, {2, 3}, {3, 2}, {6, 1}};
    for (const auto& s : shapes) {
        const size_t n = s.rows * s.cols;
        Values b(b_long.begin(), b_long.begin() + n), c(c_long.begin(), c_long.begin() + n);
        Array bg = mexhost::matrix(s.rows, s.cols, b), cg = mexhost::matrix(s.cols, s.rows, c);
        Array dg = mexhost::matrix(2, 2, {m.d, std::nan(""), 9.0, -9.0});
        Outputs out = call_ok(kFn, 2, {A.get(), bg.get(), cg.get(), dg.get(), x.get(), z.get()});
        EXPECT_TRUE(same_bits(out.values[0], want.y)) << s.rows << " x " << s.cols;
        EXPECT_TRUE(same_bits(out.values[1], want.z)) << s.rows << " x " << s.cols;
    }
}

TEST(StateFilter, SuccessfulCallLeavesOnlyItsOutputs)
{
    const long arrays = zqh_live_arrays(), blocks = zqh_live_blocks();
    {
        Array A = mexhost::matrix(2, 2, {0.5, 0, 0, 0.5}), b = mexhost::matrix(1, 2, {1, 1});
        Array c = mexhost::matrix(2, 1, {1, 1}), d = mexhost::scalar(0.0);
        Array x = mexhost::matrix(4, 10), z = mexhost::matrix(4, 2);
        mexhost::CallResult r = mexhost::call(module(kFn), 2,
                                              {A.get(), b.get(), c.get(), d.get(), x.get(), z.get()});
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.reclaimed.arrays, 4) << "the four scratch matrices";
        EXPECT_EQ(r.reclaimed.blocks, 4);
        EXPECT_EQ(zqh_live_arrays(), arrays + 6 + 2);
    }
    EXPECT_EQ(zqh_live_arrays(), arrays);
    EXPECT_EQ(zqh_live_blocks(), blocks);
}

// --- refusals -------------------------------------------------------------------------------

TEST(StateFilter, RefusalsInTheirOrder)
{
    const size_t big = size_t{1} << 31;
    struct Case {
        const char* what;
        int nlhs;
        std::function<std::vector<const mxArray*>(Inputs&)> args;
        std::string message;
    };
    auto six = [](Inputs& in) { return in.args; };
    const Case cases[] = {
        {"no inputs", 2, [](Inputs&) { return std::vector<const mxArray*>{}; }, "6 inputs required."},
        {"five inputs", 2, [](Inputs& in) { in.args.pop_back(); return in.args; }, "6 inputs required."},
        {"seven inputs, one output", 1,
         [](Inputs& in) { in.args.push_back(in.args[0]); return in.args; }, "6 inputs required."},
        {"seven inputs, a bad class too", 2,
         [](Inputs& in) { in.set(0, bad_array(BadKind::int32, 2, 2)); in.args.push_back(in.args[0]); return in.args; },
         "6 inputs required."},
        {"no outputs", 0, six, "2 outputs required."},
        {"only Y", 1, six, "2 outputs required."},
        {"three outputs", 3, six, "2 outputs required."},
        {"bad count before bad class", 1,
         [](Inputs& in) { in.set(4, bad_array(BadKind::single, 3, 4)); return in.args; }, "2 outputs required."},
        {"bad classes in input order", 2,
         [](Inputs& in) { in.set(5, bad_array(BadKind::complex, 3, 2)); in.set(1, bad_array(BadKind::logical, 1, 2)); return in.args; },
         "input_gain must be a real double matrix."},
        {"bad class before a shape mismatch", 2,
         [](Inputs& in) { in.set(0, mexhost::matrix(2, 3)); in.set(3, bad_array(BadKind::sparse, 1, 1)); return in.args; },
         "direct_gain must be a real double matrix."},
        {"transition 2 x 3", 2, [](Inputs& in) { in.set(0, mexhost::matrix(2, 3)); return in.args; }, "dimension mismatch."},
        {"transition 3 x 2, Z fits neither", 2,
         [](Inputs& in) { in.set(0, mexhost::matrix(3, 2)); in.set(5, mexhost::matrix(1, 1)); return in.args; },
         "dimension mismatch."},
        {"Z with other row count", 2, [](Inputs& in) { in.set(5, mexhost::matrix(4, 2)); return in.args; }, "dimension mismatch."},
        {"Z with other column count", 2, [](Inputs& in) { in.set(5, mexhost::matrix(3, 3)); return in.args; }, "dimension mismatch."},
        {"shape mismatch before short gains", 2,
         [](Inputs& in) { in.set(5, mexhost::matrix(3, 3)); in.set(1, mexhost::matrix(1, 1)); return in.args; },
         "dimension mismatch."},
        {"input_gain short", 2, [](Inputs& in) { in.set(1, mexhost::matrix(1, 1)); return in.args; },
         "input_gain must hold at least K values."},
        {"input_gain empty", 2, [](Inputs& in) { in.set(1, mexhost::matrix(0, 2)); return in.args; },
         "input_gain must hold at least K values."},
        {"both gains short", 2,
         [](Inputs& in) { in.set(2, mexhost::matrix(1, 1)); in.set(1, mexhost::matrix(1, 1)); return in.args; },
         "input_gain must hold at least K values."},
        {"output_gain short", 2, [](Inputs& in) { in.set(2, mexhost::matrix(1, 1)); return in.args; },
         "output_gain must hold at least K values."},
        {"output_gain short, direct_gain empty", 2,
         [](Inputs& in) { in.set(2, mexhost::matrix(1, 1)); in.set(3, mexhost::matrix(0, 0)); return in.args; },
         "output_gain must hold at least K values."},
        {"direct_gain empty", 2, [](Inputs& in) { in.set(3, mexhost::matrix(1, 0)); return in.args; },
         "direct_gain must hold a value."},
        {"X too large before Z mismatch", 2,
         [big](Inputs& in) { in.set(4, mexhost::Array(zqh_create_unbacked(big, 1, 0))); in.set(5, mexhost::matrix(1, 1)); return in.args; },
         "X is too large for 32-bit indexing."},
        {"transition too large before X", 2,
         [big](Inputs& in) { in.set(0, mexhost::Array(zqh_create_unbacked(1, big, 0))); in.set(4, mexhost::Array(zqh_create_unbacked(big, 1, 0))); return in.args; },
         "transition is too large for 32-bit indexing."},
    };
    for (const Case& c : cases) {
        Inputs in(kFn);
        std::vector<const mxArray*> args = c.args(in);
        EXPECT_EQ(call_refused(kFn, c.nlhs, args), c.message) << c.what;
    }
}

TEST(StateFilter, HugeGainsAreReadOnlyThroughTheirFirstKValues)
{
    // Gains whose element count passes 32 bits are fine: only K values are read (the rest of
    // the shape has no data behind it).
    Inputs in(kFn);
    mexhost::Array b(zqh_create_unbacked(size_t{1} << 20, size_t{1} << 20, 2));
    static_cast<double*>(zqh_data(b.get()))[0] = 1.0;
    static_cast<double*>(zqh_data(b.get()))[1] = 1.0;
    in.set(1, std::move(b));
    call_ok(kFn, 2, in.args);
}

}  // namespace
