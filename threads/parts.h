// Splitting one call's work into parts: how many threads a given amount of work uses, and where
// each part of a count of channels or columns starts, on line boundaries of the output.
#ifndef ZQ_THREADS_PARTS_H
#define ZQ_THREADS_PARTS_H

#include <stdint.h>

#include "cache_lines.h"

enum {
    // Parts of a filter start on a boundary of two lines of the output (128 bytes), the unit in
    // which the second-level cache fetches lines for a neighbour's prefetch: no part then loads
    // a line that another part writes.
    ZQ_THREAD_GRAIN = 2 * ZQ_LINE_DOUBLES,
};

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

// zq_channel_threads: the threads of a call over D channels of `work` element steps, split into
//   parts of at least `rows` channels (D / rows parts, at least 1): zq_threads_for(work, min_work,
//   parts, max_threads), or 1 when that is fewer than min_threads.
inline int32_t zq_channel_threads(int64_t work, int32_t D, int32_t rows, int64_t min_work, int32_t min_threads,
                                  int32_t max_threads)
{
    const int32_t parts = D / rows < 1 ? 1 : D / rows;
    const int32_t n = zq_threads_for(work, min_work, parts, max_threads);
    return n < min_threads ? 1 : n;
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

#endif
