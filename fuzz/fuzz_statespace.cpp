// Fuzz target: zq_statefilter_stream.  The bytes give a call whose inputs mostly fit
// transition K x K, gains of at least K values, X D x T and Z D x K, and then stray from it.
#include "fuzz_target.hpp"

#include "reference.hpp"

namespace {

using namespace zqfuzz;

const char* const kNames[] = {"transition", "input_gain", "output_gain", "direct_gain", "X", "Z"};

// The "shape" byte of a gain (modulo 5): K values as a row or a column, a larger matrix, one
// value short, or 3 x 3.
enum { GAIN_ROW, GAIN_COLUMN, GAIN_LARGER, GAIN_SHORT, GAIN_3X3 };

Input decode_gain(Bytes& in, const char* name, size_t K)
{
    switch (in.field(name, "shape", GAIN_ROW) % 5) {
    case GAIN_ROW: return decode_input(in, name, 1, K);
    case GAIN_COLUMN: return decode_input(in, name, K, 1);
    case GAIN_LARGER: return decode_input(in, name, K + 1, 2);
    case GAIN_SHORT: return decode_input(in, name, 1, K > 0 ? K - 1 : 0);
    default: return decode_input(in, name, 3, 3);
    }
}

// The "shape" byte of direct_gain (modulo 5): empty, 1 x 3, 2 x 2, or (3 and 4) 1 x 1.
enum { DIRECT_EMPTY, DIRECT_ROW, DIRECT_SQUARE, DIRECT_SCALAR };

Input decode_direct(Bytes& in)
{
    switch (in.field("direct_gain", "shape", DIRECT_SCALAR) % 5) {
    case DIRECT_EMPTY: return decode_input(in, "direct_gain", 0, 0);
    case DIRECT_ROW: return decode_input(in, "direct_gain", 1, 3);
    case DIRECT_SQUARE: return decode_input(in, "direct_gain", 2, 2);
    default: return decode_input(in, "direct_gain", 1, 1);
    }
}

// The bytes K (modulo 5), D (modulo 6) and T (modulo 7), then the six inputs in order.
void decode(Bytes& in, Call& call)
{
    const size_t K = in.field(nullptr, "K", 2) % 5, D = in.field(nullptr, "D", 2) % 6, T = in.field(nullptr, "T", 2) % 7;
    call.inputs.push_back(decode_input(in, "transition", K, K));
    call.inputs.push_back(decode_gain(in, "input_gain", K));
    call.inputs.push_back(decode_gain(in, "output_gain", K));
    call.inputs.push_back(decode_direct(in));
    call.inputs.push_back(decode_input(in, "X", D, T));
    call.inputs.push_back(decode_input(in, "Z", D, K));
}

// The refusal the documentation gives a call, or the reference's outputs.
Expected expect(const Call& call, size_t)
{
    const std::vector<Input>& in = call.inputs;
    if (in.size() != 6) return Expected::refused("6 inputs required.");
    if (call.nlhs != 2) return Expected::refused("2 outputs required.");
    for (size_t k = 0; k < 6; ++k)
        if (!in[k].real_double())
            return Expected::refused(std::string(kNames[k]) + " must be a real double matrix.");
    const Input &A = in[0], &b = in[1], &c = in[2], &dg = in[3], &X = in[4], &Z0 = in[5];
    if (A.too_large()) return Expected::refused("transition is too large for 32-bit indexing.");
    if (A.rows != A.cols) return Expected::refused("dimension mismatch.");
    if (X.too_large()) return Expected::refused("X is too large for 32-bit indexing.");
    if (Z0.too_large()) return Expected::refused("Z is too large for 32-bit indexing.");
    if (Z0.rows != X.rows) return Expected::refused("dimension mismatch.");
    if (Z0.cols != A.rows) return Expected::refused("dimension mismatch.");
    const size_t K = A.rows, D = X.rows, T = X.cols;
    if (b.numel() < K) return Expected::refused("input_gain must hold at least K values.");
    if (c.numel() < K) return Expected::refused("output_gain must hold at least K values.");
    if (dg.numel() < 1) return Expected::refused("direct_gain must hold a value.");

    Output y{D, T, std::vector<double>(D * T), std::vector<bool>(D * T, false)};
    Output z{D, K, std::vector<double>(D * K), std::vector<bool>(D * K, T == 0)};
    reference::statefilter(A.first(K * K).data(), b.first(K).data(), c.first(K).data(), dg.at(0),
                           X.first(D * T).data(), Z0.first(D * K).data(), y.values.data(), z.values.data(),
                           static_cast<int32_t>(D), static_cast<int32_t>(K), static_cast<int32_t>(T));
    return Expected::success({y, z});
}

}  // namespace

const Target& zqfuzz::target()
{
    static const Target t{
        {"zq_statefilter_stream"}, 6, 2, decode, expect,
        {
            {"ok_general", nullptr, {{"D", 3}, {"T", 4}}},
            {"ok_general_ordinary_host", nullptr, {{"D", 3}, {"T", 4}, {"host", HOST_ORDINARY}}},
            {"ok_order_one", nullptr, {{"K", 1}, {"D", 1}, {"T", 3}}},
            {"ok_order_zero", nullptr, {{"K", 0}, {"D", 3}}},
            {"ok_no_channels", nullptr, {{"D", 0}, {"T", 3}}},
            {"ok_no_samples", nullptr, {{"K", 3}, {"T", 0}}},
            {"ok_gains_as_columns", nullptr,
             {{"input_gain.shape", GAIN_COLUMN}, {"output_gain.shape", GAIN_COLUMN}, {"host", HOST_NONNULL_EMPTY}}},
            {"ok_gains_as_matrices", nullptr,
             {{"input_gain.shape", GAIN_LARGER}, {"output_gain.shape", GAIN_3X3}, {"direct_gain.shape", DIRECT_SQUARE}}},
            {"ok_huge_gain", nullptr, {{"input_gain.kind", AS_HUGE}}},
            {"msg_input_count", "6 inputs required.", {{"inputs", count_byte(5)}}},
            {"msg_output_count", "2 outputs required.", {{"outputs", count_byte(1)}}},
            {"msg_transition_class", "transition must be a real double matrix.", {{"transition.kind", AS_SINGLE}}},
            {"msg_input_gain_class", "input_gain must be a real double matrix.", {{"input_gain.kind", AS_COMPLEX}}},
            {"msg_output_gain_class", "output_gain must be a real double matrix.", {{"output_gain.kind", AS_SPARSE}}},
            {"msg_direct_gain_class", "direct_gain must be a real double matrix.", {{"direct_gain.kind", AS_INT32}}},
            {"msg_x_class", "X must be a real double matrix.", {{"X.kind", AS_LOGICAL}}},
            {"msg_z_class", "Z must be a real double matrix.", {{"Z.kind", AS_CHAR}}},
            {"msg_transition_too_large", "transition is too large for 32-bit indexing.", {{"transition.kind", AS_HUGE}}},
            {"msg_x_too_large", "X is too large for 32-bit indexing.", {{"X.kind", AS_HUGE}, {"X.huge", 1}}},
            {"msg_z_too_large", "Z is too large for 32-bit indexing.", {{"Z.kind", AS_HUGE}, {"Z.huge", 6}}},
            {"msg_transition_not_square", "dimension mismatch.", {{"transition.kind", ONE_ROW_MORE}}},
            {"msg_z_rows", "dimension mismatch.", {{"Z.kind", ONE_ROW_MORE}}},
            {"msg_z_cols", "dimension mismatch.", {{"Z.kind", ONE_COL_MORE}}},
            {"msg_input_gain_short", "input_gain must hold at least K values.", {{"K", 3}, {"input_gain.shape", GAIN_SHORT}}},
            {"msg_output_gain_short", "output_gain must hold at least K values.", {{"K", 3}, {"output_gain.shape", GAIN_SHORT}}},
            {"msg_direct_gain_empty", "direct_gain must hold a value.", {{"direct_gain.shape", DIRECT_EMPTY}}},
        }};
    return t;
}
