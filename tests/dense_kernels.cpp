#include "dense_kernels.hpp"

void mat_mul(const double* left, const double* right, double* dest, int32_t rows, int32_t cols, int32_t inner)
{
    for (int32_t i = 0; i < cols; ++i)
        for (int32_t j = 0; j < rows; ++j) {
            double sum = +0.0;
            for (int32_t k = 0; k < inner; ++k)
                sum = right[k + i * inner] * left[j + k * rows] + sum;
            dest[j + i * rows] = sum;
        }
}

void mat_vec(const double* matrix, const double* vector, double* dest, int32_t rows, int32_t n)
{
    mat_mul(matrix, vector, dest, rows, 1, n);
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
