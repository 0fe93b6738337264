#include "first_touch.h"

#include <stddef.h>

#include "threads.h"

namespace {

struct TouchJob {
    double* out;
    int64_t count;
    int64_t first_boundary;  // index of the first element on a page boundary
};

void touch_part(void* context, int32_t part, int32_t parts)
{
    const TouchJob& j = *static_cast<const TouchJob*>(context);
    const int64_t begin = j.count * part / parts;
    const int64_t end = j.count * (part + 1) / parts;
    if (begin >= end) return;
    j.out[begin] = 0.0;
    const int64_t per_page = ZQ_PAGE_BYTES / sizeof(double);
    int64_t i = j.first_boundary;
    if (i <= begin) i += (begin - i) / per_page * per_page + per_page;
    for (; i < end; i += per_page) j.out[i] = 0.0;
}

}  // namespace

void zq_first_touch(double* out, int64_t count, int32_t threads)
{
    if (threads <= 1 || count <= 0) return;
    const uintptr_t past = reinterpret_cast<uintptr_t>(out) % ZQ_PAGE_BYTES;
    TouchJob job = {out, count, static_cast<int64_t>((ZQ_PAGE_BYTES - past) % ZQ_PAGE_BYTES / sizeof(double))};
    zq_run_parts(threads, touch_part, &job);
}
