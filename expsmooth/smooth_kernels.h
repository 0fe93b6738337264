// Column kernels of first-order exponential smoothing.
//
// One column of a D-channel signal: for each row i = 0 .. D - 1, with b = 1 - a formed once,
//     z = b * x(i) + a * s(i)    (two rounded products, one rounded sum)
//     s(i) = z
// and the low-pass kernel writes y(i) = z, the high-pass kernel y(i) = x(i) - z.
// s is the running state, one value per channel, updated in place; x, y and s never overlap.
// D <= 0 does nothing.
#ifndef ZQ_EXPSMOOTH_SMOOTH_KERNELS_H
#define ZQ_EXPSMOOTH_SMOOTH_KERNELS_H

#include <stdint.h>

void smooth_step_low(const double* x, double* y, double* s, double a, int32_t D);
void smooth_step_high(const double* x, double* y, double* s, double a, int32_t D);

#endif
