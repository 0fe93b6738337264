// A call of the cascade (sos_kernels.h) with its variant, its kind of store and its thread count
// given, not chosen: what sos_block runs once it has chosen them, the loop forms a block takes,
// and all that the tests' entry points into the cascade need (tests/kernel_variants.hpp).
#ifndef ZQ_SOSFILTER_SOS_CALL_H
#define ZQ_SOSFILTER_SOS_CALL_H

#include <stdint.h>

#include "cache_lines.h"

// The operands of sos_block but the state, which each part has its own of; isa a ZQ_ISA_* level
// (simd.h) that the processor runs, stream the kind of store of y.
struct SosCall {
    int isa;
    bool stream;
    const double* coef;
    const double* x;
    double* y;
    int32_t D;
    int32_t L;
    int32_t T;
};

// The loop forms of a block of D channels whose columns lie ld apart (sos_kernels.cpp says what
// each keeps in registers and in the first-level cache).
enum {
    // Fewer channels than the variant's lanes W: the channels in the lanes of vectors of half the
    // lanes, down to one double.
    SOS_FORM_NARROW = 0,
    // Groups of vectors over tiles of columns, each section over a tile before the next, the last
    // section writing y with ordinary stores: outputs that are not streamed, and streamed ones
    // that no form below takes.
    SOS_FORM_TILES = 1,
    // The same, the last section's vectors streamed straight to y: every group's columns whole
    // lines (D a multiple of ZQ_LINE_DOUBLES, ld too, y on a line boundary), the columns not a
    // multiple of SOS_ALIASED_DOUBLES apart (measured slower streamed than stored).
    SOS_FORM_TILES_STREAMED = 2,
    // The same, a tile's outputs gathered in the order of y and streamed whole lines at a time
    // (stream_lines.h): the other flat outputs (ld = D) of up to SOS_STAGED_VALUES /
    // ZQ_LINE_DOUBLES channels.
    SOS_FORM_TILES_STAGED = 3,
};

enum {
    // Columns this many doubles apart (4 KiB) put a group's lines of every column in one set of
    // the first-level cache.
    SOS_ALIASED_DOUBLES = 512,
    // Most values of a staged tile's block: a whole tile's columns of up to 64 channels, fewer
    // columns of more.
    SOS_STAGED_VALUES = 2048,
};

// sos_form: the form of a block of D channels, columns ld apart, y its output, in a variant of
//   W lanes; stream the kind of store of y.
inline int sos_form(int32_t W, bool stream, const double* y, int32_t D, int32_t ld)
{
    if (D < W)
        return SOS_FORM_NARROW;
    if (!stream)
        return SOS_FORM_TILES;
    if (W > 1 && zq_line_aligned(y) && ld % ZQ_LINE_DOUBLES == 0 && D % ZQ_LINE_DOUBLES == 0 &&
        ld % SOS_ALIASED_DOUBLES != 0)
        return SOS_FORM_TILES_STREAMED;
    if (ld == D && D <= SOS_STAGED_VALUES / ZQ_LINE_DOUBLES)
        return SOS_FORM_TILES_STAGED;
    return SOS_FORM_TILES;
}

// sos_channels: the callback of the call's parts (threads/channel_parts.h, zq_channels_fn;
//   context a SosCall): channels [first, first + count) through all T columns on the calling
//   thread, value k (0 .. 2L - 1) of channel first + i of the state at state[i + k * ld];
//   scratch unused.
void sos_channels(void* context, int32_t first, int32_t count, double* state, int32_t ld, double* scratch);

// sos_block_on: the call over `threads` groups of channels on line boundaries of y (no more groups
//   than channels), each on a thread of its own (zq_run_channel_parts), z its D x 2L state.
//   D <= 0 or T <= 0 does nothing.
void sos_block_on(const SosCall* call, int32_t threads, double* z);

#endif
