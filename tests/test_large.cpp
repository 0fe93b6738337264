// Inputs of a few hundred MiB are filtered and broadcast correctly, against the reference.
// (Shapes whose counts pass 32 bits are refused before anything is allocated: test_entries.)
#include "support.hpp"

#include <cmath>

#include "reference.hpp"

namespace {

using namespace zqtest;

// 4096 channels x 8192 samples: 2^25 doubles, 256 MiB.
const size_t kD = 4096, kT = 8192;

// A large X, filled cheaply: mostly ordinary values of assorted signs and scales, with signed
// zeros, subnormals, infinities and NaNs at scattered places.
Array large_x()
{
    Array x(zqh_create(ZQH_DOUBLE, kD, kT, 0));
    double* p = static_cast<double*>(zqh_data(x.get()));
    const Values& special = special_values();
    for (size_t k = 0; k < kD * kT; ++k) {
        if (k % 4099 == 17)
            p[k] = special[(k / 4099) % special.size()];
        else
            p[k] = (static_cast<double>(k % 1013) - 506.0) * 0.0371 + static_cast<double>(k % 7) * 1e-3;
    }
    return x;
}

const double* data(const mxArray* a) { return static_cast<const double*>(zqh_data(a)); }

bool same(double got, double want)
{
    return bits(got) == bits(want) || (is_nan(got) && is_nan(want) && bits(got) != ZQH_POISON_BITS);
}

// Compares a large output with the reference's, in storage order, reporting the first miss.
::testing::AssertionResult matches(const mxArray* got, size_t rows, size_t cols, const Values& want)
{
    if (mxGetM(got) != rows || mxGetN(got) != cols)
        return ::testing::AssertionFailure() << "shape " << mxGetM(got) << " x " << mxGetN(got);
    const double* g = data(got);
    for (size_t k = 0; k < rows * cols; ++k)
        if (!same(g[k], want[k]))
            return ::testing::AssertionFailure() << "element " << k << ": got " << g[k] << ", expected " << want[k];
    return ::testing::AssertionSuccess();
}

class Large : public ::testing::Test {
protected:
    // Ordinary mode: the checking host's guard pages and poison add nothing at this size.
    void SetUp() override { checking_ = zqh_checking(); zqh_set_checking(0); }
    void TearDown() override { zqh_set_checking(checking_); }
    int checking_ = 0;
};

TEST_F(Large, BroadcastOverAQuarterGiB)
{
    Array x = large_x();
    std::mt19937_64 rng(1);
    Array column = mexhost::matrix(kD, 1, random_values(rng, kD));
    Array row = mexhost::matrix(1, kT, random_values(rng, kT));
    Values want(kD * kT);
    {
        mexhost::CallResult r = mexhost::call(module("zq_bcast_plus"), 1, {x.get(), column.get()});
        ASSERT_TRUE(r.ok) << r.message;
        reference::bcast(false, BCAST_BY_COLUMN, data(x.get()), data(column.get()), want.data(), kD, kT);
        EXPECT_TRUE(matches(r.outputs[0].get(), kD, kT, want));
    }
    {
        mexhost::CallResult r = mexhost::call(module("zq_bcast_times"), 1, {x.get(), row.get()});
        ASSERT_TRUE(r.ok) << r.message;
        reference::bcast(true, BCAST_BY_ROW, data(x.get()), data(row.get()), want.data(), kD, kT);
        EXPECT_TRUE(matches(r.outputs[0].get(), kD, kT, want));
    }
}

TEST_F(Large, SmoothingOverAQuarterGiB)
{
    Array x = large_x();
    std::mt19937_64 rng(3);
    Array z = mexhost::matrix(kD, 1, random_values(rng, kD));
    Array a = mexhost::scalar(0.875);
    Values want(kD * kT), s(kD);
    for (const char* fn : {"zq_expsmooth_low", "zq_expsmooth_high"}) {
        const bool high = std::string(fn) == "zq_expsmooth_high";
        mexhost::CallResult r = mexhost::call(module(fn), 2, {a.get(), x.get(), z.get()});
        ASSERT_TRUE(r.ok) << r.message;
        reference::expsmooth(high, 0.875, data(x.get()), data(z.get()), want.data(), s.data(), kD, kT);
        EXPECT_TRUE(matches(r.outputs[0].get(), kD, kT, want)) << fn;
        EXPECT_TRUE(matches(r.outputs[1].get(), kD, 1, s)) << fn;
    }
}

TEST_F(Large, StateFilterOverAQuarterGiB)
{
    Array x = large_x();
    const Values A = {0.5, -0.25, 0.125, 0.75}, b = {1.0, -0.5}, c = {0.25, 2.0};
    const double d = -0.375;
    Array Am = mexhost::matrix(2, 2, A), bm = mexhost::matrix(1, 2, b), cm = mexhost::matrix(2, 1, c);
    Array dm = mexhost::scalar(d);
    std::mt19937_64 rng(4);
    Array z = mexhost::matrix(kD, 2, random_values(rng, 2 * kD));
    mexhost::CallResult r = mexhost::call(module("zq_statefilter_stream"), 2,
                                          {Am.get(), bm.get(), cm.get(), dm.get(), x.get(), z.get()});
    ASSERT_TRUE(r.ok) << r.message;
    Values want(kD * kT), s(2 * kD);
    reference::statefilter(A.data(), b.data(), c.data(), d, data(x.get()), data(z.get()), want.data(), s.data(), kD, 2,
                           kT);
    EXPECT_TRUE(matches(r.outputs[0].get(), kD, kT, want));
    EXPECT_TRUE(matches(r.outputs[1].get(), kD, 2, s));
}

TEST_F(Large, SectionsOverAQuarterGiB)
{
    Array x = large_x();
    // Four sections, a0 = 1 and not, one first-order.
    const Values sos = {0.25, 1.0, 0.5, 0.125, 0.5, -2.0, 0.25, 1.0, 0.25, 0.0, 0.5, 0.0,
                        1.0, 1.0, 2.0, 1.0, -1.5, 0.25, -0.5, -0.5, 0.64, 0.5, 0.36, 0.0};
    Array sm = mexhost::matrix(4, 6, sos);
    std::mt19937_64 rng(6);
    Array z = mexhost::matrix(kD, 8, random_values(rng, 8 * kD));
    mexhost::CallResult r = mexhost::call(module("zq_sosfilter_stream"), 2, {sm.get(), x.get(), z.get()});
    ASSERT_TRUE(r.ok) << r.message;
    Values want(kD * kT), s(8 * kD);
    reference::sosfilter(sos.data(), 4, data(x.get()), data(z.get()), want.data(), s.data(), kD, kT);
    EXPECT_TRUE(matches(r.outputs[0].get(), kD, kT, want));
    EXPECT_TRUE(matches(r.outputs[1].get(), kD, 8, s));
}

}  // namespace
