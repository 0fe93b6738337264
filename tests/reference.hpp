// The reference: the documented arithmetic of the functions, written plainly, that every
// test suite, the fuzz targets and the benchmarks' baseline compare the functions with, bit for
// bit.  Column-major doubles, one row per channel, one column per sample; outputs are given,
// already allocated, and overlap no input.  Every product and sum is rounded as it is formed, in
// the order stated.
#ifndef ZQ_TESTS_REFERENCE_HPP
#define ZQ_TESTS_REFERENCE_HPP

#include <cstdint>

#include "bcast_kernels.h"

namespace reference {

// [Y, Zf] = zq_statefilter_stream(A, b, c, d, X, Z): z = Z (D x K), then for each column x_t of X
// (D x T) the six calls of the documented kernels (dense_kernels.hpp), as the filter is
// defined: y_t = z * c + d * x_t (the read-out from +0.0, then the feed-through added), then
// z = z * A + x_t * b (each new entry the propagated sum from +0.0 plus b(i) * x + 0.0).  b and c
// are read for their first K values, A is K x K.  y is D x T, z D x K.
void statefilter(const double* A, const double* b, const double* c, double d, const double* X, const double* Z,
                 double* y, double* z, int32_t D, int32_t K, int32_t T);

// [Y, Sf] = zq_expsmooth_low(a, X, Z) (high false) or zq_expsmooth_high (high true): s = Z
// (D values), then per column and channel, with b = 1 - a formed once, s = b * x + a * s and
// y = s (low) or x - s (high).  y is D x T, s D values.
void expsmooth(bool high, double a, const double* X, const double* Z, double* y, double* s, int32_t D, int32_t T);

// [Y, Zf] = zq_sosfilter_stream(sos, X, Z): sos is L x 6, one row [b0 b1 b2 a0 a1 a2] per
// section, each row divided by its a0 where a0 is not 1; z = Z (D x 2L, columns 2s and 2s + 1
// section s's z1 and z2), then per column and channel, u the sample, for each section in turn
// y = z1 + b0 * u, z1 = (z2 - a1 * y) + b1 * u, z2 = b2 * u - a2 * y, and u = y for the next
// section; the last y is the output.  y is D x T, z D x 2L.
void sosfilter(const double* sos, int32_t L, const double* X, const double* Z, double* y, double* z, int32_t D,
               int32_t T);


// Y = zq_bcast_plus(X, V) (times false) or zq_bcast_times (times true), X and Y M x N: each
// Y(i, j) is X(i, j) + v or X(i, j) * v, one rounded operation, v the operand of the route
// (bcast/bcast_kernels.h): V[j] for BCAST_BY_ROW (one value per column), V[i] for BCAST_BY_COLUMN
// (one per row), V[0] for BCAST_BY_SCALAR.
void bcast(bool times, bcast_route route, const double* X, const double* V, double* y, int32_t M, int32_t N);

}  // namespace reference

#endif
