// For the tests and the benchmarks: the smoothing block (smooth_kernels.h) with a chosen variant
// (a ZQ_ISA_* level, simd.h, that the processor runs) and kind of store, on the calling thread;
// and the same over `threads` groups of channels (threads.h: zq_part_start; no more groups than
// channels), each on a thread of its own.  high chooses the high-pass output.
#ifndef ZQ_EXPSMOOTH_SMOOTH_KERNELS_VARIANTS_H
#define ZQ_EXPSMOOTH_SMOOTH_KERNELS_VARIANTS_H

#include <stdint.h>

void smooth_block_isa(int isa, bool stream, bool high, const double* x, double* y, double* s, double a,
                      int32_t D, int32_t T);
void smooth_block_threads(int isa, bool stream, int32_t threads, bool high, const double* x, double* y, double* s,
                          double a, int32_t D, int32_t T);

#endif
