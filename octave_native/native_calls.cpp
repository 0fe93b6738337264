// The host calls of mex_api.h in the native Octave host: each forwards to its counterpart in
// native_host.cpp (see native_bridge.h for why the two are apart).  Also where the entry is
// called, so that the jump back to it never crosses a frame of native_host.cpp.
#include "mex_api.h"
#include "native_bridge.h"

namespace zq_native {

const int class_double = ZQ_CLASS_DOUBLE;
const int complexity_real = ZQ_REAL;

// The jump back leaves the entry's frames and those of the host call that jumps, which hold
// nothing that needs unwinding.  Table-based unwinding (DWARF, or SEH on 64-bit Windows, where
// longjmp itself unwinds through the frames) keeps no record of them.  An exception model that
// registers frames on a chain as they are entered (SJLJ, a build option of some 32-bit MinGW
// compilers) would keep the frames the jump left on its chain, so the native host refuses it.
#if defined(__USING_SJLJ_EXCEPTIONS__)
#  error "the native Octave host needs table-based unwinding (DWARF or SEH), not SJLJ exceptions"
#endif

// Nothing in this frame changes between the setjmp and a jump back to it.  (GCC and clang, the
// compilers of every Octave build, both take the attribute.)
__attribute__((noinline)) bool run_entry(std::jmp_buf* jump, int nlhs, mxArray_tag** plhs, int nrhs,
                                         const mxArray_tag** prhs)
{
    if (setjmp(*jump) != 0)
        return false;
    mexFunction(nlhs, plhs, nrhs, prhs);
    return true;
}

}  // namespace zq_native

extern "C" {

double* mxGetPr(const mxArray* array) { return zq_native::get_pr(array); }
mwSize mxGetM(const mxArray* array) { return zq_native::get_m(array); }
mwSize mxGetN(const mxArray* array) { return zq_native::get_n(array); }
mwSize mxGetNumberOfElements(const mxArray* array) { return zq_native::get_number_of_elements(array); }
double mxGetScalar(const mxArray* array) { return zq_native::get_scalar(array); }
bool mxIsDouble(const mxArray* array) { return zq_native::is_double(array); }
bool mxIsComplex(const mxArray* array) { return zq_native::is_complex(array); }
bool mxIsSparse(const mxArray* array) { return zq_native::is_sparse(array); }
bool mxIsNumeric(const mxArray* array) { return zq_native::is_numeric(array); }
bool mxIsLogical(const mxArray* array) { return zq_native::is_logical(array); }
bool mxIsChar(const mxArray* array) { return zq_native::is_char(array); }

mxArray* mxCreateNumericMatrix_700(int rows, int cols, int class_id, int complexity)
{
    return zq_native::create_numeric_matrix(rows, cols, class_id, complexity);
}

void mxSetM_700(mxArray* array, int rows) { zq_native::set_m(array, rows); }
void mxSetN_700(mxArray* array, int cols) { zq_native::set_n(array, cols); }
void* mxRealloc(void* block, mwSize bytes) { return zq_native::realloc_block(block, bytes); }
void mxSetPr(mxArray* array, double* block) { zq_native::set_pr(array, block); }
void mexErrMsgTxt(const char* message) { zq_native::refuse(message); }

}  // extern "C"
