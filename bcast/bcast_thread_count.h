// The threads a call of a broadcast uses: its tuned constant (the measurement behind it:
// docs/performance.md) and the count from a call's shape.
#ifndef ZQ_BCAST_BCAST_THREAD_COUNT_H
#define ZQ_BCAST_BCAST_THREAD_COUNT_H

#include <stdint.h>

#include "parts.h"

enum {
    // Least work per thread, in element steps (one element of a memory-bound kernel): below it a
    // thread's share takes less time than starting and joining the thread.  A broadcast of
    // 256 x 256, and anything up to 724 x 724, stays on the calling thread.
    BCAST_MIN_WORK = 1 << 18,
};

// zq_bcast_threads: the threads an M x N call uses under the cap max_threads (zq_thread_cap() in
//   the entry): one per BCAST_MIN_WORK elements, no more than its N columns.
inline int32_t zq_bcast_threads(int32_t M, int32_t N, int32_t max_threads)
{
    if (M <= 0 || N <= 0) return 1;
    return zq_threads_for(static_cast<int64_t>(M) * N, BCAST_MIN_WORK, N, max_threads);
}

#endif
