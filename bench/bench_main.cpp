// Benchmarks: each function called through the embedded host as a host calls it (the whole
// mexFunction call, outputs made by the host and released after it), on one thread and on the
// threads it chooses, into reused blocks (warm) and into fresh pages (cold); the plain loops as
// the baseline; and the machine's limits, on one core and on all of them, all measured in one
// run; tables of ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "host.hpp"
#include "limits.hpp"
#include "reference.hpp"
#include "threads.h"
#include "workers.hpp"

namespace {

using mexhost::Array;

const double kMinBytes = 100e6;  // every case moves at least this much in its measured run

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

double* data(const Array& a) { return static_cast<double*>(zqh_data(a.get())); }

// A buffer of doubles, touched once, for the plain loops and the copies: aligned and with huge
// pages from 4 MiB on, as the embedded host makes its blocks, so that the limits and the
// baseline see the same memory as the functions.  With small_pages: ordinary pages only, as a
// fresh block from a C library's malloc.
struct Buffer {
    std::unique_ptr<double, void (*)(void*)> p{nullptr, free};
    explicit Buffer(size_t n, bool small_pages = false)
    {
        const size_t bytes = std::max<size_t>(n, 1) * sizeof(double);
        const bool huge = bytes >= (size_t(4) << 20);
        void* q = nullptr;
        if (posix_memalign(&q, huge ? size_t(2) << 20 : 4096, bytes) != 0)
            abort();
        if (huge || small_pages)
            madvise(q, (bytes + 4095) / 4096 * 4096, small_pages ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
        memset(q, 0, bytes);
        p.reset(static_cast<double*>(q));
    }
    double* get() const { return p.get(); }
};

// Gives the whole pages of [p, p + n) back to the system, as a host's allocator does with a large
// block it frees: the next write to them takes a page fault and a zeroed page, as a fresh block
// does.  The mapping stays, so the same addresses can be handed out again.
// advice, if not 0, is given to the same pages first (MADV_NOHUGEPAGE: the next touch maps
// ordinary pages, as a fresh block from malloc has; MADV_HUGEPAGE: huge pages again).
void drop_pages(double* p, size_t n, int advice = 0)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(p + n) / page * page;
    if (end <= begin) return;
    if (advice != 0) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// Maps the whole pages of [p, p + n) for writing, as a first write would.
void populate(double* p, size_t n)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(p + n) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

// The thread counts the all-core limits are measured with: 1, 2, 4, 8, ... and every CPU.
const int g_cpus = zq_available_cpus();
std::vector<int> thread_counts()
{
    std::vector<int> out;
    for (int p = 1; p < g_cpus; p *= 2) out.push_back(p);
    out.push_back(g_cpus);
    return out;
}

Workers& workers(int count)
{
    static std::map<int, std::unique_ptr<Workers>> pools;
    std::unique_ptr<Workers>& w = pools[count];
    if (!w) w.reset(new Workers(count));
    return *w;
}

// The value of ZQ_NUM_THREADS the run was started with, restored after the one-thread cases.
const char* const g_user_threads = getenv("ZQ_NUM_THREADS");
std::string g_user_threads_saved = g_user_threads ? g_user_threads : "";

void set_one_thread(bool one)
{
    if (one)
        setenv("ZQ_NUM_THREADS", "1", 1);
    else if (g_user_threads != nullptr)
        setenv("ZQ_NUM_THREADS", g_user_threads_saved.c_str(), 1);
    else
        unsetenv("ZQ_NUM_THREADS");
}

// --- the cases -------------------------------------------------------------------------------

enum class Family { statespace, smooth, bcast };

struct Case {
    std::string name;
    Family family;
    int64_t D = 0, K = 0, T = 0;  // state-space and smoothing
    bool high = false;            // smoothing
    int kind = 0;                 // broadcast: 0 row, 1 column, 2 scalar
    bool times = false;           // broadcast
    int64_t M = 0, N = 0;         // broadcast
    bool baseline = true;         // measure the plain loops too
    int64_t elements() const { return family == Family::bcast ? M * N : D * T; }
    int64_t bytes_moved() const { return elements() * 16; }
};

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
            for (int kind : {0, 1, 2}) {
                Case c;
                c.family = Family::bcast;
                c.times = times;
                c.kind = kind;
                c.M = c.N = size;
                static const char* kinds[] = {"row", "column", "scalar"};
                c.name = std::string(times ? "bcast_times/" : "bcast_plus/") + kinds[kind] + "/" +
                         std::to_string(size) + "x" + std::to_string(size);
                out.push_back(c);
            }
    // Doubling series, for the growth in T, in D and in K.
    for (int64_t f : {2, 4}) {
        Case c;
        c.family = Family::smooth;
        c.D = 64;
        c.T = cols_for(64) * f;
        c.baseline = false;
        c.name = "series/expsmooth_low/D=64/T=" + std::to_string(f) + "T0";
        out.push_back(c);
    }
    for (int64_t D : {128, 256}) {
        Case c;
        c.family = Family::statespace;
        c.D = D;
        c.K = 4;
        c.T = cols_for(64);
        c.baseline = false;
        c.name = "series/statespace/D=" + std::to_string(D) + "/K=4";
        out.push_back(c);
    }
    for (int64_t K : {8, 16}) {
        Case c;
        c.family = Family::statespace;
        c.D = 64;
        c.K = K;
        c.T = cols_for(64);
        c.baseline = false;
        c.name = "series/statespace/D=64/K=" + std::to_string(K);
        out.push_back(c);
    }
    return out;
}

// Inputs of a case, made once per benchmark.
struct Inputs {
    std::vector<Array> arrays;
    std::vector<const mxArray*> list() const
    {
        std::vector<const mxArray*> l;
        for (const Array& a : arrays) l.push_back(a.get());
        return l;
    }
};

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
    } else if (c.family == Family::smooth) {
        in.arrays.push_back(filled(1, 1, 0.9));
        in.arrays.push_back(random_matrix(c.D, c.T, 3));
        in.arrays.push_back(random_matrix(c.D, 1, 4));
    } else {
        in.arrays.push_back(random_matrix(c.M, c.N, 5));
        const size_t rows = c.kind == 1 ? c.M : 1, cols = c.kind == 0 ? c.N : 1;
        in.arrays.push_back(random_matrix(rows, cols, 6));
    }
    return in;
}

std::string function_of(const Case& c)
{
    if (c.family == Family::statespace) return "zq_statefilter_stream";
    if (c.family == Family::smooth) return c.high ? "zq_expsmooth_high" : "zq_expsmooth_low";
    return c.times ? "zq_bcast_times" : "zq_bcast_plus";
}

// The threads a call of this case runs on, as the function chooses them (threads.h) under the
// cap that the environment gives now.
int threads_of(const Case& c)
{
    const int32_t cap = zq_thread_cap();
    const auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    if (c.family == Family::statespace) return zq_filter_threads(i32(c.D), i32(c.K), i32(c.T), cap);
    if (c.family == Family::smooth) return zq_smooth_threads(i32(c.D), i32(c.T), cap);
    return zq_bcast_threads(i32(c.M), i32(c.N), cap);
}

int64_t iterations_for(const Case& c)
{
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(kMinBytes / c.bytes_moved())));
}

// How a case is run: on one thread (ZQ_NUM_THREADS=1) or on the threads it chooses; into blocks
// that the host keeps and hands out again (warm) or into fresh pages each call (cold: the pages
// of each call's Y go back to the system, outside the timing, before the next call, and come
// back as ordinary 4 KiB pages, as in a fresh block from malloc in a host that makes a new block
// for every output).
struct Mode {
    bool one_thread;
    bool cold;
    const char* prefix() const { return one_thread ? "ours/1/" : cold ? "ours/cold/" : "ours/warm/"; }
};

void run_ours(benchmark::State& state, const Case& c, Mode mode)
{
    mexhost::Module* m = mexhost::require_function(ZQ_MEX_DIR, function_of(c), ZQ_MEX_EXTENSION);
    const Inputs in = make_inputs(c);
    const std::vector<const mxArray*> args = in.list();
    const int nlhs = c.family == Family::bcast ? 1 : 2;
    const size_t n = static_cast<size_t>(c.elements());
    std::set<double*> dropped;  // the blocks whose pages a cold run gave back
    int64_t unseen = 0;         // timed cold calls given a block not among them
    const auto drop = [&](const mexhost::CallResult& r) {
        double* y = data(r.outputs[0]);
        drop_pages(y, n, MADV_NOHUGEPAGE);
        dropped.insert(y);
    };
    set_one_thread(mode.one_thread);
    state.counters["threads"] = threads_of(c);
    // One call first, untimed: it brings the host's blocks of this size into use, as any host's
    // memory manager has them after the first calls of a session.
    {
        mexhost::CallResult first = mexhost::call(m, nlhs, args);
        if (!first.ok) {
            state.SkipWithError("the call failed");
            set_one_thread(false);
            return;
        }
        if (mode.cold) drop(first);
    }
    // The host hands out the oldest kept block of the size, and earlier runs may have left several
    // (inputs among them): calls until a block comes back, so that every one of them is fresh.
    for (int k = 0; mode.cold && k < 64; ++k) {
        mexhost::CallResult r = mexhost::call(m, nlhs, args);
        if (!r.ok) break;
        const bool seen = dropped.count(data(r.outputs[0])) != 0;
        drop(r);
        if (seen) break;
    }
    for (auto _ : state) {
        mexhost::CallResult r = mexhost::call(m, nlhs, args);
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.outputs.data());
        if (mode.cold) {
            state.PauseTiming();
            if (dropped.count(data(r.outputs[0])) == 0) ++unseen;
            drop(r);
            r.outputs.clear();
            state.ResumeTiming();
        }
    }
    // The host still keeps these blocks: huge pages again, mapped now (outside any timing), so that
    // the cases after this one find them as the warm runs left them.  madvise, not a write: a
    // block the host has released since is refused, not written.
    for (double* y : dropped) {
        drop_pages(y, n, MADV_HUGEPAGE);
        populate(y, n);
    }
    if (mode.cold) state.counters["unseen"] = static_cast<double>(unseen);
    set_one_thread(false);
}

// The baseline: the reference (tests/reference.hpp), the documented arithmetic written plainly,
// on one thread, into outputs already allocated.
void run_plain(benchmark::State& state, const Case& c)
{
    const Inputs in = make_inputs(c);
    const std::vector<const mxArray*> args = in.list();
    auto arg = [&](int i) { return static_cast<const double*>(zqh_data(args[i])); };
    const auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    Buffer y(static_cast<size_t>(c.elements()));
    if (c.family == Family::statespace) {
        Buffer z(c.D * c.K);
        for (auto _ : state) {
            reference::statefilter(arg(0), arg(1), arg(2), arg(3)[0], arg(4), arg(5), y.get(), z.get(), i32(c.D),
                                   i32(c.K), i32(c.T));
            benchmark::ClobberMemory();
        }
    } else if (c.family == Family::smooth) {
        Buffer s(c.D);
        for (auto _ : state) {
            reference::expsmooth(c.high, arg(0)[0], arg(1), arg(2), y.get(), s.get(), i32(c.D), i32(c.T));
            benchmark::ClobberMemory();
        }
    } else {
        const reference::Route route = c.kind == 0   ? reference::Route::row
                                       : c.kind == 1 ? reference::Route::column
                                                     : reference::Route::scalar;
        for (auto _ : state) {
            reference::bcast(c.times, route, arg(0), arg(1), y.get(), i32(c.M), i32(c.N));
            benchmark::ClobberMemory();
        }
    }
}

// --- the limits ------------------------------------------------------------------------------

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
// stores, each range in one pass or both its halves at once (streams, limits.hpp).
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
    const int64_t block = 20000;                      // about 50 microseconds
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

// --- collecting the results ------------------------------------------------------------------

struct Result {
    double ns = 0;  // real time per iteration
    std::map<std::string, double> counters;
};
std::map<std::string, Result> g_results;

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            Result res;
            res.ns = r.GetAdjustedRealTime() * scale(r.time_unit);
            for (const auto& kv : r.counters) res.counters[kv.first] = kv.second.value;
            // Of repeated runs, the fastest: the least disturbed by the rest of the machine.
            auto it = g_results.find(r.run_name.function_name);
            if (it == g_results.end() || res.ns < it->second.ns)
                g_results[r.run_name.function_name] = res;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double scale(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kNanosecond: return 1;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
        }
        return 1;
    }
};

const Result* result(const std::string& name)
{
    auto it = g_results.find(name);
    return it == g_results.end() ? nullptr : &it->second;
}

std::string copy_name(int64_t n, bool stream, int threads, int streams = 1)
{
    return std::string(stream ? "limit/copy_stream/" : "limit/copy_ordinary/") + std::to_string(n) +
           "/P=" + std::to_string(threads) + (streams == 2 ? "/two_streams" : "");
}

// One core copies in one pass and in two at once (whichever is faster is its limit); on several
// threads every thread's range is one more pair of streams already.
std::vector<int> stream_counts(int threads)
{
    return threads == 1 ? std::vector<int>{1, 2} : std::vector<int>{1};
}

// The fastest of the copies of n on `threads` threads with this kind of store, or null.
const Result* fastest_copy(int64_t n, bool stream, int threads)
{
    const Result* best = nullptr;
    for (int k : stream_counts(threads))
        if (const Result* r = result(copy_name(n, stream, threads, k)))
            if (best == nullptr || r->ns < best->ns) best = r;
    return best;
}

std::string fresh_name(int64_t n, int threads, bool touch_first = false)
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

// The sizes the copies are measured at: a case takes the limits of the size within 5% of its
// own, so that nearly equal cases share one set of runs.
std::vector<int64_t> g_sizes;

int64_t limit_size(int64_t n)
{
    for (int64_t s : g_sizes)
        if (std::abs(static_cast<double>(s - n)) <= 0.05 * static_cast<double>(n)) return s;
    return n;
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

struct Bound {
    std::string what;
    double ns = 0;  // per element
};

// The scope of a set of limits: one core; all cores, the output blocks reused; all cores, the
// output written into fresh pages.
enum class Scope { one_core, all_cores, fresh_pages };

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
    } else if (c.family == Family::smooth) {
        b.push_back({"latency of mul-then-add", v_ma / c.D});
        b.push_back({peak_what, compute(2, c.high ? 2 : 1)});
    } else {
        b.push_back({peak_what, compute(c.times ? 1 : 0, c.times ? 0 : 1)});
    }
    return b;
}

Bound binding(const Case& c, Scope scope)
{
    Bound bind{"-", 0};
    for (const Bound& x : bounds(c, scope))
        if (x.ns > bind.ns) bind = x;
    return bind;
}

double gbs(double bytes, const Result* r) { return r ? bytes / r->ns : 0; }

void print_tables(const std::vector<Case>& all)
{
    printf("\nOne thread (ZQ_NUM_THREADS=1), blocks reused (widest vectors %s; ns per element of X)\n",
           limits::vector_name());
    printf("%-34s %9s  %-28s %9s %9s %9s %9s\n", "case", "ns/el", "binding limit, one core", "limit", "fraction",
           "plain", "speed-up");
    for (const Case& c : all) {
        const Result* ours = result("ours/1/" + c.name);
        if (ours == nullptr) continue;
        const double ns = ours->ns / c.elements();
        const Bound bind = binding(c, Scope::one_core);
        const Result* pl = result("plain/" + c.name);
        char plain_ns[32] = "-", speedup[32] = "-";
        if (pl != nullptr) {
            snprintf(plain_ns, sizeof plain_ns, "%.4f", pl->ns / c.elements());
            snprintf(speedup, sizeof speedup, "%.2fx", pl->ns / ours->ns);
        }
        printf("%-34s %9.4f  %-28s %9.4f %9.2f %9s %9s\n", c.name.c_str(), ns, bind.what.c_str(), bind.ns,
               bind.ns > 0 ? bind.ns / ns : 0.0, plain_ns, speedup);
    }

    printf("\nThe threads each call chooses (thr), ZQ_NUM_THREADS %s; warm: blocks reused, cold: fresh pages each "
           "call\n", g_user_threads ? g_user_threads : "unset");
    printf("%-34s %3s %8s %6s  %-24s %7s %5s  %8s  %-22s %7s %5s\n", "case", "thr", "warm", "1-core",
           "binding limit, all cores", "limit", "frac", "cold", "binding limit, cold", "limit", "frac");
    for (const Case& c : all) {
        const Result* warm = result("ours/warm/" + c.name);
        const Result* cold = result("ours/cold/" + c.name);
        if (warm == nullptr || cold == nullptr) continue;
        const double w = warm->ns / c.elements(), k = cold->ns / c.elements();
        const Bound one = binding(c, Scope::one_core), allc = binding(c, Scope::all_cores),
                    fresh = binding(c, Scope::fresh_pages);
        const auto frac = [](const Bound& b, double ns) { return b.ns > 0 ? b.ns / ns : 0.0; };
        printf("%-34s %3d %8.4f %6.2f  %-24s %7.4f %5.2f  %8.4f  %-22s %7.4f %5.2f\n", c.name.c_str(),
               static_cast<int>(warm->counters.at("threads")), w, frac(one, w), allc.what.c_str(), allc.ns,
               frac(allc, w), k, fresh.what.c_str(), fresh.ns, frac(fresh, k));
    }
    printf("(warm and cold: ns per element; 1-core: the one-core binding limit over warm; frac: the limit over the "
           "time)\n");

    printf("\nLimits measured: ");
    for (const char* w : {"", "_wide"}) {
        const std::string s = w;
        if (const Result* r = result("limit/latency/mul_then_add" + s))
            printf("mul-then-add latency%s %.3f ns; ", s.empty() ? "" : " (vectors)", r->ns / r->counters.at("steps"));
        if (const Result* r = result("limit/latency/add" + s))
            printf("add latency%s %.3f ns; ", s.empty() ? "" : " (vectors)", r->ns / r->counters.at("steps"));
    }
    printf("\n");
    for (const char* scope : {"peak", "peak_all"}) {
        const std::string p = std::string("limit/") + scope + "/";
        printf("  %-26s", scope == std::string("peak") ? "peak rate, one core:" :
                          ("peak rate, " + std::to_string(g_cpus) + " cores:").c_str());
        if (const Result* r = result(p + "mul")) printf("  %7.2f mul/ns", r->counters.at("muls") / r->ns);
        if (const Result* r = result(p + "add")) printf("  %7.2f add/ns", r->counters.at("adds") / r->ns);
        if (const Result* r = result(p + "mul_and_add"))
            printf("  %7.2f mul+add/ns together", (r->counters.at("muls") + r->counters.at("adds")) / r->ns);
        printf("\n");
    }
    const int64_t big = limit_size(int64_t(4096) * 4096);
    printf("  128 MiB by thread count, GB/s   ");
    for (int p : thread_counts()) printf(" %7d", p);
    printf("\n");
    const struct { const char* what; bool fresh, stream; double bytes; } rows[] = {
        {"copy, ordinary stores (read + written)", false, false, 16.0},
        {"copy, streaming stores (read + written)", false, true, 16.0},
        {"streaming write into fresh pages", true, true, 8.0},
    };
    for (const auto& row : rows) {
        printf("    %-40s", row.what);
        for (int p : thread_counts())
            printf(" %7.2f", gbs(row.bytes * big, row.fresh ? fastest_fresh_write(big, p) : fastest_copy(big, row.stream, p)));
        printf("\n");
    }

    printf("\nGrowth over doublings, one thread (time per call, and its ratio to the first of the series)\n");
    struct Series { const char* title; std::vector<std::string> names; };
    const std::vector<Series> series = {
        {"expsmooth_low D=64, T doubling", {"expsmooth_low/D=64", "series/expsmooth_low/D=64/T=2T0",
                                             "series/expsmooth_low/D=64/T=4T0"}},
        {"statespace K=4, D doubling", {"statespace/D=64/K=4", "series/statespace/D=128/K=4",
                                         "series/statespace/D=256/K=4"}},
        {"statespace D=64, K doubling", {"statespace/D=64/K=4", "series/statespace/D=64/K=8",
                                          "series/statespace/D=64/K=16"}},
    };
    for (const Series& s : series) {
        printf("  %-30s", s.title);
        double first = 0;
        for (const std::string& n : s.names) {
            const Result* r = result("ours/1/" + n);
            if (r == nullptr) { printf("  (missing)"); continue; }
            if (first == 0) first = r->ns;
            printf("  %9.2f ms (x%.2f)", r->ns / 1e6, r->ns / first);
        }
        printf("\n");
    }
    printf("  (D*K^2 grows x4 and x16 over the K series; the adds per element, K^2+3K+1, x3.07 and x10.5)\n");
}

// The machine's limits.  Registered before, between and after the cases: on a shared machine
// each is taken as the best of all its runs, the least disturbed.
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
        benchmark::RegisterBenchmark((std::string("limit/peak_all/") + k.name).c_str(), run_peak, k.kind, g_cpus)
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

}  // namespace

int main(int argc, char** argv)
{
    zqh_set_checking(0);
    benchmark::Initialize(&argc, argv);

    const std::vector<Case> all = cases();
    std::vector<int64_t> counts;
    for (const Case& c : all) counts.push_back(c.elements());
    std::sort(counts.begin(), counts.end());
    for (int64_t n : counts)
        if (limit_size(n) == n && std::find(g_sizes.begin(), g_sizes.end(), n) == g_sizes.end())
            g_sizes.push_back(n);

    register_limits();
    size_t registered = 0;
    for (const Case& c : all) {
        // Limits at every quarter of the cases too.
        if (++registered % ((all.size() + 3) / 4) == 0 && registered < all.size())
            register_limits();
        const int64_t iters = std::max<int64_t>(3, iterations_for(c));
        for (Mode mode : {Mode{true, false}, Mode{false, false}, Mode{false, true}})
            benchmark::RegisterBenchmark((mode.prefix() + c.name).c_str(), run_ours, c, mode)
                ->Iterations(iters)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
        if (c.baseline)
            benchmark::RegisterBenchmark(("plain/" + c.name).c_str(), run_plain, c)
                ->Iterations(std::max<int64_t>(1, iterations_for(c)))->Repetitions(2)->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }

    register_limits();

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_tables(all);
    benchmark::Shutdown();
    return 0;
}
