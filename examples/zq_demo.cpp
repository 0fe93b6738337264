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
    const std::string path = std::string(ZQ_MEX_DIR) + "/" + function + ZQ_MEX_EXTENSION;
    std::string error;
    mexhost::Module* m = mexhost::open_module(path, &error);
    if (m == nullptr) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    return m;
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

}  // namespace

int main()
{
    state_space_demo();
    return 0;
}
