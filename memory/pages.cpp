#include "pages.h"

#include <stdint.h>

#if defined(__linux__)
#  include <sys/mman.h>
#  include <unistd.h>
#endif

bool zq_has_large_pages(double* out, int64_t count)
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

bool zq_has_fresh_pages(const double* out, int64_t count)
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
