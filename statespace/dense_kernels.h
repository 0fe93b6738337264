// Dense kernels of the state-space filter.  Column-major doubles: element (j, k) of a matrix with
// column stride s is at index j + k * s.  Every product and sum is rounded to double as it is
// formed; a dot product starts from +0.0 and adds one product at a time in increasing k, the
// accumulator becoming product + accumulator.  No destination overlaps a source.
// Each kernel runs the widest variant that the processor has (simd.h), with the channel index
// innermost so that several channels are computed at once; every element keeps its order.
#ifndef ZQ_STATESPACE_DENSE_KERNELS_H
#define ZQ_STATESPACE_DENSE_KERNELS_H

#include <stdint.h>

// mat_mul: dest = left * right.
//   left rows x inner (stride rows), right inner x cols (stride inner), dest rows x cols (stride rows).
//   Each dest(j, i) starts at +0.0 and becomes right(k, i) * left(j, k) + dest(j, i), k = 0, 1, ...
//   rows or cols <= 0: nothing is written; inner <= 0 alone: every entry of dest is +0.0.
void mat_mul(const double* left, const double* right, double* dest,
             int32_t rows, int32_t cols, int32_t inner);

// mat_vec: dest = matrix * vector.
//   matrix rows x n (stride rows), vector n values, dest rows values.
//   Each dest(j) starts at +0.0 and becomes vector(k) * matrix(j, k) + dest(j), k = 0, 1, ...
//   rows <= 0: nothing is written; n <= 0 alone: every dest(j) is +0.0.
void mat_vec(const double* matrix, const double* vector, double* dest, int32_t rows, int32_t n);

// vec_scale: dest(i) = scale * src(i), i = 0 .. n - 1; n <= 0 does nothing.
void vec_scale(const double* src, double scale, double* dest, int32_t n);

// vec_add: dest(i) = first(i) + second(i), i = 0 .. n - 1; n <= 0 does nothing.
void vec_add(const double* first, const double* second, double* dest, int32_t n);

// vec_copy: dest(i) = src(i), i = 0 .. n - 1, bit for bit; n <= 0 does nothing and touches
//   neither pointer (either may then be null).
void vec_copy(const double* src, double* dest, int32_t n);

// filter_columns: T column steps of the state-space filter, each exactly the six kernel calls
//     mat_vec(z, c, readout, D, K); vec_scale(x_t, d, feedthrough, D);
//     vec_add(readout, feedthrough, y_t, D); mat_mul(z, A, propagated, D, K, K);
//     mat_mul(x_t, b, input_term, D, K, 1); vec_add(propagated, input_term, z, D * K)
//   for t = 0 .. T - 1, with x_t = x + t * D, y_t = y + t * D, A = transition (K x K), b and c the
//   first K values of input_gain and output_gain, d = direct_gain.  Every element keeps the
//   order of operations of those calls; the channels, being independent, are run a group at a
//   time through all six steps.  z (D x K) is the running state, updated in place; scratch
//   (D x K elements) holds, for K = 5 .. 64, the state of the channels in whole pairs of vectors
//   for the call, and for K > 16 beside them a copy of a group's old state while its new state is
//   formed (written before it is read in both).  An output y of ZQ_STREAM_MIN_BYTES or more is written
//   with streaming stores.  A large block runs on up to max_threads threads (threads.h:
//   zq_filter_threads), each taking a group of channels, with its rows of z and scratch, through
//   all T columns; the results are the same bits for every thread count.
//   D <= 0 or T <= 0 does nothing; K <= 0 makes y = +0.0 + d * x and reads neither gain.
void filter_columns(const double* transition, const double* input_gain, const double* output_gain,
                    double direct_gain, const double* x, double* y, double* z, double* scratch, int32_t D,
                    int32_t K, int32_t T, int32_t max_threads);

// For the tests and the benchmarks: each kernel with a chosen variant, a ZQ_ISA_* level (see
// simd.h) that the processor runs, and for filter_columns the kind of store, on the calling
// thread; filter_columns_threads, the same over `threads` groups of channels (zq_part_start; no
// more groups than channels), each on a thread of its own.
void mat_mul_isa(int isa, const double* left, const double* right, double* dest, int32_t rows, int32_t cols,
                 int32_t inner);
void mat_vec_isa(int isa, const double* matrix, const double* vector, double* dest, int32_t rows, int32_t n);
void vec_scale_isa(int isa, const double* src, double scale, double* dest, int32_t n);
void vec_add_isa(int isa, const double* first, const double* second, double* dest, int32_t n);
void vec_copy_isa(int isa, const double* src, double* dest, int32_t n);
void filter_columns_isa(int isa, bool stream, const double* transition, const double* input_gain,
                        const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                        double* scratch, int32_t D, int32_t K, int32_t T);
void filter_columns_threads(int isa, bool stream, int32_t threads, const double* transition,
                            const double* input_gain, const double* output_gain, double direct_gain, const double* x,
                            double* y, double* z, double* scratch, int32_t D, int32_t K, int32_t T);

#endif
