// What the three fuzz targets share: turning bytes into a call of a MEX function (counts,
// inputs of every class and shape, values), making its arrays on the embedded host, running it
// in checking mode, and holding it to an expected outcome worked out from the documentation.
//
// A target decodes a Call, works out the Expected outcome (the documented refusal, or the outputs
// of the reference, tests/reference.hpp), and hands both to check_call, which aborts (a finding) when the function
//   - succeeds where it must refuse, or refuses where it must succeed,
//   - refuses with any message but the expected one, or after making arrays that the refusal
//     should have come before,
//   - returns an output of the wrong shape, or with any element that differs bit for bit from
//     the reference (a NaN made by arithmetic matches any NaN, a copied value must keep its
//     bits, and an element still holding the host's poison never matches),
//   - changes an input, or leaves an array or block alive after the call's arrays are gone.
// Reads past an input's end, writes into an input and stale pointers fault in the checking host;
// the sanitizers catch the rest.
#ifndef ZQ_FUZZ_FUZZ_CALL_HPP
#define ZQ_FUZZ_FUZZ_CALL_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host.hpp"

namespace zqfuzz {

// Reads the fuzzer's bytes front to back; once they run out every read gives 0.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint64_t u64();
    // One double: mostly from a table of values that IEEE arithmetic treats specially
    // (signed zeros, subnormals, infinities, NaNs, the largest finite values), or small exact
    // values, or (byte 255) the next eight bytes as raw bits.
    double value();

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

enum class Kind {
    real_double,     // a real full double matrix
    single,
    int32,
    logical,
    char16,
    complex_double,
    sparse_double,
    sparse_logical,
    unbacked,        // a real double matrix whose element count passes 32 bits, only 16 backed
};

struct Input {
    Kind kind = Kind::real_double;
    size_t rows = 0, cols = 0;
    size_t stored = 0;                  // elements in the data block
    std::vector<uint8_t> data;          // the real data block, stored elements
    std::vector<uint8_t> imag;          // the imaginary block, complex only
    int same_as = -1;                   // passed as the very array of an earlier input

    bool real_double() const { return kind == Kind::real_double || kind == Kind::unbacked; }
    // rows x cols; the shapes made here never overflow 64 bits.
    size_t numel() const { return rows * cols; }
    // A row count, column count or element count past 2^31 - 1.
    bool too_large() const;
    // The i-th double of the data block (a real double input).
    double at(size_t i) const;
    // Its first n doubles (n <= stored).
    std::vector<double> first(size_t n) const;
    // The double that the host's mxGetScalar stands for: the first element, converted from its
    // class, or 0 when the array is empty.
    double scalar() const;
};

// Shapes whose counts pass 32 bits, made without data through zqh_create_unbacked.
struct Shape {
    size_t rows, cols;
};
const std::vector<Shape>& huge_shapes();

// One input of canonical shape rows x cols, or (per the kind byte) another class, a shape one
// row or column off, a random small shape or a huge one; then its values.
Input decode_input(Bytes& in, size_t rows, size_t cols);

// A real double input of the given shape whatever the bytes say (values still decoded).
Input decode_values(Bytes& in, size_t rows, size_t cols);

struct Call {
    int nlhs = 0;
    std::vector<Input> inputs;
    bool zero_null = true;               // the host's treatment of 0-byte blocks for this call
    bool checking = true;                // checking host, or ordinary blocks under ASan's eye
};

// The host settings of a call, from its first byte: bit 0 clear for 0-byte blocks null, bits 1
// and 2 both set for the ordinary host (a quarter of the calls), where ASan's red zones around
// the allocator's blocks also catch reads before an input's start.
void decode_host(Bytes& in, Call& call);

// The counts of a call: mostly the function's exact counts, sometimes any of 0 to 8 inputs and
// 0 to 3 outputs.  Inputs past `canonical` are decoded with random small shapes.
void decode_counts(Bytes& in, int exact_inputs, int exact_outputs, int* nrhs, int* nlhs);
void fit_inputs(Bytes& in, Call& call, int nrhs);
// Now and then one input becomes the very array of an earlier one, as in f(X, X).
void decode_alias(Bytes& in, Call& call);

struct Output {
    size_t rows = 0, cols = 0;
    std::vector<double> values;
    std::vector<bool> copied;            // true where the element is a copy, not arithmetic
};

struct Expected {
    bool ok = false;
    std::string message;                 // when refused
    long arrays_made = 0;                // when refused: arrays made before the refusal
    std::vector<Output> outputs;         // when ok

    static Expected refused(std::string message, long arrays_made = 0);
    static Expected success(std::vector<Output> outputs);
};

// Makes the inputs, calls `function` through the embedded host and holds the call to `want`
// (with ZQ_FUZZ_TRACE set in the environment, it prints each expected outcome first); aborts
// with a description of the difference on any finding.
void check_call(const std::string& function, const Call& call, const Expected& want);

// Opens a function's MEX file once (from LLVMFuzzerInitialize, so that its coverage counters
// are known before fuzzing starts).
mexhost::Module* module(const std::string& function);

}  // namespace zqfuzz

#endif
