// Y = zq_bcast_plus(X, V): X + V with V a 1 x N row, an M x 1 column or a scalar.
#include "bcast_entry.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    bcast_entry<op_plus>(nlhs, plhs, nrhs, prhs);
}
