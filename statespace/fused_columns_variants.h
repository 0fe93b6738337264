// For the tests and the benchmarks: filter_columns (fused_columns.h) with a chosen variant, a
// ZQ_ISA_* level (simd.h) that the processor runs, and kind of store, on the calling thread; and
// filter_columns_threads, the same over `threads` groups of channels (threads.h: zq_part_start;
// no more groups than channels), each on a thread of its own.
#ifndef ZQ_STATESPACE_FUSED_COLUMNS_VARIANTS_H
#define ZQ_STATESPACE_FUSED_COLUMNS_VARIANTS_H

#include <stdint.h>

void filter_columns_isa(int isa, bool stream, const double* transition, const double* input_gain,
                        const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                        double* scratch, int32_t D, int32_t K, int32_t T);
void filter_columns_threads(int isa, bool stream, int32_t threads, const double* transition,
                            const double* input_gain, const double* output_gain, double direct_gain, const double* x,
                            double* y, double* z, double* scratch, int32_t D, int32_t K, int32_t T);

#endif
