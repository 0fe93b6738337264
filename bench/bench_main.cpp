// Benchmarks: each function called through the embedded host as a host calls it (the whole
// mexFunction call, outputs made by the host and released after it), the plain loops as the
// baseline, and the machine's limits, all measured in one run; a table of ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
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

#include "host.hpp"
#include "limits.hpp"
#include "plain.hpp"

namespace {

using mexhost::Array;

const double kMinBytes = 100e6;  // every case moves at least this much in its measured run

mexhost::Module* module(const std::string& function)
{
    static std::map<std::string, mexhost::Module*> opened;
    auto it = opened.find(function);
    if (it != opened.end())
        return it->second;
    std::string error;
    mexhost::Module* m = mexhost::open_module(std::string(ZQ_MEX_DIR) + "/" + function + ZQ_MEX_EXTENSION, &error);
    if (m == nullptr) {
        fprintf(stderr, "%s\n", error.c_str());
        exit(1);
    }
    opened[function] = m;
    return m;
}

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
// baseline see the same memory as the functions.
struct Buffer {
    std::unique_ptr<double, void (*)(void*)> p{nullptr, free};
    explicit Buffer(size_t n)
    {
        const size_t bytes = std::max<size_t>(n, 1) * sizeof(double);
        const bool huge = bytes >= (size_t(4) << 20);
        void* q = nullptr;
        if (posix_memalign(&q, huge ? size_t(2) << 20 : 64, bytes) != 0)
            abort();
        if (huge)
            madvise(q, (bytes + 4095) / 4096 * 4096, MADV_HUGEPAGE);
        memset(q, 0, bytes);
        p.reset(static_cast<double*>(q));
    }
    double* get() const { return p.get(); }
};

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

int64_t iterations_for(const Case& c)
{
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(kMinBytes / c.bytes_moved())));
}

void run_ours(benchmark::State& state, const Case& c)
{
    mexhost::Module* m = module(function_of(c));
    const Inputs in = make_inputs(c);
    const std::vector<const mxArray*> args = in.list();
    const int nlhs = c.family == Family::bcast ? 1 : 2;
    // One call first, untimed: it brings the host's blocks of this size into use, as any host's
    // memory manager has them after the first calls of a session.
    if (!mexhost::call(m, nlhs, args).ok) {
        state.SkipWithError("the call failed");
        return;
    }
    for (auto _ : state) {
        mexhost::CallResult r = mexhost::call(m, nlhs, args);
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.outputs.data());
    }
}

void run_plain(benchmark::State& state, const Case& c)
{
    const Inputs in = make_inputs(c);
    const std::vector<const mxArray*> args = in.list();
    auto arg = [&](int i) { return static_cast<const double*>(zqh_data(args[i])); };
    Buffer y(static_cast<size_t>(c.elements()));
    if (c.family == Family::statespace) {
        Buffer z(c.D * c.K), ro(c.D), ft(c.D), pr(c.D * c.K), it(c.D * c.K);
        for (auto _ : state) {
            plain::statefilter(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), y.get(), z.get(), ro.get(), ft.get(),
                               pr.get(), it.get(), c.D, c.K, c.T);
            benchmark::ClobberMemory();
        }
    } else if (c.family == Family::smooth) {
        Buffer s(c.D);
        for (auto _ : state) {
            plain::expsmooth(c.high, arg(0)[0], arg(1), arg(2), y.get(), s.get(), c.D, c.T);
            benchmark::ClobberMemory();
        }
    } else {
        for (auto _ : state) {
            plain::bcast(c.kind, c.times, arg(1), arg(0), y.get(), c.M, c.N);
            benchmark::ClobberMemory();
        }
    }
}

// --- the limits ------------------------------------------------------------------------------

void run_copy(benchmark::State& state, int64_t n, bool stream)
{
    Buffer src(n), dst(n);
    for (auto _ : state) {
        limits::copy(src.get(), dst.get(), n, stream);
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

void run_peak(benchmark::State& state, int kind)
{
    const int64_t n = 2000000;
    int64_t muls = 0, adds = 0;
    for (auto _ : state) {
        double s = limits::peak(kind, g_m, g_c, n, &muls, &adds);
        benchmark::DoNotOptimize(s);
    }
    state.counters["muls"] = static_cast<double>(muls);
    state.counters["adds"] = static_cast<double>(adds);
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

std::string copy_name(int64_t n, bool stream)
{
    return std::string(stream ? "limit/copy_stream/" : "limit/copy_ordinary/") + std::to_string(n);
}

struct Bound {
    std::string what;
    double ns = 0;  // per element
};

// Every lower bound on a case's time per element that the measured limits give; the largest
// binds.
std::vector<Bound> bounds(const Case& c)
{
    std::vector<Bound> b;
    const int64_t n = c.elements();
    if (const Result* r = result(copy_name(n, false))) b.push_back({"copy, ordinary stores", r->ns / n});
    if (const Result* r = result(copy_name(n, true))) b.push_back({"copy, streaming stores", r->ns / n});
    // Only the faster copy is a bound.
    if (b.size() == 2) {
        if (b[0].ns > b[1].ns) b.erase(b.begin()); else b.pop_back();
    }
    const Result* ma = result("limit/latency/mul_then_add");
    const Result* ad = result("limit/latency/add");
    const Result* pm = result("limit/peak/mul");
    const Result* pa = result("limit/peak/add");
    const Result* pb = result("limit/peak/mul_and_add");
    if (!ma || !ad || !pm || !pa || !pb) return b;
    const double l_ma = ma->ns / ma->counters.at("steps"), l_add = ad->ns / ad->counters.at("steps");
    const double mul_ns = pm->ns / pm->counters.at("muls"), add_ns = pa->ns / pa->counters.at("adds");
    const double both_ns = pb->ns / (pb->counters.at("muls") + pb->counters.at("adds"));
    auto compute = [&](double muls, double adds) {
        return std::max({muls * mul_ns, adds * add_ns, (muls + adds) * both_ns});
    };
    // A chain that runs on vectors (channels in lanes) has the vector latency.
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
        b.push_back({"peak mul/add rate", compute((K + 1) * (K + 1), K * K + 3 * K + 1)});
    } else if (c.family == Family::smooth) {
        b.push_back({"latency of mul-then-add", v_ma / c.D});
        b.push_back({"peak mul/add rate", compute(2, c.high ? 2 : 1)});
    } else {
        b.push_back({"peak mul/add rate", compute(c.times ? 1 : 0, c.times ? 0 : 1)});
    }
    return b;
}

void print_table(const std::vector<Case>& all)
{
    printf("\nRatios of this run (%s, widest vectors %s; ns per element of X)\n", "zq benchmarks",
           limits::vector_name());
    printf("%-34s %9s  %-28s %9s %9s %9s %9s\n", "case", "ns/el", "binding limit", "limit", "fraction",
           "plain", "speed-up");
    for (const Case& c : all) {
        const Result* ours = result("ours/" + c.name);
        if (ours == nullptr) continue;
        const double ns = ours->ns / c.elements();
        std::vector<Bound> b = bounds(c);
        Bound bind{"-", 0};
        for (const Bound& x : b)
            if (x.ns > bind.ns) bind = x;
        const Result* pl = result("plain/" + c.name);
        char plain_ns[32] = "-", speedup[32] = "-";
        if (pl != nullptr) {
            snprintf(plain_ns, sizeof plain_ns, "%.4f", pl->ns / c.elements());
            snprintf(speedup, sizeof speedup, "%.2fx", pl->ns / ours->ns);
        }
        printf("%-34s %9.4f  %-28s %9.4f %9.2f %9s %9s\n", c.name.c_str(), ns, bind.what.c_str(), bind.ns,
               bind.ns > 0 ? bind.ns / ns : 0.0, plain_ns, speedup);
    }
    printf("\nLimits measured: ");
    for (const char* w : {"", "_wide"}) {
        const std::string s = w;
        if (const Result* r = result("limit/latency/mul_then_add" + s))
            printf("mul-then-add latency%s %.3f ns; ", s.empty() ? "" : " (vectors)", r->ns / r->counters.at("steps"));
        if (const Result* r = result("limit/latency/add" + s))
            printf("add latency%s %.3f ns; ", s.empty() ? "" : " (vectors)", r->ns / r->counters.at("steps"));
    }
    if (const Result* r = result("limit/peak/mul")) printf("peak %.2f mul/ns; ", r->counters.at("muls") / r->ns);
    if (const Result* r = result("limit/peak/add")) printf("peak %.2f add/ns; ", r->counters.at("adds") / r->ns);
    if (const Result* r = result("limit/peak/mul_and_add"))
        printf("together %.2f mul+add/ns\n", (r->counters.at("muls") + r->counters.at("adds")) / r->ns);
    const int64_t big = 4096 * 4096;
    if (const Result* o = result(copy_name(big, false)))
        if (const Result* s = result(copy_name(big, true)))
            printf("Copy of 128 MiB: %.2f GB/s ordinary stores, %.2f GB/s streaming stores (bytes read + written)\n",
                   16.0 * big / o->ns, 16.0 * big / s->ns);

    printf("\nGrowth over doublings (time per call, and its ratio to the first of the series)\n");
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
            const Result* r = result("ours/" + n);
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
void register_limits(const std::set<int64_t>& sizes)
{
    for (bool wide : {false, true}) {
        const std::string suffix = wide ? "_wide" : "";
        benchmark::RegisterBenchmark(("limit/latency/mul_then_add" + suffix).c_str(), run_chain, true, wide)
            ->Repetitions(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("limit/latency/add" + suffix).c_str(), run_chain, false, wide)
            ->Repetitions(3)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("limit/peak/mul", run_peak, int(limits::PEAK_MUL))
        ->Repetitions(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("limit/peak/add", run_peak, int(limits::PEAK_ADD))
        ->Repetitions(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("limit/peak/mul_and_add", run_peak, int(limits::PEAK_BOTH))
        ->Repetitions(3)->Unit(benchmark::kMillisecond);
    for (int64_t n : sizes)
        for (bool stream : {false, true}) {
            const int64_t iters = std::max<int64_t>(2, static_cast<int64_t>(std::ceil(kMinBytes / (16.0 * n))));
            benchmark::RegisterBenchmark(copy_name(n, stream).c_str(), run_copy, n, stream)
                ->Iterations(iters)->Repetitions(3)->ReportAggregatesOnly(false)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    zqh_set_checking(0);
    benchmark::Initialize(&argc, argv);

    const std::vector<Case> all = cases();
    std::set<int64_t> sizes;
    for (const Case& c : all) sizes.insert(c.elements());

    register_limits(sizes);
    size_t registered = 0;
    for (const Case& c : all) {
        if (++registered == all.size() / 2)
            register_limits(sizes);
        const int64_t iters = std::max<int64_t>(3, iterations_for(c));
        benchmark::RegisterBenchmark(("ours/" + c.name).c_str(), run_ours, c)
            ->Iterations(iters)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
        if (c.baseline)
            benchmark::RegisterBenchmark(("plain/" + c.name).c_str(), run_plain, c)
                ->Iterations(std::max<int64_t>(1, iterations_for(c)))->Repetitions(2)->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }

    register_limits(sizes);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_table(all);
    benchmark::Shutdown();
    return 0;
}
