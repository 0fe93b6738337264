// Fuzz target: zq_expsmooth_low and zq_expsmooth_high, one call of each per input.  The bytes
// give a call whose inputs mostly fit a scalar a (of any class), X D x T and Z D x 1, and then
// stray from it.
#include "fuzz_target.hpp"

#include "reference.hpp"

namespace {

using namespace zqfuzz;

// The "shape" byte of a (modulo 6): empty, 1 x 3, 2 x 2, or (3 to 5) 1 x 1.
enum { COEFFICIENT_EMPTY, COEFFICIENT_ROW, COEFFICIENT_SQUARE, COEFFICIENT_SCALAR };

Input decode_coefficient(Bytes& in)
{
    switch (in.field("a", "shape", COEFFICIENT_SCALAR) % 6) {
    case COEFFICIENT_EMPTY: return decode_input(in, "a", 0, 0);
    case COEFFICIENT_ROW: return decode_input(in, "a", 1, 3);
    case COEFFICIENT_SQUARE: return decode_input(in, "a", 2, 2);
    default: return decode_input(in, "a", 1, 1);
    }
}

// The "shape" byte of Z (modulo 8): 1 x D, D x 2, empty, D x 0, or (4 to 7) D x 1.
enum { STATE_ROW, STATE_TWO_COLUMNS, STATE_EMPTY, STATE_NO_COLUMNS, STATE_COLUMN };

Input decode_state(Bytes& in, size_t D)
{
    switch (in.field("Z", "shape", STATE_COLUMN) % 8) {
    case STATE_ROW: return decode_input(in, "Z", 1, D);
    case STATE_TWO_COLUMNS: return decode_input(in, "Z", D, 2);
    case STATE_EMPTY: return decode_input(in, "Z", 0, 0);
    case STATE_NO_COLUMNS: return decode_input(in, "Z", D, 0);
    default: return decode_input(in, "Z", D, 1);
    }
}

// The bytes D (modulo 6) and T (modulo 7), then the three inputs in order.
void decode(Bytes& in, Call& call)
{
    const size_t D = in.field(nullptr, "D", 2) % 6, T = in.field(nullptr, "T", 2) % 7;
    call.inputs.push_back(decode_coefficient(in));
    call.inputs.push_back(decode_input(in, "X", D, T));
    call.inputs.push_back(decode_state(in, D));
}

// The refusal the documentation gives a call, or the reference's outputs: Y, and the last s, or
// Z copied when there are no samples.  a is what the host's mxGetScalar makes of input 1.
Expected expect(const Call& call, size_t function)
{
    const bool high = function == 1;
    const std::vector<Input>& in = call.inputs;
    if (in.size() != 3) return Expected::refused("3 inputs required.");
    if (call.nlhs != 2) return Expected::refused("2 output required.");
    if (!in[1].real_double()) return Expected::refused("X must be a real double matrix.");
    if (!in[2].real_double()) return Expected::refused("Z must be a real double matrix.");
    const Input &X = in[1], &Z = in[2];
    if (X.too_large()) return Expected::refused("X is too large for 32-bit indexing.");
    if (Z.too_large()) return Expected::refused("Z is too large for 32-bit indexing.");
    if (Z.rows != X.rows) return Expected::refused("Dimension of X and Z do not match.");
    if (Z.cols != 1) return Expected::refused("Dimension of Z should be D x 1.");

    const size_t D = X.rows, T = X.cols;
    Output y{D, T, std::vector<double>(D * T), std::vector<bool>(D * T, false)};
    Output s{D, 1, std::vector<double>(D), std::vector<bool>(D, T == 0)};
    reference::expsmooth(high, in[0].scalar(), X.first(D * T).data(), Z.first(D).data(), y.values.data(),
                         s.values.data(), static_cast<int32_t>(D), static_cast<int32_t>(T));
    return Expected::success({y, s});
}

}  // namespace

const Target& zqfuzz::target()
{
    static const Target t{
        {"zq_expsmooth_low", "zq_expsmooth_high"}, 3, 2, decode, expect,
        {
            {"ok_general", nullptr, {{"D", 3}, {"T", 4}}},
            {"ok_general_ordinary_host", nullptr, {{"D", 3}, {"T", 4}, {"host", HOST_ORDINARY | HOST_NONNULL_EMPTY}}},
            {"ok_one_channel", nullptr, {{"D", 1}, {"T", 5}}},
            {"ok_no_channels", nullptr, {{"D", 0}, {"T", 3}, {"host", HOST_NONNULL_EMPTY}}},
            {"ok_no_samples", nullptr, {{"D", 3}, {"T", 0}}},
            {"ok_coefficient_matrix", nullptr, {{"a.shape", COEFFICIENT_SQUARE}}},
            {"ok_coefficient_empty", nullptr, {{"a.shape", COEFFICIENT_EMPTY}}},
            {"ok_coefficient_int32", nullptr, {{"a.kind", AS_INT32}}},
            {"ok_coefficient_huge", nullptr, {{"a.kind", AS_HUGE}, {"a.huge", 1}}},
            {"msg_input_count", "3 inputs required.", {{"inputs", count_byte(4)}}},
            {"msg_output_count", "2 output required.", {{"outputs", count_byte(0)}}},
            {"msg_x_class", "X must be a real double matrix.", {{"X.kind", AS_SINGLE}}},
            {"msg_z_class", "Z must be a real double matrix.", {{"Z.kind", AS_COMPLEX}}},
            {"msg_x_too_large", "X is too large for 32-bit indexing.", {{"X.kind", AS_HUGE}}},
            {"msg_z_too_large", "Z is too large for 32-bit indexing.", {{"Z.kind", AS_HUGE}, {"Z.huge", 2}}},
            {"msg_z_rows", "Dimension of X and Z do not match.", {{"D", 3}, {"Z.shape", STATE_ROW}}},
            {"msg_z_cols", "Dimension of Z should be D x 1.", {{"D", 3}, {"Z.shape", STATE_TWO_COLUMNS}}},
            {"msg_z_cols_no_channels", "Dimension of Z should be D x 1.", {{"D", 0}, {"Z.shape", STATE_EMPTY}}},
        }};
    return t;
}
