// Memory from the operating system, for the embedded host's blocks.
#ifndef ZQ_MEXHOST_PAGES_H
#define ZQ_MEXHOST_PAGES_H

#include <stddef.h>

namespace mexhost {

size_t page_size();

// A mapping of `bytes` (a multiple of the page size), readable and writable; null on failure.
void* pages_map(size_t bytes);
void pages_unmap(void* base, size_t bytes);

enum class Access { none, read, read_write };
void pages_protect(void* base, size_t bytes, Access access);

// An ordinary block of `bytes` aligned to `alignment`, and its release; null on failure.
void* aligned_block(size_t bytes, size_t alignment);
void aligned_free(void* block);

}  // namespace mexhost

#endif
