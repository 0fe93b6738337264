#include "kernel_variants.hpp"

#include "bcast_call.h"
#include "forms.h"
#include "fused_columns_call.h"
#include "simd.h"
#include "smooth_call.h"
#include "sos_call.h"

void filter_columns_isa(int isa, bool stream, const double* transition, const double* input_gain,
                        const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                        double* scratch, int32_t D, int32_t K, int32_t T)
{
    FilterCall call = {isa, stream, transition, input_gain, output_gain, direct_gain, x, y, D, K, T};
    filter_channels(&call, 0, D, z, D, scratch);
}

void filter_columns_threads(int isa, bool stream, int32_t threads, const double* transition,
                            const double* input_gain, const double* output_gain, double direct_gain, const double* x,
                            double* y, double* z, double* scratch, int32_t D, int32_t K, int32_t T)
{
    const FilterCall call = {isa, stream, transition, input_gain, output_gain, direct_gain, x, y, D, K, T};
    filter_columns_on(&call, threads, z, scratch);
}

// The call's D is the signal's channels, ld: filter_channels runs channels 0 .. D - 1 of it.
void filter_block_isa(int isa, bool stream, const double* transition, const double* input_gain,
                      const double* output_gain, double direct_gain, const double* x, double* y, double* z,
                      double* scratch, int32_t D, int32_t ld, int32_t ldz, int32_t K, int32_t T)
{
    FilterCall call = {isa, stream, transition, input_gain, output_gain, direct_gain, x, y, ld, K, T};
    filter_channels(&call, 0, D, z, ldz, scratch);
}

int filter_form_isa(int isa, bool stream, const double* y, int32_t D, int32_t K, int32_t ld)
{
    return choose_filter_form(D, K, ld, stream, y, zq_isa_lanes(isa));
}

void smooth_block_isa(int isa, bool stream, bool high, const double* x, double* y, double* s, double a,
                      int32_t D, int32_t T)
{
    SmoothCall call = {isa, stream, x, y, a, D, T};
    if (high)
        smooth_channels<true>(&call, 0, D, s, D, nullptr);
    else
        smooth_channels<false>(&call, 0, D, s, D, nullptr);
}

void smooth_block_threads(int isa, bool stream, int32_t threads, bool high, const double* x, double* y, double* s,
                          double a, int32_t D, int32_t T)
{
    const SmoothCall call = {isa, stream, x, y, a, D, T};
    if (high)
        smooth_block_on<true>(&call, threads, s);
    else
        smooth_block_on<false>(&call, threads, s);
}

namespace {

template <typename V>
int sos_form_of(bool stream, const double* y, int32_t D, int32_t ld)
{
    return sos_form(zq_lanes<V>, stream, y, D, ld);
}

ZQ_ISA_VARIANTS(sos_form_variant, sos_form_of)

}  // namespace

int sos_block_form(int isa, bool stream, const double* y, int32_t D, int32_t ld)
{
    return sos_form_variant(isa, stream, y, D, ld);
}

void sos_block_isa(int isa, bool stream, const double* coef, const double* x, double* y, double* z, int32_t D,
                   int32_t L, int32_t T)
{
    SosCall call = {isa, stream, coef, x, y, D, L, T};
    sos_channels(&call, 0, D, z, D, nullptr);
}

void sos_block_threads(int isa, bool stream, int32_t threads, const double* coef, const double* x, double* y,
                       double* z, int32_t D, int32_t L, int32_t T)
{
    const SosCall call = {isa, stream, coef, x, y, D, L, T};
    sos_block_on(&call, threads, z);
}

// One range of columns is the whole call on the calling thread (bcast_call.h).
template <bcast_op op>
void bcast_isa(int isa, bool stream, bcast_route route, const double* v, double s, const double* x, double* y,
               int32_t M, int32_t N)
{
    bcast_threads<op>(isa, stream, 1, route, v, s, x, y, M, N);
}

template <bcast_op op>
void bcast_threads(int isa, bool stream, int32_t threads, bcast_route route, const double* v, double s,
                   const double* x, double* y, int32_t M, int32_t N)
{
    const BcastCall call = {isa, stream, route, v, s, x, y, M, N};
    bcast_on<op>(&call, threads);
}

template void bcast_isa<op_plus>(int, bool, bcast_route, const double*, double, const double*, double*, int32_t,
                                 int32_t);
template void bcast_isa<op_times>(int, bool, bcast_route, const double*, double, const double*, double*, int32_t,
                                  int32_t);
template void bcast_threads<op_plus>(int, bool, int32_t, bcast_route, const double*, double, const double*, double*,
                                     int32_t, int32_t);
template void bcast_threads<op_times>(int, bool, int32_t, bcast_route, const double*, double, const double*,
                                      double*, int32_t, int32_t);
