// First touch of a fresh output's pages by the threads that will write it.
#ifndef ZQ_MEMORY_FIRST_TOUCH_H
#define ZQ_MEMORY_FIRST_TOUCH_H

#include <stdint.h>

// The page size that first touch steps by.
enum { ZQ_PAGE_BYTES = 4096 };

// zq_first_touch: writes +0.0 to out[0 .. count) at the first element of each part's range and at
//   each ZQ_PAGE_BYTES boundary inside it, over `threads` contiguous ranges, one part per thread
//   (threads.h: zq_run_parts; threads <= 1 writes nothing).  A fresh output's pages are then
//   first touched by ranges, each thread faulting in pages of its own.  The filters call it
//   before their kernels, whose parts are groups of rows: every part writes every page of a
//   column-major output, and on a fresh one they would all fault on the same page at the same
//   time, one page after another (docs/performance.md).  The kernel then writes every element
//   again.
void zq_first_touch(double* out, int64_t count, int32_t threads);

// zq_first_touch_fresh: zq_first_touch, unless out is already mapped (Linux: mincore finds every
//   one of a few pages spread over it resident): an output that a host hands out again, its pages
//   in place, would only pay a round of thread starts and a write to every page.  Elsewhere it
//   always touches.
void zq_first_touch_fresh(double* out, int64_t count, int32_t threads);

#endif
