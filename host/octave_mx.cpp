// The host calls of mex_api.h that GNU Octave does not provide under the same link name, compiled
// into the Octave build only (cmake/modules/ZqOctave.cmake) and into nothing else.
//
// Octave's MEX layer has no "_700" entry points: its size type, mwSize, is a signed 64-bit
// integer, and its shape calls are mxCreateNumericMatrix, mxSetM and mxSetN.  The 32-bit calls
// the deliverables make are forwarded here with their counts widened.
//
// Octave's mxGetScalar ends the call with an error of its own for an empty array.  The Octave
// build is linked with --wrap=mxGetScalar, so that the deliverables' calls reach
// __wrap_mxGetScalar below, which gives 0.0 for an array without elements (as the embedded host
// does) and otherwise what Octave's own mxGetScalar gives.  An empty smoothing coefficient
// therefore acts as a = 0 on every host.
//
// Octave's mxRealloc returns a null pointer when the memory cannot be had, where the entries
// count on a host that ends the call instead.  The build is linked with --wrap=mxRealloc too:
// __wrap_mxRealloc ends the call with Octave's own out-of-memory error, its identifier and text,
// as the native build and Octave's built-ins end it.  (A null pointer for 0 bytes is a block.)
#include <stdint.h>

#include "mex_api.h"

extern "C" {

// Octave's own entry points, declared from its MEX documentation.
mxArray* mxCreateNumericMatrix(int64_t rows, int64_t cols, int class_id, int complexity);
void mxSetM(mxArray* array, int64_t rows);
void mxSetN(mxArray* array, int64_t cols);
double __real_mxGetScalar(const mxArray* array);
void* __real_mxRealloc(void* block, mwSize bytes);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* format, ...);

mxArray* mxCreateNumericMatrix_700(int rows, int cols, int class_id, int complexity)
{
    return mxCreateNumericMatrix(rows, cols, class_id, complexity);
}

void mxSetM_700(mxArray* array, int rows)
{
    mxSetM(array, rows);
}

void mxSetN_700(mxArray* array, int cols)
{
    mxSetN(array, cols);
}

double __wrap_mxGetScalar(const mxArray* array)
{
    if (mxGetNumberOfElements(array) == 0)
        return 0.0;
    return __real_mxGetScalar(array);
}

void* __wrap_mxRealloc(void* block, mwSize bytes)
{
    void* grown = __real_mxRealloc(block, bytes);
    if (!grown && bytes > 0)
        mexErrMsgIdAndTxt("Octave:bad-alloc", "out of memory or dimension too large for Octave's index type");
    return grown;
}

}  // extern "C"
