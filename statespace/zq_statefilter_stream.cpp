// [Y, Zf] = zq_statefilter_stream(transition, input_gain, output_gain, direct_gain, X, Z)
//
// One block of a multichannel signal through a linear state-space filter of order K.  X is D x T,
// one row per channel and one column per sample; Z is D x K, one state row per channel.  For every
// column x of X and every channel, from the state row z as it stands before the column:
//     y = z * c + d * x,    then    z = z * A + x * b,
// with A = transition (K x K), b the first K values of input_gain as a row, c the first K values
// of output_gain as a column and d the first value of direct_gain.  Zf is the state after the
// last column; passing it as Z with the next block continues the filter bit for bit.
#include <stdint.h>

#include "filter_thread_count.h"
#include "fused_columns.h"
#include "gateway.h"
#include "thread_cap.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    enum { IN_TRANSITION, IN_INPUT_GAIN, IN_OUTPUT_GAIN, IN_DIRECT_GAIN, IN_X, IN_Z, N_IN };
    enum { OUT_Y, OUT_STATE, N_OUT };

    if (nrhs != N_IN)  mexErrMsgTxt("6 inputs required.");
    if (nlhs != N_OUT) mexErrMsgTxt("2 outputs required.");

    require_real_double(prhs[IN_TRANSITION],  "transition must be a real double matrix.");
    require_real_double(prhs[IN_INPUT_GAIN],  "input_gain must be a real double matrix.");
    require_real_double(prhs[IN_OUTPUT_GAIN], "output_gain must be a real double matrix.");
    require_real_double(prhs[IN_DIRECT_GAIN], "direct_gain must be a real double matrix.");
    require_real_double(prhs[IN_X],           "X must be a real double matrix.");
    require_real_double(prhs[IN_Z],           "Z must be a real double matrix.");

    const double* transition  = mxGetPr(prhs[IN_TRANSITION]);
    const double* input_gain  = mxGetPr(prhs[IN_INPUT_GAIN]);
    const double* output_gain = mxGetPr(prhs[IN_OUTPUT_GAIN]);
    const double* direct_gain = mxGetPr(prhs[IN_DIRECT_GAIN]);
    const double* x           = mxGetPr(prhs[IN_X]);
    const double* z_in        = mxGetPr(prhs[IN_Z]);

    int32_t k_rows, k_cols;
    read_shape(prhs[IN_TRANSITION], &k_rows, &k_cols, "transition is too large for 32-bit indexing.");
    if (k_rows != k_cols) mexErrMsgTxt("dimension mismatch.");
    const int32_t K = k_rows;

    int32_t D, T, z_rows, z_cols;
    read_shape(prhs[IN_X], &D, &T, "X is too large for 32-bit indexing.");
    read_shape(prhs[IN_Z], &z_rows, &z_cols, "Z is too large for 32-bit indexing.");
    if (z_rows != D) mexErrMsgTxt("dimension mismatch.");
    if (z_cols != K) mexErrMsgTxt("dimension mismatch.");

    require_elements(prhs[IN_INPUT_GAIN],  K, "input_gain must hold at least K values.");
    require_elements(prhs[IN_OUTPUT_GAIN], K, "output_gain must hold at least K values.");
    require_elements(prhs[IN_DIRECT_GAIN], 1, "direct_gain must hold a value.");

    double* y = alloc_real_matrix(D, T, &plhs[OUT_Y]);
    double* z = alloc_real_matrix(D, K, &plhs[OUT_STATE]);
    mxArray* scratch;
    // The read-out column, the feed-through column, the propagated state and the input term.
    // The fused column loop keeps the first two and the input term in registers, and uses the
    // propagated state's block as working space; all four stay the host's to reclaim.
    alloc_real_matrix(D, 1, &scratch);
    alloc_real_matrix(D, 1, &scratch);
    double* propagated = alloc_real_matrix(D, K, &scratch);
    alloc_real_matrix(D, K, &scratch);

    // The state the block starts from, bit for bit: the loop updates it in place.
    const int64_t state_values = static_cast<int64_t>(D) * K;
    for (int64_t i = 0; i < state_values; ++i)
        z[i] = z_in[i];

    filter_columns(transition, input_gain, output_gain, direct_gain[0], x, y, z, propagated, D, K, T,
                   zq_thread_cap_for(zq_filter_threads(D, K, T, ZQ_MAX_THREADS, zq_lines_match(x, y))));
}
