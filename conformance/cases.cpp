#include "cases.hpp"

#include "double_bits.hpp"


namespace conformance {

namespace {


// Special values, by their bits.
const uint64_t kPosInf = 0x7ff0000000000000ULL;
const uint64_t kNegInf = 0xfff0000000000000ULL;
const uint64_t kQuietNan = 0x7ff8000000000000ULL;
const uint64_t kPayloadNan = 0xfff8000000012345ULL;   // negative quiet NaN with a payload
const uint64_t kSignallingNan = 0x7ff0000000000badULL; // quieted by an x87 load, kept by SSE2
const uint64_t kNegZero = 0x8000000000000000ULL;
const uint64_t kMinSubnormal = 0x0000000000000001ULL;  // 2^-1074
const uint64_t kSubnormal = 0x000fedcba9876543ULL;
const uint64_t kNegSubnormal = 0x8000000000000003ULL;
const uint64_t kMinNormal = 0x0010000000000000ULL;
const uint64_t kMaxFinite = 0x7fefffffffffffffULL;

// Pairs whose product or sum is one rounding in double but two with a 64-bit significand first
// (x87 extended precision): (1 + 2^-27) * (1 + 2^-26 + 2^-43) and 1 + (2^-53 + 2^-70) are each
// just above a tie, which the first rounding makes an exact tie and the second rounds to even.
const double kTwiceRoundedLeft = 1.0 + 0x1p-27;
const double kTwiceRoundedRight = 1.0 + 0x1p-26 + 0x1p-43;
const double kTieAbove = 0x1p-53 + 0x1p-70;

// Deterministic values in [-scale, scale), the same on every platform: integer arithmetic and
// exact scalings only.
struct Values {
    uint64_t state;
    double next(double scale)
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        const double unit = static_cast<double>(z >> 11) * 0x1p-53;  // [0, 1), exact
        return (unit * 2.0 - 1.0) * scale;
    }
};

Input dbl(std::size_t rows, std::size_t cols, std::vector<double> values)
{
    Input in;
    in.rows = rows;
    in.cols = cols;
    for (double v : values) in.bits.push_back(zqtest::bits(v));
    return in;
}

Input raw(std::size_t rows, std::size_t cols, std::vector<uint64_t> bits)
{
    Input in;
    in.rows = rows;
    in.cols = cols;
    in.bits = std::move(bits);
    return in;
}

Input random(std::size_t rows, std::size_t cols, double scale, uint64_t seed)
{
    Values gen{seed};
    std::vector<double> v;
    for (std::size_t i = 0; i < rows * cols; ++i) v.push_back(gen.next(scale));
    return dbl(rows, cols, v);
}

Input scalar(double v) { return dbl(1, 1, {v}); }

Input other(zqh_class cls, std::size_t rows, std::size_t cols)
{
    Input in;
    in.cls = cls;
    in.rows = rows;
    in.cols = cols;
    return in;
}

Input complex_double(std::size_t rows, std::size_t cols)
{
    Input in = other(ZQH_DOUBLE, rows, cols);
    in.complex_data = true;
    return in;
}

Input sparse_double(std::size_t rows, std::size_t cols)
{
    Input in = other(ZQH_DOUBLE, rows, cols);
    in.sparse = true;
    return in;
}

// A shape too large to allocate, backed by one element.
Input unbacked(std::size_t rows, std::size_t cols)
{
    Input in = other(ZQH_DOUBLE, rows, cols);
    in.backed = 1;
    return in;
}

// Signal rows mixing every special value with ordinary ones.
Input special_signal(std::size_t rows, std::size_t cols)
{
    const uint64_t specials[] = {
        kPosInf, kNegInf, kQuietNan, kPayloadNan, kNegZero, 0, kMinSubnormal, kSubnormal,
        kNegSubnormal, kMinNormal, kMaxFinite, kMaxFinite | kNegZero, zqtest::bits(kTwiceRoundedLeft),
        zqtest::bits(kTieAbove), zqtest::bits(1.0 / 3.0), zqtest::bits(-0.1), zqtest::bits(1e300), zqtest::bits(-1e-300),
    };
    const std::size_t n = sizeof specials / sizeof specials[0];
    std::vector<uint64_t> bits;
    for (std::size_t i = 0; i < rows * cols; ++i) bits.push_back(specials[(i * 7) % n]);
    return raw(rows, cols, bits);
}

void add_statefilter(std::vector<Case>& out)
{
    const std::string f = "zq_statefilter_stream";
    const Input A = random(3, 3, 0.45, 11), b = random(1, 3, 1.0, 12), c = random(3, 1, 1.0, 13);
    const Input d = scalar(0.7), X = random(4, 25, 2.0, 14), Z = random(4, 3, 1.0, 15);
    out.push_back({"statefilter.random", f, 2, {A, b, c, d, X, Z}});
    // Gains as matrices holding more than K values; only the first K count.
    out.push_back({"statefilter.long_gains", f, 2,
                   {A, random(2, 4, 1.0, 21), random(5, 1, 1.0, 22), random(2, 2, 1.0, 23), X, Z}});
    out.push_back({"statefilter.special_signal", f, 2, {A, b, c, d, special_signal(3, 12), random(3, 3, 1.0, 16)}});
    // A state near the top of the range: z * c overflows in double, where a wider exponent
    // (x87) would carry it and cancel.
    out.push_back({"statefilter.overflowing_dot", f, 2,
                   {dbl(2, 2, {1.0, 0.5, -0.5, 1.0}), dbl(1, 2, {1.0, -1.0}), dbl(2, 1, {10.0, -10.0}),
                    scalar(1.0), dbl(2, 3, {1.0, -2.0, 3.0, 1e-310, -0.0, 4.0}),
                    dbl(2, 2, {1e308, 1.5e308, 1e308, 1.5e308})}});
    // Products that land among the subnormals.
    out.push_back({"statefilter.subnormal_products", f, 2,
                   {dbl(1, 1, {0x1p-30}), dbl(1, 1, {0x1.8p-1000}), dbl(1, 1, {0x1.3p-60}),
                    scalar(0x1p-1030), dbl(2, 4, {3.0, 1.0, -5.0, 0x1p-20, 7.0, 1.5, 0x1p-44, -3.0}),
                    dbl(2, 1, {0x1.5555p-1000, -0x1.fp-1010})}});
    // An empty block hands back the state as it came, NaN payloads and all.
    out.push_back({"statefilter.empty_block_copies_state", f, 2,
                   {dbl(2, 2, {1.0, 2.0, 3.0, 4.0}), dbl(2, 1, {1.0, 1.0}), dbl(2, 1, {1.0, 1.0}), scalar(1.0),
                    dbl(3, 0, {}), raw(3, 2, {kSignallingNan, kPayloadNan, kNegZero, kSubnormal, kPosInf, 42})}, true});
    out.push_back({"statefilter.order_zero", f, 2,
                   {dbl(0, 0, {}), dbl(0, 0, {}), dbl(0, 1, {}), scalar(-2.5), random(3, 4, 1.0, 17), dbl(3, 0, {})}});
    out.push_back({"statefilter.no_channels", f, 2, {A, b, c, d, dbl(0, 5, {}), dbl(0, 3, {})}});
    // Blocks large enough to be split over threads (threads/channel_parts.h) wherever there are
    // CPUs for them: groups of channels with a remainder, and an order past the one kept in registers.
    out.push_back({"statefilter.threaded", f, 2, {A, b, c, d, random(69, 8000, 2.0, 51), random(69, 3, 1.0, 52)}});
    out.push_back({"statefilter.threaded_order_17", f, 2,
                   {random(17, 17, 0.05, 53), random(1, 17, 1.0, 54), random(17, 1, 1.0, 55), d,
                    random(40, 400, 2.0, 56), random(40, 17, 1.0, 57)}});

    out.push_back({"statefilter.five_inputs", f, 2, {A, b, c, d, X}});
    out.push_back({"statefilter.seven_inputs", f, 2, {A, b, c, d, X, Z, Z}});
    out.push_back({"statefilter.one_output", f, 1, {A, b, c, d, X, Z}});
    out.push_back({"statefilter.no_output", f, 0, {A, b, c, d, X, Z}});
    out.push_back({"statefilter.transition_not_square", f, 2, {random(3, 2, 1.0, 18), b, c, d, X, Z}});
    out.push_back({"statefilter.state_rows", f, 2, {A, b, c, d, X, random(3, 3, 1.0, 19)}});
    out.push_back({"statefilter.state_cols", f, 2, {A, b, c, d, X, random(4, 2, 1.0, 19)}});
    out.push_back({"statefilter.short_input_gain", f, 2, {A, random(1, 2, 1.0, 20), c, d, X, Z}});
    out.push_back({"statefilter.short_output_gain", f, 2, {A, b, random(2, 1, 1.0, 20), d, X, Z}});
    out.push_back({"statefilter.empty_direct_gain", f, 2, {A, b, c, dbl(1, 0, {}), X, Z}});
    out.push_back({"statefilter.single_transition", f, 2, {other(ZQH_SINGLE, 3, 3), b, c, d, X, Z}});
    out.push_back({"statefilter.int32_input_gain", f, 2, {A, other(ZQH_INT32, 1, 3), c, d, X, Z}});
    out.push_back({"statefilter.char_output_gain", f, 2, {A, b, other(ZQH_CHAR, 3, 1), d, X, Z}});
    out.push_back({"statefilter.logical_direct_gain", f, 2, {A, b, c, other(ZQH_LOGICAL, 1, 1), X, Z}});
    out.push_back({"statefilter.complex_signal", f, 2, {A, b, c, d, complex_double(4, 25), Z}});
    out.push_back({"statefilter.sparse_state", f, 2, {A, b, c, d, X, sparse_double(4, 3)}});
    out.push_back({"statefilter.huge_signal", f, 2, {A, b, c, d, unbacked(size_t(1) << 31, 1), Z}});
}

void add_sosfilter(std::vector<Case>& out)
{
    const std::string f = "zq_sosfilter_stream";
    // Three sections: a0 = 1, a0 = 3 (an inexact division), and a first-order row with a0 = -2.
    const Input sos = dbl(3, 6, {0.2, 0.6, 0.5, -0.35, 0.3, 0.5, 0.1, 0.9, 0.0,
                                 1.0, 3.0, -2.0, -1.2, -3.3, 0.6, 0.36, 2.1, 0.0});
    const Input X = random(5, 30, 2.0, 61), Z = random(5, 6, 1.0, 62);
    out.push_back({"sosfilter.random", f, 2, {sos, X, Z}});
    out.push_back({"sosfilter.one_section", f, 2, {dbl(1, 6, {0.5, -0.25, 0.125, 1.0, -0.9, 0.2}), X, random(5, 2, 1.0, 63)}});
    out.push_back({"sosfilter.special_signal", f, 2, {sos, special_signal(4, 12), random(4, 6, 1.0, 64)}});
    out.push_back({"sosfilter.special_state", f, 2, {sos, random(6, 4, 1.0, 65), special_signal(6, 6)}});
    // Outputs past the top of the range, and products that land among the subnormals.
    out.push_back({"sosfilter.overflowing_sums", f, 2,
                   {dbl(1, 6, {1.0, 1.0, 1.0, 1.0, -1.0, 0.5}), dbl(2, 3, {1e308, -1e308, 1.5e308, 1e-310, -0.0, 4.0}),
                    dbl(2, 2, {1.5e308, -1.5e308, 1e308, 1e308})}});
    out.push_back({"sosfilter.subnormal_products", f, 2,
                   {dbl(1, 6, {0x1p-1000, 0x1.8p-1010, 0x1.3p-1020, 1.0, 0x1p-30, -0x1p-40}),
                    dbl(2, 4, {3.0, 1.0, -5.0, 0x1p-20, 7.0, 1.5, 0x1p-44, -3.0}),
                    raw(2, 2, {kMinSubnormal, kSubnormal, kNegSubnormal, kMinNormal})}});
    out.push_back({"sosfilter.empty_block_copies_state", f, 2,
                   {sos, dbl(2, 0, {}), raw(2, 6, {kSignallingNan, kPayloadNan, kNegZero, kSubnormal, kPosInf, 42,
                                                   kNegInf, kMinNormal, 7, kMaxFinite, kQuietNan, kMinSubnormal})},
                   true});
    out.push_back({"sosfilter.no_channels", f, 2, {sos, dbl(0, 5, {}), dbl(0, 6, {})}});
    // Outputs of 8 MiB or more, written with streaming stores: columns of whole lines, split over
    // threads wherever there are CPUs for them, and columns of 19 channels through the stage.
    out.push_back({"sosfilter.threaded", f, 2, {sos, random(600, 1800, 2.0, 66), random(600, 6, 1.0, 67)}});
    out.push_back({"sosfilter.streamed_19", f, 2, {sos, random(19, 56000, 2.0, 68), random(19, 6, 1.0, 69)}});

    out.push_back({"sosfilter.two_inputs", f, 2, {sos, X}});
    out.push_back({"sosfilter.four_inputs", f, 2, {sos, X, Z, Z}});
    out.push_back({"sosfilter.one_output", f, 1, {sos, X, Z}});
    out.push_back({"sosfilter.three_outputs", f, 3, {sos, X, Z}});
    out.push_back({"sosfilter.sos_five_columns", f, 2, {random(3, 5, 1.0, 70), X, Z}});
    out.push_back({"sosfilter.sos_empty", f, 2, {dbl(0, 6, {}), X, dbl(5, 0, {})}});
    out.push_back({"sosfilter.sos_nan", f, 2,
                   {raw(1, 6, {zqtest::bits(1.0), 0, 0, zqtest::bits(1.0), kPayloadNan, 0}), X, random(5, 2, 1.0, 71)}});
    out.push_back({"sosfilter.sos_zero_a0", f, 2, {dbl(1, 6, {1.0, 0.0, 0.0, 0.0, 0.5, 0.0}), X, random(5, 2, 1.0, 72)}});
    out.push_back({"sosfilter.state_rows", f, 2, {sos, X, random(4, 6, 1.0, 73)}});
    out.push_back({"sosfilter.state_cols", f, 2, {sos, X, random(5, 3, 1.0, 74)}});
    out.push_back({"sosfilter.single_sos", f, 2, {other(ZQH_SINGLE, 3, 6), X, Z}});
    out.push_back({"sosfilter.complex_signal", f, 2, {sos, complex_double(5, 30), Z}});
    out.push_back({"sosfilter.sparse_state", f, 2, {sos, X, sparse_double(5, 6)}});
    out.push_back({"sosfilter.huge_sos", f, 2, {unbacked(size_t(1) << 31, 6), X, Z}});
    out.push_back({"sosfilter.huge_signal", f, 2, {sos, unbacked(65536, 32768), Z}});
}

void add_smoothing(std::vector<Case>& out, const std::string& f, const std::string& tag)
{
    const Input a = scalar(0.8125), X = random(3, 40, 4.0, 31), Z = random(3, 1, 1.0, 32);
    out.push_back({tag + ".random", f, 2, {a, X, Z}});
    out.push_back({tag + ".inexact_coefficient", f, 2, {scalar(0.1), random(5, 30, 1.0, 33), random(5, 1, 1.0, 34)}});
    out.push_back({tag + ".special_signal", f, 2, {scalar(0.3), special_signal(4, 9), random(4, 1, 1.0, 35)}});
    // (1 - a) * x overflows in double while a * s brings it back below the top: a wider
    // exponent would give a finite sum.
    out.push_back({tag + ".overflowing_terms", f, 2,
                   {scalar(-0.5), dbl(2, 2, {1.5e308, -1.5e308, 1.2e308, 1e-300}), dbl(2, 1, {1.5e308, -1.5e308})}});
    out.push_back({tag + ".subnormal_terms", f, 2,
                   {scalar(0.5), raw(2, 3, {kMinSubnormal, kSubnormal, 3, kNegSubnormal, kMinNormal, 5}),
                    raw(2, 1, {kMinSubnormal, kSubnormal})}});
    out.push_back({tag + ".nan_coefficient", f, 2, {raw(1, 1, {kPayloadNan}), X, Z}});
    out.push_back({tag + ".infinite_coefficient", f, 2, {raw(1, 1, {kNegInf}), X, Z}});
    // The coefficient is whatever mxGetScalar gives: its shape and class are not tested.
    out.push_back({tag + ".coefficient_matrix", f, 2, {dbl(1, 2, {0.25, 9.0}), X, Z}});
    out.push_back({tag + ".coefficient_int32", f, 2, {other(ZQH_INT32, 1, 1), X, Z}});
    out.push_back({tag + ".empty_block_copies_state", f, 2,
                   {a, dbl(3, 0, {}), raw(3, 1, {kSignallingNan, kPayloadNan, kNegZero})}, true});
    out.push_back({tag + ".no_channels", f, 2, {a, dbl(0, 4, {}), dbl(0, 1, {})}});
    out.push_back({tag + ".threaded", f, 2, {a, random(67, 25000, 4.0, 37), random(67, 1, 1.0, 38)}});

    out.push_back({tag + ".two_inputs", f, 2, {a, X}});
    out.push_back({tag + ".four_inputs", f, 2, {a, X, Z, Z}});
    out.push_back({tag + ".three_outputs", f, 3, {a, X, Z}});
    out.push_back({tag + ".state_rows", f, 2, {a, X, random(2, 1, 1.0, 36)}});
    out.push_back({tag + ".state_cols", f, 2, {a, X, random(3, 2, 1.0, 36)}});
    out.push_back({tag + ".cell_coefficient", f, 2, {other(ZQH_CELL, 1, 1), X, Z}});
    out.push_back({tag + ".single_signal", f, 2, {a, other(ZQH_SINGLE, 3, 40), Z}});
    out.push_back({tag + ".complex_state", f, 2, {a, X, complex_double(3, 1)}});
    out.push_back({tag + ".sparse_signal", f, 2, {a, sparse_double(3, 40), Z}});
    out.push_back({tag + ".huge_signal", f, 2, {a, unbacked(65536, 32768), Z}});
}

void add_broadcast(std::vector<Case>& out, const std::string& f, const std::string& tag)
{
    const Input X = random(6, 7, 3.0, 41);
    out.push_back({tag + ".row", f, 1, {X, random(1, 7, 3.0, 42)}});
    out.push_back({tag + ".column", f, 1, {X, random(6, 1, 3.0, 43)}});
    out.push_back({tag + ".scalar", f, 1, {X, scalar(-1.75)}});
    out.push_back({tag + ".scalar_operand_one_by_one", f, 1, {scalar(3.0), scalar(0.1)}});
    out.push_back({tag + ".special_by_row", f, 1, {special_signal(5, 6), special_signal(1, 6)}});
    out.push_back({tag + ".special_by_column", f, 1, {special_signal(6, 5), special_signal(6, 1)}});
    out.push_back({tag + ".special_by_scalar", f, 1, {special_signal(6, 6), raw(1, 1, {kNegZero})}});
    out.push_back({tag + ".twice_rounded", f, 1,
                   {dbl(3, 1, {kTwiceRoundedLeft, 1.0, -kTwiceRoundedLeft}),
                    dbl(3, 1, {kTwiceRoundedRight, kTieAbove, -kTieAbove})}});
    out.push_back({tag + ".twice_rounded_by_row", f, 1,
                   {dbl(2, 2, {kTwiceRoundedLeft, -kTwiceRoundedLeft, 1.0, -1.0}), dbl(1, 2, {kTwiceRoundedRight, kTieAbove})}});
    out.push_back({tag + ".twice_rounded_by_scalar", f, 1,
                   {dbl(1, 3, {kTwiceRoundedLeft, 1.0, -kTwiceRoundedLeft}), scalar(kTwiceRoundedRight)}});
    out.push_back({tag + ".subnormal_results", f, 1,
                   {raw(2, 3, {kMinSubnormal, 3, kSubnormal, kNegSubnormal, kMinNormal, 0x000ffffffffffffdULL}),
                    dbl(1, 3, {0.5, 1.5, -0.75})}});
    out.push_back({tag + ".empty_matrix", f, 1, {dbl(0, 5, {}), dbl(1, 5, {1, 2, 3, 4, 5})}});
    // Large enough to be split over threads by ranges of columns.
    const Input big = random(700, 1001, 3.0, 47);
    out.push_back({tag + ".threaded_by_row", f, 1, {big, random(1, 1001, 3.0, 48)}});
    out.push_back({tag + ".threaded_by_column", f, 1, {big, random(700, 1, 3.0, 49)}});
    out.push_back({tag + ".threaded_by_scalar", f, 1, {big, scalar(-0.3)}});

    out.push_back({tag + ".one_input", f, 1, {X}});
    out.push_back({tag + ".three_inputs", f, 1, {X, scalar(1.0), scalar(2.0)}});
    out.push_back({tag + ".two_outputs", f, 2, {X, scalar(1.0)}});
    out.push_back({tag + ".no_output", f, 0, {X, scalar(1.0)}});
    out.push_back({tag + ".matrix_operand", f, 1, {X, random(6, 7, 1.0, 44)}});
    out.push_back({tag + ".wrong_row", f, 1, {X, random(1, 6, 1.0, 45)}});
    out.push_back({tag + ".wrong_column", f, 1, {X, random(7, 1, 1.0, 46)}});
    out.push_back({tag + ".logical_operand", f, 1, {X, other(ZQH_LOGICAL, 1, 7)}});
    out.push_back({tag + ".complex_matrix", f, 1, {complex_double(6, 7), scalar(1.0)}});
    out.push_back({tag + ".sparse_operand", f, 1, {X, sparse_double(6, 1)}});
    out.push_back({tag + ".huge_matrix", f, 1, {unbacked(size_t(1) << 31, 1), scalar(1.0)}});
}

}  // namespace

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = [] {
        std::vector<Case> out;
        add_statefilter(out);
        add_sosfilter(out);
        add_smoothing(out, "zq_expsmooth_low", "expsmooth_low");
        add_smoothing(out, "zq_expsmooth_high", "expsmooth_high");
        add_broadcast(out, "zq_bcast_plus", "bcast_plus");
        add_broadcast(out, "zq_bcast_times", "bcast_times");
        return out;
    }();
    return all;
}

}  // namespace conformance
