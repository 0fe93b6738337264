// The tests' entry points into the kernels, compiled into the test binaries only: each kernel with
// a chosen variant (a ZQ_ISA_* level, simd.h, that the processor runs) and kind of store, on the
// calling thread (*_isa), or over `threads` parts of its channels or columns, no more parts than
// those, each on a thread of its own (*_threads; threads/channel_parts.h).  They take from the
// kernels only what the kernels' own call headers expose (statespace/fused_columns_call.h,
// expsmooth/smooth_call.h, sosfilter/sos_call.h, bcast/bcast_call.h); the MEX files hold none of them.
#ifndef ZQ_TESTS_KERNEL_VARIANTS_HPP
#define ZQ_TESTS_KERNEL_VARIANTS_HPP

#include <cstdint>

#include "bcast_kernels.h"
#include "sos_call.h"

// The state-space filter's fused column loop (statespace/fused_columns.h) on all D channels at
// once, their state z and scratch used in place; and over threads.
void filter_columns_isa(int isa, bool stream, const double* transition, const double* input_gain,
                        const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                        double* scratch, int32_t D, int32_t K, int32_t T);
void filter_columns_threads(int isa, bool stream, int32_t threads, const double* transition,
                            const double* input_gain, const double* output_gain, double direct_gain, const double* x,
                            double* y, double* z, double* scratch, int32_t D, int32_t K, int32_t T);
// One block of D channels of a signal whose x and y columns lie ld apart, its state rows ldz apart
// (ld, ldz >= D), on the calling thread; and the form (statespace/forms.h: filter_form) in which
// it runs a block (D >= 1, T >= 1) whose output is y.
void filter_block_isa(int isa, bool stream, const double* transition, const double* input_gain,
                      const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                      double* scratch, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T);
int filter_form_isa(int isa, bool stream, const double* y, int32_t D, int32_t K, int32_t ld);

// The smoothing block (expsmooth/smooth_kernels.h), high choosing the high-pass output, on all D
// channels at once, their state s used in place; and over threads.
void smooth_block_isa(int isa, bool stream, bool high, const double* x, double* y, double* s, double a,
                      int32_t D, int32_t T);
void smooth_block_threads(int isa, bool stream, int32_t threads, bool high, const double* x, double* y, double* s,
                          double a, int32_t D, int32_t T);

// The cascade of sections (sosfilter/sos_kernels.h) on all D channels at once, their state z
// (D x 2L) used in place; over threads; and the form (sos_call.h: SOS_FORM_*) that a block of D
// channels, columns ld apart, its output at y, takes at level isa.
void sos_block_isa(int isa, bool stream, const double* coef, const double* x, double* y, double* z, int32_t D,
                   int32_t L, int32_t T);
void sos_block_threads(int isa, bool stream, int32_t threads, const double* coef, const double* x, double* y,
                       double* z, int32_t D, int32_t L, int32_t T);
int sos_block_form(int isa, bool stream, const double* y, int32_t D, int32_t ld);

// A broadcast kernel (bcast/bcast_kernels.h) of the route, v read by row and by column, s by
// scalar; built for op_plus and op_times.
template <bcast_op op>
void bcast_isa(int isa, bool stream, bcast_route route, const double* v, double s, const double* x, double* y,
               int32_t M, int32_t N);
template <bcast_op op>
void bcast_threads(int isa, bool stream, int32_t threads, bcast_route route, const double* v, double s,
                   const double* x, double* y, int32_t M, int32_t N);

#endif
