// A test entry that reports what the host calls say about its inputs, built for both Octave
// builds (tests/octave/test_native_host.m compares the two).  Its name is its file's name in the
// MEX build and ZQ_FUNCTION in the native build.
//   R = probe(V)           [mxIsDouble mxIsComplex mxIsSparse mxIsNumeric mxIsLogical mxIsChar
//                           mxGetM mxGetN mxGetNumberOfElements] of V
//   S = probe(V, any)      mxGetScalar(V)
//   D = probe(V, any, any) the mxGetNumberOfElements(V) doubles at mxGetPr(V), as a row, when V is
//                          a real, full double array (refused otherwise)
//   probe(4 or more inputs) fills max(nlhs, 1) outputs, each [nlhs nrhs]
#include <stdint.h>

#include "gateway.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs == 1) {
        const mxArray* v = prhs[0];
        const double row[] = {double(mxIsDouble(v)), double(mxIsComplex(v)), double(mxIsSparse(v)),
                              double(mxIsNumeric(v)), double(mxIsLogical(v)), double(mxIsChar(v)),
                              double(mxGetM(v)), double(mxGetN(v)),
                              double(mxGetNumberOfElements(v))};
        const int32_t n = sizeof row / sizeof row[0];
        double* out = alloc_real_matrix(1, n, &plhs[0]);
        for (int32_t k = 0; k < n; ++k)
            out[k] = row[k];
    } else if (nrhs == 2) {
        const double s = mxGetScalar(prhs[0]);
        alloc_real_matrix(1, 1, &plhs[0])[0] = s;
    } else if (nrhs == 3) {
        require_real_double(prhs[0], "V must be a real double matrix.");
        const int32_t n = static_cast<int32_t>(mxGetNumberOfElements(prhs[0]));
        const double* data = mxGetPr(prhs[0]);
        double* out = alloc_real_matrix(1, n, &plhs[0]);
        for (int32_t k = 0; k < n; ++k)
            out[k] = data[k];
    } else if (nrhs >= 4) {
        for (int k = 0; k < (nlhs > 1 ? nlhs : 1); ++k) {
            double* out = alloc_real_matrix(1, 2, &plhs[k]);
            out[0] = nlhs;
            out[1] = nrhs;
        }
    } else {
        mexErrMsgTxt("1 to 4 or more inputs.");
    }
}
