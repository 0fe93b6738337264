// libmx of the embedded host, the caller's side (mexhost.h): the mode, arrays made and owned by
// the caller, the invocation bracket and the trace.
#include <stdio.h>
#include <stdlib.h>

#include "allocator.h"
#include "registry.h"

using namespace mexhost;

extern "C" {

void zqh_set_checking(int on) { set_checking(on != 0); }
int zqh_checking(void) { return checking() ? 1 : 0; }
void zqh_set_zero_null(int on) { set_zero_null(on != 0); }
int zqh_zero_null(void) { return zero_null() ? 1 : 0; }
void zqh_set_block_offset(size_t bytes) { set_pooled_offset(bytes); }
void zqh_set_trace(int on) { set_tracing(on != 0); }
const char* zqh_trace(void) { return trace(); }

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
    free_array(a);
}

zqh_class zqh_class_of(const mxArray* array) { return checked(array)->cls; }
void* zqh_data(const mxArray* array) { return checked(array)->real; }
void* zqh_imag_data(const mxArray* array) { return checked(array)->imag; }
size_t zqh_stored(const mxArray* array) { return checked(array)->stored; }

long zqh_live_arrays(void) { return live_arrays(); }
long zqh_live_blocks(void) { return live_blocks(); }

void zqh_begin_invocation(int nrhs, const mxArray* const* inputs)
{
    begin_invocation(nrhs, inputs);
}

void zqh_end_invocation(int ok, int count, mxArray** outputs, zqh_reclaimed* reclaimed)
{
    end_invocation(ok, count, outputs, reclaimed);
}

void zqh_fatal(const char* what)
{
    fprintf(stderr, "embedded host: %s\n", what);
    fflush(stderr);
    abort();
}

}  // extern "C"
