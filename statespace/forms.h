// The forms of the fused state-space loop (fused_columns.h), the thresholds between them, and the
// one function that chooses among them, choose_filter_form.  Each form is a loop of its own in a
// file of its own beside this one (form_<name>.h), included by fused_columns.cpp, which
// instantiates them for every instruction set (simd.h) and runs the one chosen.  In every form each
// element keeps exactly the order of operations of the documented kernels.
//
// W is the lanes of the variant's vector (2 for the base variant on x86, 4 for AVX2, 8 for AVX-512,
// 1 in the plain build); y the block's output and ld the stride of its columns (D for a whole
// block, more for a group of a block's channels); a streamed output one to be written with
// streaming stores (cache_lines.h: zq_stream_output).
//
// FORM_SCALARS (form_scalars.h): fewer channels than lanes, D < W and D <= SCALARS_MAX_D, at
//   K = 1 .. 4.  The register-resident loop one channel at a time: each channel's K state entries
//   and the coefficients stay in scalar registers from the first column to the last.  A vector
//   would be wider than the block, and through memory each column would wait for the store and the
//   load of the last one's state.
// FORM_REGISTERS (form_registers.h): W <= D <= NB W at K = 1 .. 4, NB = REGISTERS_VECTORS_K2
//   vectors of channels for K <= 2, REGISTERS_VECTORS_K4 for K = 3, 4: the whole state (NB K
//   vectors) and the coefficients spread over vectors stay in registers from the first column to
//   the last, for the same reason.  A streamed output whose columns are whole vectors on vector
//   boundaries is streamed vector by vector, any other written with ordinary stores
//   (resident_stores.h).
// FORM_SHIFTED (form_shifted.h): the register-resident form at K <= SHIFTED_MAX_K for a streamed
//   flat output (ld = D, D a multiple of W) that starts off a vector boundary: the same registers,
//   and the output vectors joined in registers so that they are streamed on the output's own vector
//   boundaries (resident_stores.h).  Without it such an output, as a C library's malloc gives it,
//   would be written with ordinary stores.
// FORM_STAGED (form_staged.h): K <= STREAM_MAX_K, a streamed flat output whose columns are not
//   whole lines (D not a multiple of 8, or y off a line), D <= 2 ZQ_STAGE_MAX (stream_lines.h:
//   zq_stage_parts).  The column step (column_step.h: a group of W channels, its K state vectors in
//   registers for the column) writes into a stage in the first-level cache, in parts of up to
//   ZQ_STAGE_MAX channels, and the stage goes out whole lines at a time: a line streamed in part
//   costs a read and two writes, and a line that joins two columns, written with ordinary stores,
//   waits for memory in every column.
// FORM_ENTRIES (form_entries.h): fewer channels than lanes, D < W, at K = 5 .. ENTRIES_MAX_K.  The
//   lanes hold a channel's state entries instead of channels: per channel, the K / W (rounded up)
//   vectors of new entries are summed in registers, beside the read-out.  With channels in lanes
//   such a block would run one channel at a time.
// FORM_PAIRS (form_pairs.h): D > W at K = 5 .. PAIRS_MAX_K.  Two vectors of channels at a time,
//   each entry of A spread over a vector serving both: 4 new entries at once, their 8 sums, the
//   pair's 2 state vectors and the entry in registers.  The pairs' state is kept in scratch, pair
//   by pair, for the whole call: in z a channel's entries lie D apart, and for D a multiple of 512
//   they all fall in one set of the first-level cache.  The channels past the last pair join it as
//   a group of 3 vectors, or run as one more pair.
// FORM_COLUMNS (form_columns.h): every other block (K > PAIRS_MAX_K; D = W, or D < W at
//   K > ENTRIES_MAX_K; K = 1 .. 4 too wide for the registers and not staged; K <= 0).  Column after
//   column, each column's channels a group of W at a time and then one at a time (column_step.h): a
//   group's state entries in registers for the column at K = 1 .. 4, else its old state row copied
//   beside it (every new entry needs all of it), each new entry a sum in a register.  Up to
//   K = STREAM_MAX_K a streamed output is streamed from each column's first line boundary.
//
// Past STREAM_MAX_K a column costs K products per state entry and the output is a small share of
// the traffic: there streaming stores (whole vectors or a stage's whole lines) measured slower than
// ordinary ones (docs/performance.md), so these orders write y with ordinary stores.
#ifndef ZQ_STATESPACE_FORMS_H
#define ZQ_STATESPACE_FORMS_H

#include <stdint.h>

#include "cache_lines.h"
#include "stream_lines.h"

enum filter_form {
    FORM_SCALARS,
    FORM_REGISTERS,
    FORM_SHIFTED,
    FORM_STAGED,
    FORM_ENTRIES,
    FORM_PAIRS,
    FORM_COLUMNS,
    FORM_COUNT
};

enum {
    // The orders compiled with K known, 1 .. FIXED_MAX_K: the register-resident forms and the
    // column step that keeps a group's state entries in registers.
    FIXED_MAX_K = 4,
    // The highest order whose output may be streamed.
    STREAM_MAX_K = 4,
    // Most channels of the scalar form.
    SCALARS_MAX_D = 4,
    // Most vectors of channels of the register-resident forms, for K <= 2 and for K = 3, 4: their
    // state and coefficients then fill the registers.
    REGISTERS_VECTORS_K2 = 8,
    REGISTERS_VECTORS_K4 = 4,
    // The highest order of the shifted form.
    SHIFTED_MAX_K = 2,
    // The highest order of the entries-in-lanes form (its blocks are on the stack).
    ENTRIES_MAX_K = 16,
    // The highest order of the pairs' form (its per-pair copies are on the stack).
    PAIRS_MAX_K = 64,
    // Up to this order the entries of A are spread over vectors once per call.
    SPLAT_MAX_K = 16,
    // Up to this order the column step copies a group's old state row to a local block; past it
    // to the group's rows of scratch.
    ROW_LOCAL_MAX_K = 16,
    // How many columns ahead the pairs' form asks for the lines of a part of a block.
    PAIRS_AHEAD = 16,
};

// The +0.0 that every sum starts from.
const double kZero = +0.0;

// Most vectors of channels of the register-resident forms at order K (1 .. FIXED_MAX_K).
constexpr int32_t register_vectors(int32_t K)
{
    return K <= 2 ? REGISTERS_VECTORS_K2 : REGISTERS_VECTORS_K4;
}

// The form that runs a block of D >= 1 channels and T >= 1 columns at order K, for a variant of
// W lanes (see above).
inline filter_form choose_filter_form(int32_t D, int32_t K, int32_t ld, bool stream, const double* y, int32_t W)
{
    const bool fixed = K >= 1 && K <= FIXED_MAX_K;
    if (fixed && D >= W && D <= register_vectors(K) * W) {
        if (K <= SHIFTED_MAX_K && stream && ld == D && D % W == 0 && zq_vector_shift(y, W) != 0)
            return FORM_SHIFTED;
        return FORM_REGISTERS;
    }
    if (fixed && D < W && D <= SCALARS_MAX_D)
        return FORM_SCALARS;
    if (K <= STREAM_MAX_K && stream && ld == D && zq_stage_parts(y, D))
        return FORM_STAGED;
    if (K > FIXED_MAX_K && K <= ENTRIES_MAX_K && D < W)
        return FORM_ENTRIES;
    if (K > FIXED_MAX_K && K <= PAIRS_MAX_K && D > W)
        return FORM_PAIRS;
    return FORM_COLUMNS;
}

#endif
