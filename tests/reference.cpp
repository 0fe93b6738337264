#include "reference.hpp"

#include <cstddef>
#include <vector>

#include "dense_kernels.hpp"

namespace reference {

void statefilter(const double* A, const double* b, const double* c, double d, const double* X, const double* Z,
                 double* y, double* z, int32_t D, int32_t K, int32_t T)
{
    const size_t state = static_cast<size_t>(D > 0 ? D : 0) * static_cast<size_t>(K > 0 ? K : 0);
    std::vector<double> readout(D > 0 ? D : 0), feedthrough(readout.size()), propagated(state), input_term(state);
    vec_copy(Z, z, D * K);
    for (int32_t t = 0; t < T; ++t) {
        const double* x_t = X + static_cast<size_t>(t) * D;
        double* y_t = y + static_cast<size_t>(t) * D;
        mat_vec(z, c, readout.data(), D, K);
        vec_scale(x_t, d, feedthrough.data(), D);
        vec_add(readout.data(), feedthrough.data(), y_t, D);
        mat_mul(z, A, propagated.data(), D, K, K);
        mat_mul(x_t, b, input_term.data(), D, K, 1);
        vec_add(propagated.data(), input_term.data(), z, D * K);
    }
}

void expsmooth(bool high, double a, const double* X, const double* Z, double* y, double* s, int32_t D, int32_t T)
{
    const double b = 1.0 - a;
    for (int32_t i = 0; i < D; ++i)
        s[i] = Z[i];
    for (int32_t t = 0; t < T; ++t)
        for (int32_t i = 0; i < D; ++i) {
            const size_t k = static_cast<size_t>(t) * D + i;
            const double x = X[k];
            const double v = b * x + a * s[i];
            s[i] = v;
            y[k] = high ? x - v : v;
        }
}

void sosfilter(const double* sos, int32_t L, const double* X, const double* Z, double* y, double* z, int32_t D,
               int32_t T)
{
    std::vector<double> coef(static_cast<size_t>(L > 0 ? L : 0) * 5);
    for (int32_t s = 0; s < L; ++s) {
        const double a0 = sos[s + 3 * static_cast<size_t>(L)];
        const int columns[5] = {0, 1, 2, 4, 5};
        for (int k = 0; k < 5; ++k) {
            const double v = sos[s + columns[k] * static_cast<size_t>(L)];
            coef[5 * static_cast<size_t>(s) + k] = a0 != 1.0 ? v / a0 : v;
        }
    }
    const size_t state = static_cast<size_t>(D > 0 ? D : 0) * 2 * static_cast<size_t>(L > 0 ? L : 0);
    for (size_t k = 0; k < state; ++k)
        z[k] = Z[k];
    for (int32_t t = 0; t < T; ++t)
        for (int32_t i = 0; i < D; ++i) {
            double u = X[static_cast<size_t>(t) * D + i];
            for (int32_t s = 0; s < L; ++s) {
                const double* c = &coef[5 * static_cast<size_t>(s)];
                double& z1 = z[2 * static_cast<size_t>(s) * D + i];
                double& z2 = z[(2 * static_cast<size_t>(s) + 1) * D + i];
                const double out = z1 + c[0] * u;
                z1 = (z2 - c[3] * out) + c[1] * u;
                z2 = c[2] * u - c[4] * out;
                u = out;
            }
            y[static_cast<size_t>(t) * D + i] = u;
        }
}

void bcast(bool times, bcast_route route, const double* X, const double* V, double* y, int32_t M, int32_t N)
{
    for (int32_t j = 0; j < N; ++j)
        for (int32_t i = 0; i < M; ++i) {
            const size_t k = static_cast<size_t>(j) * M + i;
            const double v = route == BCAST_BY_ROW ? V[j] : route == BCAST_BY_COLUMN ? V[i] : V[0];
            y[k] = times ? X[k] * v : X[k] + v;
        }
}

}  // namespace reference
