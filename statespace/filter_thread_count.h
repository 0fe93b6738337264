// The threads a call of the state-space filter uses: its tuned constants (the measurements behind
// them: docs/performance.md) and the count from a call's shape.
#ifndef ZQ_STATESPACE_FILTER_THREAD_COUNT_H
#define ZQ_STATESPACE_FILTER_THREAD_COUNT_H

#include <stdint.h>

#include "cache_lines.h"
#include "parts.h"

enum {
    // Least work per thread, in element steps (one element of a memory-bound kernel), of a filter
    // split by groups of channels: each part reads and writes a few lines of every column, and a
    // fresh output is first touched before the parts start (zq_first_touch), so a part needs
    // twice a broadcast's work (bcast/bcast_thread_count.h).
    FILTER_MIN_WORK = 1 << 19,
    // Least channels of a part when every column of the output is whole lines (D a multiple of
    // ZQ_LINE_DOUBLES), for the memory-bound orders (K <= 4): a part of fewer writes a few lines
    // of each column, scattered a column apart, and the parts together run slower than the whole
    // block on one thread.  The compute-bound orders (K >= 5) gain whatever a part's width, down
    // to ZQ_THREAD_GRAIN channels.
    FILTER_MIN_ROWS = 16 * ZQ_LINE_DOUBLES,
    // The same for any order when D is not a multiple of ZQ_LINE_DOUBLES: each column then starts
    // at another place in its line, so two parts share a line at every boundary in every column,
    // and the part must be wide enough that the line passed between two cores is a small share
    // of it.
    FILTER_MIN_ROWS_SHARED = 64 * ZQ_LINE_DOUBLES,
    // Fewest threads a filter runs on when it runs on more than one: calls of two or three parts
    // measured slower than on one thread, memory-bound ones (one core already draws most of the
    // memory's bandwidth) and compute-bound ones alike.
    FILTER_MIN_THREADS = 4,
};

// zq_filter_rows: the least channels of a part of a filter of D channels and order K:
//   ZQ_THREAD_GRAIN for K >= 5, FILTER_MIN_ROWS below, and FILTER_MIN_ROWS_SHARED for any order
//   where columns are not whole lines.
inline int32_t zq_filter_rows(int32_t D, int32_t K)
{
    if (D % ZQ_LINE_DOUBLES != 0) return FILTER_MIN_ROWS_SHARED;
    return K >= 5 ? int32_t(ZQ_THREAD_GRAIN) : int32_t(FILTER_MIN_ROWS);
}

// zq_filter_threads: the threads a block of D channels, order K and T columns uses under the cap
//   max_threads (zq_thread_cap() in the entry): an element weighs its arithmetic, 1 + K^2 / 4
//   element steps; the block splits into D / zq_filter_rows(D, K) groups of channels (at least
//   one) and runs on one thread or on at least FILTER_MIN_THREADS (parts.h: zq_channel_threads).
inline int32_t zq_filter_threads(int32_t D, int32_t K, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0) return 1;
    // K is clamped to 1024 so that the weight D * T * (1 + K^2 / 4) cannot overflow 64 bits for
    // any K (D * T is an element count, under 2^31); from K = 1024 on the count is already that
    // of the parts or of the cap, so the clamp changes no count.
    const int64_t k = K < 0 ? 0 : K > 1024 ? 1024 : K;
    return zq_channel_threads(static_cast<int64_t>(D) * T * (1 + k * k / 4), D, zq_filter_rows(D, K), FILTER_MIN_WORK,
                              FILTER_MIN_THREADS, max_threads);
}

#endif
