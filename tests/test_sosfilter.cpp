// zq_sosfilter_stream through the embedded host, against the reference.
#include "support.hpp"

#include "reference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

using namespace zqtest;

const char* const kFn = "zq_sosfilter_stream";

// L sections, sos L x 6 column-major: element (s, c) at s + c L.
struct Sections {
    int32_t L;
    Values sos;
    double at(int32_t s, int c) const { return sos[s + static_cast<size_t>(c) * L]; }
};

// Sections from rows [b0 b1 b2 a0 a1 a2].
Sections from_rows(const std::vector<std::array<double, 6>>& rows)
{
    Sections m{static_cast<int32_t>(rows.size()), Values(rows.size() * 6)};
    for (size_t s = 0; s < rows.size(); ++s)
        for (int c = 0; c < 6; ++c)
            m.sos[s + c * rows.size()] = rows[s][c];
    return m;
}

// Stable random sections: poles at radius up to 0.99 (up to 0.9999 when near_one), some
// first-order rows (b2 = a2 = 0), and a0 other than 1 in about half the rows, with the row
// scaled by it.
Sections random_sections(std::mt19937_64& rng, int32_t L, bool near_one = false)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::array<double, 6>> rows;
    for (int32_t s = 0; s < L; ++s) {
        const double r = near_one ? 1.0 - std::ldexp(std::fabs(unit(rng)), -7) : 0.99 * std::fabs(unit(rng));
        const double theta = 3.14159 * std::fabs(unit(rng));
        std::array<double, 6> row = {unit(rng), unit(rng), unit(rng), 1.0, -2.0 * r * std::cos(theta), r * r};
        if (rng() % 4 == 0) {
            row[2] = 0.0;
            row[4] = -r;
            row[5] = 0.0;
        }
        if (rng() % 2 == 0) {
            const double a0 = (rng() % 2 ? -1.0 : 1.0) * (0.25 + 4.0 * std::fabs(unit(rng)));
            for (double& v : row) v *= a0;
        }
        rows.push_back(row);
    }
    return from_rows(rows);
}

struct Result {
    Values y, z;
};

Result expected(const Sections& m, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Result r{Values(static_cast<size_t>(D) * T), Values(Z.size())};
    reference::sosfilter(m.sos.data(), m.L, X.data(), Z.data(), r.y.data(), r.z.data(), D, T);
    return r;
}

Outputs run(const Sections& m, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Array sos = mexhost::matrix(m.L, 6, m.sos);
    Array x = mexhost::matrix(D, T, X);
    Array z = mexhost::matrix(D, 2 * static_cast<size_t>(m.L), Z);
    return call_ok(kFn, 2, {sos.get(), x.get(), z.get()});
}

// A block cut at the given points (in increasing order, 0 and T included), each piece a call
// from the state the one before it left: Y joined and the last state.
Result in_blocks(const Sections& m, const Values& X, const Values& Z, int32_t D, const std::vector<int32_t>& cuts)
{
    Result r{{}, Z};
    for (size_t p = 0; p + 1 < cuts.size(); ++p) {
        const int32_t t0 = cuts[p], n = cuts[p + 1] - cuts[p];
        Values block(X.begin() + static_cast<ptrdiff_t>(t0) * D, X.begin() + static_cast<ptrdiff_t>(t0 + n) * D);
        Outputs part = run(m, block, r.z, D, n);
        if (part.values.size() != 2) return r;
        r.y.insert(r.y.end(), part.values[0].begin(), part.values[0].end());
        r.z = part.values[1];
    }
    return r;
}

// Worked cases, one section from a given state, where another order of the sums, a fused
// multiply-add or a scaled state would give other bits.
TEST(SosFilter, WorkedCases)
{
    const double e = std::ldexp(1.0, -53), third = 1.0 / 3.0;
    const struct {
        const char* what;
        std::array<double, 6> row;
        Values x, z;      // one channel: samples, then z1 and z2
        Values y, zf;
    } cases[] = {
        // From rest: y = x + 0.5 y(t - 1); the state after: z1 = 0.5 * 0.25, z2 = 0.
        {"impulse, a0 = 1", {1, 0, 0, 1, -0.5, 0}, {1, 0, 0}, {0, 0}, {1, 0.5, 0.25}, {0.125, 0}},
        // The same row scaled by a0 = 2 and by a0 = -4: divided back, the same bits.
        {"impulse, a0 = 2", {2, 0, 0, 2, -1, 0}, {1, 0, 0}, {0, 0}, {1, 0.5, 0.25}, {0.125, 0}},
        {"impulse, a0 = -4", {-4, 0, 0, -4, 2, 0}, {1, 0, 0}, {0, 0}, {1, 0.5, 0.25}, {0.125, 0}},
        // The state is taken as given, never divided by a0: y = z1 + 0.
        {"state not scaled", {0, 0, 0, 4, 0, 0}, {0}, {3, 5}, {3}, {5, 0}},
        // z1 = (z2 - a1 y) + b1 u = (1 + 2^-53) + 2^-53: 1 + 2^-53 rounds to 1 and so does the
        // sum, where (b1 u - a1 y) + z2 is 1 + 2^-52.
        {"order of z1's sum", {0, 1, 0, 1, -1, 0}, {e}, {e, 1}, {e}, {1, 0}},
        // y = z1 + b0 u = -1 + (1/3 * 3): the product rounds to 1, so y = 0; fused, -2^-54.
        {"product rounded", {third, 0, 0, 1, 0, 0}, {3}, {-1, 0}, {0}, {0, 0}},
        // A first-order row's zeros are products like any other: 0 * Inf makes z1 and z2 NaN.
        {"first-order row, infinite output", {1, 0, 0, 1, 0, 0}, {INFINITY}, {0, 0}, {INFINITY}, {NAN, NAN}},
    };
    for (const auto& c : cases) {
        const Sections m = from_rows({c.row});
        Outputs out = run(m, c.x, c.z, 1, static_cast<int32_t>(c.x.size()));
        ASSERT_EQ(out.values.size(), 2u) << c.what;
        EXPECT_TRUE(same_bits(out.values[0], c.y)) << c.what;
        EXPECT_TRUE(same_bits(out.values[1], c.zf)) << c.what;
    }
}

TEST(SosFilter, MatchesReferenceOverShapes)
{
    std::mt19937_64 rng(20270101);
    const struct { int32_t D, T, L; } shapes[] = {
        {1, 1, 1}, {1, 300, 4}, {1, 70, 8}, {2, 65, 3}, {3, 9, 2}, {7, 130, 5}, {8, 64, 1}, {8, 129, 8},
        {9, 40, 6}, {16, 33, 4}, {19, 200, 4}, {19, 17, 7}, {24, 3, 2}, {33, 66, 3}, {60, 100, 8}, {64, 257, 4},
        {64, 65, 1}, {100, 20, 2}, {384, 70, 4}, {5, 20, 40},
    };
    for (const auto& s : shapes) {
        const Sections m = random_sections(rng, s.L, rng() % 3 == 0);
        const Values X = random_values(rng, static_cast<size_t>(s.D) * s.T);
        const Values Z = random_values(rng, static_cast<size_t>(s.D) * 2 * s.L);
        const Result want = expected(m, X, Z, s.D, s.T);
        Outputs out = run(m, X, Z, s.D, s.T);
        ASSERT_EQ(out.values.size(), 2u);
        EXPECT_TRUE(same_bits(out.values[0], want.y)) << "Y, D=" << s.D << " T=" << s.T << " L=" << s.L;
        EXPECT_TRUE(same_bits(out.values[1], want.z)) << "state, D=" << s.D << " T=" << s.T << " L=" << s.L;
        EXPECT_EQ(rows(out.arrays[0].get()), static_cast<size_t>(s.D));
        EXPECT_EQ(cols(out.arrays[0].get()), static_cast<size_t>(s.T));
        EXPECT_EQ(rows(out.arrays[1].get()), static_cast<size_t>(s.D));
        EXPECT_EQ(cols(out.arrays[1].get()), 2 * static_cast<size_t>(s.L));
    }
}

TEST(SosFilter, SpecialValuesInSignalAndState)
{
    // Every special value in the signal and in the state, at every place; coefficients with
    // signed zeros and a first-order row among them.
    const Values& sv = special_values();
    const int32_t D = static_cast<int32_t>(sv.size()), T = 5;
    const Sections m = from_rows({{0.5, -0.0, 0.25, 1, -0.5, 0.25}, {1, 2, 0, 3, 0.75, 0}, {-0.0, 1, 1, -1, 0, -0.5}});
    for (size_t i = 0; i < sv.size(); ++i) {
        Values X(static_cast<size_t>(D) * T), Z(static_cast<size_t>(D) * 2 * m.L);
        for (size_t k = 0; k < X.size(); ++k) X[k] = sv[(k + i) % D];
        for (size_t k = 0; k < Z.size(); ++k) Z[k] = sv[(k * 5 + i) % D];
        const Result want = expected(m, X, Z, D, T);
        Outputs out = run(m, X, Z, D, T);
        ASSERT_EQ(out.values.size(), 2u);
        EXPECT_TRUE(same_bits(out.values[0], want.y)) << "round " << i;
        EXPECT_TRUE(same_bits(out.values[1], want.z)) << "round " << i;
    }
}

TEST(SosFilter, BlockWiseEqualsOneCall)
{
    std::mt19937_64 rng(17);
    // A short stream cut at every point into two blocks.
    {
        const int32_t D = 19, T = 13;
        const Sections m = random_sections(rng, 4);
        const Values X = random_values(rng, static_cast<size_t>(D) * T);
        const Values Z = random_values(rng, static_cast<size_t>(D) * 8);
        const Result whole = expected(m, X, Z, D, T);
        for (int32_t k = 0; k <= T; ++k) {
            const Result blocks = in_blocks(m, X, Z, D, {0, k, T});
            EXPECT_TRUE(same_bits(blocks.y, whole.y, false)) << "cut at " << k;
            EXPECT_TRUE(same_bits(blocks.z, whole.z, false)) << "cut at " << k;
        }
    }
    // Longer streams cut at random points, past a tile of columns among them.
    for (int round = 0; round < 30; ++round) {
        const int32_t D = 1 + static_cast<int32_t>(rng() % 40);
        const int32_t L = 1 + static_cast<int32_t>(rng() % 8);
        const int32_t T = static_cast<int32_t>(rng() % 300);
        const Sections m = random_sections(rng, L);
        const Values X = random_values(rng, static_cast<size_t>(D) * T);
        const Values Z = random_values(rng, static_cast<size_t>(D) * 2 * L);
        Outputs whole = run(m, X, Z, D, T);
        std::vector<int32_t> cuts = {0, T};
        for (int p = static_cast<int>(rng() % 6); p > 0; --p)
            cuts.push_back(T == 0 ? 0 : static_cast<int32_t>(rng() % (T + 1)));
        std::sort(cuts.begin(), cuts.end());
        const Result blocks = in_blocks(m, X, Z, D, cuts);
        EXPECT_TRUE(same_bits(blocks.y, whole.values[0], false)) << "round " << round;
        EXPECT_TRUE(same_bits(blocks.z, whole.values[1], false)) << "round " << round;
    }
}

// The coefficients of zq_statefilter_stream that zq_sos2ss gives for the sections: the state laid
// out section by section, columns 2s and 2s + 1 section s's z1 and z2.
struct Dense {
    int32_t K;
    Values A, b, c;
    double d;
};

Dense realisation(const Sections& m)
{
    const int32_t K = 2 * m.L;
    Dense r{K, Values(static_cast<size_t>(K) * K), Values(K), Values(K), 0.0};
    Values feed(K);
    double fx = 1.0;
    for (int32_t s = 0; s < m.L; ++s) {
        const double a0 = m.at(s, 3);
        const double b0 = m.at(s, 0) / a0, b1 = m.at(s, 1) / a0, b2 = m.at(s, 2) / a0;
        const double a1 = m.at(s, 4) / a0, a2 = m.at(s, 5) / a0;
        const double beta[2] = {b1 - a1 * b0, b2 - a2 * b0};
        const int32_t j = 2 * s;
        for (int32_t k = 0; k < j; ++k)
            for (int h = 0; h < 2; ++h)
                r.A[k + (j + h) * static_cast<size_t>(K)] = feed[k] * beta[h];
        r.A[j + j * static_cast<size_t>(K)] = -a1;
        r.A[j + (j + 1) * static_cast<size_t>(K)] = -a2;
        r.A[j + 1 + j * static_cast<size_t>(K)] = 1.0;
        r.b[j] = fx * beta[0];
        r.b[j + 1] = fx * beta[1];
        for (double& f : feed) f *= b0;
        feed[j] = 1.0;
        fx *= b0;
    }
    r.c = feed;
    r.d = fx;
    return r;
}

Outputs run_dense(const Dense& r, const Values& X, const Values& Z, int32_t D, int32_t T)
{
    Array A = mexhost::matrix(r.K, r.K, r.A), b = mexhost::matrix(1, r.K, r.b), c = mexhost::matrix(r.K, 1, r.c);
    Array d = mexhost::scalar(r.d), x = mexhost::matrix(D, T, X), z = mexhost::matrix(D, r.K, Z);
    return call_ok("zq_statefilter_stream", 2, {A.get(), b.get(), c.get(), d.get(), x.get(), z.get()});
}

TEST(SosFilter, StatePassesToAndFromTheDenseRealisationAtEveryBlock)
{
    // Coefficients of one or two bits past the point and small whole samples: over this stream
    // every value of either filter is exact, whatever the order of its sums, so the two agree to
    // the bit wherever they hold the same state.  One row is scaled by a0 = 2.
    const Sections m = from_rows({{1, -2, 1, 1, -1, 0.5}, {2, 2, 0, 2, 1, 0}, {1, 0, -1, 1, 0, 0.5}});
    const int32_t D = 3, T = 12;
    Values X(static_cast<size_t>(D) * T);
    for (size_t k = 0; k < X.size(); ++k) X[k] = static_cast<double>(static_cast<int>(k * 7 % 9) - 4);
    const Values Z = {1, 0, -1, 0.5, 2, 0, 0, -1, 1, 0, 0.5, 0, 1, 1, -2, 0, 0, 0.5};
    const Dense dense = realisation(m);
    const Result whole = expected(m, X, Z, D, T);
    for (int32_t k = 0; k <= T; ++k) {
        const Values first(X.begin(), X.begin() + static_cast<ptrdiff_t>(k) * D);
        const Values second(X.begin() + static_cast<ptrdiff_t>(k) * D, X.end());
        for (bool sections_first : {true, false}) {
            Outputs a = sections_first ? run(m, first, Z, D, k) : run_dense(dense, first, Z, D, k);
            ASSERT_EQ(a.values.size(), 2u);
            Outputs b = sections_first ? run_dense(dense, second, a.values[1], D, T - k)
                                       : run(m, second, a.values[1], D, T - k);
            ASSERT_EQ(b.values.size(), 2u);
            Values y = a.values[0];
            y.insert(y.end(), b.values[0].begin(), b.values[0].end());
            EXPECT_TRUE(same_bits(y, whole.y)) << (sections_first ? "sections, then dense" : "dense, then sections")
                                               << ", cut at " << k;
            EXPECT_TRUE(same_bits(b.values[1], whole.z)) << "state, cut at " << k;
        }
    }
}

TEST(SosFilter, NoSamplesReturnsTheStateBitForBit)
{
    const Values Z = {-0.0, from_bits(0x7ff800000000beefULL), from_bits(0xfff8000000001234ULL),
                      4.9406564584124654e-324, -1.5, 2.0};
    const Sections m = from_rows({{1, 2, 3, 4, 5, 6}});
    Outputs out = run(m, {}, Z, 3, 0);
    ASSERT_EQ(out.values.size(), 2u);
    EXPECT_EQ(rows(out.arrays[0].get()), 3u);
    EXPECT_EQ(cols(out.arrays[0].get()), 0u);
    EXPECT_TRUE(same_bits(out.values[1], Z, false));

    Outputs none = run(from_rows({{1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0}}), {}, {}, 0, 7);
    ASSERT_EQ(none.values.size(), 2u);
    EXPECT_EQ(rows(none.arrays[0].get()), 0u);
    EXPECT_EQ(cols(none.arrays[0].get()), 7u);
    EXPECT_EQ(rows(none.arrays[1].get()), 0u);
    EXPECT_EQ(cols(none.arrays[1].get()), 4u);
}

TEST(SosFilter, SuccessfulCallLeavesOnlyItsOutputs)
{
    // Up to 64 sections the coefficients stay on the entry's stack; past that they go to a
    // scratch matrix that the host reclaims.
    std::mt19937_64 rng(23);
    for (int32_t L : {2, 64, 65}) {
        const long arrays = zqh_live_arrays(), blocks = zqh_live_blocks();
        {
            const Sections m = random_sections(rng, L);
            Array sos = mexhost::matrix(L, 6, m.sos), x = mexhost::matrix(3, 4), z = mexhost::matrix(3, 2 * L);
            mexhost::CallResult r = mexhost::call(module(kFn), 2, {sos.get(), x.get(), z.get()});
            ASSERT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.reclaimed.arrays, L > 64 ? 1 : 0) << "L = " << L;
            EXPECT_EQ(r.reclaimed.blocks, L > 64 ? 1 : 0) << "L = " << L;
            EXPECT_EQ(zqh_live_arrays(), arrays + 3 + 2) << "L = " << L;
            const Result want = expected(m, Values(12), Values(6 * L), 3, 4);
            ASSERT_EQ(r.outputs.size(), 2u);
            EXPECT_TRUE(same_bits(mexhost::values(r.outputs[0].get()), want.y)) << "L = " << L;
            EXPECT_TRUE(same_bits(mexhost::values(r.outputs[1].get()), want.z)) << "L = " << L;
        }
        EXPECT_EQ(zqh_live_arrays(), arrays);
        EXPECT_EQ(zqh_live_blocks(), blocks);
    }
}

// --- refusals -------------------------------------------------------------------------------

// The passing sos with one value replaced.
Array sos_with(size_t index, double value)
{
    Values v = mexhost::values(passing_inputs(kFn)[0].get());
    v[index] = value;
    return mexhost::matrix(2, 6, v);
}

TEST(SosFilter, RefusalsInTheirOrder)
{
    const size_t big = size_t{1} << 31;
    struct Case {
        const char* what;
        int nlhs;
        std::function<std::vector<const mxArray*>(Inputs&)> args;
        std::string message;
    };
    auto three = [](Inputs& in) { return in.args; };
    auto with = [](size_t position, std::function<Array()> make) {
        return [position, make](Inputs& in) { in.set(position, make()); return in.args; };
    };
    const Case cases[] = {
        {"no inputs", 2, [](Inputs&) { return std::vector<const mxArray*>{}; }, "3 inputs required."},
        {"two inputs", 2, [](Inputs& in) { in.args.pop_back(); return in.args; }, "3 inputs required."},
        {"four inputs, one output", 1, [](Inputs& in) { in.args.push_back(in.args[0]); return in.args; },
         "3 inputs required."},
        {"no outputs", 0, three, "2 outputs required."},
        {"only Y", 1, three, "2 outputs required."},
        {"three outputs", 3, three, "2 outputs required."},
        {"bad count before bad class", 1, with(1, [] { return bad_array(BadKind::single, 3, 4); }),
         "2 outputs required."},
        {"bad classes in input order", 2,
         [](Inputs& in) { in.set(2, bad_array(BadKind::complex, 3, 4)); in.set(1, bad_array(BadKind::int32, 3, 4)); return in.args; },
         "X must be a real double matrix."},
        {"bad class before a bad shape", 2,
         [](Inputs& in) { in.set(0, mexhost::matrix(2, 5)); in.set(2, bad_array(BadKind::sparse, 3, 4)); return in.args; },
         "Z must be a real double matrix."},
        {"sos too large", 2, with(0, [big] { return Array(zqh_create_unbacked(big, 6, 0)); }),
         "sos is too large for 32-bit indexing."},
        {"X too large before sos's shape", 2,
         [big](Inputs& in) { in.set(0, mexhost::matrix(1, 5)); in.set(1, Array(zqh_create_unbacked(1, big, 0))); return in.args; },
         "X is too large for 32-bit indexing."},
        {"sos empty", 2, with(0, [] { return mexhost::matrix(0, 6); }), "sos must be L x 6 with L >= 1."},
        {"sos 0 x 0", 2, with(0, [] { return mexhost::matrix(0, 0); }), "sos must be L x 6 with L >= 1."},
        {"sos 2 x 5", 2, with(0, [] { return mexhost::matrix(2, 5); }), "sos must be L x 6 with L >= 1."},
        {"sos 2 x 7", 2, with(0, [] { return mexhost::matrix(2, 7); }), "sos must be L x 6 with L >= 1."},
        {"sos 6 x 2", 2, with(0, [] { return mexhost::matrix(6, 2); }), "sos must be L x 6 with L >= 1."},
        {"sos 1 x 12", 2, with(0, [] { return mexhost::matrix(1, 12); }), "sos must be L x 6 with L >= 1."},
        {"a NaN b0", 2, with(0, [] { return sos_with(0, NAN); }), "sos must hold finite values."},
        {"an infinite a2, last", 2, with(0, [] { return sos_with(11, INFINITY); }), "sos must hold finite values."},
        {"a -Inf a0", 2, with(0, [] { return sos_with(7, -INFINITY); }), "sos must hold finite values."},
        {"a NaN before a zero a0", 2,
         [](Inputs& in) { Values v = mexhost::values(in.args[0]); v[6] = 0.0; v[10] = NAN; in.set(0, mexhost::matrix(2, 6, v)); return in.args; },
         "sos must hold finite values."},
        {"a0 zero in section 1", 2, with(0, [] { return sos_with(6, 0.0); }), "a0 of every section must be nonzero."},
        {"a0 -0 in section 2", 2, with(0, [] { return sos_with(7, -0.0); }), "a0 of every section must be nonzero."},
        {"sos values before Z's shape", 2,
         [](Inputs& in) { in.set(0, sos_with(7, 0.0)); in.set(2, mexhost::matrix(2, 4)); return in.args; },
         "a0 of every section must be nonzero."},
        {"Z with other rows", 2, with(2, [] { return mexhost::matrix(2, 4); }), "Dimension of X and Z do not match."},
        {"Z with other rows and columns", 2, with(2, [] { return mexhost::matrix(4, 2); }),
         "Dimension of X and Z do not match."},
        {"Z D x L", 2, with(2, [] { return mexhost::matrix(3, 2); }), "Dimension of Z should be D x 2L."},
        {"Z D x (2L + 1)", 2, with(2, [] { return mexhost::matrix(3, 5); }), "Dimension of Z should be D x 2L."},
        {"Z empty for an empty X", 2,
         [](Inputs& in) { in.set(1, mexhost::matrix(0, 4)); in.set(2, mexhost::matrix(0, 0)); return in.args; },
         "Dimension of Z should be D x 2L."},
    };
    for (const Case& c : cases) {
        Inputs in(kFn);
        std::vector<const mxArray*> args = c.args(in);
        EXPECT_EQ(call_refused(kFn, c.nlhs, args), c.message) << c.what;
    }
}

}  // namespace
