// The memory the runs use: buffers laid out as the embedded host's blocks, and pages given back
// to the system between calls, so that a call writes fresh pages as in a host that makes a new
// block for every output.
#ifndef ZQ_BENCH_BUFFERS_HPP
#define ZQ_BENCH_BUFFERS_HPP

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace bench {

// A buffer of doubles, touched once, for the baseline and the copies: aligned and with huge pages
// from 4 MiB on, as the embedded host makes its blocks, so that the limits and the baseline see
// the same memory as the functions.  With small_pages: ordinary pages only, as a fresh block from
// a C library's malloc.
struct Buffer {
    std::unique_ptr<double, void (*)(void*)> p{nullptr, free};
    explicit Buffer(size_t n, bool small_pages = false);
    double* get() const { return p.get(); }
};

// Gives the whole pages of [p, p + n) back to the system, as a host's allocator does with a large
// block it frees: the next write to them takes a page fault and a zeroed page, as a fresh block
// does.  The mapping stays, so the same addresses can be handed out again.
// advice, if not 0, is given to the same pages first (MADV_NOHUGEPAGE: the next touch maps
// ordinary pages, as a fresh block from malloc has; MADV_HUGEPAGE: huge pages again).
void drop_pages(double* p, size_t n, int advice = 0);

// Maps the whole pages of [p, p + n) for writing, as a first write would.
void populate(double* p, size_t n);

}  // namespace bench

#endif
