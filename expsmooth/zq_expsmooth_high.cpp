// [Y, Sf] = zq_expsmooth_high(a, X, Z): one block of first-order exponential smoothing, Y = X - s.
#include "smooth_entry.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    smooth_entry<smooth_block_high>(nlhs, plhs, nrhs, prhs);
}
