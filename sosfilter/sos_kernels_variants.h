// For the tests and the benchmarks: the cascade (sos_kernels.h) with a chosen variant (a ZQ_ISA_*
// level, simd.h, that the processor runs) and kind of store, on the calling thread; the same over
// `threads` groups of channels (parts.h: zq_row_part; no more groups than channels), each on a
// thread of its own; and the loop form that a block takes.
#ifndef ZQ_SOSFILTER_SOS_KERNELS_VARIANTS_H
#define ZQ_SOSFILTER_SOS_KERNELS_VARIANTS_H

#include <stdint.h>

// The loop forms of a block (sos_kernels.cpp says what each keeps where).
enum {
    // Channels in the lanes of vectors narrower than the variant's (fewer channels than its lanes).
    SOS_FORM_NARROW = 0,
    // Groups of vectors over tiles of columns, y written with ordinary stores.
    SOS_FORM_TILES = 1,
    // The same, the last section's vectors streamed straight to y (whole lines of y).
    SOS_FORM_TILES_STREAMED = 2,
    // The same, a tile's outputs gathered in order and streamed whole lines at a time.
    SOS_FORM_TILES_STAGED = 3,
};

// The form that a block of D channels (columns ld apart, the output at y) takes at level isa.
int sos_block_form(int isa, bool stream, const double* y, int32_t D, int32_t ld);

void sos_block_isa(int isa, bool stream, const double* coef, const double* x, double* y, double* z, int32_t D,
                   int32_t L, int32_t T);
void sos_block_threads(int isa, bool stream, int32_t threads, const double* coef, const double* x, double* y,
                       double* z, int32_t D, int32_t L, int32_t T);

#endif
