// The two ways the embedded host makes its blocks, behind one interface: the checking allocator
// (each block on pages of its own, ending at a guard page) and the pooled allocator (aligned
// blocks, the large ones kept for reuse when released).  mexhost.h says what each promises.
// The registry picks one by the host's mode when it makes a block and remembers which, so that a
// block goes back to the allocator that made it whatever the mode is by then.
#ifndef ZQ_MEXHOST_ALLOCATOR_H
#define ZQ_MEXHOST_ALLOCATOR_H

#include <stddef.h>

#include "pages.h"

namespace mexhost {

// A block as its allocator made it.
struct Memory {
    void* data;    // where its bytes start
    size_t bytes;  // the size it was made for
    void* base;    // the start of the memory behind it
    size_t size;   // bytes behind it from base: the mapping, guard page included, or the aligned block
};

struct Allocator {
    // A new block of `bytes`: zero-filled when zeroed, else poisoned (checking) or as it comes
    // (pooled).  Ends the process when memory runs out.
    Memory (*make)(size_t bytes, bool zeroed);
    // Gives a block back.  A stale one (replaced by mxRealloc during a call) the checking
    // allocator keeps, unusable, until end_invocation, so that a pointer left into it faults.
    void (*release)(const Memory& block, bool stale);
    // Sets the access to a block's data (checking; the pooled allocator leaves its blocks as they are).
    void (*protect)(const Memory& block, Access access);
    // The invocation has ended: what release kept goes back.
    void (*end_invocation)();
};

extern const Allocator checking_allocator;
extern const Allocator pooled_allocator;

// The pooled allocator's blocks made from now on start their data `bytes` past an aligned start.
void set_pooled_offset(size_t bytes);

}  // namespace mexhost

#endif
