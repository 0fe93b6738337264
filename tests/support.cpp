#include "support.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace zqtest {

mexhost::Module* module(const std::string& function)
{
    // ZQ_TEST_MEX_DIR: another folder of this tree's MEX files, such as a copy capped at a lower
    // instruction-set level (tests/CMakeLists.txt).
    const char* dir = std::getenv("ZQ_TEST_MEX_DIR");
    return mexhost::require_function(dir != nullptr && *dir != '\0' ? dir : ZQ_MEX_DIR, function, ZQ_MEX_EXTENSION);
}

::testing::AssertionResult same_bits(const Values& got, const Values& want, bool nan_any)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.size() << ", expected " << want.size();
    for (size_t i = 0; i < got.size(); ++i) {
        if (nan_any && is_nan(got[i]) && is_nan(want[i]))
            continue;
        if (bits(got[i]) != bits(want[i])) {
            std::ostringstream s;
            s.precision(17);
            s << "element " << i << ": got " << got[i] << " (0x" << std::hex << bits(got[i])
              << "), expected " << std::dec << want[i] << " (0x" << std::hex << bits(want[i]) << ")";
            return ::testing::AssertionFailure() << s.str();
        }
    }
    return ::testing::AssertionSuccess();
}

bool has_poison(const Values& values)
{
    for (double v : values)
        if (bits(v) == ZQH_POISON_BITS)
            return true;
    return false;
}

Outputs call_ok(const std::string& function, int nlhs, const std::vector<const mxArray*>& inputs)
{
    mexhost::CallResult r = mexhost::call(module(function), nlhs, inputs);
    Outputs out;
    EXPECT_TRUE(r.ok) << function << " refused: " << r.message;
    if (!r.ok)
        return out;
    for (Array& a : r.outputs) {
        out.values.push_back(mexhost::values(a.get()));
        EXPECT_FALSE(has_poison(out.values.back())) << function << ": an output element was left unwritten";
        out.arrays.push_back(std::move(a));
    }
    return out;
}

std::string call_refused(const std::string& function, int nlhs,
                         const std::vector<const mxArray*>& inputs)
{
    mexhost::Module* m = module(function);
    const long arrays = zqh_live_arrays();
    const long blocks = zqh_live_blocks();
    mexhost::CallResult r = mexhost::call(m, nlhs, inputs);
    EXPECT_FALSE(r.ok) << function << " accepted a call that it must refuse";
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_EQ(zqh_live_arrays(), arrays) << function << " left arrays behind";
    EXPECT_EQ(zqh_live_blocks(), blocks) << function << " left blocks behind";
    return r.message;
}

std::vector<Array> passing_inputs(const std::string& function)
{
    std::vector<Array> in;
    if (function == "zq_statefilter_stream") {
        in.push_back(mexhost::matrix(2, 2, {1, 0, 0, 1}));
        in.push_back(mexhost::matrix(1, 2, {1, 1}));
        in.push_back(mexhost::matrix(2, 1, {1, 1}));
        in.push_back(mexhost::scalar(1));
        in.push_back(mexhost::matrix(3, 4));
        in.push_back(mexhost::matrix(3, 2));
    } else if (function == "zq_sosfilter_stream") {
        // Rows [1 0.5 0.25 1 -0.5 0.25] and a first-order [0.5 0 0 1 0.25 0].
        in.push_back(mexhost::matrix(2, 6, {1, 0.5, 0.5, 0, 0.25, 0, 1, 1, -0.5, 0.25, 0.25, 0}));
        in.push_back(mexhost::matrix(3, 4));
        in.push_back(mexhost::matrix(3, 4));
    } else if (function.rfind("zq_expsmooth_", 0) == 0) {
        in.push_back(mexhost::scalar(0.5));
        in.push_back(mexhost::matrix(3, 4));
        in.push_back(mexhost::matrix(3, 1));
    } else {
        in.push_back(mexhost::matrix(3, 4));
        in.push_back(mexhost::matrix(3, 1));
    }
    return in;
}

Values random_values(std::mt19937_64& rng, size_t count)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 19);
    std::uniform_int_distribution<int> exponent(-60, 60);
    Values v(count);
    for (double& x : v) {
        const int p = pick(rng);
        if (p == 0)
            x = 0.0;
        else if (p == 1)
            x = -0.0;
        else if (p < 4)
            x = std::ldexp(unit(rng), exponent(rng));
        else
            x = unit(rng);
    }
    return v;
}

const Values& special_values()
{
    static const Values v = {
        0.0, -0.0, 1.0, -1.0, 0.1, 1e308, -1e308, 4.9406564584124654e-324, -2.2250738585072009e-308,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), 1.0 + std::ldexp(1.0, -52), 3.0,
    };
    return v;
}

const std::vector<BadKind>& bad_kinds()
{
    static const std::vector<BadKind> kinds = {BadKind::single, BadKind::int32, BadKind::logical,
                                               BadKind::char16, BadKind::complex, BadKind::sparse};
    return kinds;
}

const char* bad_kind_name(BadKind kind)
{
    switch (kind) {
    case BadKind::single: return "single";
    case BadKind::int32: return "int32";
    case BadKind::logical: return "logical";
    case BadKind::char16: return "char";
    case BadKind::complex: return "complex";
    case BadKind::sparse: return "sparse";
    }
    return "?";
}

Array bad_array(BadKind kind, size_t rows, size_t cols)
{
    switch (kind) {
    case BadKind::single: return Array(zqh_create(ZQH_SINGLE, rows, cols, 0));
    case BadKind::int32: return Array(zqh_create(ZQH_INT32, rows, cols, 0));
    case BadKind::logical: return Array(zqh_create(ZQH_LOGICAL, rows, cols, 0));
    case BadKind::char16: return Array(zqh_create(ZQH_CHAR, rows, cols, 0));
    case BadKind::complex: return Array(zqh_create(ZQH_DOUBLE, rows, cols, 1));
    case BadKind::sparse: return Array(zqh_create_sparse(ZQH_DOUBLE, rows, cols, 1));
    }
    return nullptr;
}

}  // namespace zqtest
