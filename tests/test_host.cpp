// The embedded host itself: what its checking mode promises the other suites, and the order in
// which its pooled mode hands kept blocks out again.
#include "support.hpp"

#include <csetjmp>

namespace {

using namespace zqtest;

// Runs body inside an invocation whose inputs are `inputs`; returns what was reclaimed.
template <class Body>
zqh_reclaimed in_invocation(std::vector<const mxArray*> inputs, Body body)
{
    zqh_begin_invocation(static_cast<int>(inputs.size()), inputs.data());
    body();
    zqh_reclaimed r{};
    zqh_end_invocation(1, 0, nullptr, &r);
    return r;
}

TEST(Host, NewBlocksArePoisonedAndResizesMoveAndReclaim)
{
    ASSERT_TRUE(zqh_checking()) << "the suites run with ZQ_HOST_CHECKING=1";
    const long arrays = zqh_live_arrays(), blocks = zqh_live_blocks();
    zqh_reclaimed r = in_invocation({}, [] {
        mxArray* a = mxCreateNumericMatrix_700(1, 1, ZQ_CLASS_DOUBLE, ZQ_REAL);
        double* old = mxGetPr(a);
        EXPECT_EQ(bits(old[0]), ZQH_POISON_BITS);
        mxSetM_700(a, 3);
        mxSetN_700(a, 2);
        void* fresh = mxRealloc(old, 6 * sizeof(double));
        EXPECT_NE(fresh, old);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bits(static_cast<double*>(fresh)[i]), ZQH_POISON_BITS);
        mxSetPr(a, static_cast<double*>(fresh));
        EXPECT_EQ(mxGetM(a), 3u);
        EXPECT_EQ(mxGetN(a), 2u);
        mxRealloc(nullptr, 16);  // a loose block
    });
    EXPECT_EQ(r.arrays, 1);
    EXPECT_EQ(r.blocks, 2);
    EXPECT_EQ(zqh_live_arrays(), arrays);
    EXPECT_EQ(zqh_live_blocks(), blocks);
}

TEST(HostDeathTest, StaleBlocksAndPastTheEndFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(in_invocation({}, [] {
        void* old = mxRealloc(nullptr, 8);
        mxRealloc(old, 8);
        static_cast<volatile double*>(old)[0] = 1.0;
    }), "");
    EXPECT_DEATH(in_invocation({}, [] {
        volatile double* p = static_cast<double*>(mxRealloc(nullptr, 3 * sizeof(double)));
        p[3] = 1.0;
    }), "");
}

TEST(HostDeathTest, InputsAreReadOnlyAndEndAtAGuardPage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Array x = mexhost::matrix(3, 1, {1, 2, 3});
    const mxArray* in = x.get();
    double sum = 0;
    in_invocation({in}, [&] { for (int i = 0; i < 3; ++i) sum += mxGetPr(in)[i]; });
    EXPECT_EQ(sum, 6.0);
    EXPECT_DEATH(in_invocation({in}, [&] { static_cast<volatile double*>(mxGetPr(in))[0] = 0.0; }), "");
    EXPECT_DEATH(in_invocation({in}, [&] { sum += static_cast<volatile double*>(mxGetPr(in))[3]; }), "");
    EXPECT_DEATH(in_invocation({in}, [&] { mxSetM_700(const_cast<mxArray*>(in), 1); }), "input");
    EXPECT_DEATH(in_invocation({in}, [&] { mxRealloc(mxGetPr(in), 8); }), "input");
    // After the call the caller may write again.
    static_cast<double*>(zqh_data(in))[0] = 5.0;
}

TEST(HostDeathTest, ZeroByteBlocks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int saved = zqh_zero_null();
    zqh_set_zero_null(1);
    in_invocation({}, [] { EXPECT_EQ(mxRealloc(mxRealloc(nullptr, 8), 0), nullptr); });
    zqh_set_zero_null(0);
    in_invocation({}, [] { EXPECT_NE(mxRealloc(mxRealloc(nullptr, 8), 0), nullptr); });
    EXPECT_DEATH(in_invocation({}, [] {
        static_cast<volatile double*>(mxRealloc(nullptr, 0))[0] = 1.0;
    }), "");
    zqh_set_zero_null(saved);
}

TEST(Host, ScalarOfEveryClass)
{
    Array e = mexhost::matrix(0, 3);
    EXPECT_EQ(bits(mxGetScalar(e.get())), 0u);
    Array s(zqh_create(ZQH_SINGLE, 1, 2, 0));
    static_cast<float*>(zqh_data(s.get()))[0] = 0.25f;
    EXPECT_EQ(mxGetScalar(s.get()), 0.25);
    Array i(zqh_create(ZQH_INT32, 2, 1, 0));
    static_cast<int32_t*>(zqh_data(i.get()))[0] = -7;
    EXPECT_EQ(mxGetScalar(i.get()), -7.0);
    Array l(zqh_create(ZQH_LOGICAL, 1, 1, 0));
    static_cast<unsigned char*>(zqh_data(l.get()))[0] = 1;
    EXPECT_EQ(mxGetScalar(l.get()), 1.0);
    Array c(zqh_create(ZQH_CHAR, 1, 1, 0));
    static_cast<uint16_t*>(zqh_data(c.get()))[0] = 'A';
    EXPECT_EQ(mxGetScalar(c.get()), 65.0);
    EXPECT_FALSE(mxIsDouble(s.get()));
    Array z(zqh_create(ZQH_DOUBLE, 1, 1, 1));
    EXPECT_TRUE(mxIsComplex(z.get()));
    Array sp(zqh_create_sparse(ZQH_DOUBLE, 4, 4, 2));
    EXPECT_TRUE(mxIsSparse(sp.get()));
    EXPECT_EQ(mxGetNumberOfElements(sp.get()), 16u);
}

// Outside checking mode, released blocks of 256 KiB or more come back earliest released first,
// to a new block of their size or up to a quarter smaller (mexhost.h); the benchmarks' cold runs
// rely on that order.
TEST(Host, PooledBlocksComeBackEarliestReleasedFirst)
{
    zqh_set_checking(0);
    const auto data = [](const Array& a) { return zqh_data(a.get()); };
    {
        const size_t n = 40000;  // doubles: 320 000 bytes
        Array a = mexhost::matrix(n, 1), b = mexhost::matrix(1, n), c = mexhost::matrix(n, 1);
        const std::vector<void*> released = {data(a), data(b), data(c)};
        a.reset();
        b.reset();
        c.reset();
        Array d = mexhost::matrix(n, 1), e = mexhost::matrix(n, 1), f = mexhost::matrix(n, 1);
        EXPECT_EQ((std::vector<void*>{data(d), data(e), data(f)}), released);
    }
    // Sizes far enough apart that no case takes a block an earlier one left kept.
    const struct {
        size_t kept, asked;  // doubles
        bool again;
    } cases[] = {
        {33000, 32000, false},          // 256 000 bytes asked: below the size the pool serves
        {100000, 100000, true},
        {200000, 200001, false},        // larger than the kept block
        {400000, 320000, true},         // the kept block a quarter larger
        {800000, 639999, false},        // smaller still
    };
    for (const auto& c : cases) {
        Array kept = mexhost::matrix(c.kept, 1);
        void* block = data(kept);
        kept.reset();
        Array asked = mexhost::matrix(c.asked, 1);
        EXPECT_EQ(data(asked) == block, c.again) << c.kept << " doubles kept, " << c.asked << " asked";
    }
    zqh_set_checking(1);
}

TEST(Host, KeepsWorkingAfterManyRefusedCalls)
{
    Array a = mexhost::matrix(1, 1, {0.5}), one = mexhost::scalar(1), x = mexhost::matrix(1, 3, {1, 0, 0});
    Array z = mexhost::matrix(1, 1);
    for (int i = 0; i < 2000; ++i) {
        mexhost::CallResult r = mexhost::call(module("zq_statefilter_stream"), i % 3, {a.get(), one.get()});
        ASSERT_FALSE(r.ok);
        ASSERT_EQ(r.message, "6 inputs required.");
    }
    Outputs out = call_ok("zq_statefilter_stream", 2, {a.get(), one.get(), one.get(), mexhost::scalar(0).get(), x.get(), z.get()});
    EXPECT_TRUE(same_bits(out.values[0], {0.0, 1.0, 0.5}));
}

}  // namespace
