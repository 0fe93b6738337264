// libmx of the embedded host: the array calls that MEX files import (host/mex_api.h), each
// recorded in the call trace and checked against the registry.
#include <string.h>

#include <algorithm>

#include "registry.h"

using namespace mexhost;

extern "C" {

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
    const bool zeroed = !checking();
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
    trace_block("mxRealloc", block);
    size_t old_bytes = 0;
    if (block != nullptr) {
        if (is_input_data(block))
            zqh_fatal("mxRealloc was given an input's data");
        old_bytes = block_bytes(block, "mxRealloc was given a block that the host did not make");
    }
    void* fresh = nullptr;
    if (bytes != 0 || !zero_null())
        fresh = new_block(bytes, false);
    if (block != nullptr) {
        if (!checking() && fresh != nullptr)
            memcpy(fresh, block, std::min(old_bytes, static_cast<size_t>(bytes)));
        release_block(block, true);
    }
    return fresh;
}

void mxSetPr(mxArray* array, double* block)
{
    trace_call("mxSetPr", array);
    mxArray* a = writable(array);
    const size_t bytes = block == nullptr ? 0 : block_bytes(block, "mxSetPr was given a block that the host did not make");
    a->real = block;
    a->stored = bytes / element_size(a->cls);
}

}  // extern "C"
