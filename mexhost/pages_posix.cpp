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

void* aligned_block(size_t bytes, size_t alignment)
{
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes == 0 ? alignment : bytes) != 0)
        return nullptr;
    return block;
}

void aligned_free(void* block)
{
    free(block);
}

}  // namespace mexhost
