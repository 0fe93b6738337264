// The host calls that the deliverables make, declared by their link names.
//
// A MEX file is a shared library that the host loads by file name; the host hands it arrays as
// opaque handles and reaches it through the single export mexFunction.  Everything a deliverable
// knows about the host is in this file: the handle type, the size type, and the calls below.
#ifndef ZQ_HOST_MEX_API_H
#define ZQ_HOST_MEX_API_H

#include <stddef.h>

extern "C" {

// Opaque handle to a host array.  Only the calls below look inside it.
typedef struct mxArray_tag mxArray;

// The host's size type: an unsigned integer as wide as a pointer.
typedef size_t mwSize;

// Class identifier of a double array, and the complexity flag of a real one.
enum { ZQ_CLASS_DOUBLE = 6, ZQ_REAL = 0 };

// Real data of an array, column-major, rows x columns doubles.
double* mxGetPr(const mxArray* array);
// Row count and column count.
mwSize mxGetM(const mxArray* array);
mwSize mxGetN(const mxArray* array);
// Element count, rows x columns.
mwSize mxGetNumberOfElements(const mxArray* array);
// A double that stands for the array: its first element.
double mxGetScalar(const mxArray* array);

bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
// Numeric means double, single or an integer class; logical and char arrays are neither numeric
// nor each other.
bool mxIsNumeric(const mxArray* array);
bool mxIsLogical(const mxArray* array);
bool mxIsChar(const mxArray* array);

// A new rows x cols array of class class_id, owned by the host.
mxArray* mxCreateNumericMatrix_700(int rows, int cols, int class_id, int complexity);
// Change an array's shape; its data block is left as it is.
void mxSetM_700(mxArray* array, int rows);
void mxSetN_700(mxArray* array, int cols);
// Resize a host-managed block; the contents of the result are not relied on.
void* mxRealloc(void* block, mwSize bytes);
// Install a host-managed block as an array's real data.
void mxSetPr(mxArray* array, double* block);

// Ends the invocation: the host raises message as an error to the caller.
[[noreturn]] void mexErrMsgTxt(const char* message);

// The entry the host calls: nlhs output slots to fill, nrhs inputs to read.  It is the one symbol
// a MEX file exports (elsewhere than on Windows and with GNU compilers, the linker's export list
// alone says so).  A build that links the entry into a file of another kind (the native Octave
// build, whose one export is its installer) defines ZQ_MEX_ENTRY itself.
#if defined(ZQ_MEX_ENTRY)
#elif defined(_WIN32)
#  define ZQ_MEX_ENTRY __declspec(dllexport)
#elif defined(__GNUC__)
#  define ZQ_MEX_ENTRY __attribute__((visibility("default")))
#else
#  define ZQ_MEX_ENTRY
#endif
ZQ_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

}  // extern "C"

#endif
