// The threads a call of the cascade of sections uses: its tuned constants (the measurements behind
// them: docs/performance.md) and the count from a call's shape.
#ifndef ZQ_SOSFILTER_SOS_THREAD_COUNT_H
#define ZQ_SOSFILTER_SOS_THREAD_COUNT_H

#include <stdint.h>

#include "cache_lines.h"
#include "parts.h"

// An element of L sections counts 1 + L element steps (a section's five products and four sums),
// and a part takes SOS_MIN_WORK of them at least.  A part of one section is memory-bound and
// takes SOS_MIN_ROWS channels at least, a part of more sections ZQ_THREAD_GRAIN;
// SOS_MIN_ROWS_SHARED where D is not a multiple of ZQ_LINE_DOUBLES, since two parts then share a
// line at every boundary of every column.  Fewer than SOS_MIN_THREADS threads never run.
enum {
    SOS_MIN_WORK = 1 << 19, SOS_MIN_THREADS = 4,
    SOS_MIN_ROWS = 16 * ZQ_LINE_DOUBLES, SOS_MIN_ROWS_SHARED = 64 * ZQ_LINE_DOUBLES,
};

// zq_sos_threads: the threads a block of D channels, L sections and T columns uses under the cap
//   max_threads (zq_thread_cap() in the entry), on one thread or on at least SOS_MIN_THREADS
//   (parts.h: zq_channel_threads).
inline int32_t zq_sos_threads(int32_t D, int32_t L, int32_t T, int32_t max_threads)
{
    if (D <= 0 || T <= 0) return 1;
    // L * 6 values of sos fit 32 bits, so the weight below fits 64 bits.
    const int64_t l = L < 0 ? 0 : L;
    const int32_t rows = D % ZQ_LINE_DOUBLES != 0 ? int32_t(SOS_MIN_ROWS_SHARED)
                         : l >= 2                 ? int32_t(ZQ_THREAD_GRAIN)
                                                  : int32_t(SOS_MIN_ROWS);
    return zq_channel_threads(static_cast<int64_t>(D) * T * (1 + l), D, rows, SOS_MIN_WORK, SOS_MIN_THREADS,
                              max_threads);
}

#endif
