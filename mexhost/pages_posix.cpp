#include "pages.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mexhost {

size_t page_size()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* pages_map(size_t bytes)
{
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void pages_unmap(void* base, size_t bytes)
{
    munmap(base, bytes);
}

void pages_protect(void* base, size_t bytes, Access access)
{
    int prot = PROT_NONE;
    if (access == Access::read) prot = PROT_READ;
    if (access == Access::read_write) prot = PROT_READ | PROT_WRITE;
    mprotect(base, bytes, prot);
}

// Blocks of this size or more start on a 2 MiB boundary and ask for transparent huge pages, as
// NumPy does for its large arrays: the kernel then maps such a block 2 MiB at a time on first
// touch instead of 4 KiB at a time, and a call that writes a fresh output of many megabytes is
// not dominated by page faults.
const size_t kHugeBlock = size_t(4) << 20;
const size_t kHugePage = size_t(2) << 20;

void* aligned_block(size_t bytes, size_t alignment)
{
    const bool huge = bytes >= kHugeBlock;
    if (huge && alignment < kHugePage)
        alignment = kHugePage;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes == 0 ? alignment : bytes) != 0)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    if (huge)
        madvise(block, (bytes + page_size() - 1) / page_size() * page_size(), MADV_HUGEPAGE);
#endif
    return block;
}

void aligned_free(void* block)
{
    free(block);
}

}  // namespace mexhost
