// [Y, Sf] = zq_expsmooth_low(a, X, Z): one block of first-order exponential smoothing, Y = s.
#include "smooth_entry.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    smooth_entry<smooth_block_low>(nlhs, plhs, nrhs, prhs);
}
