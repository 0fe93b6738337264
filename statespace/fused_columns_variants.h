// For the tests and the benchmarks: filter_columns (fused_columns.h) with a chosen variant, a
// ZQ_ISA_* level (simd.h) that the processor runs, and kind of store, on the calling thread; and
// filter_columns_threads, the same over `threads` groups of channels (threads.h: zq_part_start;
// no more groups than channels), each on a thread of its own.  filter_block_isa runs one block
// of D channels whose x and y columns lie ld apart and whose state rows lie ldz apart (a group of
// a signal's channels, ld and ldz >= D), at level isa, on the calling thread; filter_form_isa
// gives the form (forms.h: filter_form) in which filter_block_isa runs such a block into y
// (D >= 1, T >= 1).
#ifndef ZQ_STATESPACE_FUSED_COLUMNS_VARIANTS_H
#define ZQ_STATESPACE_FUSED_COLUMNS_VARIANTS_H

#include <stdint.h>

void filter_columns_isa(int isa, bool stream, const double* transition, const double* input_gain,
                        const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                        double* scratch, int32_t D, int32_t K, int32_t T);
void filter_columns_threads(int isa, bool stream, int32_t threads, const double* transition,
                            const double* input_gain, const double* output_gain, double direct_gain, const double* x,
                            double* y, double* z, double* scratch, int32_t D, int32_t K, int32_t T);
int filter_form_isa(int isa, bool stream, const double* y, int32_t D, int32_t K, int32_t ld);
void filter_block_isa(int isa, bool stream, const double* transition, const double* input_gain,
                      const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                      double* scratch, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T);

#endif
