// The pooled allocator: aligned blocks, the large ones kept when released and handed out again,
// in the order mexhost.h states, as a host's memory manager keeps them: fresh pages cost a fault
// and the zeroing of every page on first touch, which for an output of many megabytes is more
// than computing it.
#include <string.h>

#include <vector>

#include "allocator.h"
#include "mexhost.h"

namespace mexhost {

namespace {

const size_t kKeptMin = size_t(256) << 10;  // blocks this large are kept
const size_t kKeptTotal = size_t(1) << 30;  // at most this much in all

struct Kept {
    void* base;
    size_t size;  // of the aligned block, the offset included
};

struct Pool {
    size_t offset = 0;        // bytes past the aligned start at which a block's data begins
    std::vector<Kept> kept;   // in the order released, the earliest first
};

Pool& pool()
{
    static Pool* instance = new Pool();
    return *instance;
}

Memory make(size_t bytes, bool zeroed)
{
    Pool& p = pool();
    const size_t need = bytes + p.offset;
    Memory m{nullptr, bytes, nullptr, 0};
    // The earliest kept block of this size, or up to a quarter larger.
    for (size_t i = 0; i < p.kept.size() && bytes >= kKeptMin; ++i) {
        if (p.kept[i].size >= need && p.kept[i].size - need <= bytes / 4) {
            m.base = p.kept[i].base;
            m.size = p.kept[i].size;
            p.kept.erase(p.kept.begin() + static_cast<long>(i));
            break;
        }
    }
    if (m.base == nullptr) {
        m.base = aligned_block(need, 64);
        m.size = need;
    }
    if (m.base == nullptr)
        zqh_fatal("out of memory");
    m.data = static_cast<char*>(m.base) + p.offset;
    if (zeroed)
        memset(m.data, 0, bytes);
    return m;
}

// A large block is kept, and the earliest kept ones beyond the total are freed.
void release(const Memory& m, bool)
{
    if (m.size < kKeptMin) {
        aligned_free(m.base);
        return;
    }
    Pool& p = pool();
    p.kept.push_back({m.base, m.size});
    size_t total = 0;
    for (const Kept& k : p.kept)
        total += k.size;
    while (total > kKeptTotal) {
        total -= p.kept.front().size;
        aligned_free(p.kept.front().base);
        p.kept.erase(p.kept.begin());
    }
}

void protect(const Memory&, Access) {}

void end_invocation() {}

}  // namespace

const Allocator pooled_allocator = {make, release, protect, end_invocation};

void set_pooled_offset(size_t bytes)
{
    pool().offset = bytes;
}

}  // namespace mexhost
