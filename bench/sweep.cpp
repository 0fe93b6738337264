#include "sweep.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cases.hpp"
#include "runners.hpp"

namespace bench {

using mexhost::Array;

namespace {

constexpr int64_t kElements = int64_t(1) << 22;  // of X in every call of the sweep
constexpr int kBestOf = 5;
constexpr int64_t kStreamElements = int64_t(1) << 23;  // the streamed signal, 64 x 131072

// A shape of the sweep: L sections (L > 0), else smoothing (K = 0) or the state-space filter of
// order K.
struct Shape {
    int64_t D, K, L;
};

std::string label(const Shape& s)
{
    return s.L > 0 ? "sosfilter L=" + std::to_string(s.L)
                   : s.K == 0 ? "expsmooth_low" : "statespace K=" + std::to_string(s.K);
}

Case case_of(const Shape& s, int64_t T)
{
    Case c;
    c.family = s.L > 0 ? Family::sections : s.K == 0 ? Family::smooth : Family::statespace;
    c.D = s.D;
    c.K = s.K;
    c.L = s.L;
    c.T = T;
    return c;
}

void set_threads(bool one)
{
    static const char* const user = getenv("ZQ_NUM_THREADS");
    static const std::string saved = user ? user : "";
    if (one)
        setenv("ZQ_NUM_THREADS", "1", 1);
    else if (user != nullptr)
        setenv("ZQ_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("ZQ_NUM_THREADS");
}

double seconds_of(mexhost::Module* m, int nlhs, const std::vector<const mxArray*>& args)
{
    const auto start = std::chrono::steady_clock::now();
    mexhost::CallResult r = mexhost::call(m, nlhs, args);
    const auto stop = std::chrono::steady_clock::now();
    if (!r.ok) {
        fprintf(stderr, "sweep: the call failed: %s\n", r.message.c_str());
        exit(1);
    }
    return std::chrono::duration<double>(stop - start).count();
}

// One row of the table: ns per element on one thread and with threads, for each alignment.
struct Row {
    Shape shape;
    int threads = 1;
    double one[2] = {0, 0}, many[2] = {0, 0};
};

Row measure(const Shape& s)
{
    Row row;
    row.shape = s;
    const int64_t T = kElements / s.D;
    const Case c = case_of(s, T);
    mexhost::Module* m = mexhost::require_function(ZQ_MEX_DIR, function_of(c), ZQ_MEX_EXTENSION);
    row.threads = threads_of(c);
    Inputs in[2];
    for (int a = 0; a < 2; ++a) {
        zqh_set_block_offset(a == 0 ? 0 : 16);
        in[a] = make_inputs(c);
    }
    double best[2][2] = {{1e30, 1e30}, {1e30, 1e30}};
    // A first call of each kind, untimed, brings the host's blocks of these sizes into use.
    for (int rep = -1; rep < kBestOf; ++rep)
        for (int a = 0; a < 2; ++a)
            for (int one = 1; one >= 0; --one) {
                zqh_set_block_offset(a == 0 ? 0 : 16);
                set_threads(one != 0);
                const double t = seconds_of(m, 2, in[a].list());
                if (rep >= 0) best[a][one] = std::min(best[a][one], t);
            }
    set_threads(false);
    zqh_set_block_offset(0);
    const double n = static_cast<double>(T * s.D);
    for (int a = 0; a < 2; ++a) {
        row.one[a] = best[a][1] * 1e9 / n;
        row.many[a] = best[a][0] * 1e9 / n;
    }
    return row;
}

// A 64-channel signal of kStreamElements through the function in blocks of `block` samples, the
// state of each block passed to the next, against one call over the whole signal: ns per element.
double stream_ns(const Shape& s, int64_t block)
{
    const int64_t total = kStreamElements / s.D;
    const Case whole = case_of(s, total);
    mexhost::Module* m = mexhost::require_function(ZQ_MEX_DIR, function_of(whole), ZQ_MEX_EXTENSION);
    Inputs in = make_inputs(case_of(s, block));
    const int z_slot = s.L > 0 || s.K == 0 ? 2 : 5;
    const int64_t blocks = total / block;
    double best = 1e30;
    for (int rep = -1; rep < kBestOf; ++rep) {
        std::vector<const mxArray*> args = in.list();
        // As a user's loop does: each block's Y replaces the last, its state goes into the next.
        mexhost::CallResult last;
        const auto start = std::chrono::steady_clock::now();
        for (int64_t b = 0; b < blocks; ++b) {
            mexhost::CallResult r = mexhost::call(m, 2, args);
            last = std::move(r);
            args[z_slot] = last.outputs[1].get();
        }
        const auto stop = std::chrono::steady_clock::now();
        if (rep >= 0) best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    return best * 1e9 / static_cast<double>(blocks * block * s.D);
}

}  // namespace

void run_sweep(bool quick)
{
    const std::vector<int64_t> Ds = quick ? std::vector<int64_t>{8, 19, 64, 1024}
                                          : std::vector<int64_t>{1, 2, 3, 8, 16, 19, 24, 32, 48, 60, 64, 128, 256,
                                                                 384, 1024};
    const std::vector<int64_t> Ks = quick ? std::vector<int64_t>{0, 2, 8} : std::vector<int64_t>{0, 1, 2, 4, 8, 16};
    // The sections at the channel counts of the vector lanes' edges: fewer than a vector, a
    // remainder (19, 60), whole vectors (16, 32, 64) and many (384).
    const std::vector<int64_t> sos_Ds = quick ? std::vector<int64_t>{16, 19, 64}
                                              : std::vector<int64_t>{2, 16, 19, 32, 60, 64, 384};
    const std::vector<int64_t> Ls = quick ? std::vector<int64_t>{4} : std::vector<int64_t>{4, 8};
    std::vector<Shape> groups;  // one of each function and order, in the table's order
    std::vector<Row> rows;
    for (int64_t K : Ks) {
        groups.push_back(Shape{0, K, 0});
        for (int64_t D : Ds) rows.push_back(measure(Shape{D, K, 0}));
    }
    for (int64_t L : Ls) {
        groups.push_back(Shape{0, 0, L});
        for (int64_t D : sos_Ds) rows.push_back(measure(Shape{D, 0, L}));
    }

    printf("\nShape sweep: whole calls on the embedded host, X of 2^22 elements (D x 2^22/D), blocks reused, "
           "best of %d, one thread and threads interleaved; ns per element\n", kBestOf);
    printf("%-16s %5s %4s | %8s %8s %6s | %8s %8s %6s\n", "function", "D", "thr", "1 thread", "threads", "ratio",
           "1 thr+16", "thr+16", "ratio");
    for (const Row& r : rows)
        printf("%-16s %5lld %4d | %8.4f %8.4f %6.2f | %8.4f %8.4f %6.2f\n", label(r.shape).c_str(),
               static_cast<long long>(r.shape.D), r.threads, r.one[0], r.many[0], r.many[0] / r.one[0], r.one[1],
               r.many[1], r.many[1] / r.one[1]);
    printf("(ratio: time with threads over time on one thread; +16: every block 16 bytes past a line)\n");

    printf("\nShapes where threads lose (ratio above 1.05):\n");
    int losses = 0;
    for (const Row& r : rows)
        for (int a = 0; a < 2; ++a)
            if (r.many[a] > 1.05 * r.one[a]) {
                printf("  LOSS %-16s D=%lld %s: %d threads %.4f ns/el, one thread %.4f (x%.2f)\n",
                       label(r.shape).c_str(), static_cast<long long>(r.shape.D), a ? "offset 16" : "aligned",
                       r.threads, r.many[a], r.one[a], r.many[a] / r.one[a]);
                ++losses;
            }
    if (losses == 0) printf("  none\n");

    printf("\nOne thread across D >= 8 and both alignments: slowest over fastest ns per element\n");
    for (const Shape& g : groups) {
        double lo = 1e30, hi = 0;
        int64_t dlo = 0, dhi = 0;
        for (const Row& r : rows)
            if (label(r.shape) == label(g) && r.shape.D >= 8)
                for (int a = 0; a < 2; ++a) {
                    if (r.one[a] < lo) { lo = r.one[a]; dlo = r.shape.D; }
                    if (r.one[a] > hi) { hi = r.one[a]; dhi = r.shape.D; }
                }
        printf("  %-16s slowest D=%lld %.4f, fastest D=%lld %.4f: x%.2f\n", label(g).c_str(),
               static_cast<long long>(dhi), hi, static_cast<long long>(dlo), lo, hi / lo);
    }

    // ns per element is the time per channel and sample, so its ratio is the ratio per channel.
    printf("\nSections, one thread, aligned: D = 19 (a vector and a remainder) over D = 16, per channel\n");
    for (int64_t L : Ls) {
        const Row* r16 = nullptr;
        const Row* r19 = nullptr;
        for (const Row& r : rows)
            if (r.shape.L == L) {
                if (r.shape.D == 16) r16 = &r;
                if (r.shape.D == 19) r19 = &r;
            }
        if (r16 != nullptr && r19 != nullptr)
            printf("  %-16s D=19 %.4f, D=16 %.4f ns/el: x%.2f\n", label(Shape{0, 0, L}).c_str(), r19->one[0],
                   r16->one[0], r19->one[0] / r16->one[0]);
    }

    printf("\nA 64 x 131072 stream in blocks, one thread and threads as chosen: ns per element, and over one call "
           "of the whole signal\n");
    const std::vector<int64_t> blocks = quick ? std::vector<int64_t>{1024, 131072}
                                              : std::vector<int64_t>{256, 1024, 4096, 16384, 131072};
    for (int64_t K : {int64_t(0), int64_t(2), int64_t(4)}) {
        const Shape s{64, K, 0};
        const double whole = stream_ns(s, 131072);
        printf("  %-16s", label(s).c_str());
        for (int64_t b : blocks) {
            const double ns = b == 131072 ? whole : stream_ns(s, b);
            printf("  T=%lld %.4f (x%.2f)", static_cast<long long>(b), ns, ns / whole);
        }
        printf("\n");
    }

    // A block of 16 samples is a call whose cost is mostly the call's own (checks, outputs, the
    // thread decision): set beside the cheapest call of that shape, zq_expsmooth_low's.
    printf("\nSections streamed over 64 x 131072 in blocks (ns per element, and over one call of the whole "
           "signal); a block of 16 against zq_expsmooth_low's block of 16, per call\n");
    const double smooth16 = stream_ns(Shape{64, 0, 0}, 16);
    for (int64_t L : Ls) {
        const Shape s{64, 0, L};
        const double whole = stream_ns(s, 131072);
        printf("  %-16s", label(s).c_str());
        double b16 = 0;
        for (int64_t b : {int64_t(16), int64_t(1024), int64_t(131072)}) {
            const double ns = b == 131072 ? whole : stream_ns(s, b);
            if (b == 16) b16 = ns;
            printf("  T=%lld %.4f (x%.2f)", static_cast<long long>(b), ns, ns / whole);
        }
        printf("  | T=16 over expsmooth_low T=16 (%.4f): x%.2f\n", smooth16, b16 / smooth16);
    }
}

}  // namespace bench
