// How many threads a call may use: the CPUs this process may run on and the environment's limit.
//
// The count a call uses is the least of this cap, the parts its work splits into, and what its
// kernel's own thread count allows for the work (statespace/filter_thread_count.h,
// expsmooth/smooth_thread_count.h, bcast/bcast_thread_count.h), so that small calls start no
// thread at all.  Nothing is kept between calls: every call asks again.
#ifndef ZQ_THREADS_THREAD_CAP_H
#define ZQ_THREADS_THREAD_CAP_H

#include <stdint.h>

enum {
    // Most threads of one call, the calling thread included.
    ZQ_MAX_THREADS = 64,
};

// zq_available_cpus: the CPUs this process may run on (Linux: sched_getaffinity; Windows: the
//   process affinity mask; elsewhere the CPUs online, or 1), at least 1.  Asks the system.
int32_t zq_available_cpus(void);

// zq_parse_thread_limit: the count that a value of ZQ_NUM_THREADS gives, 1 .. 2^31 - 1, from
//   text of 1 to 10 decimal digits and nothing else; 0 for anything else (null, empty, zero,
//   signs, spaces, other characters, past 2^31 - 1), which leaves the limit unset.
int32_t zq_parse_thread_limit(const char* text);

// zq_thread_cap: the most threads a call may use, 1 .. ZQ_MAX_THREADS: the CPUs this process may
//   run on, no more than ZQ_NUM_THREADS when that holds a valid count.  Reads the environment and
//   asks the system; call it on the calling thread, before any kernel.
int32_t zq_thread_cap(void);

// zq_thread_cap_for: zq_thread_cap() for a call whose kernel's thread count without a cap (under
//   ZQ_MAX_THREADS) is wanted, and 1 without asking anything when that is 1: a small call then
//   pays neither the environment lookup nor the affinity system call (docs/performance.md).
int32_t zq_thread_cap_for(int32_t wanted);

#endif
