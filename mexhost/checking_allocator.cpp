// The checking allocator: every block on pages of its own, its last byte just before an
// inaccessible page, filled with poison unless asked for zeros.
#include <string.h>

#include <vector>

#include "allocator.h"
#include "mexhost.h"

namespace mexhost {

namespace {

// Blocks released as stale during the running invocation, kept with no access until it ends.
struct Retired {
    void* base;
    size_t size;
};

std::vector<Retired>& retired()
{
    static std::vector<Retired>* list = new std::vector<Retired>();
    return *list;
}

void fill_poison(void* block, size_t bytes)
{
    const uint64_t poison = ZQH_POISON_BITS;
    unsigned char* p = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = reinterpret_cast<const unsigned char*>(&poison)[i % 8];
}

Memory make(size_t bytes, bool zeroed)
{
    const size_t page = page_size();
    const size_t data_pages = (bytes + page - 1) / page * page;
    Memory m{nullptr, bytes, nullptr, data_pages + page};
    m.base = pages_map(m.size);
    if (m.base == nullptr)
        zqh_fatal("out of memory");
    char* guard = static_cast<char*>(m.base) + data_pages;
    pages_protect(guard, page, Access::none);
    m.data = guard - bytes;
    if (zeroed)
        memset(m.data, 0, bytes);
    else
        fill_poison(m.data, bytes);
    return m;
}

void release(const Memory& m, bool stale)
{
    if (!stale) {
        pages_unmap(m.base, m.size);
        return;
    }
    fill_poison(m.data, m.bytes);
    pages_protect(m.base, m.size, Access::none);
    retired().push_back({m.base, m.size});
}

void protect(const Memory& m, Access access)
{
    pages_protect(m.base, m.size - page_size(), access);
}

void end_invocation()
{
    for (const Retired& old : retired())
        pages_unmap(old.base, old.size);
    retired().clear();
}

}  // namespace

const Allocator checking_allocator = {make, release, protect, end_invocation};

}  // namespace mexhost
