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
    // Where every column of the output is whole lines, the memory-bound orders (K <= 4) split y's
    // line view into strips (threads/channel_parts.h: ZQ_SPLIT_STRIPS) of ZQ_THREAD_GRAIN
    // channels, or one line for K = 3 and 4, whose arithmetic pays for a pair of lines shared with
    // the neighbour's prefetch and whose register-resident form holds one line's state with its
    // coefficients in 16 vector registers; a part runs its strips one at a time through the
    // columns up to FILTER_STRIP_MAX_D channels (a column of less than a 4 KiB page, whose lines
    // the prefetchers follow one strip at a time), else all its channels together.  Where x lies
    // elsewhere in its lines than y (zq_lines_match), a part's rows split lines of x that two
    // parts read, and a part takes FILTER_MIN_ROWS channels; at most FILTER_MAX_PARTS parts either
    // way, the threads on which the machine's memory copies fastest.  The compute-bound orders
    // (K >= 5) gain whatever a part's width, down to ZQ_THREAD_GRAIN channels.
    FILTER_MIN_ROWS = 16 * ZQ_LINE_DOUBLES,
    FILTER_STRIP_MAX_D = 4096 / sizeof(double) - ZQ_LINE_DOUBLES,
    FILTER_MAX_PARTS = 8,
    // Least channels of a part of any order when D is not a multiple of ZQ_LINE_DOUBLES: each column then starts
    // at another place in its line, so two parts share a line at every boundary in every column,
    // and the part must be wide enough that the line passed between two cores is a small share
    // of it.
    FILTER_MIN_ROWS_SHARED = 64 * ZQ_LINE_DOUBLES,
    // Fewest threads a filter runs on when it runs on more than one: calls of two or three parts
    // measured slower than on one thread, memory-bound ones (one core already draws most of the
    // memory's bandwidth) and compute-bound ones alike.
    FILTER_MIN_THREADS = 4,
};

// zq_filter_strip: the channels of a strip of the memory-bound orders (K <= 4).
inline int32_t zq_filter_strip(int32_t K)
{
    return K >= 3 ? int32_t(ZQ_LINE_DOUBLES) : int32_t(ZQ_THREAD_GRAIN);
}

// zq_filter_rows: the least channels of a part of a filter of D channels and order K (lines_match:
//   zq_lines_match(x, y)): ZQ_THREAD_GRAIN for K >= 5; below, a strip, or FILTER_MIN_ROWS where x
//   and y do not match; FILTER_MIN_ROWS_SHARED for any order where columns are not whole lines.
inline int32_t zq_filter_rows(int32_t D, int32_t K, bool lines_match)
{
    if (D % ZQ_LINE_DOUBLES != 0) return FILTER_MIN_ROWS_SHARED;
    if (K >= 5) return ZQ_THREAD_GRAIN;
    return lines_match ? zq_filter_strip(K) : int32_t(FILTER_MIN_ROWS);
}

// zq_filter_threads: the threads a block of D channels, order K and T columns uses under the cap
//   max_threads (zq_thread_cap() in the entry), lines_match zq_lines_match(x, y): an element
//   weighs its arithmetic, 1 + K^2 / 4 element steps; the block splits into D /
//   zq_filter_rows(D, K, lines_match) groups of channels (at least one, at most FILTER_MAX_PARTS
//   for K <= 4 where columns are whole lines) and runs on one thread or on at least
//   FILTER_MIN_THREADS (parts.h: zq_channel_threads).
inline int32_t zq_filter_threads(int32_t D, int32_t K, int32_t T, int32_t max_threads, bool lines_match)
{
    if (D <= 0 || T <= 0) return 1;
    // K is clamped to 1024 so that the weight D * T * (1 + K^2 / 4) cannot overflow 64 bits for
    // any K (D * T is an element count, under 2^31); from K = 1024 on the count is already that
    // of the parts or of the cap, so the clamp changes no count.
    const int64_t k = K < 0 ? 0 : K > 1024 ? 1024 : K;
    const bool capped = K <= 4 && D % ZQ_LINE_DOUBLES == 0 && max_threads > FILTER_MAX_PARTS;
    return zq_channel_threads(static_cast<int64_t>(D) * T * (1 + k * k / 4), D, zq_filter_rows(D, K, lines_match),
                              FILTER_MIN_WORK, FILTER_MIN_THREADS, capped ? int32_t(FILTER_MAX_PARTS) : max_threads);
}

#endif
