// Fuzz target: zq_statefilter_stream.  The bytes give a call whose inputs mostly fit
// transition K x K, gains of at least K values, X D x T and Z D x K, and then stray from it.
#include "fuzz_call.hpp"

#include "reference.hpp"

namespace {

using namespace zqfuzz;

const char* const kFn = "zq_statefilter_stream";
const char* const kNames[] = {"transition", "input_gain", "output_gain", "direct_gain", "X", "Z"};

// A gain of K values as a row, a column, a larger matrix, or one value short.
Input decode_gain(Bytes& in, size_t K)
{
    switch (in.u8() % 5) {
    case 0: return decode_input(in, 1, K);
    case 1: return decode_input(in, K, 1);
    case 2: return decode_input(in, K + 1, 2);
    case 3: return decode_input(in, 1, K > 0 ? K - 1 : 0);
    default: return decode_input(in, 3, 3);
    }
}

Input decode_direct(Bytes& in)
{
    switch (in.u8() % 5) {
    case 0: return decode_input(in, 0, 0);
    case 1: return decode_input(in, 1, 3);
    case 2: return decode_input(in, 2, 2);
    default: return decode_input(in, 1, 1);
    }
}

// The refusal the documentation gives a call, or the reference's outputs.
Expected expect(const Call& call)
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

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    module(kFn);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    Call call;
    decode_host(in, call);
    int nrhs;
    decode_counts(in, 6, 2, &nrhs, &call.nlhs);
    const size_t K = in.u8() % 5, D = in.u8() % 6, T = in.u8() % 7;
    call.inputs.push_back(decode_input(in, K, K));
    call.inputs.push_back(decode_gain(in, K));
    call.inputs.push_back(decode_gain(in, K));
    call.inputs.push_back(decode_direct(in));
    call.inputs.push_back(decode_input(in, D, T));
    call.inputs.push_back(decode_input(in, D, K));
    fit_inputs(in, call, nrhs);
    decode_alias(in, call);
    check_call(kFn, call, expect(call));
    return 0;
}
