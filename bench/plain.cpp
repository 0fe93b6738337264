#include "plain.hpp"

namespace plain {
namespace {

void mat_mul(const double* left, const double* right, double* dest, int32_t rows, int32_t cols, int32_t inner)
{
    for (int32_t i = 0; i < cols; ++i) {
        for (int32_t j = 0; j < rows; ++j) {
            double sum = +0.0;
            for (int32_t k = 0; k < inner; ++k)
                sum = right[k + i * inner] * left[j + k * rows] + sum;
            dest[j + i * rows] = sum;
        }
    }
}

void mat_vec(const double* matrix, const double* vector, double* dest, int32_t rows, int32_t n)
{
    for (int32_t j = 0; j < rows; ++j) {
        double sum = +0.0;
        for (int32_t k = 0; k < n; ++k)
            sum = vector[k] * matrix[j + k * rows] + sum;
        dest[j] = sum;
    }
}

void vec_scale(const double* src, double scale, double* dest, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dest[i] = scale * src[i];
}

void vec_add(const double* first, const double* second, double* dest, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dest[i] = first[i] + second[i];
}

void vec_copy(const double* src, double* dest, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dest[i] = src[i];
}

template <bool high>
void smooth_step(const double* x, double* y, double* s, double a, int32_t D)
{
    const double b = 1.0 - a;
    for (int32_t i = 0; i < D; ++i) {
        const double z = b * x[i] + a * s[i];
        s[i] = z;
        y[i] = high ? x[i] - z : z;
    }
}

template <bool times>
double op(double x, double v)
{
    return times ? x * v : x + v;
}

template <bool times>
void by_row(const double* v, const double* x, double* y, int32_t M, int32_t N)
{
    int32_t k = 0;
    for (int32_t j = 0; j < N; ++j) {
        const double vj = v[j];
        for (int32_t i = 0; i < M; ++i, ++k)
            y[k] = op<times>(x[k], vj);
    }
}

template <bool times>
void by_column(const double* v, const double* x, double* y, int32_t M, int32_t N)
{
    int32_t k = 0;
    for (int32_t j = 0; j < N; ++j)
        for (int32_t i = 0; i < M; ++i, ++k)
            y[k] = op<times>(x[k], v[i]);
}

template <bool times>
void by_scalar(double s, const double* x, double* y, int32_t M, int32_t N)
{
    int32_t k = 0;
    for (int32_t j = 0; j < N; ++j)
        for (int32_t i = 0; i < M; ++i, ++k)
            y[k] = op<times>(x[k], s);
}

}  // namespace

void statefilter(const double* A, const double* b, const double* c, const double* d, const double* x,
                 const double* z_in, double* y, double* z, double* readout, double* feedthrough,
                 double* propagated, double* input_term, int32_t D, int32_t K, int32_t T)
{
    vec_copy(z_in, z, D * K);
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        mat_vec(z, c, readout, D, K);
        vec_scale(x + offset, d[0], feedthrough, D);
        vec_add(readout, feedthrough, y + offset, D);
        mat_mul(z, A, propagated, D, K, K);
        mat_mul(x + offset, b, input_term, D, K, 1);
        vec_add(propagated, input_term, z, D * K);
        offset += D;
    }
}

void expsmooth(bool high, double a, const double* x, const double* z_in, double* y, double* s, int32_t D,
               int32_t T)
{
    for (int32_t i = 0; i < D; ++i)
        s[i] = z_in[i];
    int32_t offset = 0;
    for (int32_t t = 0; t < T; ++t) {
        if (high)
            smooth_step<true>(x + offset, y + offset, s, a, D);
        else
            smooth_step<false>(x + offset, y + offset, s, a, D);
        offset += D;
    }
}

void bcast(int kind, bool times, const double* v, const double* x, double* y, int32_t M, int32_t N)
{
    if (times) {
        if (kind == 0) by_row<true>(v, x, y, M, N);
        else if (kind == 1) by_column<true>(v, x, y, M, N);
        else by_scalar<true>(v[0], x, y, M, N);
    } else {
        if (kind == 0) by_row<false>(v, x, y, M, N);
        else if (kind == 1) by_column<false>(v, x, y, M, N);
        else by_scalar<false>(v[0], x, y, M, N);
    }
}

}  // namespace plain
