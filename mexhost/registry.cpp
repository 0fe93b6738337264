#include "registry.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "allocator.h"

namespace mexhost {

namespace {

struct Block {
    Memory memory;
    const Allocator* from;
    bool in_call;  // made during the current invocation
};

struct Registry {
    bool checking = false;
    bool zero_null = true;
    bool in_call = false;
    std::unordered_map<const void*, Block> blocks;  // by data pointer
    std::unordered_set<mxArray*> arrays;
    std::vector<mxArray*> call_arrays;              // made during the current invocation, in order
    std::vector<const mxArray*> inputs;             // of the current invocation
    bool tracing = false;
    std::string trace;
    Registry()
    {
        const char* c = getenv("ZQ_HOST_CHECKING");
        checking = c != nullptr && strcmp(c, "1") == 0;
        const char* z = getenv("ZQ_HOST_ZERO_NULL");
        zero_null = !(z != nullptr && strcmp(z, "0") == 0);
    }
};

Registry& registry()
{
    static Registry* instance = new Registry();
    return *instance;
}

Block& block_of(const void* data, const char* what)
{
    auto it = registry().blocks.find(data);
    if (it == registry().blocks.end())
        zqh_fatal(what);
    return it->second;
}

void protect_data(const mxArray* a, Access access)
{
    for (void* data : {a->real, a->imag}) {
        if (data == nullptr)
            continue;
        const Block& b = block_of(data, "an input's data is not a host block");
        b.from->protect(b.memory, access);
    }
}

// Releases an array and its data blocks, counting the blocks.
void free_array(mxArray* a, long* blocks_freed)
{
    for (void* data : {a->real, a->imag}) {
        if (data != nullptr && registry().blocks.count(data) != 0) {
            release_block(data, false);
            ++*blocks_freed;
        }
    }
    registry().arrays.erase(a);
    delete a;
}

// The trace's name for an array of the running invocation.
std::string label_of(const mxArray* a)
{
    const Registry& r = registry();
    for (size_t k = 0; k < r.inputs.size(); ++k)
        if (r.inputs[k] == a)
            return "in" + std::to_string(k + 1);
    for (size_t k = 0; k < r.call_arrays.size(); ++k)
        if (r.call_arrays[k] == a)
            return "new" + std::to_string(k + 1);
    return "other";
}

}  // namespace

bool checking() { return registry().checking; }
void set_checking(bool on) { registry().checking = on; }
bool zero_null() { return registry().zero_null; }
void set_zero_null(bool on) { registry().zero_null = on; }

size_t element_size(zqh_class cls)
{
    switch (cls) {
    case ZQH_DOUBLE: return 8;
    case ZQH_SINGLE: return 4;
    case ZQH_INT32: return 4;
    case ZQH_LOGICAL: return 1;
    case ZQH_CHAR: return 2;
    case ZQH_CELL: return sizeof(void*);
    case ZQH_STRUCT: return sizeof(void*);
    }
    return 8;
}

size_t checked_product(size_t a, size_t b)
{
    if (a != 0 && b > static_cast<size_t>(-1) / a)
        zqh_fatal("array size overflows the host's size type");
    return a * b;
}

void* new_block(size_t bytes, bool zeroed)
{
    Registry& r = registry();
    const Allocator* from = r.checking ? &checking_allocator : &pooled_allocator;
    const Memory m = from->make(bytes, zeroed);
    r.blocks.emplace(m.data, Block{m, from, r.in_call});
    return m.data;
}

void release_block(void* data, bool stale)
{
    Registry& r = registry();
    auto it = r.blocks.find(data);
    if (it == r.blocks.end())
        zqh_fatal("a block that the host did not make was released");
    const Block b = it->second;
    r.blocks.erase(it);
    b.from->release(b.memory, stale);
}

size_t block_bytes(const void* data, const char* what)
{
    return block_of(data, what).memory.bytes;
}

long live_blocks() { return static_cast<long>(registry().blocks.size()); }

mxArray* new_array(zqh_class cls, size_t rows, size_t cols, bool sparse)
{
    Registry& r = registry();
    mxArray* a = new mxArray_tag{cls, rows, cols, sparse, nullptr, nullptr, 0, r.in_call, false};
    r.arrays.insert(a);
    if (r.in_call)
        r.call_arrays.push_back(a);
    return a;
}

void free_array(mxArray* a)
{
    long blocks = 0;
    free_array(a, &blocks);
}

mxArray* checked(const mxArray* a)
{
    if (a == nullptr || registry().arrays.count(const_cast<mxArray*>(a)) == 0)
        zqh_fatal("a handle that is not a live host array was passed to the host");
    return const_cast<mxArray*>(a);
}

mxArray* writable(mxArray* a)
{
    checked(a);
    if (a->frozen)
        zqh_fatal("an input array was changed");
    return a;
}

long live_arrays() { return static_cast<long>(registry().arrays.size()); }

bool is_input_data(const void* block)
{
    for (const mxArray* input : registry().inputs)
        if (input->real == block || input->imag == block)
            return true;
    return false;
}

void begin_invocation(int nrhs, const mxArray* const* inputs)
{
    Registry& r = registry();
    if (r.in_call)
        zqh_fatal("an invocation began inside another");
    r.in_call = true;
    r.trace.clear();
    r.inputs.assign(inputs, inputs + nrhs);
    for (const mxArray* input : r.inputs) {
        mxArray* a = checked(input);
        a->frozen = true;
        if (r.checking)
            protect_data(a, Access::read);
    }
}

void end_invocation(int ok, int count, mxArray** outputs, zqh_reclaimed* reclaimed)
{
    Registry& r = registry();
    for (const mxArray* input : r.inputs) {
        mxArray* a = checked(input);
        a->frozen = false;
        if (r.checking)
            protect_data(a, Access::read_write);
    }
    r.inputs.clear();

    std::unordered_set<mxArray*> kept;
    if (ok) {
        for (int k = 0; k < count; ++k)
            if (outputs[k] != nullptr)
                kept.insert(checked(outputs[k]));
    } else {
        for (int k = 0; k < count; ++k)
            outputs[k] = nullptr;
    }

    zqh_reclaimed gone{0, 0};
    for (mxArray* a : r.call_arrays) {
        if (kept.count(a) != 0) {
            a->in_call = false;
            for (void* data : {a->real, a->imag})
                if (data != nullptr)
                    block_of(data, "an output's data is not a host block").in_call = false;
        }
    }
    for (mxArray* a : r.call_arrays) {
        if (kept.count(a) == 0) {
            free_array(a, &gone.blocks);
            ++gone.arrays;
        }
    }
    r.call_arrays.clear();
    std::vector<void*> loose;
    for (const auto& entry : r.blocks)
        if (entry.second.in_call)
            loose.push_back(entry.second.memory.data);
    for (void* data : loose) {
        release_block(data, false);
        ++gone.blocks;
    }
    checking_allocator.end_invocation();
    pooled_allocator.end_invocation();
    r.in_call = false;
    if (reclaimed != nullptr)
        *reclaimed = gone;
}

void set_tracing(bool on) { registry().tracing = on; }
const char* trace() { return registry().trace.c_str(); }

void trace_call(const char* name, const mxArray* a)
{
    Registry& r = registry();
    if (!r.tracing || !r.in_call)
        return;
    if (!r.trace.empty())
        r.trace += ' ';
    r.trace += name;
    r.trace += '(' + label_of(a) + ')';
}

void trace_block(const char* name, const void* block)
{
    const Registry& r = registry();
    const mxArray* owner = nullptr;
    for (const mxArray* a : r.inputs)
        if (owner == nullptr && (a->real == block || a->imag == block))
            owner = a;
    for (const mxArray* a : r.call_arrays)
        if (owner == nullptr && (a->real == block || a->imag == block))
            owner = a;
    trace_call(name, owner);
}

}  // namespace mexhost
