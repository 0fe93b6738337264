#include "cases.hpp"

#include <algorithm>
#include <cmath>

#include "bcast_thread_count.h"
#include "filter_thread_count.h"
#include "smooth_thread_count.h"
#include "sos_thread_count.h"
#include "thread_cap.h"

namespace bench {

using mexhost::Array;

namespace {

// A host matrix of rows x cols filled with values in [-1, 1), from a fixed seed.
Array random_matrix(size_t rows, size_t cols, uint64_t seed)
{
    Array a(zqh_create(ZQH_DOUBLE, rows, cols, 0));
    double* p = static_cast<double*>(zqh_data(a.get()));
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < rows * cols; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        p[i] = static_cast<double>(static_cast<int64_t>(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
    }
    return a;
}

Array filled(size_t rows, size_t cols, double value)
{
    Array a(zqh_create(ZQH_DOUBLE, rows, cols, 0));
    double* p = static_cast<double*>(zqh_data(a.get()));
    std::fill(p, p + rows * cols, value);
    return a;
}

// L sections [b0 b1 b2 a0 a1 a2] of a band-pass shape: zeros at 1 and -1, poles of radius 0.99
// at angles spread over a band, a0 = 2 (so that the call normalises), stable and with states
// that stay far from the subnormals.
Array band_pass_sections(int64_t L)
{
    Array a(zqh_create(ZQH_DOUBLE, L, 6, 0));
    double* p = static_cast<double*>(zqh_data(a.get()));
    for (int64_t s = 0; s < L; ++s) {
        const double r = 0.99, angle = 0.05 + 0.01 * static_cast<double>(s);
        const double row[6] = {0.02, 0.0, -0.02, 2.0, -4.0 * r * std::cos(angle), 2.0 * r * r};
        for (int k = 0; k < 6; ++k) p[s + k * L] = row[k];
    }
    return a;
}

}  // namespace

std::vector<Case> cases()
{
    std::vector<Case> out;
    auto cols_for = [](int64_t D) { return static_cast<int64_t>(std::ceil(kMinBytes / (16.0 * D))); };
    const int64_t ss[][2] = {{1, 1}, {8, 2}, {64, 1}, {64, 4}, {512, 16}};
    for (const auto& dk : ss) {
        Case c;
        c.family = Family::statespace;
        c.D = dk[0];
        c.K = dk[1];
        c.T = cols_for(c.D);
        c.name = "statespace/D=" + std::to_string(c.D) + "/K=" + std::to_string(c.K);
        out.push_back(c);
    }
    for (bool high : {false, true})
        for (int64_t D : {1, 64, 1024}) {
            Case c;
            c.family = Family::smooth;
            c.high = high;
            c.D = D;
            c.T = cols_for(D);
            c.name = std::string(high ? "expsmooth_high" : "expsmooth_low") + "/D=" + std::to_string(D);
            out.push_back(c);
        }
    for (bool times : {false, true})
        for (int64_t size : {4096, 256})
            for (bcast_route route : {BCAST_BY_ROW, BCAST_BY_COLUMN, BCAST_BY_SCALAR}) {
                Case c;
                c.family = Family::bcast;
                c.times = times;
                c.route = route;
                c.M = c.N = size;
                static const char* names[] = {"row", "column", "scalar"};  // by bcast_route
                c.name = std::string(times ? "bcast_times/" : "bcast_plus/") + names[route] + "/" +
                         std::to_string(size) + "x" + std::to_string(size);
                out.push_back(c);
            }
    for (int64_t L : {4, 8}) {
        Case c;
        c.family = Family::sections;
        c.D = 64;
        c.L = L;
        c.T = (int64_t(1) << 23) / c.D;
        c.name = "sosfilter/D=64/L=" + std::to_string(L);
        out.push_back(c);
    }
    // Doubling series, for the growth in T, in D and in K; no baseline.
    const auto series = [&](Family family, int64_t D, int64_t K, int64_t T, const std::string& name) {
        Case c;
        c.family = family;
        c.D = D;
        c.K = K;
        c.T = T;
        c.baseline = false;
        c.name = "series/" + name;
        out.push_back(c);
    };
    for (int64_t f : {2, 4})
        series(Family::smooth, 64, 0, cols_for(64) * f, "expsmooth_low/D=64/T=" + std::to_string(f) + "T0");
    for (int64_t D : {128, 256})
        series(Family::statespace, D, 4, cols_for(64), "statespace/D=" + std::to_string(D) + "/K=4");
    for (int64_t K : {8, 16})
        series(Family::statespace, 64, K, cols_for(64), "statespace/D=64/K=" + std::to_string(K));
    return out;
}

Inputs make_inputs(const Case& c)
{
    Inputs in;
    if (c.family == Family::statespace) {
        Array A = filled(c.K, c.K, 0.01);
        for (int64_t i = 0; i < c.K; ++i) data(A)[i + i * c.K] = 0.5;
        in.arrays.push_back(std::move(A));
        in.arrays.push_back(filled(1, c.K, 0.25));
        in.arrays.push_back(filled(c.K, 1, 0.75));
        in.arrays.push_back(filled(1, 1, 0.125));
        in.arrays.push_back(random_matrix(c.D, c.T, 1));
        in.arrays.push_back(random_matrix(c.D, c.K, 2));
    } else if (c.family == Family::sections) {
        in.arrays.push_back(band_pass_sections(c.L));
        in.arrays.push_back(random_matrix(c.D, c.T, 7));
        in.arrays.push_back(random_matrix(c.D, 2 * c.L, 8));
    } else if (c.family == Family::smooth) {
        in.arrays.push_back(filled(1, 1, 0.9));
        in.arrays.push_back(random_matrix(c.D, c.T, 3));
        in.arrays.push_back(random_matrix(c.D, 1, 4));
    } else {
        in.arrays.push_back(random_matrix(c.M, c.N, 5));
        const size_t rows = c.route == BCAST_BY_COLUMN ? c.M : 1, cols = c.route == BCAST_BY_ROW ? c.N : 1;
        in.arrays.push_back(random_matrix(rows, cols, 6));
    }
    return in;
}

std::string function_of(const Case& c)
{
    if (c.family == Family::statespace) return "zq_statefilter_stream";
    if (c.family == Family::smooth) return c.high ? "zq_expsmooth_high" : "zq_expsmooth_low";
    if (c.family == Family::sections) return "zq_sosfilter_stream";
    return c.times ? "zq_bcast_times" : "zq_bcast_plus";
}

int threads_of(const Case& c)
{
    const int32_t cap = zq_thread_cap();
    const auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    // Every block of a case lies at one place in its lines (page-aligned, or all 16 bytes off).
    if (c.family == Family::statespace) return zq_filter_threads(i32(c.D), i32(c.K), i32(c.T), cap, true);
    if (c.family == Family::smooth) return zq_smooth_threads(i32(c.D), i32(c.T), cap, true);
    if (c.family == Family::sections) return zq_sos_threads(i32(c.D), i32(c.L), i32(c.T), cap);
    return zq_bcast_threads(i32(c.M), i32(c.N), cap);
}

int64_t iterations_for(const Case& c)
{
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(kMinBytes / c.bytes_moved())));
}

}  // namespace bench
