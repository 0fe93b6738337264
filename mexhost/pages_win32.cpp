#include "pages.h"

#include <malloc.h>
#include <windows.h>

namespace mexhost {

size_t page_size()
{
    static const size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<size_t>(info.dwPageSize);
    }();
    return size;
}

void* pages_map(size_t bytes)
{
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void pages_unmap(void* base, size_t)
{
    VirtualFree(base, 0, MEM_RELEASE);
}

void pages_protect(void* base, size_t bytes, Access access)
{
    if (bytes == 0)
        return;  // VirtualProtect would take a length of 0 to mean the page at base
    DWORD protect = PAGE_NOACCESS;
    if (access == Access::read) protect = PAGE_READONLY;
    if (access == Access::read_write) protect = PAGE_READWRITE;
    DWORD previous;
    VirtualProtect(base, bytes, protect, &previous);
}

void* aligned_block(size_t bytes, size_t alignment)
{
    return _aligned_malloc(bytes == 0 ? alignment : bytes, alignment);
}

void aligned_free(void* block)
{
    _aligned_free(block);
}

}  // namespace mexhost
