// The threads a call of exponential smoothing uses: its tuned constants (the measurements behind
// them: docs/performance.md) and the count from a call's shape.
#ifndef ZQ_EXPSMOOTH_SMOOTH_THREAD_COUNT_H
#define ZQ_EXPSMOOTH_SMOOTH_THREAD_COUNT_H

#include <stdint.h>

#include "parts.h"

// A block splits by groups of channels, each part reading and writing a few lines of every
// column after the first touch of a fresh output (zq_first_touch): a part takes SMOOTH_MIN_WORK
// element steps (one an element) at least, twice a broadcast's.  Where every column is whole lines
// and x lies where y does in its lines (zq_lines_match), a part is strips of ZQ_THREAD_GRAIN
// channels of y's line view (threads/channel_parts.h: ZQ_SPLIT_STRIPS), one strip at a time
// through the columns up to SMOOTH_STRIP_MAX_D channels; where x lies elsewhere, a part's rows
// split lines of x that two parts read, and a part takes SMOOTH_MIN_ROWS channels; at most
// SMOOTH_MAX_PARTS parts either way, the threads on which the machine's memory copies fastest.
// SMOOTH_MIN_ROWS_SHARED where D is not a multiple of ZQ_LINE_DOUBLES, since two parts then share
// a line at every boundary of every column.  Two or three parts of those measured slower than one
// thread, hence SMOOTH_MIN_THREADS.
enum {
    SMOOTH_MIN_WORK = 1 << 19, SMOOTH_MIN_THREADS = 4, SMOOTH_MAX_PARTS = 8,
    SMOOTH_MIN_ROWS = 16 * ZQ_LINE_DOUBLES, SMOOTH_MIN_ROWS_SHARED = 64 * ZQ_LINE_DOUBLES,
    // A column of less than a 4 KiB page: from a page on, one strip's lines lie a page apart and
    // the prefetchers do not follow them, and a part runs all its channels together.
    SMOOTH_STRIP_MAX_D = 4096 / sizeof(double) - ZQ_LINE_DOUBLES,
};

// zq_smooth_threads: the threads a block of D channels and T columns uses under the cap
//   max_threads (zq_thread_cap() in the entry), lines_match zq_lines_match(x, y): D / rows groups
//   of channels (rows as above), at least one, on one thread or on at least SMOOTH_MIN_THREADS
//   (parts.h: zq_channel_threads), at most SMOOTH_MAX_PARTS where columns are whole lines.
inline int32_t zq_smooth_threads(int32_t D, int32_t T, int32_t max_threads, bool lines_match)
{
    if (D <= 0 || T <= 0) return 1;
    const bool lines = D % ZQ_LINE_DOUBLES == 0;
    const int32_t rows = !lines ? int32_t(SMOOTH_MIN_ROWS_SHARED) : lines_match ? int32_t(ZQ_THREAD_GRAIN)
                                                                              : int32_t(SMOOTH_MIN_ROWS);
    const int32_t cap = lines && max_threads > SMOOTH_MAX_PARTS ? int32_t(SMOOTH_MAX_PARTS) : max_threads;
    return zq_channel_threads(static_cast<int64_t>(D) * T, D, rows, SMOOTH_MIN_WORK, SMOOTH_MIN_THREADS, cap);
}

#endif
