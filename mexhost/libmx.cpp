// libmx of the embedded host: arrays, host-managed blocks and invocations.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mexhost.h"
#include "pages.h"

struct mxArray_tag {
    zqh_class cls;
    size_t rows;
    size_t cols;
    bool sparse;
    void* real;      // host block, or null
    void* imag;      // host block, or null unless complex
    size_t stored;   // elements in each data block
    bool in_call;    // made during the current invocation
    bool frozen;     // an input of the current invocation
};

namespace {

using mexhost::Access;

struct Block {
    size_t bytes;
    void* base;      // start of the mapping (checking mode) or of the aligned block
    size_t mapped;   // bytes mapped, guard page included; 0 for an aligned block
    bool in_call;    // made during the current invocation
    size_t capacity = 0;  // bytes of an aligned block, at least `bytes`
};

struct Retired {
    void* base;
    size_t mapped;
};

// Outside checking mode, large blocks that the host has released are kept for reuse, as a
// host's memory manager keeps them: fresh pages cost a fault and the zeroing of every page on
// first touch, which for an output of many megabytes is more than computing it.
struct Spare {
    void* base;
    size_t bytes;  // what the block was made for
};
const size_t kSpareMin = size_t(256) << 10;  // blocks this large are kept
const size_t kSpareTotal = size_t(1) << 30;  // at most this much in all

struct Host {
    bool checking = false;
    bool zero_null = true;
    bool in_call = false;
    size_t offset = 0;  // bytes past the aligned start at which a block's data begins
    std::unordered_map<void*, Block> blocks;
    std::unordered_set<mxArray*> arrays;
    std::vector<mxArray*> call_arrays;
    std::vector<Retired> retired;
    std::vector<Spare> spares;  // oldest first
    std::vector<const mxArray*> inputs;
    bool tracing = false;
    std::string trace;
    Host()
    {
        const char* c = getenv("ZQ_HOST_CHECKING");
        checking = c != nullptr && strcmp(c, "1") == 0;
        const char* z = getenv("ZQ_HOST_ZERO_NULL");
        zero_null = !(z != nullptr && strcmp(z, "0") == 0);
    }
};

Host& host()
{
    static Host* instance = new Host();
    return *instance;
}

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

size_t round_up(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

size_t checked_product(size_t a, size_t b)
{
    if (a != 0 && b > static_cast<size_t>(-1) / a)
        zqh_fatal("array size overflows the host's size type");
    return a * b;
}

void fill_poison(void* block, size_t bytes)
{
    const uint64_t poison = ZQH_POISON_BITS;
    unsigned char* p = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = reinterpret_cast<const unsigned char*>(&poison)[i % 8];
}

// A new block of `bytes`; in checking mode it ends at a page boundary followed by an
// inaccessible page, and is filled with poison (zeros when `zeroed`).
void* new_block(size_t bytes, bool zeroed)
{
    Host& h = host();
    Block b{bytes, nullptr, 0, h.in_call};
    void* data;
    if (h.checking) {
        const size_t page = mexhost::page_size();
        const size_t data_pages = round_up(bytes, page);
        b.mapped = data_pages + page;
        b.base = mexhost::pages_map(b.mapped);
        if (b.base == nullptr)
            zqh_fatal("out of memory");
        char* guard = static_cast<char*>(b.base) + data_pages;
        mexhost::pages_protect(guard, page, Access::none);
        data = guard - bytes;
        if (zeroed)
            memset(data, 0, bytes);
        else
            fill_poison(data, bytes);
    } else {
        b.base = nullptr;
        // A kept block of this size, or up to a quarter larger.
        const size_t need = bytes + h.offset;
        for (size_t i = 0; i < h.spares.size() && bytes >= kSpareMin; ++i) {
            if (h.spares[i].bytes >= need && h.spares[i].bytes - need <= bytes / 4) {
                b.base = h.spares[i].base;
                b.capacity = h.spares[i].bytes;
                h.spares.erase(h.spares.begin() + static_cast<long>(i));
                break;
            }
        }
        if (b.base == nullptr) {
            b.base = mexhost::aligned_block(need, 64);
            b.capacity = need;
        }
        if (b.base == nullptr)
            zqh_fatal("out of memory");
        data = static_cast<char*>(b.base) + h.offset;
        if (zeroed)
            memset(data, 0, bytes);
    }
    h.blocks.emplace(data, b);
    return data;
}

// Keeps a large block for reuse, releasing the oldest kept ones beyond the total.
void keep_spare(void* base, size_t bytes)
{
    Host& h = host();
    h.spares.push_back({base, bytes});
    size_t total = 0;
    for (const Spare& s : h.spares)
        total += s.bytes;
    while (total > kSpareTotal) {
        total -= h.spares.front().bytes;
        mexhost::aligned_free(h.spares.front().base);
        h.spares.erase(h.spares.begin());
    }
}

void release_block(void* data, bool keep_reserved)
{
    Host& h = host();
    auto it = h.blocks.find(data);
    if (it == h.blocks.end())
        zqh_fatal("a block that the host did not make was released");
    const Block b = it->second;
    h.blocks.erase(it);
    if (b.mapped == 0 && b.capacity >= kSpareMin) {
        keep_spare(b.base, b.capacity);
    } else if (b.mapped == 0) {
        mexhost::aligned_free(b.base);
    } else if (keep_reserved) {
        // Kept unusable until the invocation ends, so that a stale pointer faults.
        fill_poison(data, b.bytes);
        mexhost::pages_protect(b.base, b.mapped, Access::none);
        h.retired.push_back({b.base, b.mapped});
    } else {
        mexhost::pages_unmap(b.base, b.mapped);
    }
}

Block& block_of(void* data, const char* what)
{
    auto it = host().blocks.find(data);
    if (it == host().blocks.end())
        zqh_fatal(what);
    return it->second;
}

void protect_data(const mxArray* a, Access access)
{
    for (void* data : {a->real, a->imag}) {
        if (data == nullptr)
            continue;
        const Block& b = block_of(data, "an input's data is not a host block");
        if (b.mapped == 0)
            continue;
        const size_t page = mexhost::page_size();
        mexhost::pages_protect(b.base, b.mapped - page, access);
    }
}

mxArray* new_array(zqh_class cls, size_t rows, size_t cols, bool sparse)
{
    Host& h = host();
    mxArray* a = new mxArray_tag{cls, rows, cols, sparse, nullptr, nullptr, 0, h.in_call, false};
    h.arrays.insert(a);
    if (h.in_call)
        h.call_arrays.push_back(a);
    return a;
}

void free_array(mxArray* a, long* blocks_freed)
{
    for (void* data : {a->real, a->imag}) {
        if (data != nullptr && host().blocks.count(data) != 0) {
            release_block(data, false);
            if (blocks_freed != nullptr)
                ++*blocks_freed;
        }
    }
    host().arrays.erase(a);
    delete a;
}

mxArray* checked(const mxArray* a)
{
    if (a == nullptr || host().arrays.count(const_cast<mxArray*>(a)) == 0)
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

// The trace's name for an array of the running invocation.
std::string label_of(const mxArray* a)
{
    const Host& h = host();
    for (size_t k = 0; k < h.inputs.size(); ++k)
        if (h.inputs[k] == a)
            return "in" + std::to_string(k + 1);
    for (size_t k = 0; k < h.call_arrays.size(); ++k)
        if (h.call_arrays[k] == a)
            return "new" + std::to_string(k + 1);
    return "other";
}

void trace_call(const char* name, const mxArray* a)
{
    Host& h = host();
    if (!h.tracing || !h.in_call)
        return;
    if (!h.trace.empty())
        h.trace += ' ';
    h.trace += name;
    h.trace += '(' + label_of(a) + ')';
}

// The array whose data (real or imaginary) is block, or null.
const mxArray* owner_of(const void* block)
{
    const Host& h = host();
    for (const mxArray* a : h.inputs)
        if (a->real == block || a->imag == block)
            return a;
    for (const mxArray* a : h.call_arrays)
        if (a->real == block || a->imag == block)
            return a;
    return nullptr;
}

}  // namespace

extern "C" {

// --- calls that MEX files import -------------------------------------------------------------

double* mxGetPr(const mxArray* array)
{
    trace_call("mxGetPr", array);
    return static_cast<double*>(checked(array)->real);
}

mwSize mxGetM(const mxArray* array)
{
    trace_call("mxGetM", array);
    return checked(array)->rows;
}

mwSize mxGetN(const mxArray* array)
{
    trace_call("mxGetN", array);
    return checked(array)->cols;
}

mwSize mxGetNumberOfElements(const mxArray* array)
{
    trace_call("mxGetNumberOfElements", array);
    const mxArray* a = checked(array);
    return a->rows * a->cols;
}

double mxGetScalar(const mxArray* array)
{
    trace_call("mxGetScalar", array);
    const mxArray* a = checked(array);
    if (a->stored == 0 || a->rows == 0 || a->cols == 0)
        return 0.0;
    switch (a->cls) {
    case ZQH_DOUBLE: return static_cast<const double*>(a->real)[0];
    case ZQH_SINGLE: return static_cast<const float*>(a->real)[0];
    case ZQH_INT32: return static_cast<const int32_t*>(a->real)[0];
    case ZQH_LOGICAL: return static_cast<const unsigned char*>(a->real)[0] != 0 ? 1.0 : 0.0;
    case ZQH_CHAR: return static_cast<const uint16_t*>(a->real)[0];
    case ZQH_CELL: return 0.0;
    case ZQH_STRUCT: return 0.0;
    }
    return 0.0;
}

bool mxIsDouble(const mxArray* array)
{
    trace_call("mxIsDouble", array);
    return checked(array)->cls == ZQH_DOUBLE;
}

bool mxIsComplex(const mxArray* array)
{
    trace_call("mxIsComplex", array);
    return checked(array)->imag != nullptr;
}

bool mxIsSparse(const mxArray* array)
{
    trace_call("mxIsSparse", array);
    return checked(array)->sparse;
}

bool mxIsNumeric(const mxArray* array)
{
    trace_call("mxIsNumeric", array);
    const zqh_class cls = checked(array)->cls;
    return cls == ZQH_DOUBLE || cls == ZQH_SINGLE || cls == ZQH_INT32;
}

bool mxIsLogical(const mxArray* array)
{
    trace_call("mxIsLogical", array);
    return checked(array)->cls == ZQH_LOGICAL;
}

bool mxIsChar(const mxArray* array)
{
    trace_call("mxIsChar", array);
    return checked(array)->cls == ZQH_CHAR;
}

mxArray* mxCreateNumericMatrix_700(int rows, int cols, int class_id, int complexity)
{
    if (rows < 0 || cols < 0)
        zqh_fatal("mxCreateNumericMatrix_700 was given a negative size");
    if (class_id != ZQ_CLASS_DOUBLE)
        zqh_fatal("mxCreateNumericMatrix_700: this host makes double arrays only");
    mxArray* a = new_array(ZQH_DOUBLE, static_cast<size_t>(rows), static_cast<size_t>(cols), false);
    a->stored = a->rows * a->cols;
    const size_t bytes = checked_product(a->stored, 8);
    const bool zeroed = !host().checking;
    a->real = new_block(bytes, zeroed);
    if (complexity != ZQ_REAL)
        a->imag = new_block(bytes, zeroed);
    trace_call("mxCreateNumericMatrix_700", a);
    return a;
}

void mxSetM_700(mxArray* array, int rows)
{
    trace_call("mxSetM_700", array);
    if (rows < 0)
        zqh_fatal("mxSetM_700 was given a negative row count");
    writable(array)->rows = static_cast<size_t>(rows);
}

void mxSetN_700(mxArray* array, int cols)
{
    trace_call("mxSetN_700", array);
    if (cols < 0)
        zqh_fatal("mxSetN_700 was given a negative column count");
    writable(array)->cols = static_cast<size_t>(cols);
}

void* mxRealloc(void* block, mwSize bytes)
{
    Host& h = host();
    trace_call("mxRealloc", owner_of(block));
    size_t old_bytes = 0;
    if (block != nullptr) {
        for (const mxArray* input : h.inputs)
            if (input->real == block || input->imag == block)
                zqh_fatal("mxRealloc was given an input's data");
        old_bytes = block_of(block, "mxRealloc was given a block that the host did not make").bytes;
    }
    void* fresh = nullptr;
    if (bytes != 0 || !h.zero_null)
        fresh = new_block(bytes, false);
    if (block != nullptr) {
        if (!h.checking && fresh != nullptr)
            memcpy(fresh, block, std::min(old_bytes, static_cast<size_t>(bytes)));
        release_block(block, h.checking);
    }
    return fresh;
}

void mxSetPr(mxArray* array, double* block)
{
    trace_call("mxSetPr", array);
    mxArray* a = writable(array);
    if (block != nullptr)
        block_of(block, "mxSetPr was given a block that the host did not make");
    a->real = block;
    size_t bytes = block == nullptr ? 0 : host().blocks.at(block).bytes;
    a->stored = bytes / element_size(a->cls);
}

// --- the host's own side ---------------------------------------------------------------------

void zqh_set_checking(int on) { host().checking = on != 0; }
int zqh_checking(void) { return host().checking ? 1 : 0; }
void zqh_set_zero_null(int on) { host().zero_null = on != 0; }
void zqh_set_block_offset(size_t bytes) { host().offset = bytes; }
int zqh_zero_null(void) { return host().zero_null ? 1 : 0; }
void zqh_set_trace(int on) { host().tracing = on != 0; }
const char* zqh_trace(void) { return host().trace.c_str(); }

mxArray* zqh_create(zqh_class cls, size_t rows, size_t cols, int complex_data)
{
    mxArray* a = new_array(cls, rows, cols, false);
    a->stored = checked_product(rows, cols);
    const size_t bytes = checked_product(a->stored, element_size(cls));
    a->real = new_block(bytes, true);
    if (complex_data)
        a->imag = new_block(bytes, true);
    return a;
}

mxArray* zqh_create_sparse(zqh_class cls, size_t rows, size_t cols, size_t nonzero_capacity)
{
    if (cls != ZQH_DOUBLE && cls != ZQH_LOGICAL)
        zqh_fatal("sparse arrays are double or logical");
    mxArray* a = new_array(cls, rows, cols, true);
    a->stored = nonzero_capacity;
    a->real = new_block(checked_product(nonzero_capacity, element_size(cls)), true);
    return a;
}

mxArray* zqh_create_unbacked(size_t rows, size_t cols, size_t backed)
{
    mxArray* a = new_array(ZQH_DOUBLE, rows, cols, false);
    a->stored = backed;
    a->real = new_block(checked_product(backed, 8), true);
    return a;
}

void zqh_destroy(mxArray* array)
{
    if (array == nullptr)
        return;
    mxArray* a = checked(array);
    if (a->in_call)
        zqh_fatal("zqh_destroy was given an array of a running invocation");
    free_array(a, nullptr);
}

zqh_class zqh_class_of(const mxArray* array) { return checked(array)->cls; }
void* zqh_data(const mxArray* array) { return checked(array)->real; }
void* zqh_imag_data(const mxArray* array) { return checked(array)->imag; }
size_t zqh_stored(const mxArray* array) { return checked(array)->stored; }

long zqh_live_arrays(void) { return static_cast<long>(host().arrays.size()); }
long zqh_live_blocks(void) { return static_cast<long>(host().blocks.size()); }

void zqh_begin_invocation(int nrhs, const mxArray* const* inputs)
{
    Host& h = host();
    if (h.in_call)
        zqh_fatal("an invocation began inside another");
    h.in_call = true;
    h.trace.clear();
    h.inputs.assign(inputs, inputs + nrhs);
    for (const mxArray* input : h.inputs) {
        mxArray* a = checked(input);
        a->frozen = true;
        if (h.checking)
            protect_data(a, Access::read);
    }
}

void zqh_end_invocation(int ok, int count, mxArray** outputs, zqh_reclaimed* reclaimed)
{
    Host& h = host();
    for (const mxArray* input : h.inputs) {
        mxArray* a = checked(input);
        a->frozen = false;
        if (h.checking)
            protect_data(a, Access::read_write);
    }
    h.inputs.clear();

    std::unordered_set<mxArray*> kept;
    if (ok) {
        for (int k = 0; k < count; ++k)
            if (outputs[k] != nullptr)
                kept.insert(checked(outputs[k]));
    } else {
        for (int k = 0; k < count; ++k)
            outputs[k] = nullptr;
    }

    zqh_reclaimed r{0, 0};
    for (mxArray* a : h.call_arrays) {
        if (kept.count(a) != 0) {
            a->in_call = false;
            for (void* data : {a->real, a->imag})
                if (data != nullptr)
                    block_of(data, "an output's data is not a host block").in_call = false;
        }
    }
    for (mxArray* a : h.call_arrays) {
        if (kept.count(a) == 0) {
            free_array(a, &r.blocks);
            ++r.arrays;
        }
    }
    h.call_arrays.clear();
    std::vector<void*> loose;
    for (const auto& entry : h.blocks)
        if (entry.second.in_call)
            loose.push_back(entry.first);
    for (void* data : loose) {
        release_block(data, false);
        ++r.blocks;
    }
    for (const Retired& old : h.retired)
        mexhost::pages_unmap(old.base, old.mapped);
    h.retired.clear();
    h.in_call = false;
    if (reclaimed != nullptr)
        *reclaimed = r;
}

void zqh_fatal(const char* what)
{
    fprintf(stderr, "embedded host: %s\n", what);
    fflush(stderr);
    abort();
}

}  // extern "C"
