// A call of the smoothing block (smooth_kernels.h) with its variant, its kind of store and its
// thread count given, not chosen: what smooth_block_low and smooth_block_high run once they have
// chosen them, and all that the tests' entry points into the block need
// (tests/kernel_variants.hpp).
#ifndef ZQ_EXPSMOOTH_SMOOTH_CALL_H
#define ZQ_EXPSMOOTH_SMOOTH_CALL_H

#include <stdint.h>

// The operands of the block but the state, which each part has its own of; isa a ZQ_ISA_* level
// (simd.h) that the processor runs, stream the kind of store of y.  The output, low-pass or
// high-pass (high), is the functions' template parameter: each MEX file holds its own only.
struct SmoothCall {
    int isa;
    bool stream;
    const double* x;
    double* y;
    double a;
    int32_t D;
    int32_t T;
};

// smooth_channels: the callback of the call's parts (threads/channel_parts.h, zq_channels_fn;
//   context a SmoothCall): channels [first, first + count) through all T columns on the calling
//   thread, their state at state[0 .. count); ld and scratch unused.
template <bool high>
void smooth_channels(void* context, int32_t first, int32_t count, double* state, int32_t ld, double* scratch);

// smooth_block_on: the call over `threads` groups of channels (no more groups than channels),
//   each on a thread of its own (zq_run_channel_parts), s its D values of state.  D <= 0 or
//   T <= 0 does nothing.
template <bool high>
void smooth_block_on(const SmoothCall* call, int32_t threads, double* s);

#endif
