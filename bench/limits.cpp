#include "limits.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

#include "buffers.hpp"
#include "limit_loops.hpp"
#include "thread_cap.h"
#include "workers.hpp"

namespace bench {

namespace {

std::vector<int64_t> g_sizes;

Workers& workers(int count)
{
    static std::map<int, std::unique_ptr<Workers>> pools;
    std::unique_ptr<Workers>& w = pools[count];
    if (!w) w.reset(new Workers(count));
    return *w;
}

// The source and destination of the copies, kept from one copy benchmark to the next of the
// same size (the limits of one size are registered together).
struct CopyBuffers {
    int64_t n = -1;
    std::unique_ptr<Buffer> src, dst;
};

CopyBuffers& copy_buffers(int64_t n)
{
    static CopyBuffers b;
    if (b.n != n) {
        b.src.reset();
        b.dst.reset();
        b.src.reset(new Buffer(n));
        b.dst.reset(new Buffer(n));
        b.n = n;
    }
    return b;
}

// n doubles copied by `threads` threads, each a contiguous range, with ordinary or streaming
// stores, each range in one pass or both its halves at once (streams, limit_loops.hpp).
void run_copy(benchmark::State& state, int64_t n, bool stream, int threads, int streams)
{
    CopyBuffers& b = copy_buffers(n);
    Workers& w = workers(threads);
    const double* src = b.src->get();
    double* dst = b.dst->get();
    const std::function<void(int, int)> pass = [&](int part, int parts) {
        int64_t begin, end;
        Workers::range(n, part, parts, &begin, &end);
        limits::copy(src + begin, dst + begin, end - begin, stream, streams);
    };
    for (auto _ : state) {
        w.run(pass);
        benchmark::ClobberMemory();
    }
}

// n doubles written with streaming stores by `threads` threads into ordinary 4 KiB pages that
// were given back to the system just before (outside the timing): the first touch of each page
// inside the pass, as when a function writes a fresh output block from malloc.  With
// touch_first, each thread first writes one double of every page of its range, then streams the
// range: the faults taken back to back, apart from the stream, which can be the faster.
void run_fresh_write(benchmark::State& state, int64_t n, int threads, bool touch_first)
{
    Buffer dst(n, true);
    Workers& w = workers(threads);
    const int64_t page = sysconf(_SC_PAGESIZE) / static_cast<int64_t>(sizeof(double));
    const std::function<void(int, int)> pass = [&](int part, int parts) {
        int64_t begin, end;
        Workers::range(n, part, parts, &begin, &end);
        if (touch_first)
            for (int64_t i = begin; i < end; i += page) dst.get()[i] = 0.0;
        limits::fill(dst.get() + begin, end - begin, 1.0, true);
    };
    for (auto _ : state) {
        state.PauseTiming();
        drop_pages(dst.get(), static_cast<size_t>(n));
        state.ResumeTiming();
        w.run(pass);
        benchmark::ClobberMemory();
    }
}

volatile double g_m = 1.0000001, g_c = 1e-9;

void run_chain(benchmark::State& state, bool with_mul, bool wide)
{
    const int64_t n = 10000000;
    double s = 0.5;
    for (auto _ : state) {
        if (wide)
            s = with_mul ? limits::mul_add_chain_wide(s, g_m, g_c, n) : limits::add_chain_wide(s, g_c, n);
        else
            s = with_mul ? limits::mul_add_chain(s, g_m, g_c, n) : limits::add_chain(s, g_c, n);
        benchmark::DoNotOptimize(s);
    }
    state.counters["steps"] = static_cast<double>(n);
}

// The peak rate on `threads` cores at once, each running the one-core loop in short blocks until
// the same moment: the rate is every thread's work over the time of the pass.  A fixed amount of
// work per thread would measure the slowest thread instead (on a shared machine, one whose CPU
// some other process holds), and take the rest of the machine as idle for the difference.
void run_peak(benchmark::State& state, int kind, int threads)
{
    using clock = std::chrono::steady_clock;
    const int64_t block = 20000;  // short against the window (docs/performance.md)
    const auto window = std::chrono::milliseconds(5);
    Workers& w = workers(threads);
    std::vector<int64_t> muls(threads), adds(threads);
    std::vector<double> sums(threads);
    clock::time_point stop;
    const std::function<void(int, int)> pass = [&](int part, int) {
        do {
            int64_t mu = 0, ad = 0;
            sums[part] += limits::peak(kind, g_m, g_c, block, &mu, &ad);
            muls[part] += mu;
            adds[part] += ad;
        } while (clock::now() < stop);
    };
    for (auto _ : state) {
        stop = clock::now() + window;
        w.run(pass);
        benchmark::DoNotOptimize(sums.data());
    }
    int64_t m = 0, a = 0;
    for (int p = 0; p < threads; ++p) {
        m += muls[p];
        a += adds[p];
    }
    // Per pass, as the time is.
    const double passes = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["muls"] = static_cast<double>(m) / passes;
    state.counters["adds"] = static_cast<double>(a) / passes;
}

// Of the copies (or fresh-page writes) of n elements, the fastest per element, and how it ran.
struct Best {
    double ns = 0;  // per element; 0 when nothing was measured
    int threads = 0;
    bool stream = false;
};

Best best_copy(int64_t n, bool all_cores)
{
    Best b;
    const int64_t s = limit_size(n);
    for (int p : thread_counts()) {
        if (!all_cores && p != 1) continue;
        for (bool stream : {false, true})
            if (const Result* r = fastest_copy(s, stream, p))
                if (b.ns == 0 || r->ns / s < b.ns) b = {r->ns / s, p, stream};
    }
    return b;
}

Best best_fresh_write(int64_t n)
{
    Best b;
    const int64_t s = limit_size(n);
    for (int p : thread_counts())
        if (const Result* r = fastest_fresh_write(s, p))
            if (b.ns == 0 || r->ns / s < b.ns) b = {r->ns / s, p, true};
    return b;
}

// Every lower bound on a case's time per element that the measured limits give for the scope;
// the largest binds.
std::vector<Bound> bounds(const Case& c, Scope scope)
{
    std::vector<Bound> b;
    const int64_t n = c.elements();
    const Best copy = best_copy(n, scope != Scope::one_core);
    if (copy.ns > 0) {
        std::string what = copy.stream ? "copy, streaming stores" : "copy, ordinary stores";
        if (scope != Scope::one_core) what = "copy on " + std::to_string(copy.threads) + (copy.stream ? ", streaming" : ", ordinary");
        b.push_back({what, copy.ns});
    }
    if (scope == Scope::fresh_pages) {
        const Best fresh = best_fresh_write(n);
        if (fresh.ns > 0) b.push_back({"fresh-page write on " + std::to_string(fresh.threads), fresh.ns});
    }
    const std::string peak = scope == Scope::one_core ? "limit/peak/" : "limit/peak_all/";
    const Result* ma = result("limit/latency/mul_then_add");
    const Result* ad = result("limit/latency/add");
    const Result* pm = result(peak + "mul");
    const Result* pa = result(peak + "add");
    const Result* pb = result(peak + "mul_and_add");
    if (!ma || !ad || !pm || !pa || !pb) return b;
    const double l_ma = ma->ns / ma->counters.at("steps"), l_add = ad->ns / ad->counters.at("steps");
    const double mul_ns = pm->ns / pm->counters.at("muls"), add_ns = pa->ns / pa->counters.at("adds");
    const double both_ns = pb->ns / (pb->counters.at("muls") + pb->counters.at("adds"));
    auto compute = [&](double muls, double adds) {
        return std::max({muls * mul_ns, adds * add_ns, (muls + adds) * both_ns});
    };
    const std::string peak_what = scope == Scope::one_core ? "peak mul/add rate" : "peak mul/add, all cores";
    // A chain that runs on vectors (channels in lanes) has the vector latency.  More cores do not
    // shorten a chain: this bound is the same for every scope.
    const Result* maw = result("limit/latency/mul_then_add_wide");
    const Result* adw = result("limit/latency/add_wide");
    const bool lanes = c.D >= limits::vector_doubles() && maw && adw;
    const double v_ma = lanes ? maw->ns / maw->counters.at("steps") : l_ma;
    const double v_add = lanes ? adw->ns / adw->counters.at("steps") : l_add;
    if (c.family == Family::statespace) {
        const double K = static_cast<double>(c.K);
        // Column to column, a state entry is a product, K + 1 sums (the dot product from +0.0 and
        // the input term) after it.
        b.push_back({"latency of the state chain", (v_ma + K * v_add) / c.D});
        b.push_back({peak_what, compute((K + 1) * (K + 1), K * K + 3 * K + 1)});
    } else if (c.family == Family::sections) {
        const double L = static_cast<double>(c.L);
        // Sample to sample, a section's z1 comes a sum, a product and two sums after itself
        // (y = z1 + b0 u, then (z2 - a1 y) + b1 u); the sections' chains run side by side, each a
        // sample behind the one before it.  Each section and element costs 5 products and 4 sums.
        b.push_back({"latency of a section's chain", (v_ma + 2 * v_add) / c.D});
        b.push_back({peak_what, compute(5 * L, 4 * L)});
    } else if (c.family == Family::smooth) {
        b.push_back({"latency of mul-then-add", v_ma / c.D});
        b.push_back({peak_what, compute(2, c.high ? 2 : 1)});
    } else {
        b.push_back({peak_what, compute(c.times ? 1 : 0, c.times ? 0 : 1)});
    }
    return b;
}

}  // namespace

int cpus()
{
    static const int n = zq_available_cpus();
    return n;
}

std::vector<int> thread_counts()
{
    std::vector<int> out;
    for (int p = 1; p < cpus(); p *= 2) out.push_back(p);
    out.push_back(cpus());
    return out;
}

void set_limit_sizes(const std::vector<Case>& all)
{
    std::vector<int64_t> counts;
    for (const Case& c : all) counts.push_back(c.elements());
    std::sort(counts.begin(), counts.end());
    for (int64_t n : counts)
        if (limit_size(n) == n && std::find(g_sizes.begin(), g_sizes.end(), n) == g_sizes.end())
            g_sizes.push_back(n);
}


int64_t limit_size(int64_t n)
{
    for (int64_t s : g_sizes)
        if (std::abs(static_cast<double>(s - n)) <= 0.05 * static_cast<double>(n)) return s;
    return n;
}

std::string copy_name(int64_t n, bool stream, int threads, int streams)
{
    return std::string(stream ? "limit/copy_stream/" : "limit/copy_ordinary/") + std::to_string(n) +
           "/P=" + std::to_string(threads) + (streams == 2 ? "/two_streams" : "");
}

std::vector<int> stream_counts(int threads)
{
    return threads == 1 ? std::vector<int>{1, 2} : std::vector<int>{1};
}

const Result* fastest_copy(int64_t n, bool stream, int threads)
{
    const Result* best = nullptr;
    for (int k : stream_counts(threads))
        if (const Result* r = result(copy_name(n, stream, threads, k)))
            if (best == nullptr || r->ns < best->ns) best = r;
    return best;
}

std::string fresh_name(int64_t n, int threads, bool touch_first)
{
    return "limit/fresh_write/" + std::to_string(n) + "/P=" + std::to_string(threads) +
           (touch_first ? "/touch_first" : "");
}

const Result* fastest_fresh_write(int64_t n, int threads)
{
    const Result* a = result(fresh_name(n, threads, false));
    const Result* b = result(fresh_name(n, threads, true));
    return a == nullptr ? b : b == nullptr ? a : a->ns <= b->ns ? a : b;
}

Bound binding(const Case& c, Scope scope)
{
    Bound bind{"-", 0};
    for (const Bound& x : bounds(c, scope))
        if (x.ns > bind.ns) bind = x;
    return bind;
}

void register_limits()
{
    for (bool wide : {false, true}) {
        const std::string suffix = wide ? "_wide" : "";
        benchmark::RegisterBenchmark(("limit/latency/mul_then_add" + suffix).c_str(), run_chain, true, wide)
            ->Repetitions(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("limit/latency/add" + suffix).c_str(), run_chain, false, wide)
            ->Repetitions(3)->Unit(benchmark::kMillisecond);
    }
    const struct { const char* name; int kind; } peaks[] = {
        {"mul", limits::PEAK_MUL}, {"add", limits::PEAK_ADD}, {"mul_and_add", limits::PEAK_BOTH}};
    for (const auto& k : peaks) {
        benchmark::RegisterBenchmark((std::string("limit/peak/") + k.name).c_str(), run_peak, k.kind, 1)
            ->Repetitions(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("limit/peak_all/") + k.name).c_str(), run_peak, k.kind, cpus())
            ->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    for (int64_t n : g_sizes)
        for (int p : thread_counts()) {
            for (bool stream : {false, true})
                for (int k : stream_counts(p)) {
                    const int64_t iters =
                        std::max<int64_t>(2, static_cast<int64_t>(std::ceil(kMinBytes / (16.0 * n))));
                    benchmark::RegisterBenchmark(copy_name(n, stream, p, k).c_str(), run_copy, n, stream, p, k)
                        ->Iterations(iters)->Repetitions(2)->UseRealTime()->Unit(benchmark::kMillisecond);
                }
            const int64_t iters = std::max<int64_t>(2, static_cast<int64_t>(std::ceil(kMinBytes / (8.0 * n))));
            for (bool touch_first : {false, true})
                benchmark::RegisterBenchmark(fresh_name(n, p, touch_first).c_str(), run_fresh_write, n, p, touch_first)
                    ->Iterations(iters)->Repetitions(2)->UseRealTime()->Unit(benchmark::kMillisecond);
        }
}

}  // namespace bench
