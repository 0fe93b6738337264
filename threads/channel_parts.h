// One call's channels split into parts, each with its own state and scratch, run on threads: the
// one way a kernel over independent channels (a filter, whose every channel keeps its own state
// through all the call's columns) runs on several threads, and on one.
//
// The kernel hands over a callback that runs channels [first, first + count) through the whole
// call, and its own tuned constants in a zq_channel_parts.  zq_run_channel_parts then
//   - splits the channels into `parts` parts (no more parts than channels): ZQ_SPLIT_EVEN, the
//     ranges of zq_part_start (parts.h) without a phase; ZQ_SPLIT_LINES, the ranges of
//     zq_row_part, which start on line boundaries of the output `out`, so that no two parts
//     write one line of it, part 0 also taking the wrap range [wrap, D): the channels past a
//     column's last line boundary, which share a line with the next column's first channels
//     (empty unless the parts are more than one, D is a multiple of ZQ_LINE_DOUBLES and `out`
//     lies off a line boundary), run apart from part 0's first range;
//     ZQ_SPLIT_STRIPS, rows of the output's line view (parts.h: zq_view_channel, D a multiple of
//     ZQ_LINE_DOUBLES), whole strips of `strip` rows to each part (zq_strip_part), every part's
//     rows on whole lines of every column whatever the output's place in its line, run through
//     `view` (below);
//   - gives each range its own state and scratch: in blocks of the running thread's own stack,
//     a chunk of channels at a time, or in place (below);
//   - runs part 0 on the calling thread and the others on threads of their own (run_parts.h:
//     zq_run_parts); with one part, the whole call on the calling thread, starting no thread.
// Every channel is run once, by one callback, whatever the count of parts, so the kernel gives
// the same bits for every thread count as long as a channel's result does not depend on which
// other channels share its callback.
//
// The callback, fn(context, first, count, state, ld, scratch), with count >= 1:
//   state    the state of channels first .. first + count - 1, read and updated in place (null
//            when state_values is 0).  ZQ_STATE_COLUMNS: value k (0 .. K - 1, K = state_values)
//            of channel first + i at state[i + k * ld], ld = D (the call's own state, D x K
//            column-major) or ld = count (a block).  ZQ_STATE_CHANNELS: value k of channel
//            first + i at state[i * K + k] in either case, ld = K.
//   scratch  count * scratch_values doubles of working space, their values unspecified on entry
//            and dropped after: the call's own from channel first on (in place; null when the
//            call gave none) or a block (null when scratch_values is 0).
// ZQ_SPLIT_STRIPS runs each chunk of a part's rows [r, r + n) through view(context, at, count,
// columns, edge, state, ld, scratch): count channels from element `at` of the call's x and y
// (columns D apart, rows of the view or of one column) through `columns` columns, their state and
// scratch as fn's; first the head's rows in column 0 (edge set: the output's first line, with
// ordinary stores), then the view's T - 1 columns (T when the output lies on a line) in strips
// of `strip` rows one after another when D <= strip_max_channels, the chunk's rows together
// otherwise, then the tail's rows in column T - 1 (edge set: the output's last line).  Each
// channel still goes through its columns in order.  The rows' state is always in blocks, copied
// in the view's order: 1 <= max(state_values, scratch_values) <= block / ZQ_THREAD_GRAIN.  With one
// part the call runs so too, all rows together, when the output lies off a line and its state
// fits one block (the rule for parts == 1 below); otherwise as fn's whole call.
//
// A block is aligned to ZQ_LINE_BYTES: the host gives the state at any alignment, and vectors
// of state off a line are stored across two lines and loaded again at the next column; parts'
// states in place would also share a line at every boundary, written by two threads in every
// column.  The state is copied into its block before the callback and back after it; scratch is
// never copied.
//
// Blocks or in place, with M = max(state_values, scratch_values) and block at most
// ZQ_PART_BLOCK_MAX (a larger one counts as that):
//   parts > 1:  blocks of `block` doubles, one for the state and one for the scratch, a chunk of
//               block / M channels at a time (rounded down to a multiple of ZQ_THREAD_GRAIN),
//               when block > 0 and 1 <= M <= block / ZQ_THREAD_GRAIN; otherwise in place.
//   parts == 1: one block of all D channels (ld = D) when block > 0, 1 <= D * M <= block and
//               D <= whole_channels; otherwise in place.  With more channels a vector of state is
//               loaded again long after its store, and a block gains nothing.
#ifndef ZQ_THREADS_CHANNEL_PARTS_H
#define ZQ_THREADS_CHANNEL_PARTS_H

#include <stdint.h>

enum {
    // Most doubles of a block, of state and of scratch each (two of them on a part's stack).
    ZQ_PART_BLOCK_MAX = 2048,
};

// How the channels are split into parts.
enum { ZQ_SPLIT_EVEN = 0, ZQ_SPLIT_LINES = 1, ZQ_SPLIT_STRIPS = 2 };

// Where a channel's values lie in the call's state.
enum { ZQ_STATE_COLUMNS = 0, ZQ_STATE_CHANNELS = 1 };

// Channels [first, first + count) of the call through all its columns (see above).
typedef void (*zq_channels_fn)(void* context, int32_t first, int32_t count, double* state, int32_t ld,
                               double* scratch);

// count channels from element `at` through `columns` columns, the head or tail when edge is set
// (ZQ_SPLIT_STRIPS, see above).
typedef void (*zq_view_fn)(void* context, int64_t at, int32_t count, int32_t columns, bool edge, double* state,
                           int32_t ld, double* scratch);

struct zq_channel_parts {
    zq_channels_fn fn;
    void* context;          // passed to fn as it is
    int32_t channels;       // D; nothing runs when D <= 0
    int32_t parts;          // the threads to run on: below 1 counts as 1, past D (or ZQ_MAX_THREADS) as D
    int32_t split;          // ZQ_SPLIT_EVEN, ZQ_SPLIT_LINES or ZQ_SPLIT_STRIPS
    const double* out;      // ZQ_SPLIT_LINES, ZQ_SPLIT_STRIPS: the output, columns of D values one after another
    double* state;          // the call's state, state_values per channel (null when there are none)
    int32_t state_values;   // K >= 0
    int32_t layout;         // ZQ_STATE_COLUMNS or ZQ_STATE_CHANNELS
    double* scratch;        // the call's working space, scratch_values per channel, or null
    int32_t scratch_values; // >= 0
    int32_t block;          // 0 .. ZQ_PART_BLOCK_MAX: doubles of a block; 0 keeps everything in place
    int32_t whole_channels; // most channels whose state goes to a block when the call has one part
    // ZQ_SPLIT_STRIPS only:
    zq_view_fn view;            // runs the rows of the view, the head and the tail
    int32_t columns;            // T >= 1
    int32_t strip;              // rows of a strip, a multiple of ZQ_LINE_DOUBLES
    int32_t strip_max_channels; // widest call whose parts run their rows a strip at a time
};

// zq_run_channel_parts: the call as described above; returns when every part has returned.
void zq_run_channel_parts(const zq_channel_parts* job);

#endif
