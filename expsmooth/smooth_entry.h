// The entry shared by zq_expsmooth_low and zq_expsmooth_high, which differ only in the column
// kernel that it runs.
//
// [Y, Sf] = f(a, X, Z): X is D x T (one row per channel, one column per sample), Z is D x 1, the
// smoothed value of each channel before the block.  Over channel i,
//     s(t) = (1 - a) * X(i, t) + a * s(t - 1),  s(-1) = Z(i),
// Y(i, t) is s(t) (low-pass) or X(i, t) - s(t) (high-pass), and Sf(i) = s(T - 1), which passed
// as Z with the next block continues the stream bit for bit.
#ifndef ZQ_EXPSMOOTH_SMOOTH_ENTRY_H
#define ZQ_EXPSMOOTH_SMOOTH_ENTRY_H

#include <stdint.h>

#include "gateway.h"
#include "smooth_kernels.h"
#include "smooth_thread_count.h"
#include "thread_cap.h"

// The T column steps of a block (smooth_block_low or smooth_block_high): the column kernel on
// each column in increasing order, a large block on up to max_threads threads.
typedef void (*smooth_block)(const double* x, double* y, double* s, double a, int32_t D, int32_t T,
                             int32_t max_threads);

template <smooth_block smooth_columns>
inline void smooth_entry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    enum { IN_A, IN_X, IN_Z, N_IN };
    enum { OUT_Y, OUT_STATE, N_OUT };

    if (nrhs != N_IN)  mexErrMsgTxt("3 inputs required.");
    if (nlhs != N_OUT) mexErrMsgTxt("2 output required.");

    require_scalar_class(prhs[IN_A], "a must be a numeric value.");
    require_real_double(prhs[IN_X], "X must be a real double matrix.");
    require_real_double(prhs[IN_Z], "Z must be a real double matrix.");

    const double a = mxGetScalar(prhs[IN_A]);
    const double* x = mxGetPr(prhs[IN_X]);
    const double* z = mxGetPr(prhs[IN_Z]);
    int32_t D, T, z_rows, z_cols;
    read_shape(prhs[IN_X], &D, &T, "X is too large for 32-bit indexing.");
    read_shape(prhs[IN_Z], &z_rows, &z_cols, "Z is too large for 32-bit indexing.");

    if (z_rows != D) mexErrMsgTxt("Dimension of X and Z do not match.");
    if (z_cols != 1) mexErrMsgTxt("Dimension of Z should be D x 1.");

    alloc_real_matrix(D, T, &plhs[OUT_Y], FETCH_LATER);
    alloc_real_matrix(D, 1, &plhs[OUT_STATE], FETCH_LATER);
    double* y = mxGetPr(plhs[OUT_Y]);
    double* s = mxGetPr(plhs[OUT_STATE]);

    for (int32_t i = 0; i < D; ++i)
        s[i] = z[i];

    smooth_columns(x, y, s, a, D, T, zq_thread_cap_for(zq_smooth_threads(D, T, ZQ_MAX_THREADS, zq_lines_match(x, y))));
}

#endif
