// Fuzz target: zq_expsmooth_low and zq_expsmooth_high, one call of each per input.  The bytes
// give a call whose inputs mostly fit a scalar a (of any class), X D x T and Z D x 1, and then
// stray from it.
#include "fuzz_call.hpp"

#include "reference.hpp"

namespace {

using namespace zqfuzz;

// The refusal the documentation gives a call, or the reference's outputs: Y, and the last s, or
// Z copied when there are no samples.  a is what the host's mxGetScalar makes of input 1.
Expected expect(const Call& call, bool high)
{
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

Input decode_coefficient(Bytes& in)
{
    switch (in.u8() % 6) {
    case 0: return decode_input(in, 0, 0);
    case 1: return decode_input(in, 1, 3);
    case 2: return decode_input(in, 2, 2);
    default: return decode_input(in, 1, 1);
    }
}

Input decode_state(Bytes& in, size_t D)
{
    switch (in.u8() % 8) {
    case 0: return decode_input(in, 1, D);
    case 1: return decode_input(in, D, 2);
    case 2: return decode_input(in, 0, 0);
    case 3: return decode_input(in, D, 0);
    default: return decode_input(in, D, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    module("zq_expsmooth_low");
    module("zq_expsmooth_high");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    Call call;
    decode_host(in, call);
    int nrhs;
    decode_counts(in, 3, 2, &nrhs, &call.nlhs);
    const size_t D = in.u8() % 6, T = in.u8() % 7;
    call.inputs.push_back(decode_coefficient(in));
    call.inputs.push_back(decode_input(in, D, T));
    call.inputs.push_back(decode_state(in, D));
    fit_inputs(in, call, nrhs);
    decode_alias(in, call);
    check_call("zq_expsmooth_low", call, expect(call, false));
    check_call("zq_expsmooth_high", call, expect(call, true));
    return 0;
}
