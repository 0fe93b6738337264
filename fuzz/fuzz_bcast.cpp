// Fuzz target: zq_bcast_plus and zq_bcast_times, one call of each per input.  The bytes give
// X M x N and an operand V of one of the accepted shapes (1 x N, M x 1, 1 x 1) or a near miss.
#include "fuzz_call.hpp"

#include "reference.hpp"

namespace {

using namespace zqfuzz;

// By V's shape, tested in this order: 1 x N, one value per column; M x 1, one per row; 1 x 1,
// one for all; anything else refused.  Y is the reference's.
Expected expect(const Call& call, bool times)
{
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

Input decode_operand(Bytes& in, size_t M, size_t N)
{
    switch (in.u8() % 12) {
    case 0: case 1: return decode_input(in, 1, N);
    case 2: case 3: return decode_input(in, M, 1);
    case 4: case 5: return decode_input(in, 1, 1);
    case 6: return decode_input(in, N, 1);
    case 7: return decode_input(in, 1, M);
    case 8: return decode_input(in, M, N);
    case 9: return decode_input(in, 0, 0);
    case 10: return decode_input(in, 1, 0);
    default: return decode_input(in, 0, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    module("zq_bcast_plus");
    module("zq_bcast_times");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    Call call;
    decode_host(in, call);
    int nrhs;
    decode_counts(in, 2, 1, &nrhs, &call.nlhs);
    const size_t M = in.u8() % 6, N = in.u8() % 6;
    call.inputs.push_back(decode_input(in, M, N));
    call.inputs.push_back(decode_operand(in, M, N));
    fit_inputs(in, call, nrhs);
    decode_alias(in, call);
    check_call("zq_bcast_plus", call, expect(call, false));
    check_call("zq_bcast_times", call, expect(call, true));
    return 0;
}
