// The documented kernels of the state-space filter, the arithmetic it is defined by: a column of
// the filter is six of their calls (statespace/fused_columns.h, filter_columns).  Plain loops, each
// element formed in exactly the order below: the reference's (reference.cpp), which the tests,
// the fuzz targets and the benchmarks' baseline hold the fused column loop to.  No MEX file links
// them: the fused loop does a call's arithmetic, where six passes over the block per column would
// read and write its state six times.
//
// Column-major doubles: element (j, k) of a matrix with column stride s is at index j + k * s.
// Every product and sum is rounded to double as it is formed; a dot product starts from +0.0 and
// adds one product at a time in increasing k, the accumulator becoming product + accumulator.
// No destination overlaps a source.
#ifndef ZQ_TESTS_DENSE_KERNELS_HPP
#define ZQ_TESTS_DENSE_KERNELS_HPP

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

#endif
