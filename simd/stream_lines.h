// Streaming stores of whole lines only, for an output that a kernel writes in order from its
// first element to its last (a block's columns one after another, ld = D).
//
// A streaming store that covers part of a line sends a partial line to memory, which then reads
// the line to merge it; a line partly streamed and partly written with ordinary stores costs a read
// and two writes.  Where a column is not a whole number of lines (D not a multiple of 8, or an
// output that starts off a line, as a C library's malloc gives), every column would do that at
// both its ends.  So a kernel writes each column with ordinary stores into a stage in the
// first-level cache, and the stage goes out a whole line at a time, on the output's own line
// boundaries: the values of a line that a column leaves unfinished wait in the stage for the next
// column.  Only the output's first and last lines, where they are partial, are written with
// ordinary stores.  Values are copied, never recomputed: the bits are the kernel's.
//
// A column longer than the stage goes in parts of up to ZQ_STAGE_MAX values (zq_stage_parts,
// zq_stage_in_parts).  Streaming it straight from the kernel, the line that joins two columns is
// written with ordinary stores, and an ordinary store to a line missing from the cache holds up
// every later store, streamed or not, until the line arrives: a wait for memory in every column.
#ifndef ZQ_SIMD_STREAM_LINES_H
#define ZQ_SIMD_STREAM_LINES_H

#include <stdint.h>

#include "cache_lines.h"
#include "simd.h"

enum {
    // Most values a column hands the stage at once: a longer column goes in parts.
    ZQ_STAGE_MAX = 256,
};

// The stage of one output: stage[0 .. fill) are the values of out[base .. base + fill), and
// out + base lies on a line boundary (base < 0 before the output's first line boundary).
struct zq_line_stage {
    double* out;
    int64_t base;
    int32_t fill;
    double* stage;  // line-aligned, ZQ_STAGE_MAX + ZQ_LINE_DOUBLES values
};

// Whether an output of columns of D values written in order goes through a stage in parts of up
// to ZQ_STAGE_MAX values: where its columns are not whole lines, up to two parts a column (past
// that the stage's copies cost more than the joining lines' waits).
inline bool zq_stage_parts(const double* out, int32_t D)
{
    return D <= 2 * ZQ_STAGE_MAX && (D % ZQ_LINE_DOUBLES != 0 || !zq_line_aligned(out));
}

inline zq_line_stage zq_stage_begin(double* out, double* stage)
{
    const int32_t phase = zq_line_phase(out);
    return zq_line_stage{out, -static_cast<int64_t>(phase), phase, stage};
}

// Where the kernel writes the next column's values.
inline double* zq_stage_next(const zq_line_stage& s)
{
    return s.stage + s.fill;
}

// Takes the n values just written at zq_stage_next (n <= ZQ_STAGE_MAX): every line now complete
// goes out.
template <typename V>
ZQ_ALWAYS_INLINE void zq_stage_push(zq_line_stage& s, int32_t n)
{
    const int32_t W = zq_lanes<V>;
    s.fill += n;
    const int32_t lines = s.fill / ZQ_LINE_DOUBLES;
    for (int32_t l = 0; l < lines; ++l) {
        const double* from = s.stage + l * ZQ_LINE_DOUBLES;
        const int64_t at = s.base + l * ZQ_LINE_DOUBLES;
        if (at >= 0) {
            ZQ_UNROLL(8)
            for (int32_t q = 0; q < ZQ_LINE_DOUBLES; q += W)
                vstream(s.out + at + q, vload<V>(from + q));
        } else {
            for (int32_t q = static_cast<int32_t>(-at); q < ZQ_LINE_DOUBLES; ++q)
                s.out[at + q] = from[q];
        }
    }
    const int32_t done = lines * ZQ_LINE_DOUBLES;
    for (int32_t i = done; i < s.fill; ++i)
        s.stage[i - done] = s.stage[i];
    s.fill -= done;
    s.base += done;
}

// The last, partial line with ordinary stores; the streaming stores ordered before what follows.
inline void zq_stage_end(zq_line_stage& s)
{
    for (int32_t i = 0; i < s.fill; ++i)
        if (s.base + i >= 0) s.out[s.base + i] = s.stage[i];
    s.fill = 0;
    vstream_done();
}

// The staged loop: T columns of D values written in order (ld = D) into out, through a stage, each
// column in parts of up to ZQ_STAGE_MAX values.  column(at, part, n, stage, args...) writes the n
// values of channels part .. part + n - 1 of one column at stage, at = t D + part being their
// offset in the block; every complete line then goes out.
template <typename V, auto column, typename... A>
ZQ_ALWAYS_INLINE void zq_stage_in_parts(double* out, int32_t D, int32_t T, A... args)
{
    alignas(ZQ_LINE_BYTES) double stage[ZQ_STAGE_MAX + ZQ_LINE_DOUBLES];
    zq_line_stage lines = zq_stage_begin(out, stage);
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        for (int32_t part = 0; part < D; part += ZQ_STAGE_MAX) {
            const int32_t n = D - part < ZQ_STAGE_MAX ? D - part : static_cast<int32_t>(ZQ_STAGE_MAX);
            column(offset + part, part, n, zq_stage_next(lines), args...);
            zq_stage_push<V>(lines, n);
        }
        offset += D;
    }
    zq_stage_end(lines);
}

#endif
