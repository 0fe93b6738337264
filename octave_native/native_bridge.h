// The two halves of the native Octave host meet here.  Octave's headers declare names of their
// own for the host's array type and size type (mxArray, mwSize), so no file includes both them
// and host/mex_api.h: native_calls.cpp defines the host calls of mex_api.h, each forwarding to
// the function of the same name below, and calls the entry; native_host.cpp implements these
// functions over Octave's values.  The array type is struct mxArray_tag, which mex_api.h names
// mxArray and native_host.cpp defines; sizes are size_t, the type of mex_api.h's mwSize.
#ifndef ZQ_OCTAVE_NATIVE_BRIDGE_H
#define ZQ_OCTAVE_NATIVE_BRIDGE_H

#include <stddef.h>

#include <csetjmp>

struct mxArray_tag;

namespace zq_native {

double* get_pr(const mxArray_tag* array);
size_t get_m(const mxArray_tag* array);
size_t get_n(const mxArray_tag* array);
size_t get_number_of_elements(const mxArray_tag* array);
double get_scalar(const mxArray_tag* array);
bool is_double(const mxArray_tag* array);
bool is_complex(const mxArray_tag* array);
bool is_sparse(const mxArray_tag* array);
bool is_numeric(const mxArray_tag* array);
bool is_logical(const mxArray_tag* array);
bool is_char(const mxArray_tag* array);
mxArray_tag* create_numeric_matrix(int rows, int cols, int class_id, int complexity);
void set_m(mxArray_tag* array, int rows);
void set_n(mxArray_tag* array, int cols);
void* realloc_block(void* block, size_t bytes);
void set_pr(mxArray_tag* array, double* block);
[[noreturn]] void refuse(const char* message);

// The class identifier and complexity flag that create_numeric_matrix makes.
extern const int class_double;
extern const int complexity_real;

// Calls the entry, mexFunction, with setjmp(*jump) taken first; false when a host call jumped
// back to it (refuse, or a failure inside a host call), true when the entry returned.
bool run_entry(std::jmp_buf* jump, int nlhs, mxArray_tag** plhs, int nrhs, const mxArray_tag** prhs);

}  // namespace zq_native

#endif
