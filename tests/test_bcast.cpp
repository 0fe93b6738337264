// zq_bcast_plus and zq_bcast_times through the embedded host, against the reference.
#include "support.hpp"

#include "reference.hpp"

#include <limits>

namespace {

using namespace zqtest;

const char* const kPlus = "zq_bcast_plus";
const char* const kTimes = "zq_bcast_times";

// What the reference gives for X op V with V read by `route`.
Values expected(bool times, bcast_route route, const Values& X, const Values& V, size_t M, size_t N)
{
    Values Y(X.size());
    reference::bcast(times, route, X.data(), V.data(), Y.data(), static_cast<int32_t>(M), static_cast<int32_t>(N));
    return Y;
}

// What the table below expects of a call: Y with V read by a route (BCAST_BY_ROW or
// BCAST_BY_COLUMN), where the values show the route (X not empty, V of more than one value); Y
// accepted with no value to show a route by (X empty); or the call refused.  A 1 x 1 V has its
// own test: every route reads V[0].
const int kEmpty = -1, kRefused = -2;

TEST(Bcast, EveryOperandShapeByItsRoute)
{
    const int row = BCAST_BY_ROW, column = BCAST_BY_COLUMN;
    const struct { size_t M, N, P, Q; int expect; } cases[] = {
        {3, 4, 1, 4, row},      {3, 4, 3, 1, column},
        {4, 4, 1, 4, row},      {4, 4, 4, 1, column},  // square X: both orientations
        {1, 5, 1, 5, row},      {5, 1, 5, 1, column},  // a vector X with its own shape
        {0, 4, 1, 4, kEmpty},   {0, 4, 0, 1, kEmpty},
        {3, 0, 1, 0, kEmpty},   {3, 0, 3, 1, kEmpty},
        {0, 0, 1, 0, kEmpty},   {0, 0, 0, 1, kEmpty},
        {3, 4, 4, 1, kRefused}, {3, 4, 1, 3, kRefused}, {3, 4, 3, 4, kRefused},
        {3, 4, 0, 0, kRefused}, {4, 4, 4, 4, kRefused}, {1, 5, 5, 1, kRefused},
        {5, 1, 1, 5, kRefused}, {3, 4, 2, 1, kRefused}, {3, 4, 1, 2, kRefused},
        {0, 4, 0, 0, kRefused}, {3, 0, 0, 0, kRefused}, {3, 4, 1, 0, kRefused},
        {3, 4, 0, 1, kRefused}, {0, 4, 0, 4, kRefused}, {3, 0, 3, 0, kRefused},
        {2, 2, 2, 2, kRefused},
    };
    std::mt19937_64 rng(1);
    for (const auto& c : cases) {
        Values X = random_values(rng, c.M * c.N), V = random_values(rng, c.P * c.Q);
        Array x = mexhost::matrix(c.M, c.N, X), v = mexhost::matrix(c.P, c.Q, V);
        for (const char* fn : {kPlus, kTimes}) {
            std::ostringstream what;
            what << fn << ": X " << c.M << " x " << c.N << ", V " << c.P << " x " << c.Q;
            if (c.expect == kRefused) {
                EXPECT_EQ(call_refused(fn, 1, {x.get(), v.get()}), "Do not match dim") << what.str();
                continue;
            }
            Outputs out = call_ok(fn, 1, {x.get(), v.get()});
            ASSERT_EQ(out.values.size(), 1u) << what.str();
            EXPECT_EQ(rows(out.arrays[0].get()), c.M) << what.str();
            EXPECT_EQ(cols(out.arrays[0].get()), c.N) << what.str();
            if (c.expect == kEmpty) {
                EXPECT_TRUE(out.values[0].empty()) << what.str();
                continue;
            }
            const bcast_route route = static_cast<bcast_route>(c.expect);
            EXPECT_TRUE(same_bits(out.values[0], expected(fn == kTimes, route, X, V, c.M, c.N))) << what.str();
        }
    }
}

TEST(Bcast, ARefusedShapeLeavesNothingBehind)
{
    // Y is made before the shape test; the host reclaims it when the call is refused.
    Array x = mexhost::matrix(3, 4), v = mexhost::matrix(4, 1);
    mexhost::CallResult r = mexhost::call(module(kPlus), 1, {x.get(), v.get()});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Do not match dim");
    EXPECT_EQ(r.reclaimed.arrays, 1);
    EXPECT_EQ(r.reclaimed.blocks, 1);
    // An accepted call hands over Y and reclaims nothing.
    Array row = mexhost::matrix(1, 4);
    mexhost::CallResult ok = mexhost::call(module(kTimes), 1, {x.get(), row.get()});
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.reclaimed.arrays, 0);
}

TEST(Bcast, AScalarOperandGivesOneResultOnEveryRoute)
{
    // A 1 x 1 V fits X 5 x 1 and 1 x 1 as a row, X 1 x 5 as a column, any other X only as a scalar:
    // whichever route a call takes, every element is X(i, j) op V[0].
    const double s = -1.75;
    Array v = mexhost::scalar(s);
    std::mt19937_64 rng(2);
    const struct { size_t M, N; } shapes[] = {{5, 1}, {1, 1}, {3, 0}, {1, 5}, {3, 4}, {0, 4}, {0, 0}};
    for (const auto& shape : shapes) {
        Values X = random_values(rng, shape.M * shape.N);
        Array x = mexhost::matrix(shape.M, shape.N, X);
        for (const char* fn : {kPlus, kTimes}) {
            Outputs out = call_ok(fn, 1, {x.get(), v.get()});
            ASSERT_EQ(out.values.size(), 1u);
            EXPECT_EQ(rows(out.arrays[0].get()), shape.M);
            EXPECT_EQ(cols(out.arrays[0].get()), shape.N);
            EXPECT_TRUE(same_bits(out.values[0], expected(fn == kTimes, BCAST_BY_SCALAR, X, {s}, shape.M,
                                                          shape.N)))
                << fn << " " << shape.M << " x " << shape.N;
        }
    }
}

TEST(Bcast, SpecialValuesPassThroughOneOperation)
{
    const Values& sv = special_values();
    const size_t n = sv.size();
    // Every special value against every other, along the rows of an n x n X and a column operand.
    Values X(n * n);
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i) X[i + j * n] = sv[j];
    Array x = mexhost::matrix(n, n, X), v = mexhost::matrix(n, 1, sv);
    for (const char* fn : {kPlus, kTimes}) {
        Outputs out = call_ok(fn, 1, {x.get(), v.get()});
        EXPECT_TRUE(same_bits(out.values[0], expected(fn == kTimes, BCAST_BY_COLUMN, X, sv, n, n))) << fn;
    }
    // Signs of zero: -0 + -0 is -0, -0 + +0 is +0, and -0 * +1 is -0.
    Array nz = mexhost::matrix(1, 2, {-0.0, -0.0}), ops = mexhost::matrix(1, 2, {-0.0, 0.0});
    Outputs sum = call_ok(kPlus, 1, {nz.get(), ops.get()});
    EXPECT_EQ(bits(sum.values[0][0]), bits(-0.0));
    EXPECT_EQ(bits(sum.values[0][1]), bits(0.0));
}

TEST(Bcast, CountTestsComeBeforeAnyInputIsRead)
{
    // Inputs that would fail every later test, even as classes.
    Array bad = bad_array(BadKind::char16, 2, 2), x = mexhost::matrix(2, 2), v = mexhost::scalar(1);
    const struct { int nlhs; std::vector<const mxArray*> args; const char* message; } cases[] = {
        {0, {x.get(), v.get(), v.get()}, "Two inputs required."},
        {1, {x.get()}, "Two inputs required."},
        {1, {}, "Two inputs required."},
        {2, {bad.get(), bad.get()}, "One output required."},
        {0, {x.get(), v.get()}, "One output required."},
    };
    for (const char* fn : {kPlus, kTimes})
        for (const auto& c : cases)
            EXPECT_EQ(call_refused(fn, c.nlhs, c.args), c.message) << fn;
}

}  // namespace
