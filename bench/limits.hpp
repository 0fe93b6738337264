// What the machine allows, measured in the same run as the cases (limit_loops.hpp): copies and
// fresh-page writes on 1, 2, 4, ... and every CPU, the latency of dependent arithmetic and the
// peak rates; and from their results, the lower bounds on a case's time per element.
#ifndef ZQ_BENCH_LIMITS_HPP
#define ZQ_BENCH_LIMITS_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "cases.hpp"
#include "report.hpp"

namespace bench {

// The CPUs of the run, and the thread counts the all-core limits are measured with: 1, 2, 4, 8,
// ... and every CPU.
int cpus();
std::vector<int> thread_counts();

// The sizes the copies are measured at, from the cases': a case takes the limits of the size
// within 5% of its own, so that nearly equal cases share one set of runs.
void set_limit_sizes(const std::vector<Case>& all);
int64_t limit_size(int64_t n);

// The machine's limits, registered as benchmarks.  Called before, between and after the cases:
// on a shared machine each is taken as the best of all its runs, the least disturbed.
void register_limits();

// The names of the copy and fresh-page benchmarks.  One core copies in one pass and in two at once
// (whichever is faster is its limit); on several threads every thread's range is one more pair of
// streams already.
std::string copy_name(int64_t n, bool stream, int threads, int streams = 1);
std::string fresh_name(int64_t n, int threads, bool touch_first = false);
std::vector<int> stream_counts(int threads);

// The fastest of the copies of n on `threads` threads with this kind of store, or null; the same
// for the fresh-page writes.
const Result* fastest_copy(int64_t n, bool stream, int threads);
const Result* fastest_fresh_write(int64_t n, int threads);

// A lower bound on a case's time per element, and what it is.
struct Bound {
    std::string what;
    double ns = 0;  // per element
};

// The scope of a set of limits: one core; all cores, the output blocks reused; all cores, the
// output written into fresh pages.
enum class Scope { one_core, all_cores, fresh_pages };

// Of every lower bound that the measured limits give a case for the scope, the largest: the one
// that binds.
Bound binding(const Case& c, Scope scope);

}  // namespace bench

#endif
