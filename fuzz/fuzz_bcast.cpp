// Fuzz target: zq_bcast_plus and zq_bcast_times, one call of each per input.  The bytes give
// X M x N and an operand V of one of the accepted shapes (1 x N, M x 1, 1 x 1) or a near miss.
#include "fuzz_target.hpp"

#include "reference.hpp"

namespace {

using namespace zqfuzz;

// The "shape" byte of V (modulo 12): 1 x N, M x 1 or 1 x 1 (two values each), then the near
// misses N x 1, 1 x M, M x N, empty, 1 x 0 and (11) 0 x 1.
enum { V_ROW = 0, V_COLUMN = 2, V_SCALAR = 4, V_TRANSPOSED = 6, V_ROW_OF_M, V_MATRIX, V_EMPTY, V_NO_COLUMNS };

Input decode_operand(Bytes& in, size_t M, size_t N)
{
    switch (in.field("V", "shape", V_ROW) % 12) {
    case V_ROW: case V_ROW + 1: return decode_input(in, "V", 1, N);
    case V_COLUMN: case V_COLUMN + 1: return decode_input(in, "V", M, 1);
    case V_SCALAR: case V_SCALAR + 1: return decode_input(in, "V", 1, 1);
    case V_TRANSPOSED: return decode_input(in, "V", N, 1);
    case V_ROW_OF_M: return decode_input(in, "V", 1, M);
    case V_MATRIX: return decode_input(in, "V", M, N);
    case V_EMPTY: return decode_input(in, "V", 0, 0);
    case V_NO_COLUMNS: return decode_input(in, "V", 1, 0);
    default: return decode_input(in, "V", 0, 1);
    }
}

// The bytes M and N (modulo 6), then X and V.
void decode(Bytes& in, Call& call)
{
    const size_t M = in.field(nullptr, "M", 3) % 6, N = in.field(nullptr, "N", 4) % 6;
    call.inputs.push_back(decode_input(in, "X", M, N));
    call.inputs.push_back(decode_operand(in, M, N));
}

// By V's shape, tested in this order: 1 x N, one value per column; M x 1, one per row; 1 x 1,
// one for all; anything else refused.  Y is the reference's.
Expected expect(const Call& call, size_t function)
{
    const bool times = function == 1;
    const std::vector<Input>& in = call.inputs;
    if (in.size() != 2) return Expected::refused("Two inputs required.");
    if (call.nlhs != 1) return Expected::refused("One output required.");
    if (!in[0].real_double()) return Expected::refused("X must be a real double matrix.");
    if (!in[1].real_double()) return Expected::refused("V must be a real double matrix.");
    const Input &X = in[0], &V = in[1];
    if (X.too_large()) return Expected::refused("X is too large for 32-bit indexing.");
    if (V.too_large()) return Expected::refused("V is too large for 32-bit indexing.");
    const size_t M = X.rows, N = X.cols, P = V.rows, Q = V.cols;
    bcast_route route;
    if (P == 1 && Q == N)
        route = BCAST_BY_ROW;
    else if (Q == 1 && P == M)
        route = BCAST_BY_COLUMN;
    else if (Q == 1 && P == 1)
        route = BCAST_BY_SCALAR;
    else
        return Expected::refused("Do not match dim", 1);   // Y is made before the shape test

    Output y{M, N, std::vector<double>(M * N), std::vector<bool>(M * N, false)};
    reference::bcast(times, route, X.first(M * N).data(), V.first(P * Q).data(), y.values.data(),
                     static_cast<int32_t>(M), static_cast<int32_t>(N));
    return Expected::success({y});
}

}  // namespace

const Target& zqfuzz::target()
{
    static const Target t{
        {"zq_bcast_plus", "zq_bcast_times"}, 2, 1, decode, expect,
        {
            {"ok_row", nullptr, {}},
            {"ok_row_ordinary_host", nullptr, {{"host", HOST_ORDINARY}}},
            {"ok_column", nullptr, {{"V.shape", V_COLUMN}}},
            {"ok_scalar", nullptr, {{"V.shape", V_SCALAR}}},
            {"ok_scalar_single_column", nullptr, {{"M", 5}, {"N", 1}, {"V.shape", V_SCALAR}}},
            {"ok_scalar_single_row", nullptr, {{"M", 1}, {"N", 5}, {"V.shape", V_SCALAR}}},
            {"ok_square_both_ways", nullptr, {{"M", 4}, {"N", 4}, {"V.shape", V_TRANSPOSED}}},
            {"ok_same_array_twice", nullptr, {{"M", 1}, {"alias", ALIAS_EARLIER}}},
            {"ok_empty_rows", nullptr, {{"M", 0}, {"host", HOST_NONNULL_EMPTY}}},
            {"ok_empty_columns", nullptr, {{"N", 0}, {"V.shape", V_COLUMN}}},
            {"ok_row_of_none", nullptr, {{"N", 0}, {"V.shape", V_NO_COLUMNS}}},
            {"msg_input_count", "Two inputs required.", {{"inputs", count_byte(3)}}},
            {"msg_output_count", "One output required.", {{"outputs", count_byte(2)}}},
            {"msg_x_class", "X must be a real double matrix.", {{"X.kind", AS_SPARSE_LOGICAL}}},
            {"msg_v_class", "V must be a real double matrix.", {{"V.kind", AS_CHAR}}},
            {"msg_x_too_large", "X is too large for 32-bit indexing.", {{"X.kind", AS_HUGE}, {"X.huge", 5}}},
            {"msg_v_too_large", "V is too large for 32-bit indexing.", {{"V.kind", AS_HUGE}, {"V.huge", 2}}},
            {"msg_shape_matrix", "Do not match dim", {{"V.shape", V_MATRIX}}},
            {"msg_shape_transposed", "Do not match dim", {{"V.shape", V_TRANSPOSED}}},
            {"msg_shape_empty", "Do not match dim", {{"V.shape", V_EMPTY}}},
        }};
    return t;
}
