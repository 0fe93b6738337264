// A call of a broadcast kernel (bcast_kernels.h) with its route, its variant, its kind of store
// and its thread count given, not chosen: what bcast_by_row, bcast_by_column and bcast_by_scalar
// run once they have chosen them, and all that the tests' entry points into the kernels need
// (tests/kernel_variants.hpp).
#ifndef ZQ_BCAST_BCAST_CALL_H
#define ZQ_BCAST_BCAST_CALL_H

#include <stdint.h>

#include "bcast_kernels.h"

// isa a ZQ_ISA_* level (simd.h) that the processor runs, stream the kind of store of y; v is read
// by BCAST_BY_ROW and BCAST_BY_COLUMN, s by BCAST_BY_SCALAR.
struct BcastCall {
    int isa;
    bool stream;
    bcast_route route;
    const double* v;
    double s;
    const double* x;
    double* y;
    int32_t M;
    int32_t N;
};

// bcast_on: the call over `threads` ranges of columns (threads/channel_parts.h, ZQ_SPLIT_EVEN;
//   no more ranges than columns), each on a thread of its own; one range is the whole call on the
//   calling thread.  M <= 0 or N <= 0 does nothing.  Built for op_plus and op_times.
template <bcast_op op>
void bcast_on(const BcastCall* call, int32_t threads);

#endif
