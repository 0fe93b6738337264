#include "first_touch.h"

#include <stddef.h>
#include <stdint.h>

#include "threads.h"

#if defined(__linux__)
#  include <sys/mman.h>
#  include <unistd.h>
#endif

namespace {

enum {
    // Least pages per thread of a first touch on threads.
    TOUCH_MIN_PAGES = 256,
};

struct TouchJob {
    double* out;
    int64_t count;
    int64_t first_boundary;  // index of the first element on a page boundary
};

// The page boundaries in part `part` of `parts` ranges of out[0 .. count).
void touch_part(void* context, int32_t part, int32_t parts)
{
    const TouchJob& j = *static_cast<const TouchJob*>(context);
    const int64_t begin = j.count * part / parts;
    const int64_t end = j.count * (part + 1) / parts;
    const int64_t per_page = ZQ_PAGE_BYTES / sizeof(double);
    int64_t i = j.first_boundary;
    if (i < begin) i += (begin - i + per_page - 1) / per_page * per_page;
    for (; i < end; i += per_page) j.out[i] = 0.0;
}

// True when the pages under out are larger than ZQ_PAGE_BYTES (Linux: at the output's first 2 MiB
// boundary, the page after it is resident once the first has been written).  A block's first
// pages, up to its first 2 MiB boundary, may be small where the rest is not, so the test is made
// past that boundary.  False where the system cannot tell, or the output reaches no page past
// such a boundary.
bool has_large_pages(double* out, int64_t count)
{
#if defined(__linux__)
    enum { HUGE_BYTES = 2 << 20 };
    const uintptr_t begin = reinterpret_cast<uintptr_t>(out);
    const uintptr_t end = reinterpret_cast<uintptr_t>(out + count);
    const uintptr_t boundary = (begin + HUGE_BYTES - 1) / HUGE_BYTES * HUGE_BYTES;
    if (boundary + 2 * ZQ_PAGE_BYTES > end) return false;
    *reinterpret_cast<double*>(boundary) = 0.0;
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(boundary + ZQ_PAGE_BYTES), 1, &resident) == 0 && (resident & 1) != 0;
#else
    (void)out;
    (void)count;
    return false;
#endif
}

}  // namespace

void zq_first_touch(double* out, int64_t count, int32_t kernel_threads)
{
    if (kernel_threads <= 1 || count <= 0) return;
    const uintptr_t past = reinterpret_cast<uintptr_t>(out) % ZQ_PAGE_BYTES;
    TouchJob job = {out, count, static_cast<int64_t>((ZQ_PAGE_BYTES - past) % ZQ_PAGE_BYTES / sizeof(double))};
    out[0] = 0.0;
    int32_t threads = 1;
    if (!has_large_pages(out, count))
        threads = zq_threads_for(count, int64_t(TOUCH_MIN_PAGES) * (ZQ_PAGE_BYTES / sizeof(double)), ZQ_MAX_THREADS,
                                 kernel_threads);
    if (threads > 1)
        zq_run_parts(threads, touch_part, &job);
    else
        touch_part(&job, 0, 1);
}

namespace {

// True when some of a few pages spread over out[0 .. count) is not mapped, or the system cannot
// tell.
bool has_fresh_pages(double* out, int64_t count)
{
#if defined(__linux__)
    enum { SAMPLES = 8 };
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return true;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(out);
    const uintptr_t bytes = static_cast<uintptr_t>(count) * sizeof(double);
    for (int i = 0; i < SAMPLES; ++i) {
        const uintptr_t at = begin + bytes / SAMPLES * i + (i == 0 ? 0 : bytes / SAMPLES - 1);
        void* start = reinterpret_cast<void*>(at - at % static_cast<uintptr_t>(page));
        unsigned char resident = 0;
        if (mincore(start, 1, &resident) != 0 || (resident & 1) == 0) return true;
    }
    return false;
#else
    (void)out;
    (void)count;
    return true;
#endif
}

}  // namespace

void zq_first_touch_fresh(double* out, int64_t count, int32_t kernel_threads)
{
    if (kernel_threads <= 1 || count <= 0) return;
    if (has_fresh_pages(out, count)) zq_first_touch(out, count, kernel_threads);
}
