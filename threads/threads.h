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
#ifndef ZQ_THREADS_THREADS_H
#define ZQ_THREADS_THREADS_H

#include <stdint.h>

#include "cache_lines.h"

// AddressSanitizer puts a guard zone around every local block, which makes the kernels' frames
// several times larger than in a release build; its builds give their threads four times the
// stack.
#if defined(__SANITIZE_ADDRESS__)
#  define ZQ_THREAD_STACK_SCALE 4
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define ZQ_THREAD_STACK_SCALE 4
#  endif
#endif
#ifndef ZQ_THREAD_STACK_SCALE
#  define ZQ_THREAD_STACK_SCALE 1
#endif

enum {
    // Most threads of one call, the calling thread included.
    ZQ_MAX_THREADS = 64,
    // Stack reserved for each started thread: the kernels need a few KiB, and a part of a filter
    // keeps its channels' state in blocks of its own stack (up to 64 KiB).
    ZQ_THREAD_STACK_BYTES = (256 << 10) * ZQ_THREAD_STACK_SCALE,
    // Least work per thread, in element steps (one element of a memory-bound kernel): below it
    // a thread's share takes less time than starting and joining the thread.  A broadcast of
    // 256 x 256, and anything up to 724 x 724, stays on the calling thread.  (The measurements
    // behind these figures: docs/performance.md.)
    ZQ_THREAD_MIN_WORK = 1 << 18,
    // The same for the filters, split by groups of channels: each part reads and writes a few
    // lines of every column, and a fresh output is first touched before the parts start
    // (zq_first_touch), so a part needs twice the work.
    ZQ_THREAD_MIN_ROW_WORK = 1 << 19,
    // Parts of a filter start on a boundary of two lines of the output (128 bytes), the unit in
    // which the second-level cache fetches lines for a neighbour's prefetch: no part then loads
    // a line that another part writes.
    ZQ_THREAD_GRAIN = 2 * ZQ_LINE_DOUBLES,
    // Least channels of a filter's part when every column of the output is whole lines (D a
    // multiple of ZQ_LINE_DOUBLES): a part of fewer writes a few lines of each column, scattered
    // a column apart, and the parts together run slower than the whole block on one thread.
    ZQ_THREAD_MIN_ROWS = 16 * ZQ_LINE_DOUBLES,
    // The same when D is not a multiple of ZQ_LINE_DOUBLES: each column then starts at another
    // place in its line, so two parts share a line at every boundary in every column, and the
    // part must be wide enough that the line passed between two cores is a small share of it.
    ZQ_THREAD_MIN_ROWS_SHARED = 64 * ZQ_LINE_DOUBLES,
    // Fewest threads a filter runs on when it runs on more than one: calls of two or three parts
    // measured slower than on one thread, memory-bound ones (one core already draws most of the
    // memory's bandwidth) and compute-bound ones alike.
    ZQ_THREAD_MIN_FILTER_THREADS = 4,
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

// zq_thread_cap_for: zq_thread_cap() for a call whose zq_*_threads count without a cap (under
//   ZQ_MAX_THREADS) is wanted, and 1 without asking anything when that is 1: a small call then
//   pays neither the environment lookup nor the affinity system call (docs/performance.md).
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

// The parts a filter of D channels and order K splits into, at least 1: one per ZQ_THREAD_GRAIN
// channels for the compute-bound orders (K >= 5), whose parts gain whatever their width, one per
// ZQ_THREAD_MIN_ROWS for the memory-bound ones, and one per ZQ_THREAD_MIN_ROWS_SHARED for any
// order where columns are not whole lines.
inline int32_t zq_filter_parts(int32_t D, int32_t K)
{
    const int32_t rows = D % ZQ_LINE_DOUBLES != 0 ? ZQ_THREAD_MIN_ROWS_SHARED
                         : K >= 5                 ? ZQ_THREAD_GRAIN
                                                  : ZQ_THREAD_MIN_ROWS;
    return D / rows < 1 ? 1 : D / rows;
}

// The threads each function's call uses under the cap max_threads (zq_thread_cap() in the
// entries).  The state-space filter weighs an element by its arithmetic, 1 + K^2 / 4 element
// steps; a filter splits into zq_filter_parts(D, K) groups of channels and runs on one thread or
// on at least ZQ_THREAD_MIN_FILTER_THREADS; a broadcast splits into its columns.
inline int32_t zq_filter_threads(int32_t D, int32_t K, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0) return 1;
    // K is clamped to 1024 so that the weight D * T * (1 + K^2 / 4) cannot overflow 64 bits for
    // any K (D * T is an element count, under 2^31); from K = 1024 on the count is already that
    // of the parts or of the cap, so the clamp changes no count.
    const int64_t k = K < 0 ? 0 : K > 1024 ? 1024 : K;
    const int32_t n = zq_threads_for(static_cast<int64_t>(D) * T * (1 + k * k / 4), ZQ_THREAD_MIN_ROW_WORK,
                                     zq_filter_parts(D, K), max_threads);
    return n < ZQ_THREAD_MIN_FILTER_THREADS ? 1 : n;
}

// Smoothing: a filter whose element is one step.
inline int32_t zq_smooth_threads(int32_t D, int32_t T, int32_t max_threads)
{
    return zq_filter_threads(D, 0, T, max_threads);
}

// The cascade of L second-order sections: an element counts 1 + L element steps (a section's
// five products and four sums); two sections or more split into parts as the compute-bound
// orders of the state-space filter do (K >= 5), one section as the memory-bound ones.
inline int32_t zq_sos_threads(int32_t D, int32_t L, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0) return 1;
    // L * 6 values of sos fit 32 bits, so the weight below fits 64 bits.
    const int64_t l = L < 0 ? 0 : L;
    const int32_t n = zq_threads_for(static_cast<int64_t>(D) * T * (1 + l), ZQ_THREAD_MIN_ROW_WORK,
                                     zq_filter_parts(D, l >= 2 ? 5 : 1), max_threads);
    return n < ZQ_THREAD_MIN_FILTER_THREADS ? 1 : n;
}

inline int32_t zq_bcast_threads(int32_t M, int32_t N, int32_t max_threads)
{
    if (M <= 0 || N <= 0) return 1;
    return zq_threads_for(static_cast<int64_t>(M) * N, ZQ_THREAD_MIN_WORK, N, max_threads);
}

// zq_part_start: where part p of `parts` (0 <= p <= parts, parts >= 1) of count items starts:
//   count * p / parts, moved down to the nearest start with start + phase a multiple of
//   ZQ_THREAD_GRAIN when count >= parts * ZQ_THREAD_GRAIN.  phase (0 .. ZQ_THREAD_GRAIN - 1) is
//   how many doubles an output lies past a boundary of ZQ_THREAD_GRAIN doubles: the parts of its
//   columns then start on such boundaries.  zq_part_start(count, parts, 0) = 0 and
//   zq_part_start(count, parts, parts) = count.  Part p is [start(p), start(p + 1)), never empty
//   when count >= parts.
inline int32_t zq_part_start(int32_t count, int32_t parts, int32_t p, int32_t phase = 0)
{
    if (p <= 0) return 0;
    if (p >= parts) return count;
    int64_t start = static_cast<int64_t>(count) * p / parts;
    if (count / ZQ_THREAD_GRAIN >= parts) start -= (start + phase) % ZQ_THREAD_GRAIN;
    return static_cast<int32_t>(start);
}

// zq_row_part: the channels of part p of `parts` of a filter of D channels whose output's
//   columns (D apart) start at out: [*first, *end), and for part 0 also [*wrap, D) (*wrap = D for
//   the others).  When D is a multiple of ZQ_LINE_DOUBLES every column starts at one place in its
//   line, and the channels past the column's last line boundary share a line with the next
//   column's first channels: part 0 takes both, and the other parts start on boundaries of
//   ZQ_THREAD_GRAIN doubles of the output (zq_part_start), so that no two parts write one line.
//   Otherwise the parts are zq_part_start's without a phase.  Every channel is in one part.
inline void zq_row_part(int32_t D, int32_t parts, int32_t p, const double* out, int32_t* first, int32_t* end,
                        int32_t* wrap)
{
    int32_t tail = 0, phase = 0;
    if (parts > 1 && D % ZQ_LINE_DOUBLES == 0) {
        tail = zq_line_phase(out);
        phase = static_cast<int32_t>(reinterpret_cast<uintptr_t>(out) / sizeof(double) % ZQ_THREAD_GRAIN);
        if (D - tail < parts) tail = 0;
    }
    *first = zq_part_start(D - tail, parts, p, phase);
    *end = zq_part_start(D - tail, parts, p + 1, phase);
    *wrap = p == 0 ? D - tail : D;
}

// One part of a call's work: part p of parts, with the context the caller passed.
typedef void (*zq_part_fn)(void* context, int32_t part, int32_t parts);

// zq_run_parts: fn(context, p, parts) once for each p = 0 .. parts - 1 (parts < 1 counts as 1,
//   more than ZQ_MAX_THREADS as ZQ_MAX_THREADS), and returns when all have returned.  Parts 1 ..
//   parts - 1 run on threads started here with stacks of ZQ_THREAD_STACK_BYTES and every signal
//   blocked; part 0, then the part of any thread that could not be started, on the calling
//   thread.  Parts run concurrently: they must write nothing in common.
void zq_run_parts(int32_t parts, zq_part_fn fn, void* context);

#endif
