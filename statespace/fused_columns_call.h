// A call of the fused column loop (fused_columns.h) with its variant, its kind of store and its
// thread count given, not chosen: what filter_columns runs once it has chosen them, and all that
// the tests' entry points into the loop need (tests/kernel_variants.hpp).
#ifndef ZQ_STATESPACE_FUSED_COLUMNS_CALL_H
#define ZQ_STATESPACE_FUSED_COLUMNS_CALL_H

#include <stdint.h>

// The operands of filter_columns but the state and the scratch, which each part has its own of;
// isa a ZQ_ISA_* level (simd.h) that the processor runs, stream the kind of store of y.
struct FilterCall {
    int isa;
    bool stream;
    const double* A;
    const double* b;
    const double* c;
    double d;
    const double* x;
    double* y;
    int32_t D;
    int32_t K;
    int32_t T;
};

// filter_channels: the callback of the call's parts (threads/channel_parts.h, zq_channels_fn;
//   context a FilterCall): channels [first, first + count) through all T columns on the calling
//   thread, value k of channel first + i of the state at state[i + k * ld], count * K doubles of
//   scratch.
void filter_channels(void* context, int32_t first, int32_t count, double* state, int32_t ld, double* scratch);

// filter_columns_on: the call over `threads` groups of channels (no more groups than channels),
//   each on a thread of its own (zq_run_channel_parts), z its D x K state, scratch D x K doubles.
//   D <= 0 or T <= 0 does nothing.
void filter_columns_on(const FilterCall* call, int32_t threads, double* z, double* scratch);

#endif
