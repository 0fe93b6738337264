// What every entry shares: result matrices made through the host, and the input checks that
// run before any numeric work.  Each check that fails ends the call through mexErrMsgTxt.
#ifndef ZQ_HOST_GATEWAY_H
#define ZQ_HOST_GATEWAY_H

#include <stdint.h>

#include "mex_api.h"

// alloc_real_matrix: a new rows x cols real double host array, stored in *handle, and the pointer
// to its data.  Made by these host calls, in this order: a 1 x 1 double array, its shape set to
// rows x cols, its data block resized to rows * cols * 8 bytes (0 for an empty matrix) and
// installed, and the data pointer fetched.  *handle is set before the data pointer is fetched,
// so an output slot passed as handle holds the array before the next matrix is made.
// With FETCH_LATER the last step is left out and null returned, for an entry that fetches the
// data pointers of its outputs (mxGetPr) only after all of them are made.
// The contents of the block are undefined.  rows * cols must fit in an int32_t.
enum data_fetch { FETCH_NOW, FETCH_LATER };
double* alloc_real_matrix(int32_t rows, int32_t cols, mxArray** handle, data_fetch fetch = FETCH_NOW);

// Ends the call with message unless array is a real, full (not sparse) double matrix.
void require_real_double(const mxArray* array, const char* message);

// Ends the call with message unless array is numeric, logical or char: a value that mxGetScalar
// can stand for (a cell, a struct or a function handle is none).  Inline, so that only the
// deliverables that make this test import the class calls it needs.
inline void require_scalar_class(const mxArray* array, const char* message)
{
    if (!mxIsNumeric(array) && !mxIsLogical(array) && !mxIsChar(array))
        mexErrMsgTxt(message);
}

// Reads the shape of array into *rows and *cols.  Ends the call with message when the row count,
// the column count or the element count does not fit in an int32_t (or the element count, in
// bytes, does not fit the host's size type).
void read_shape(const mxArray* array, int32_t* rows, int32_t* cols, const char* message);

// Ends the call with message when array holds fewer than count elements.
void require_elements(const mxArray* array, int32_t count, const char* message);

#endif
