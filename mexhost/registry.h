// The embedded host's records: its mode, every array and block alive and whether the running
// invocation made it, that invocation's inputs, and its call trace.  The calls of libmx.cpp (the
// MEX files' side) and host_calls.cpp (the caller's side) work through these.
#ifndef ZQ_MEXHOST_REGISTRY_H
#define ZQ_MEXHOST_REGISTRY_H

#include <stddef.h>

#include "mexhost.h"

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

namespace mexhost {

// The mode, read once from the environment (mexhost.h).
bool checking();
void set_checking(bool on);
bool zero_null();
void set_zero_null(bool on);

// Bytes per element of a class.
size_t element_size(zqh_class cls);
// a * b; ends the process when it overflows the size type.
size_t checked_product(size_t a, size_t b);

// A new block of `bytes` from the allocator of the host's mode, recorded as the running
// invocation's when there is one; zero-filled when zeroed.
void* new_block(size_t bytes, bool zeroed);
// Gives a recorded block back to the allocator that made it (stale: see allocator.h).
void release_block(void* data, bool stale);
// The size a recorded block was made for; ends the process with `what` when data is none.
size_t block_bytes(const void* data, const char* what);
long live_blocks();

// A new array without data, recorded as the running invocation's when there is one.
mxArray* new_array(zqh_class cls, size_t rows, size_t cols, bool sparse);
// Releases an array and its data blocks.
void free_array(mxArray* a);
// a, when it is a live array; ends the process otherwise.
mxArray* checked(const mxArray* a);
// checked(a), when it is no input of the running invocation; ends the process otherwise.
mxArray* writable(mxArray* a);
long live_arrays();
// Whether block is the data (real or imaginary) of an input of the running invocation.
bool is_input_data(const void* block);

// The invocation bracket of mexhost.h.
void begin_invocation(int nrhs, const mxArray* const* inputs);
void end_invocation(int ok, int count, mxArray** outputs, zqh_reclaimed* reclaimed);

// The call trace of mexhost.h.  trace_call records name(array) while on and in an invocation;
// trace_block names the array whose data block is given, as mxRealloc's entry does.
void set_tracing(bool on);
const char* trace();
void trace_call(const char* name, const mxArray* a);
void trace_block(const char* name, const void* block);

}  // namespace mexhost

#endif
