// The block kernels of first-order exponential smoothing.
//
// The column step, one column of a D-channel signal: for each row i = 0 .. D - 1, with
// b = 1 - a formed once,
//     z = b * x(i) + a * s(i)    (two rounded products, one rounded sum)
//     s(i) = z
// and the low-pass kernel writes y(i) = z, the high-pass kernel y(i) = x(i) - z.
// s is the running state, one value per channel, updated in place; x, y and s never overlap.
//
// The kernels run the widest variant that the processor has (simd.h), several channels at a
// time; each element keeps the operations above.
#ifndef ZQ_EXPSMOOTH_SMOOTH_KERNELS_H
#define ZQ_EXPSMOOTH_SMOOTH_KERNELS_H

#include <stdint.h>

// smooth_block_low, smooth_block_high: T columns in a row, exactly the column step above on
//   x + t * D, y + t * D and s for t = 0 .. T - 1; x and y are D x T column-major.
//   Up to 4 vectors of channels keep their state in registers; an output of ZQ_STREAM_MIN_BYTES
//   or more (cache_lines.h) is written with streaming stores, whole lines only (stream_lines.h).
//   A large block runs on up to max_threads threads (smooth_thread_count.h: zq_smooth_threads),
//   each taking a group of channels (threads/channel_parts.h) through all T columns; the results
//   are the same bits for every thread count.  T <= 0 or D <= 0 does nothing.
void smooth_block_low(const double* x, double* y, double* s, double a, int32_t D, int32_t T, int32_t max_threads);
void smooth_block_high(const double* x, double* y, double* s, double a, int32_t D, int32_t T, int32_t max_threads);

#endif
