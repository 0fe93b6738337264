// For the tests and the benchmarks: the broadcast kernels (bcast_kernels.h) of one kind, with a
// chosen variant (a ZQ_ISA_* level, simd.h, that the processor runs) and kind of store, on the
// calling thread (bcast_isa); and the same over `threads` ranges of columns (threads.h:
// zq_part_start; no more ranges than columns), each on a thread of its own (bcast_threads).
// v is read by row and by column, s by scalar.  Built for op_plus and op_times.
#ifndef ZQ_BCAST_BCAST_KERNELS_VARIANTS_H
#define ZQ_BCAST_BCAST_KERNELS_VARIANTS_H

#include <stdint.h>

#include "bcast_kernels.h"

// The kind of a broadcast: what the operand of element (i, j) is.
enum { BCAST_BY_ROW = 0, BCAST_BY_COLUMN = 1, BCAST_BY_SCALAR = 2 };

template <bcast_op op>
void bcast_isa(int isa, bool stream, int kind, const double* v, double s, const double* x, double* y, int32_t M,
               int32_t N);
template <bcast_op op>
void bcast_threads(int isa, bool stream, int32_t threads, int kind, const double* v, double s, const double* x,
                   double* y, int32_t M, int32_t N);

#endif
