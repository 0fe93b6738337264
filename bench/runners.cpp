#include "runners.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <set>
#include <string>

#include "buffers.hpp"
#include "reference.hpp"

namespace bench {

using mexhost::Array;

namespace {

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

}  // namespace

const char* user_thread_limit()
{
    return g_user_threads;
}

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
    // Earlier runs may have left the host several kept blocks of this size (inputs among them),
    // and it hands them out in turn, the earliest released first (the order mexhost.h states): so
    // once a block comes back, every one of them has passed through a call and been dropped.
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
    } else if (c.family == Family::sections) {
        Buffer z(c.D * 2 * c.L);
        for (auto _ : state) {
            reference::sosfilter(arg(0), i32(c.L), arg(1), arg(2), y.get(), z.get(), i32(c.D), i32(c.T));
            benchmark::ClobberMemory();
        }
    } else if (c.family == Family::smooth) {
        Buffer s(c.D);
        for (auto _ : state) {
            reference::expsmooth(c.high, arg(0)[0], arg(1), arg(2), y.get(), s.get(), i32(c.D), i32(c.T));
            benchmark::ClobberMemory();
        }
    } else {
        for (auto _ : state) {
            reference::bcast(c.times, c.route, arg(0), arg(1), y.get(), i32(c.M), i32(c.N));
            benchmark::ClobberMemory();
        }
    }
}

}  // namespace bench
