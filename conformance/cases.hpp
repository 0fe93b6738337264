// The conformance cases: one table of calls to the functions, run unchanged by every build
// of the conformance program (Linux, 64-bit Windows, 32-bit Windows), whose printed results must
// agree bit for bit.
#ifndef ZQ_CONFORMANCE_CASES_HPP
#define ZQ_CONFORMANCE_CASES_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mexhost.h"

namespace conformance {

// One argument of a call.  A real full double matrix holds `bits` (rows * cols of them, column
// major); any other kind is made zero-filled by the host.  `backed` > 0 makes a double matrix
// whose shape is given but whose data is only that many elements.
struct Input {
    zqh_class cls = ZQH_DOUBLE;
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<uint64_t> bits;
    bool complex_data = false;
    bool sparse = false;
    std::size_t backed = 0;
};

struct Case {
    std::string name;
    std::string function;
    int nlhs;
    std::vector<Input> inputs;
    // Outputs that hold copies of input values, whose NaNs must keep their bits.  Elsewhere every
    // NaN is made by arithmetic, with the sign and payload of whatever the hardware and the order
    // of operands give, and is written as "nan".
    bool copies_values = false;
};

const std::vector<Case>& cases();

}  // namespace conformance

#endif
