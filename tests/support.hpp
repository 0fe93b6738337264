// Shared by the test suites: loading the built MEX files, comparing doubles bit for bit, and
// random data.
#ifndef ZQ_TESTS_SUPPORT_HPP
#define ZQ_TESTS_SUPPORT_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "double_bits.hpp"
#include "host.hpp"

namespace zqtest {

using mexhost::Array;
using Values = std::vector<double>;

inline bool is_nan(double v) { return v != v; }

// The loaded MEX file of a function, opened once per process.
mexhost::Module* module(const std::string& function);

// got == want bit for bit.  With nan_any, a NaN matches any NaN (a NaN made by arithmetic has
// the hardware's sign and payload); without it, NaNs must match to the bit too.
::testing::AssertionResult same_bits(const Values& got, const Values& want, bool nan_any = true);

// True when some element still holds the poison that the checking host fills new blocks with.
bool has_poison(const Values& values);

// The outputs of a call that must succeed.
struct Outputs {
    std::vector<Array> arrays;
    std::vector<Values> values;
};

// Calls `function` and checks that it succeeded with no element left unwritten.
Outputs call_ok(const std::string& function, int nlhs, const std::vector<const mxArray*>& inputs);

// Calls `function`, checks that it was refused and that it left nothing behind, and returns the
// message.
std::string call_refused(const std::string& function, int nlhs,
                         const std::vector<const mxArray*>& inputs);

// The inputs of a call of `function` that passes every check: K = 2, X 3 x 4 and Z 3 x 2 for
// zq_statefilter_stream; two sections, X 3 x 4 and Z 3 x 4 for zq_sosfilter_stream; a = 0.5,
// X 3 x 4 and Z 3 x 1 for the smoothers; X 3 x 4 and a column
// operand for the broadcasts.  Suites replace some of them to make a call that fails one check.
std::vector<Array> passing_inputs(const std::string& function);

// The passing inputs of a call (args, in order), for a case that replaces some of them: set()
// puts a new array in a position, kept alive with the others.
struct Inputs {
    std::vector<Array> own;
    std::vector<const mxArray*> args;
    explicit Inputs(const std::string& function) : own(passing_inputs(function))
    {
        for (Array& a : own) args.push_back(a.get());
    }
    Inputs& set(size_t position, Array a)
    {
        args[position] = a.get();
        own.push_back(std::move(a));
        return *this;
    }
};

// Row and column counts of an array.
inline size_t rows(const mxArray* a) { return mxGetM(a); }
inline size_t cols(const mxArray* a) { return mxGetN(a); }

// Random doubles of assorted magnitudes and signs, zeros of both signs among them.
Values random_values(std::mt19937_64& rng, size_t count);

// Doubles a caller may pass that IEEE arithmetic treats specially.
const Values& special_values();

// A bad-class stand-in for an input: every way an array can fail to be a real full double.
enum class BadKind { single, int32, logical, char16, complex, sparse };
const std::vector<BadKind>& bad_kinds();
const char* bad_kind_name(BadKind kind);
Array bad_array(BadKind kind, size_t rows, size_t cols);

}  // namespace zqtest

#endif
