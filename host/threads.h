// Threads for the independent work of one large call: how many a call uses, and running its
// parts on threads started for that call and joined before it returns.
//
// A call's work is split into parts that share no output element: groups of channels (rows) for
// the filters, each channel's whole recurrence inside one part; ranges of columns for the
// broadcasts.  Every element is computed by exactly the same operations whichever part it falls
// in, so the results are the same bits for every thread count.  The threads run kernels only:
// every host call is made on the calling thread before any thread starts, and nothing is kept
// between calls (no thread, no static data).
//
// The count a call uses is the least of: the CPUs the process may run on (Linux:
// sched_getaffinity; Windows: the process affinity mask), the environment variable
// ZQ_NUM_THREADS when it holds a valid count, ZQ_MAX_THREADS, the parts the work splits into,
// and one thread per ZQ_THREAD_MIN_WORK (broadcasts) or ZQ_THREAD_MIN_ROW_WORK (filters) of work,
// so that small calls start no thread at all.
// Builds for a system that is neither POSIX nor Windows run every call on the calling thread.
#ifndef ZQ_HOST_THREADS_H
#define ZQ_HOST_THREADS_H

#include <stdint.h>

enum {
    // Most threads of one call, the calling thread included.
    ZQ_MAX_THREADS = 64,
    // Stack reserved for each started thread: the kernels need a few KiB.
    ZQ_THREAD_STACK_BYTES = 256 << 10,
    // Least work per thread, in element steps (one element of a memory-bound kernel, about 0.3 ns
    // on one core when cached), measured on a 15-CPU AVX2 machine.  Starting and joining threads
    // took 30 us for one thread and 210 us for 14.  A broadcast split over columns first ran
    // faster on 2 threads than on one at 2^19 elements (1.24 times as fast with its operands in
    // the caches, 1.7 into fresh pages) and was slower at 2^18 (0.96 cached); 2^20 on 4 threads
    // gave 2.0 and 2.5.  So a broadcast takes one thread per 2^18 steps: 256 x 256 and anything
    // up to 724 x 724 stays on the calling thread.
    ZQ_THREAD_MIN_WORK = 1 << 18,
    // The same for the filters, split by groups of channels: each part reads and writes a few
    // lines of every column, and the call pays a second round of thread starts for
    // zq_first_touch.  With a block in the caches threads gained nothing up to 8 MiB (D = 64,
    // T = 16384: 0.8 times as fast on 2 threads) and 1.5 to 1.7 times from 32 MiB on; into fresh
    // pages, 1.6 on 2 threads at 2^20 elements and 3.6 on 8.  So one thread per 2^19 steps.
    ZQ_THREAD_MIN_ROW_WORK = 1 << 19,
    // Channels are split in groups of this many where there are enough of them: a column's
    // group then fills whole 64-byte lines, which no two threads share.
    ZQ_THREAD_GRAIN = 8,
};

// zq_parse_thread_limit: the count that a value of ZQ_NUM_THREADS gives, 1 .. 2^31 - 1, from
//   text of 1 to 10 decimal digits and nothing else; 0 for anything else (null, empty, zero,
//   signs, spaces, other characters, past 2^31 - 1), which leaves the limit unset.
int32_t zq_parse_thread_limit(const char* text);

// zq_thread_cap: the most threads a call may use, 1 .. ZQ_MAX_THREADS: the CPUs this process may
//   run on, no more than ZQ_NUM_THREADS when that holds a valid count.  Reads the environment and
//   asks the system; call it on the calling thread, before any kernel.
int32_t zq_thread_cap(void);

// zq_thread_cap_for: zq_thread_cap() for a call whose zq_*_threads count without a cap (under
//   ZQ_MAX_THREADS) is wanted, and 1 without asking anything when that is 1: a small call then
//   pays neither the environment lookup nor the affinity system call (1.3 us together, measured,
//   against 13 us for a whole 256 x 256 broadcast).
int32_t zq_thread_cap_for(int32_t wanted);

// zq_threads_for: the threads that work of `work` element steps, splitting into at most `parts`
//   parts, uses under the cap max_threads: min(max_threads, parts, work / min_work), and at
//   least 1.
inline int32_t zq_threads_for(int64_t work, int64_t min_work, int32_t parts, int32_t max_threads)
{
    int64_t n = work / min_work;
    if (n > parts) n = parts;
    if (n > max_threads) n = max_threads;
    return n < 1 ? 1 : static_cast<int32_t>(n);
}

// The threads each function's call uses under the cap max_threads (zq_thread_cap() in the
// entries).  The state-space filter weighs an element by its arithmetic, 1 + K^2 / 4 element
// steps; a filter splits into groups of ZQ_THREAD_GRAIN channels (D < 2 ZQ_THREAD_GRAIN: one);
// a broadcast into its columns.
inline int32_t zq_filter_threads(int32_t D, int32_t K, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0) return 1;
    const int64_t k = K < 0 ? 0 : K > 1024 ? 1024 : K;
    return zq_threads_for(static_cast<int64_t>(D) * T * (1 + k * k / 4), ZQ_THREAD_MIN_ROW_WORK, D / ZQ_THREAD_GRAIN,
                          max_threads);
}

// Smoothing: a filter whose element is one step.
inline int32_t zq_smooth_threads(int32_t D, int32_t T, int32_t max_threads)
{
    return zq_filter_threads(D, 0, T, max_threads);
}

inline int32_t zq_bcast_threads(int32_t M, int32_t N, int32_t max_threads)
{
    if (M <= 0 || N <= 0) return 1;
    return zq_threads_for(static_cast<int64_t>(M) * N, ZQ_THREAD_MIN_WORK, N, max_threads);
}

// zq_part_start: where part p of `parts` (0 <= p <= parts, parts >= 1) of count items starts:
//   count * p / parts, moved down to the nearest start with start + phase a multiple of
//   ZQ_THREAD_GRAIN when count >= parts * ZQ_THREAD_GRAIN.  phase (0 .. ZQ_THREAD_GRAIN - 1,
//   zq_line_phase) is how many doubles an output lies past a 64-byte line: the parts of its
//   columns then start on line boundaries, and no two parts write one line.
//   zq_part_start(count, parts, 0) = 0 and zq_part_start(count, parts, parts) = count.  Part p is
//   [start(p), start(p + 1)), never empty when count >= parts.
inline int32_t zq_part_start(int32_t count, int32_t parts, int32_t p, int32_t phase = 0)
{
    if (p <= 0) return 0;
    if (p >= parts) return count;
    int64_t start = static_cast<int64_t>(count) * p / parts;
    if (count / ZQ_THREAD_GRAIN >= parts) start -= (start + phase) % ZQ_THREAD_GRAIN;
    return static_cast<int32_t>(start);
}

// How many doubles output lies past a 64-byte line boundary.
inline int32_t zq_line_phase(const double* output)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(output) / sizeof(double) % ZQ_THREAD_GRAIN);
}

// One part of a call's work: part p of parts, with the context the caller passed.
typedef void (*zq_part_fn)(void* context, int32_t part, int32_t parts);

// zq_run_parts: fn(context, p, parts) once for each p = 0 .. parts - 1 (parts < 1 counts as 1,
//   more than ZQ_MAX_THREADS as ZQ_MAX_THREADS), and returns when all have returned.  Parts 1 ..
//   parts - 1 run on threads started here with stacks of ZQ_THREAD_STACK_BYTES and every signal
//   blocked; part 0, then the part of any thread that could not be started, on the calling
//   thread.  Parts run concurrently: they must write nothing in common.
void zq_run_parts(int32_t parts, zq_part_fn fn, void* context);

// zq_first_touch: writes +0.0 to out[0 .. count) at the first element of each part's range and at
//   each 4096-byte boundary inside it, over `threads` contiguous ranges, one part per thread
//   (zq_run_parts; threads <= 1 writes nothing).  A fresh output's pages are then first touched
//   by ranges, each thread faulting in pages of its own.  The filters call it before their
//   kernels, whose parts are groups of rows: every part writes every page of a column-major
//   output, and on a fresh one they would all fault on the same page at the same time, one page
//   after another (measured: slower on 2 to 15 threads than on one).  The kernel then writes
//   every element again.
void zq_first_touch(double* out, int64_t count, int32_t threads);

#endif
