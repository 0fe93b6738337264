// Benchmarks: each function called through the embedded host as a host calls it (the whole
// mexFunction call, outputs made by the host and released after it), on one thread and on the
// threads it chooses, into reused blocks (warm) and into fresh pages (cold); the reference as the
// baseline; and the machine's limits, on one core and on all of them, all measured in one run;
// tables of ratios at the end.
//   cases.*     what is measured: the cases and their inputs
//   runners.*   how a case runs: the function's calls, and the baseline
//   limits.*    what the machine allows (loops in limit_loops.*), and the bounds it puts on a case
//   report.*    the results and the tables
//   sweep.*     the shape sweep, after the tables: --sweep-only runs it alone, --sweep-quick a
//               subset of it, --no-sweep leaves it out
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "cases.hpp"
#include "limits.hpp"
#include "report.hpp"
#include "runners.hpp"
#include "sweep.hpp"

using namespace bench;

int main(int argc, char** argv)
{
    zqh_set_checking(0);
    bool sweep = true, sweep_only = false, quick = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--sweep-only") == 0) sweep_only = true;
        else if (strcmp(argv[i], "--sweep-quick") == 0) quick = true;
        else if (strcmp(argv[i], "--no-sweep") == 0) sweep = false;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    if (sweep_only) {
        run_sweep(quick);
        return 0;
    }
    benchmark::Initialize(&argc, argv);

    const std::vector<Case> all = cases();
    set_limit_sizes(all);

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
    if (sweep) run_sweep(quick);
    benchmark::Shutdown();
    return 0;
}
