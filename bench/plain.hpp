// The plain loops, written exactly as the functions' descriptions word them: the baseline that
// the benchmarks measure the kernels against.  Outputs are given, already allocated.
#ifndef ZQ_BENCH_PLAIN_HPP
#define ZQ_BENCH_PLAIN_HPP

#include <cstdint>

namespace plain {

// The state-space entry's steps 9 and 10: the state copied into z, then the six kernel calls per
// column.  readout, feedthrough (D values), propagated and input_term (D x K) are the scratch.
void statefilter(const double* A, const double* b, const double* c, const double* d, const double* x,
                 const double* z_in, double* y, double* z, double* readout, double* feedthrough,
                 double* propagated, double* input_term, int32_t D, int32_t K, int32_t T);

// The smoothing entry's steps 7 and 8: the state copied, then the column kernel per column.
void expsmooth(bool high, double a, const double* x, const double* z_in, double* y, double* s, int32_t D,
               int32_t T);

// The broadcast kernels: kind 0 by row, 1 by column, 2 by scalar; times or plus.
void bcast(int kind, bool times, const double* v, const double* x, double* y, int32_t M, int32_t N);

}  // namespace plain

#endif
