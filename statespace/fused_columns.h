// The fused column loop of the state-space filter: a block's columns through the six steps of the
// documented kernels (tests/dense_kernels.hpp) at once, a group of channels at a time, with the
// state in registers or in the first-level cache.  Host-free, like the kernels.
#ifndef ZQ_STATESPACE_FUSED_COLUMNS_H
#define ZQ_STATESPACE_FUSED_COLUMNS_H

#include <stdint.h>

// filter_columns: T column steps of the state-space filter, each exactly the six kernel calls
//     mat_vec(z, c, readout, D, K); vec_scale(x_t, d, feedthrough, D);
//     vec_add(readout, feedthrough, y_t, D); mat_mul(z, A, propagated, D, K, K);
//     mat_mul(x_t, b, input_term, D, K, 1); vec_add(propagated, input_term, z, D * K)
//   for t = 0 .. T - 1, with x_t = x + t * D, y_t = y + t * D, A = transition (K x K), b and c the
//   first K values of input_gain and output_gain, d = direct_gain.  Every element keeps the
//   order of operations of those calls; the channels, being independent, are run a group at a
//   time through all six steps, in the form of loop that choose_filter_form (forms.h) gives for
//   the block and the widest variant the processor has (simd.h): channels in a vector's lanes,
//   or a channel's entries for few channels at K = 5 .. 16.  z (D x K) is the running state,
//   updated in place; scratch (D x K elements) holds, for K = 5 .. 64, the state of the channels
//   in whole pairs of vectors for the call (written before it is read); a state that fits a small
//   block is kept in one of the calling thread's own instead, as each part's is.  Up to
//   K = 4 an output y of ZQ_STREAM_MIN_BYTES or more (cache_lines.h) is written with streaming
//   stores, whole lines only (stream_lines.h); higher orders write it with ordinary stores.  A
//   large block runs on up to max_threads threads (filter_thread_count.h: zq_filter_threads),
//   each taking a group of channels through all T columns, their state in blocks of its own stack
//   (threads/channel_parts.h); the results are the same bits for every thread count.
//   D <= 0 or T <= 0 does nothing; K <= 0 makes y = +0.0 + d * x and reads neither gain.
void filter_columns(const double* transition, const double* input_gain, const double* output_gain,
                    double direct_gain, const double* x, double* y, double* z, double* scratch, int32_t D,
                    int32_t K, int32_t T, int32_t max_threads);

#endif
