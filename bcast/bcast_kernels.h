// Kernels of the broadcast operators: Y = X op v element by element, X and Y M x N column-major,
// walked once each in storage order (column j = 0 .. N - 1, within it row i = 0 .. M - 1), each
// element one rounded operation:
//     bcast_by_row:    Y(i, j) = X(i, j) op v[j]    (v holds N values, one per column)
//     bcast_by_column: Y(i, j) = X(i, j) op v[i]    (v holds M values, one per row)
//     bcast_by_scalar: Y(i, j) = X(i, j) op s
// M <= 0 or N <= 0 writes nothing and reads nothing.  Y overlaps neither X nor v.
// op is the deliverable's operator, a function of two doubles inlined into the loop; the kernels
// are built for op_plus and op_times (bcast_kernels.cpp).
//
// Each kernel runs the widest variant that the processor has (simd.h), several rows at a time,
// and writes an output of ZQ_STREAM_MIN_BYTES or more (cache_lines.h) with streaming stores;
// every element is still the one operation above.  A large call runs on up to max_threads
// threads (bcast_thread_count.h: zq_bcast_threads), each taking a range of columns; the results
// are the same bits for every thread count.
#ifndef ZQ_BCAST_BCAST_KERNELS_H
#define ZQ_BCAST_BCAST_KERNELS_H

#include <stdint.h>

// The route of a broadcast: which value of v is the operand of element (i, j), as the kernel
// names say.  The one spelling of the route for the kernels, the reference, the tests and the
// benchmarks.
enum bcast_route { BCAST_BY_ROW = 0, BCAST_BY_COLUMN = 1, BCAST_BY_SCALAR = 2 };

typedef double (*bcast_op)(double, double);

inline double op_plus(double x, double v) { return x + v; }
inline double op_times(double x, double v) { return x * v; }

template <bcast_op op>
void bcast_by_row(const double* v, const double* x, double* y, int32_t M, int32_t N, int32_t max_threads);
template <bcast_op op>
void bcast_by_column(const double* v, const double* x, double* y, int32_t M, int32_t N, int32_t max_threads);
template <bcast_op op>
void bcast_by_scalar(double s, const double* x, double* y, int32_t M, int32_t N, int32_t max_threads);

#endif
