// Many calls of all the functions through the embedded host, accepted and refused interleaved:
// nothing may pile up, neither in the host (its live arrays and blocks) nor in the process (its
// resident memory), and every call must give the same result as the first call of its kind.
#include "support.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using namespace zqtest;

// Resident memory of this process, in bytes.
long resident_bytes()
{
    long size = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return -1;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * 4096;
}

// The number of calls: 100 000 unless ZQ_SOAK_CALLS says otherwise (memcheck runs fewer).
long soak_calls()
{
    const char* s = std::getenv("ZQ_SOAK_CALLS");
    return s != nullptr ? std::atol(s) : 100000;
}

struct Case {
    std::string function;
    int nlhs;
    std::vector<const mxArray*> inputs;
    std::string refusal;          // empty for a call that must succeed
};

TEST(Soak, HundredThousandCallsLeaveNothingBehind)
{
    std::mt19937_64 rng(8);
    std::vector<Array> own;
    auto keep = [&](Array a) { own.push_back(std::move(a)); return own.back().get(); };
    auto random = [&](size_t r, size_t c) { return keep(mexhost::matrix(r, c, random_values(rng, r * c))); };
    const size_t big = size_t{1} << 31;

    // State-space filter, order 2, 3 channels, 5 samples.
    const mxArray* A = keep(mexhost::matrix(2, 2, {0.5, 0.25, -0.125, 0.5}));
    const mxArray* b = random(1, 2);
    const mxArray* c = random(2, 1);
    const mxArray* d = keep(mexhost::scalar(0.75));
    const mxArray* X = random(3, 5);
    const mxArray* Z = random(3, 2);
    const mxArray* Zs = random(3, 1);
    const mxArray* a = keep(mexhost::scalar(0.9));
    const mxArray* Vrow = random(1, 5);
    const mxArray* Vcol = random(3, 1);
    const mxArray* Vbad = random(3, 5);
    const mxArray* Xsingle = keep(Array(zqh_create(ZQH_SINGLE, 3, 5, 0)));
    const mxArray* Xhuge = keep(Array(zqh_create_unbacked(big, 1, 1)));
    const mxArray* Xempty = random(0, 4);
    const mxArray* Zempty = random(0, 1);

    // Sections: two, the second first-order, a0 = 2 in the first.
    const mxArray* sos = keep(mexhost::matrix(2, 6, {1, 0.5, -0.5, 0.25, 0.5, 0, 2, 1, -1, 0.25, 0.5, 0}));
    const mxArray* sosNaN = keep(mexhost::matrix(1, 6, {1, 0, 0, 1, std::nan(""), 0}));
    const mxArray* Z4 = random(3, 4);

    const std::string sf = "zq_statefilter_stream";
    const std::string so = "zq_sosfilter_stream";
    std::vector<Case> cases = {
        {sf, 2, {A, b, c, d, X, Z}, ""},
        {"zq_bcast_plus", 1, {X, Vbad}, "Do not match dim"},
        {"zq_expsmooth_low", 2, {a, X, Zs}, ""},
        {sf, 2, {A, b, c, d, X, Zs}, "dimension mismatch."},
        {"zq_bcast_times", 1, {X, Vrow}, ""},
        {"zq_expsmooth_high", 2, {a, X, Z}, "Dimension of Z should be D x 1."},
        {"zq_bcast_plus", 1, {X, Vcol}, ""},
        {sf, 1, {A, b, c, d, X, Z}, "2 outputs required."},
        {"zq_expsmooth_high", 2, {a, X, Zs}, ""},
        {"zq_bcast_times", 1, {Xhuge, Vcol}, "X is too large for 32-bit indexing."},
        {"zq_bcast_plus", 1, {X, d}, ""},
        {"zq_expsmooth_low", 2, {a, Xsingle, Zs}, "X must be a real double matrix."},
        {sf, 2, {A, b, c, d, Xempty, random(0, 2)}, ""},
        {"zq_bcast_times", 2, {X, Vrow}, "One output required."},
        {"zq_expsmooth_low", 2, {a, Xempty, Zempty}, ""},
        {"zq_expsmooth_low", 3, {a, X, Zs}, "2 output required."},
        {sf, 2, {A, b, c, d, Xhuge, Z}, "X is too large for 32-bit indexing."},
        {"zq_bcast_plus", 1, {X}, "Two inputs required."},
        {so, 2, {sos, X, Z4}, ""},
        {so, 2, {sos, X, Z}, "Dimension of Z should be D x 2L."},
        {so, 2, {sos, Xempty, random(0, 4)}, ""},
        {so, 2, {sosNaN, X, Z}, "sos must hold finite values."},
        {so, 1, {sos, X, Z4}, "2 outputs required."},
    };

    std::vector<std::vector<Values>> first(cases.size());   // outputs of each case's first call
    const long calls = soak_calls();
    const long arrays = zqh_live_arrays(), blocks = zqh_live_blocks();
    long resident_warm = 0;
    long failures = 0;
    for (long i = 0; i < calls && failures < 10; ++i) {
        if (i == calls / 5)
            resident_warm = resident_bytes();
        const size_t which = static_cast<size_t>(i) % cases.size();
        const Case& k = cases[which];
        mexhost::CallResult r = mexhost::call(module(k.function), k.nlhs, k.inputs);
        const bool good = k.refusal.empty() ? r.ok : !r.ok && r.message == k.refusal;
        if (!good) {
            ADD_FAILURE() << "call " << i << " of " << k.function << ": "
                          << (r.ok ? "accepted" : "refused with \"" + r.message + "\"");
            ++failures;
            continue;
        }
        if (!r.ok)
            continue;
        std::vector<Values> got;
        for (const Array& out : r.outputs)
            got.push_back(mexhost::values(out.get()));
        if (first[which].empty()) {
            first[which] = got;
        } else {
            for (size_t o = 0; o < got.size(); ++o) {
                const ::testing::AssertionResult same = same_bits(got[o], first[which][o], false);
                if (!same) {
                    ADD_FAILURE() << "call " << i << " of " << k.function << ", output " << o + 1
                                  << " differs from the first such call: " << same.message();
                    ++failures;
                }
            }
        }
    }
    EXPECT_EQ(zqh_live_arrays(), arrays) << "arrays left alive by the calls";
    EXPECT_EQ(zqh_live_blocks(), blocks) << "blocks left alive by the calls";

    // Sanitizer runtimes keep freed memory back on purpose (quarantine), so resident memory is
    // only meaningful in an ordinary build; there LeakSanitizer and the live counts stand in.
    if (std::string(ZQ_SANITIZE).empty() && calls >= 10000 && resident_warm > 0) {
        const long growth = resident_bytes() - resident_warm;
        EXPECT_LT(growth, 4L << 20) << "resident memory grew by " << growth << " bytes over "
                                    << calls - calls / 5 << " calls";
    }
}

}  // namespace
