// The cascade of second-order sections: a block of a multichannel signal through L sections, one
// after the other, each in Direct Form II transposed with its own state, in the order that a
// section-by-section `filter` gives.
//
// Section s (s = 0 .. L - 1) has the coefficients b0 b1 b2 a1 a2 (sos_normalise), and for each
// channel the state z1, z2.  One sample u of a channel goes through it as
//     y  = z1 + b0 * u
//     z1 = (z2 - a1 * y) + b1 * u
//     z2 = b2 * u - a2 * y
// every product and sum rounded as it is formed, in this order (no fused multiply-add).  For each
// column of the block and each channel, u is the sample for section 0 and the output y of
// section s - 1 for section s; the output of the last section is the column's output.  Channels
// are independent; a channel's samples go through in column order.
#ifndef ZQ_SOSFILTER_SOS_KERNELS_H
#define ZQ_SOSFILTER_SOS_KERNELS_H

#include <stdint.h>

// sos_normalise: the coefficients of L sections from sos, L x 6 column-major with one row
//   [b0 b1 b2 a0 a1 a2] per section, into coef: section s's b0 b1 b2 a1 a2 at coef[5 s] ..
//   coef[5 s + 4].  Where a0 is not 1 each of the five is the row's value divided by a0 (one
//   rounded division), as `filter` normalises; where a0 is 1 they are the row's values.  The state
//   is never scaled.  a0 must not be 0.  L <= 0 writes nothing.  sos and coef do not overlap.
void sos_normalise(const double* sos, double* coef, int32_t L);

// sos_block: T columns of x (D x T, column-major) through the L sections of coef (sos_normalise),
//   into y (D x T).  z (D x 2L, column-major) is the running state, updated in place: column 2 s
//   holds section s's z1 of every channel and column 2 s + 1 its z2 (the layout of zq_sos2ss's
//   realisation, so that a stream may pass between the two filters at any block).  Every element
//   keeps the operations above in their order, whichever loop form, variant (simd.h) or thread
//   count runs it.  An output y of ZQ_STREAM_MIN_BYTES or more (cache_lines.h) is written with
//   streaming stores, whole lines only.  A large block runs on up to max_threads threads
//   (sos_thread_count.h: zq_sos_threads), each taking a group of channels (threads/channel_parts.h)
//   through all T columns.  D <= 0 or T <= 0 does nothing; x, y, z and coef do not overlap.
void sos_block(const double* coef, const double* x, double* y, double* z, int32_t D, int32_t L, int32_t T,
               int32_t max_threads);

#endif
