#include "gateway.h"

double* alloc_real_matrix(int32_t rows, int32_t cols, mxArray** handle, data_fetch fetch)
{
    const int32_t count = rows * cols;
    const mwSize bytes = static_cast<mwSize>(static_cast<intptr_t>(count)) * sizeof(double);

    mxArray* array = mxCreateNumericMatrix_700(1, 1, ZQ_CLASS_DOUBLE, ZQ_REAL);
    mxSetM_700(array, rows);
    mxSetN_700(array, cols);
    void* block = mxRealloc(mxGetPr(array), bytes);
    mxSetPr(array, static_cast<double*>(block));
    *handle = array;
    return fetch == FETCH_NOW ? mxGetPr(array) : nullptr;
}

void require_real_double(const mxArray* array, const char* message)
{
    if (!mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array))
        mexErrMsgTxt(message);
}

void read_shape(const mxArray* array, int32_t* rows, int32_t* cols, const char* message)
{
    const mwSize m = mxGetM(array);
    const mwSize n = mxGetN(array);
    const uint64_t limit = INT32_MAX;
    if (m > limit || n > limit)
        mexErrMsgTxt(message);
    // Both fit in 31 bits, so the product fits in 64.
    const uint64_t count = static_cast<uint64_t>(m) * static_cast<uint64_t>(n);
    if (count > limit || count > static_cast<mwSize>(-1) / sizeof(double))
        mexErrMsgTxt(message);
    *rows = static_cast<int32_t>(m);
    *cols = static_cast<int32_t>(n);
}

void require_elements(const mxArray* array, int32_t count, const char* message)
{
    if (count > 0 && mxGetNumberOfElements(array) < static_cast<mwSize>(count))
        mexErrMsgTxt(message);
}
