// Running the parts of one call's work on threads started for that call and joined before it
// returns.
//
// A call's work is split into parts that share no output element (parts.h): groups of channels
// for the filters, each channel's whole recurrence inside one part (channel_parts.h); ranges of
// columns for the broadcasts.  Every element is computed by exactly the same operations whichever
// part it falls in, so the results are the same bits for every thread count.  The threads run
// kernels only: every host call is made on the calling thread before any thread starts, and
// nothing is kept between calls (no thread, no static data).  Builds for a system that is
// neither POSIX nor Windows run every part on the calling thread.
#ifndef ZQ_THREADS_RUN_PARTS_H
#define ZQ_THREADS_RUN_PARTS_H

#include <stdint.h>

#include "thread_cap.h"

// AddressSanitizer puts a guard zone around every local block, which makes the kernels' frames
// several times larger than in a release build; its builds give their threads four times the
// stack.
#if defined(__SANITIZE_ADDRESS__)
#  define ZQ_THREAD_STACK_SCALE 4
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define ZQ_THREAD_STACK_SCALE 4
#  endif
#endif
#ifndef ZQ_THREAD_STACK_SCALE
#  define ZQ_THREAD_STACK_SCALE 1
#endif

enum {
    // Stack reserved for each started thread: the kernels need a few KiB, and a part of a filter
    // keeps its channels' state in blocks of its own stack (channel_parts.h: ZQ_PART_BLOCK_MAX).
    ZQ_THREAD_STACK_BYTES = (256 << 10) * ZQ_THREAD_STACK_SCALE,
};

// One part of a call's work: part p of parts, with the context the caller passed.
typedef void (*zq_part_fn)(void* context, int32_t part, int32_t parts);

// zq_run_parts: fn(context, p, parts) once for each p = 0 .. parts - 1 (parts < 1 counts as 1,
//   more than ZQ_MAX_THREADS as ZQ_MAX_THREADS), and returns when all have returned.  Parts 1 ..
//   parts - 1 run on threads started here with stacks of ZQ_THREAD_STACK_BYTES and every signal
//   blocked but the synchronous faults; part 0, then the part of any thread that could not be
//   started, on the calling thread.  Parts run concurrently: they must write nothing in common.
void zq_run_parts(int32_t parts, zq_part_fn fn, void* context);

#endif
