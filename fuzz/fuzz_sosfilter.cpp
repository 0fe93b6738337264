// Fuzz target: zq_sosfilter_stream.  The bytes give a call whose inputs mostly fit sos L x 6,
// X D x T and Z D x 2L, and then stray from it.  The coefficients are the fuzzer's values, so a
// call is refused for a non-finite coefficient or a zero a0 as often as it runs a filter that
// overflows: both ends are the cases to hold the entry to.
#include "fuzz_target.hpp"

#include <cmath>

#include "reference.hpp"

namespace {

using namespace zqfuzz;

const char* const kNames[] = {"sos", "X", "Z"};

// The bytes L (modulo 8), D (modulo 6) and T (modulo 7), then the three inputs in order.
void decode(Bytes& in, Call& call)
{
    const size_t L = in.field(nullptr, "L", 2) % 8, D = in.field(nullptr, "D", 2) % 6, T = in.field(nullptr, "T", 2) % 7;
    call.inputs.push_back(decode_input(in, "sos", L, 6));
    call.inputs.push_back(decode_input(in, "X", D, T));
    call.inputs.push_back(decode_input(in, "Z", D, 2 * L));
}

// The refusal the documentation gives a call, in the entry's order, or the reference's outputs:
// Y, and the state after the last column, or Z copied when there are no samples.
Expected expect(const Call& call, size_t)
{
    const std::vector<Input>& in = call.inputs;
    if (in.size() != 3) return Expected::refused("3 inputs required.");
    if (call.nlhs != 2) return Expected::refused("2 outputs required.");
    for (size_t k = 0; k < 3; ++k)
        if (!in[k].real_double())
            return Expected::refused(std::string(kNames[k]) + " must be a real double matrix.");
    const Input &sos = in[0], &X = in[1], &Z0 = in[2];
    if (sos.too_large()) return Expected::refused("sos is too large for 32-bit indexing.");
    if (X.too_large()) return Expected::refused("X is too large for 32-bit indexing.");
    if (Z0.too_large()) return Expected::refused("Z is too large for 32-bit indexing.");
    if (sos.rows < 1 || sos.cols != 6) return Expected::refused("sos must be L x 6 with L >= 1.");
    const size_t L = sos.rows, D = X.rows, T = X.cols;
    const std::vector<double> coefficients = sos.first(6 * L);
    for (double v : coefficients)
        if (!std::isfinite(v)) return Expected::refused("sos must hold finite values.");
    for (size_t s = 0; s < L; ++s)
        if (coefficients[3 * L + s] == 0.0) return Expected::refused("a0 of every section must be nonzero.");
    if (Z0.rows != D) return Expected::refused("Dimension of X and Z do not match.");
    if (Z0.cols != 2 * L) return Expected::refused("Dimension of Z should be D x 2L.");

    Output y{D, T, std::vector<double>(D * T), std::vector<bool>(D * T, false)};
    Output z{D, 2 * L, std::vector<double>(D * 2 * L), std::vector<bool>(D * 2 * L, T == 0)};
    reference::sosfilter(coefficients.data(), static_cast<int32_t>(L), X.first(D * T).data(),
                         Z0.first(D * 2 * L).data(), y.values.data(), z.values.data(), static_cast<int32_t>(D),
                         static_cast<int32_t>(T));
    return Expected::success({y, z});
}

}  // namespace

const Target& zqfuzz::target()
{
    // A seed's coefficients are the values its bytes step through: with L = 5 one is a NaN, with
    // L = 3 the third a0 is -0.0, and with L = 1, 2 and 4 all are finite and every a0 nonzero.
    static const Target t{
        {"zq_sosfilter_stream"}, 3, 2, decode, expect,
        {
            {"ok_general", nullptr, {{"D", 3}, {"T", 4}}},
            {"ok_general_ordinary_host", nullptr, {{"D", 3}, {"T", 4}, {"host", HOST_ORDINARY}}},
            {"ok_one_section", nullptr, {{"L", 1}, {"D", 2}, {"T", 5}}},
            {"ok_four_sections", nullptr, {{"L", 4}, {"D", 5}, {"T", 6}}},
            {"ok_one_channel", nullptr, {{"D", 1}, {"T", 6}}},
            {"ok_no_channels", nullptr, {{"D", 0}, {"T", 3}, {"host", HOST_NONNULL_EMPTY}}},
            {"ok_no_samples", nullptr, {{"D", 3}, {"T", 0}}},
            {"ok_x_as_state", nullptr, {{"D", 3}, {"T", 4}, {"alias", ALIAS_EARLIER}, {"alias_to", 1}, {"alias_from", 1}}},
            {"msg_input_count", "3 inputs required.", {{"inputs", count_byte(2)}}},
            {"msg_output_count", "2 outputs required.", {{"outputs", count_byte(1)}}},
            {"msg_sos_class", "sos must be a real double matrix.", {{"sos.kind", AS_SINGLE}}},
            {"msg_x_class", "X must be a real double matrix.", {{"X.kind", AS_SPARSE}}},
            {"msg_z_class", "Z must be a real double matrix.", {{"Z.kind", AS_COMPLEX}}},
            {"msg_sos_too_large", "sos is too large for 32-bit indexing.", {{"sos.kind", AS_HUGE}, {"sos.huge", 3}}},
            {"msg_x_too_large", "X is too large for 32-bit indexing.", {{"X.kind", AS_HUGE}, {"X.huge", 1}}},
            {"msg_z_too_large", "Z is too large for 32-bit indexing.", {{"Z.kind", AS_HUGE}, {"Z.huge", 6}}},
            {"msg_sos_no_sections", "sos must be L x 6 with L >= 1.", {{"L", 0}}},
            {"msg_sos_columns", "sos must be L x 6 with L >= 1.", {{"sos.kind", ONE_COL_MORE}}},
            {"msg_sos_not_finite", "sos must hold finite values.", {{"L", 5}}},
            {"msg_a0_zero", "a0 of every section must be nonzero.", {{"L", 3}}},
            {"msg_z_rows", "Dimension of X and Z do not match.", {{"Z.kind", ONE_ROW_MORE}}},
            {"msg_z_cols", "Dimension of Z should be D x 2L.", {{"Z.kind", ONE_COL_MORE}}},
            {"msg_sos_extra_section", "Dimension of Z should be D x 2L.", {{"L", 1}, {"sos.kind", ONE_ROW_MORE}}},
        }};
    return t;
}
