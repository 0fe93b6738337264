// [Y, Zf] = zq_sosfilter_stream(sos, X, Z)
//
// One block of a multichannel signal through a cascade of L second-order sections.  sos is
// L x 6, one row [b0 b1 b2 a0 a1 a2] per section; X is D x T, one row per channel and one column
// per sample; Z is D x 2L, columns 2s-1 and 2s (counting from 1) the state z1, z2 of section s
// for every channel.  Each section, normalised by its a0, takes every sample u of a channel (the
// sample itself for the first section, the previous section's output for the others) as
//     y = z1 + b0 * u,   z1 = (z2 - a1 * y) + b1 * u,   z2 = b2 * u - a2 * y,
// and the last section's y is Y's.  Zf is the state after the last column; passing it as Z with
// the next block continues the filter bit for bit.
#include <math.h>
#include <stdint.h>

#include "gateway.h"
#include "sos_kernels.h"
#include "sos_thread_count.h"
#include "thread_cap.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    enum { IN_SOS, IN_X, IN_Z, N_IN };
    enum { OUT_Y, OUT_STATE, N_OUT };
    enum { SOS_COLS = 6, SOS_A0 = 3 };

    if (nrhs != N_IN)  mexErrMsgTxt("3 inputs required.");
    if (nlhs != N_OUT) mexErrMsgTxt("2 outputs required.");

    require_real_double(prhs[IN_SOS], "sos must be a real double matrix.");
    require_real_double(prhs[IN_X],   "X must be a real double matrix.");
    require_real_double(prhs[IN_Z],   "Z must be a real double matrix.");

    const double* sos = mxGetPr(prhs[IN_SOS]);
    const double* x   = mxGetPr(prhs[IN_X]);
    const double* z_in = mxGetPr(prhs[IN_Z]);

    int32_t L, sos_cols, D, T, z_rows, z_cols;
    read_shape(prhs[IN_SOS], &L, &sos_cols, "sos is too large for 32-bit indexing.");
    read_shape(prhs[IN_X], &D, &T, "X is too large for 32-bit indexing.");
    read_shape(prhs[IN_Z], &z_rows, &z_cols, "Z is too large for 32-bit indexing.");

    if (L < 1 || sos_cols != SOS_COLS) mexErrMsgTxt("sos must be L x 6 with L >= 1.");
    // L x 6 values fit 32 bits, so 2 L does.
    for (int32_t i = 0; i < L * SOS_COLS; ++i)
        if (!isfinite(sos[i])) mexErrMsgTxt("sos must hold finite values.");
    for (int32_t s = 0; s < L; ++s)
        if (sos[s + SOS_A0 * L] == 0.0) mexErrMsgTxt("a0 of every section must be nonzero.");

    if (z_rows != D)     mexErrMsgTxt("Dimension of X and Z do not match.");
    if (z_cols != 2 * L) mexErrMsgTxt("Dimension of Z should be D x 2L.");

    double* y = alloc_real_matrix(D, T, &plhs[OUT_Y]);
    double* z = alloc_real_matrix(D, 2 * L, &plhs[OUT_STATE]);
    // The normalised coefficients, five a section: on the stack for up to LOCAL_SECTIONS sections
    // (a short block's call then makes no third array), past that in a matrix the host reclaims.
    enum { LOCAL_SECTIONS = 64 };
    double local[5 * LOCAL_SECTIONS];
    double* coef = local;
    if (L > LOCAL_SECTIONS) {
        mxArray* scratch;
        coef = alloc_real_matrix(5, L, &scratch);
    }

    for (int32_t i = 0; i < D * 2 * L; ++i)
        z[i] = z_in[i];
    sos_normalise(sos, coef, L);

    sos_block(coef, x, y, z, D, L, T, zq_thread_cap_for(zq_sos_threads(D, L, T, ZQ_MAX_THREADS)));
}
