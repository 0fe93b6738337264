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

// The line view of an output of T columns of D channels, D a multiple of ZQ_LINE_DOUBLES, that
// starts `phase` doubles past a line (zq_line_phase): its rows r = 0 .. D - 1 start on a line, at
// out + D - phase (out itself when phase is 0), D apart.  Row r of view column t is channel
// D - phase + r of column t for r < phase, and channel r - phase of column t + 1 for r >= phase;
// so the view has T - 1 columns, and outside it lie the head (column 0's channels 0 .. D - phase
// - 1, rows phase .. D - 1) and the tail (column T - 1's channels D - phase .. D - 1, rows 0 ..
// phase - 1).  With phase 0 the view is the output, T columns, with no head and no tail.  A row
// holds one channel in every view column, and each line of the output lies in the rows of one
// group of ZQ_LINE_DOUBLES, 8 i .. 8 i + 7.
//
// zq_view_channel: the channel of row r (0 <= r < D).
inline int32_t zq_view_channel(int32_t D, int32_t phase, int32_t r)
{
    return r < phase ? D - phase + r : r - phase;
}

// zq_strip_part: the rows [*first, *end) of a line view of D rows that part p of `parts` takes:
//   D / strip whole strips of `strip` rows (a multiple of ZQ_LINE_DOUBLES) shared out as evenly
//   as zq_part_start shares items, the last part also taking the rows past the last whole strip.
//   The parts cover [0, D) in order; a part is empty when there are more parts than strips.
inline void zq_strip_part(int32_t D, int32_t strip, int32_t parts, int32_t p, int32_t* first, int32_t* end)
{
    const int64_t strips = D / strip;
    *first = static_cast<int32_t>(strips * p / parts * strip);
    *end = p + 1 >= parts ? D : static_cast<int32_t>(strips * (p + 1) / parts * strip);
}

#endif
