// The threads a call of exponential smoothing uses: its tuned constants (the measurements behind
// them: docs/performance.md) and the count from a call's shape.
#ifndef ZQ_EXPSMOOTH_SMOOTH_THREAD_COUNT_H
#define ZQ_EXPSMOOTH_SMOOTH_THREAD_COUNT_H

#include <stdint.h>

#include "cache_lines.h"
#include "parts.h"

enum {
    // Least work per thread, in element steps (one element, one step): each part reads and writes
    // a few lines of every column, and a fresh output is first touched before the parts start
    // (zq_first_touch), so a part needs twice a broadcast's work.
    SMOOTH_MIN_WORK = 1 << 19,
    // Least channels of a part when every column of the output is whole lines (D a multiple of
    // ZQ_LINE_DOUBLES): a part of fewer writes a few lines of each column, scattered a column
    // apart, and the parts together run slower than the whole block on one thread.
    SMOOTH_MIN_ROWS = 16 * ZQ_LINE_DOUBLES,
    // The same when D is not a multiple of ZQ_LINE_DOUBLES: two parts then share a line at every
    // boundary in every column, and the part must be wide enough that the line passed between two
    // cores is a small share of it.
    SMOOTH_MIN_ROWS_SHARED = 64 * ZQ_LINE_DOUBLES,
    // Fewest threads a call runs on when it runs on more than one: one core already draws most of
    // the memory's bandwidth, and two or three parts measured slower than one thread.
    SMOOTH_MIN_THREADS = 4,
};

// zq_smooth_threads: the threads a block of D channels and T columns uses under the cap
//   max_threads (zq_thread_cap() in the entry): D / SMOOTH_MIN_ROWS (or SMOOTH_MIN_ROWS_SHARED)
//   groups of channels, at least one, on one thread or on at least SMOOTH_MIN_THREADS
//   (parts.h: zq_channel_threads).
inline int32_t zq_smooth_threads(int32_t D, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0) return 1;
    const int32_t rows = D % ZQ_LINE_DOUBLES != 0 ? SMOOTH_MIN_ROWS_SHARED : SMOOTH_MIN_ROWS;
    return zq_channel_threads(static_cast<int64_t>(D) * T, D, rows, SMOOTH_MIN_WORK, SMOOTH_MIN_THREADS, max_threads);
}

#endif
