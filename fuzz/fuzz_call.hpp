// What the fuzz targets share: turning bytes into a call of a MEX function (counts,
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
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host.hpp"

namespace zqfuzz {

// A seed's choices: for each field it names ("K", or "<input>.<field>" such as "X.kind"), the
// byte that field takes.  Every other field takes its canonical byte.
using Choices = std::map<std::string, int>;

// The bytes of a call, in one of two directions.  Reading a fuzzer's input: every read takes the
// next byte, and once they run out every read gives 0.  Writing a seed: every read of a field
// gives (and appends) the seed's choice for it, or the field's canonical byte, so that the
// decoder that reads a call also says how a seed's bytes are laid out, and nowhere else does.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit Bytes(const Choices& seed) : seed_(&seed) {}
    // A byte that chooses a count, a shape or a class.  scope is the input it belongs to, or null.
    uint8_t field(const char* scope, const char* name, uint8_t canonical);
    // One double: mostly from a table of values that IEEE arithmetic treats specially
    // (signed zeros, subnormals, infinities, NaNs, the largest finite values), or small exact
    // values, or (byte 255) the next eight bytes as raw bits.
    double value();
    // One byte of a data block of another class than double.
    uint8_t raw();

    // Writing: the bytes so far, and the seed's choices that no field read.
    const std::vector<uint8_t>& written() const { return out_; }
    std::vector<std::string> unread() const;

private:
    // Reading: the next byte.  Writing: `wanted`, appended.
    uint8_t next(uint8_t wanted);
    uint64_t u64();
    uint8_t generated();

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    const Choices* seed_ = nullptr;
    std::set<std::string> read_;
    std::vector<uint8_t> out_;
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

// What the "kind" byte of an input chooses (modulo 32): below AS_SINGLE, the canonical shape as
// a real double matrix; then another class; a huge shape (its "huge" byte picks one of
// huge_shapes()); the canonical shape one row or one column larger; a random small shape (its
// "rows" and "cols" bytes).  A sparse input's "stored" byte gives its capacity (modulo 3).
enum InputKind : uint8_t {
    AS_DOUBLE = 0,
    AS_SINGLE = 21, AS_INT32, AS_LOGICAL, AS_CHAR, AS_COMPLEX, AS_SPARSE, AS_SPARSE_LOGICAL,
    AS_HUGE, ONE_ROW_MORE, ONE_COL_MORE, ANY_SMALL_SHAPE,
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

// The input `name` of canonical shape rows x cols, or (per its kind byte) another class, a shape
// one row or column off, a random small shape or a huge one; then its values.
Input decode_input(Bytes& in, const char* name, size_t rows, size_t cols);

struct Call {
    int nlhs = 0;
    std::vector<Input> inputs;
    bool zero_null = true;               // the host's treatment of 0-byte blocks for this call
    bool checking = true;                // checking host, or ordinary blocks under ASan's eye
};

// The bits of the "host" byte, the first of every input: HOST_NONNULL_EMPTY for non-null 0-byte
// blocks; HOST_ORDINARY, both of its bits set, for the ordinary host (a quarter of the calls),
// where ASan's red zones around the allocator's blocks also catch reads before an input's start.
enum : uint8_t { HOST_NONNULL_EMPTY = 1, HOST_ORDINARY = 6 };
void decode_host(Bytes& in, Call& call);

// The counts of a call, from its "inputs" and "outputs" bytes: mostly the function's exact counts
// (a byte with any of its low three bits set), else any of 0 to 8 inputs and 0 to 3 outputs
// (count_byte(n) gives n).  Inputs past the function's are decoded with random small shapes.
constexpr int count_byte(int n) { return n << 3; }
void decode_counts(Bytes& in, int exact_inputs, int exact_outputs, int* nrhs, int* nlhs);
void fit_inputs(Bytes& in, Call& call, int nrhs);
// Now and then (an "alias" byte of ALIAS_EARLIER modulo 8) one input becomes the very array of
// an earlier one, as in f(X, X); its "alias_to" and "alias_from" bytes say which.
enum : uint8_t { ALIAS_EARLIER = 7 };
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

// What a function did with a call: accepted it, or refused it with message.
struct Outcome {
    bool ok = false;
    std::string message;
};

// Makes the inputs, calls `function` through the embedded host and holds the call to `want`
// (with ZQ_FUZZ_TRACE set in the environment, it prints each expected outcome first); aborts
// with a description of the difference on any finding, and otherwise gives the outcome.
Outcome check_call(const std::string& function, const Call& call, const Expected& want);

// Opens a function's MEX file once (from LLVMFuzzerInitialize, so that its coverage counters
// are known before fuzzing starts).
mexhost::Module* module(const std::string& function);

}  // namespace zqfuzz

#endif
