// What the system says about the pages under an output: whether they are large, whether they are
// mapped yet.  For the first touch of a fresh output (threads/first_touch.h).
#ifndef ZQ_MEMORY_PAGES_H
#define ZQ_MEMORY_PAGES_H

#include <stdint.h>

// The page size that first touch steps by.
enum { ZQ_PAGE_BYTES = 4096 };

// zq_has_large_pages: true when the pages under out[0 .. count) are larger than ZQ_PAGE_BYTES
//   (Linux: at the output's first 2 MiB boundary, the page after it is resident once the first
//   has been written).  A block's first pages, up to its first 2 MiB boundary, may be small where
//   the rest is not, so the test is made past that boundary, and writes +0.0 at the boundary to
//   make it.  False, writing nothing, where the system cannot tell or the output reaches no page
//   past such a boundary.
bool zq_has_large_pages(double* out, int64_t count);

// zq_has_fresh_pages: true when some of a few pages spread over out[0 .. count) is not mapped
//   (Linux: mincore), or the system cannot tell.  Writes nothing.
bool zq_has_fresh_pages(const double* out, int64_t count);

#endif
