// The entry shared by zq_bcast_plus and zq_bcast_times, which differ only in their operator.
//
// Y = f(X, V): X is M x N; V is P x Q, chosen by shape, tests in this order:
//     1 x N                 -> bcast_by_row      Y(i, j) = X(i, j) op V[j]
//     M x 1                 -> bcast_by_column   Y(i, j) = X(i, j) op V[i]
//     1 x 1 (otherwise)     -> bcast_by_scalar   Y(i, j) = X(i, j) op V[0]
// and any other shape is refused.  Y is made, and placed in its slot, before the shape test.
#ifndef ZQ_BCAST_BCAST_ENTRY_H
#define ZQ_BCAST_BCAST_ENTRY_H

#include <stdint.h>

#include "bcast_kernels.h"
#include "bcast_thread_count.h"
#include "gateway.h"
#include "thread_cap.h"

template <bcast_op op>
inline void bcast_entry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    enum { IN_X, IN_V, N_IN };
    enum { OUT_Y, N_OUT };

    if (nrhs != N_IN)  mexErrMsgTxt("Two inputs required.");
    if (nlhs != N_OUT) mexErrMsgTxt("One output required.");

    require_real_double(prhs[IN_X], "X must be a real double matrix.");
    require_real_double(prhs[IN_V], "V must be a real double matrix.");

    int32_t M, N, P, Q;
    const double* x = mxGetPr(prhs[IN_X]);
    read_shape(prhs[IN_X], &M, &N, "X is too large for 32-bit indexing.");
    const double* v = mxGetPr(prhs[IN_V]);
    read_shape(prhs[IN_V], &P, &Q, "V is too large for 32-bit indexing.");

    double* y = alloc_real_matrix(M, N, &plhs[OUT_Y]);
    const int32_t cap = zq_thread_cap_for(zq_bcast_threads(M, N, ZQ_MAX_THREADS));

    if (P == 1 && Q == N) {
        bcast_by_row<op>(v, x, y, M, N, cap);
    } else if (Q == 1) {
        if (P == M)
            bcast_by_column<op>(v, x, y, M, N, cap);
        else if (P == 1)
            bcast_by_scalar<op>(v[0], x, y, M, N, cap);
        else
            mexErrMsgTxt("Do not match dim");
    } else {
        mexErrMsgTxt("Do not match dim");
    }
}

#endif
