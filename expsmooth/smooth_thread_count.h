// The threads a call of exponential smoothing uses: its tuned constants (the measurements behind
// them: docs/performance.md) and the count from a call's shape.
#ifndef ZQ_EXPSMOOTH_SMOOTH_THREAD_COUNT_H
#define ZQ_EXPSMOOTH_SMOOTH_THREAD_COUNT_H

#include <stdint.h>

#include "parts.h"

// A block splits by groups of channels, each part reading and writing a few lines of every
// column after the first touch of a fresh output (zq_first_touch): a part takes SMOOTH_MIN_WORK
// element steps (one an element) at least, twice a broadcast's, and SMOOTH_MIN_ROWS channels, a
// part of fewer writing lines scattered a column apart; SMOOTH_MIN_ROWS_SHARED where D is not a
// multiple of ZQ_LINE_DOUBLES, since two parts then share a line at every boundary of every
// column.  Two or three parts measured slower than one thread: one core already draws most of
// the memory's bandwidth, hence SMOOTH_MIN_THREADS.
enum {
    SMOOTH_MIN_WORK = 1 << 19, SMOOTH_MIN_THREADS = 4,
    SMOOTH_MIN_ROWS = 16 * ZQ_LINE_DOUBLES, SMOOTH_MIN_ROWS_SHARED = 64 * ZQ_LINE_DOUBLES,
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
