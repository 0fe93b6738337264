// How a case runs: the function's whole calls through the embedded host, on one thread or on
// the threads it chooses, into warm or cold blocks; and the baseline, the reference.
#ifndef ZQ_BENCH_RUNNERS_HPP
#define ZQ_BENCH_RUNNERS_HPP

#include <benchmark/benchmark.h>

#include "cases.hpp"

namespace bench {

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

void run_ours(benchmark::State& state, const Case& c, Mode mode);

// The baseline: the reference (tests/reference.hpp), the documented arithmetic written plainly,
// on one thread, into outputs already allocated.
void run_plain(benchmark::State& state, const Case& c);

// The value of ZQ_NUM_THREADS that the run was started with, or null.
const char* user_thread_limit();

}  // namespace bench

#endif
