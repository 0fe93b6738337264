#include "buffers.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bench {

Buffer::Buffer(size_t n, bool small_pages)
{
    const size_t bytes = std::max<size_t>(n, 1) * sizeof(double);
    const bool huge = bytes >= (size_t(4) << 20);
    void* q = nullptr;
    if (posix_memalign(&q, huge ? size_t(2) << 20 : 4096, bytes) != 0)
        abort();
    if (huge || small_pages)
        madvise(q, (bytes + 4095) / 4096 * 4096, small_pages ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
    memset(q, 0, bytes);
    p.reset(static_cast<double*>(q));
}

namespace {

// Gives advice for the whole pages of [p, p + n), if there are any.
void advise_pages(double* p, size_t n, int advice)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(p + n) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

void drop_pages(double* p, size_t n, int advice)
{
    if (advice != 0) advise_pages(p, n, advice);
    advise_pages(p, n, MADV_DONTNEED);
}

void populate(double* p, size_t n)
{
#ifdef MADV_POPULATE_WRITE
    advise_pages(p, n, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace bench
