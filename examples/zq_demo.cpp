// The demo: a multichannel signal streamed block by block through the MEX functions on the
// embedded host, checked bit for bit against one call over the whole signal.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host.hpp"

namespace {

using mexhost::Array;
using Values = std::vector<double>;

mexhost::Module* open(const char* function)
{
    return mexhost::require_function(ZQ_MEX_DIR, function, ZQ_MEX_EXTENSION);
}

mexhost::CallResult must(mexhost::CallResult r, const char* what)
{
    if (!r.ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, r.message.c_str());
        std::exit(1);
    }
    return r;
}

// Columns [t0, t0 + n) of a D-row matrix.
Values columns(const Values& X, int D, int t0, int n)
{
    return Values(X.begin() + static_cast<long>(t0) * D, X.begin() + static_cast<long>(t0 + n) * D);
}

bool identical(const Values& a, const Values& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void state_space_demo()
{
    const int D = 8, T = 48000, K = 2;
    std::printf("zq_statefilter_stream: a second-order resonator over %d channels, %d samples\n", D, T);

    // Poles at r e^(+-i theta): z1' = 2 r cos(theta) z1 - r^2 z2 + x, z2' = z1, y = z1.
    const double r = 0.995, theta = 2.0 * M_PI * 440.0 / 48000.0;
    Array A = mexhost::matrix(K, K, {2.0 * r * std::cos(theta), -r * r, 1.0, 0.0});
    Array b = mexhost::matrix(1, K, {1.0, 0.0});
    Array c = mexhost::matrix(K, 1, {1.0, 0.0});
    Array d = mexhost::scalar(0.0);

    // Each channel its own excitation: impulses, noise of several levels, a slow sweep.
    std::mt19937_64 rng(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    Values X(static_cast<size_t>(D) * T);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < D; ++j)
            X[j + static_cast<size_t>(t) * D] =
                j == 0 ? (t % 4800 == 0 ? 1.0 : 0.0)
                : j < 5 ? noise(rng) * std::pow(10.0, -j)
                        : std::sin(2.0 * M_PI * (100.0 * j) * t / 48000.0 * (1.0 + t / 96000.0));

    mexhost::Module* filter = open("zq_statefilter_stream");
    Array whole_x = mexhost::matrix(D, T, X), z0 = mexhost::matrix(D, K);
    mexhost::CallResult whole = must(mexhost::call(filter, 2, {A.get(), b.get(), c.get(), d.get(),
                                                              whole_x.get(), z0.get()}),
                                     "the whole-signal call");

    // The same signal in blocks of uneven length, the state passed from call to call.
    const int sizes[] = {1, 127, 1024, 0, 4410, 3};
    Values y;
    Array state = mexhost::matrix(D, K);
    int blocks = 0;
    for (int t0 = 0, i = 0; t0 < T; ++i) {
        const int n = std::min(sizes[i % 6], T - t0);
        Array x = mexhost::matrix(D, n, columns(X, D, t0, n));
        mexhost::CallResult part = must(mexhost::call(filter, 2, {A.get(), b.get(), c.get(), d.get(),
                                                                 x.get(), state.get()}),
                                        "a block call");
        const Values py = mexhost::values(part.outputs[0].get());
        y.insert(y.end(), py.begin(), py.end());
        state = std::move(part.outputs[1]);
        t0 += n;
        ++blocks;
    }
    const Values whole_y = mexhost::values(whole.outputs[0].get());
    const Values whole_z = mexhost::values(whole.outputs[1].get());
    const Values block_z = mexhost::values(state.get());
    std::printf("  %d block calls against one call: Y %s, final state %s\n", blocks,
                identical(y, whole_y) ? "identical bit for bit" : "DIFFERENT",
                identical(block_z, whole_z) ? "identical bit for bit" : "DIFFERENT");
    std::printf("  final state (channel: z1, z2):\n");
    for (int j = 0; j < D; ++j)
        std::printf("    %d: % .17g  % .17g\n", j, block_z[j], block_z[j + D]);

    // A refused call: a state with one column too few.
    Array bad_z = mexhost::matrix(D, 1);
    mexhost::CallResult refused = mexhost::call(filter, 2, {A.get(), b.get(), c.get(), d.get(),
                                                           whole_x.get(), bad_z.get()});
    std::printf("  a call with an %d x 1 state is refused: \"%s\"\n", D, refused.message.c_str());
    if (!identical(y, whole_y) || !identical(block_z, whole_z) || refused.ok)
        std::exit(1);
}

// Low-pass and high-pass smoothing of the same block stream: the high-pass output is the sample
// minus the low-pass one, and both filters leave the same state.
void smoothing_demo()
{
    const int D = 8, T = 20000;
    const double a = 0.99;
    std::printf("\nzq_expsmooth_low / zq_expsmooth_high: a = %.2f over %d channels, %d samples\n", a, D, T);
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 0.1);
    Values X(static_cast<size_t>(D) * T);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < D; ++j)
            X[j + static_cast<size_t>(t) * D] = j + std::sin(2.0 * M_PI * t / (500.0 * (j + 1))) + noise(rng);

    mexhost::Module* low = open("zq_expsmooth_low");
    mexhost::Module* high = open("zq_expsmooth_high");
    Array coefficient = mexhost::scalar(a);
    // Start settled: the state is the first column, so there is no start-up transient.
    Array z_low = mexhost::matrix(D, 1, columns(X, D, 0, 1));
    Array z_high = mexhost::matrix(D, 1, columns(X, D, 0, 1));
    Values y_low, y_high;
    for (int t0 = 0; t0 < T; t0 += 1000) {
        Array x = mexhost::matrix(D, 1000, columns(X, D, t0, 1000));
        mexhost::CallResult l = must(mexhost::call(low, 2, {coefficient.get(), x.get(), z_low.get()}), "low-pass");
        mexhost::CallResult h = must(mexhost::call(high, 2, {coefficient.get(), x.get(), z_high.get()}), "high-pass");
        for (auto* pair : {&l, &h}) {
            const Values y = mexhost::values(pair->outputs[0].get());
            Values& into = pair == &l ? y_low : y_high;
            into.insert(into.end(), y.begin(), y.end());
        }
        z_low = std::move(l.outputs[1]);
        z_high = std::move(h.outputs[1]);
    }
    bool split = true;
    for (size_t k = 0; k < X.size(); ++k)
        split = split && X[k] - y_low[k] == y_high[k];
    std::printf("  20 blocks of 1000 samples; high-pass == X - low-pass everywhere: %s; same final state: %s\n",
                split ? "yes" : "NO", identical(mexhost::values(z_low.get()), mexhost::values(z_high.get())) ? "yes" : "NO");
    std::printf("  final smoothed value per channel:");
    for (double v : mexhost::values(z_low.get()))
        std::printf(" %.4f", v);
    std::printf("\n");
    if (!split)
        std::exit(1);
}

// A block made ready for analysis: each channel's mean removed with a column operand, then a
// per-channel calibration gain applied the same way, then a per-sample window as a row operand.
void broadcast_demo()
{
    const int D = 4, T = 6;
    std::printf("\nzq_bcast_plus / zq_bcast_times: centre, calibrate and window a %d x %d block\n", D, T);
    Values X(static_cast<size_t>(D) * T);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < D; ++j)
            X[j + static_cast<size_t>(t) * D] = 10.0 * (j + 1) + (t % 3) - 1.0 + 0.5 * j * t;
    Values neg_mean(D, 0.0), gain = {1.0, 0.5, 0.25, 2.0}, window(T);
    for (int j = 0; j < D; ++j) {
        for (int t = 0; t < T; ++t)
            neg_mean[j] += X[j + static_cast<size_t>(t) * D];
        neg_mean[j] = -neg_mean[j] / T;
    }
    for (int t = 0; t < T; ++t)
        window[t] = 0.5 - 0.5 * std::cos(2.0 * M_PI * (t + 0.5) / T);

    mexhost::Module* plus = open("zq_bcast_plus");
    mexhost::Module* times = open("zq_bcast_times");
    Array x = mexhost::matrix(D, T, X), m = mexhost::matrix(D, 1, neg_mean);
    Array g = mexhost::matrix(D, 1, gain), w = mexhost::matrix(1, T, window);
    mexhost::CallResult centred = must(mexhost::call(plus, 1, {x.get(), m.get()}), "centring");
    mexhost::CallResult scaled = must(mexhost::call(times, 1, {centred.outputs[0].get(), g.get()}), "calibration");
    mexhost::CallResult windowed = must(mexhost::call(times, 1, {scaled.outputs[0].get(), w.get()}), "windowing");
    const Values Y = mexhost::values(windowed.outputs[0].get());
    for (int j = 0; j < D; ++j) {
        std::printf("  channel %d:", j);
        for (int t = 0; t < T; ++t)
            std::printf(" %8.4f", Y[j + static_cast<size_t>(t) * D]);
        std::printf("\n");
    }
    // A whole matrix as the operand is not broadcasting: refused.
    mexhost::CallResult refused = mexhost::call(plus, 1, {x.get(), x.get()});
    std::printf("  a %d x %d operand is refused: \"%s\"\n", D, T, refused.message.c_str());
    if (refused.ok)
        std::exit(1);
}

}  // namespace

int main()
{
    state_space_demo();
    smoothing_demo();
    broadcast_demo();
    return 0;
}
