#include "smooth_kernels.h"

void smooth_step_low(const double* x, double* y, double* s, double a, int32_t D)
{
    const double b = 1.0 - a;
    for (int32_t i = 0; i < D; ++i) {
        const double z = b * x[i] + a * s[i];
        s[i] = z;
        y[i] = z;
    }
}

void smooth_step_high(const double* x, double* y, double* s, double a, int32_t D)
{
    const double b = 1.0 - a;
    for (int32_t i = 0; i < D; ++i) {
        const double z = b * x[i] + a * s[i];
        s[i] = z;
        y[i] = x[i] - z;
    }
}
