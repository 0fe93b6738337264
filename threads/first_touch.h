// First touch of a fresh output's pages before the threads that will write it start, on threads
// of its own (run_parts.h); the pages' size and state are memory/pages.h's.
#ifndef ZQ_THREADS_FIRST_TOUCH_H
#define ZQ_THREADS_FIRST_TOUCH_H

#include <stdint.h>

// zq_first_touch: for a kernel that runs on kernel_threads threads, the first touch of out[0 ..
//   count): nothing when that is 1 or less (a one-thread kernel faults its pages in as it writes
//   them, as any loop would); otherwise +0.0 at out[0] and at each ZQ_PAGE_BYTES boundary inside
//   it (memory/pages.h), before the kernel's threads start.  The filters' parts are groups of
//   rows: every part writes every page of a column-major output, and on a fresh one they would
//   all fault on the same page at the same time.  Pages of ZQ_PAGE_BYTES are touched by
//   contiguous ranges, up to kernel_threads of them (zq_run_parts), each thread faulting in pages
//   of its own; larger pages (the system's huge pages, zq_has_large_pages) all on the calling
//   thread: they are few, and their faults on several threads at once can be several times slower
//   than on one (docs/performance.md).  The kernel then writes every element again.
void zq_first_touch(double* out, int64_t count, int32_t kernel_threads);

// zq_first_touch_fresh: zq_first_touch, unless out is already mapped (zq_has_fresh_pages finds
//   every one of a few pages spread over it resident): an output that a host hands out again, its
//   pages in place, would only pay a write to every page and perhaps a round of thread starts.
//   Where the system cannot tell, it always touches.
void zq_first_touch_fresh(double* out, int64_t count, int32_t kernel_threads);

#endif
