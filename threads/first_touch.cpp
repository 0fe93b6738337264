#include "first_touch.h"

#include <stddef.h>
#include <stdint.h>

#include "pages.h"
#include "parts.h"
#include "run_parts.h"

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

}  // namespace

void zq_first_touch(double* out, int64_t count, int32_t kernel_threads)
{
    if (kernel_threads <= 1 || count <= 0) return;
    const uintptr_t past = reinterpret_cast<uintptr_t>(out) % ZQ_PAGE_BYTES;
    TouchJob job = {out, count, static_cast<int64_t>((ZQ_PAGE_BYTES - past) % ZQ_PAGE_BYTES / sizeof(double))};
    out[0] = 0.0;
    int32_t threads = 1;
    if (!zq_has_large_pages(out, count))
        threads = zq_threads_for(count, int64_t(TOUCH_MIN_PAGES) * (ZQ_PAGE_BYTES / sizeof(double)), ZQ_MAX_THREADS,
                                 kernel_threads);
    if (threads > 1)
        zq_run_parts(threads, touch_part, &job);
    else
        touch_part(&job, 0, 1);
}

void zq_first_touch_fresh(double* out, int64_t count, int32_t kernel_threads)
{
    if (kernel_threads <= 1 || count <= 0) return;
    if (zq_has_fresh_pages(out, count)) zq_first_touch(out, count, kernel_threads);
}
