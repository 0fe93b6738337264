// How the kernels' outputs meet the caches: the line size, which outputs are written with
// streaming stores, and where an output lies against its lines.
#ifndef ZQ_MEMORY_CACHE_LINES_H
#define ZQ_MEMORY_CACHE_LINES_H

#include <stdint.h>

enum {
    // A cache line, in bytes and in doubles.
    ZQ_LINE_BYTES = 64,
    ZQ_LINE_DOUBLES = ZQ_LINE_BYTES / sizeof(double),
    // Outputs of at least this many bytes are written with streaming stores: too large to stay
    // in the caches, they save the read of each line before it is written.  Smaller outputs are
    // written with ordinary stores, and the next call or caller finds them cached.
    ZQ_STREAM_MIN_BYTES = 8 << 20,
};

// zq_stream_output: whether an output of count doubles is written with streaming stores.
inline bool zq_stream_output(int64_t count)
{
    return count * static_cast<int64_t>(sizeof(double)) >= ZQ_STREAM_MIN_BYTES;
}

// True when p lies on a line boundary.
inline bool zq_line_aligned(const double* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (ZQ_LINE_BYTES - 1)) == 0;
}

// How many doubles output lies past a line boundary, 0 .. ZQ_LINE_DOUBLES - 1.
inline int32_t zq_line_phase(const double* output)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(output) / sizeof(double) % ZQ_LINE_DOUBLES);
}

// True when x and y lie at one place in their lines: a group of channels that starts on a line of
// one starts on a line of the other.
inline bool zq_lines_match(const double* x, const double* y)
{
    return zq_line_phase(x) == zq_line_phase(y);
}

// How many lanes a vector of W doubles written at output lies short of the next boundary of W
// doubles, 0 .. W - 1 (W a divisor of ZQ_LINE_DOUBLES): the shift that realigns its vectors.
inline int32_t zq_vector_shift(const double* output, int32_t W)
{
    return (W - zq_line_phase(output) % W) % W;
}

#endif
