// The scalar form (forms.h: FORM_SCALARS): the register-resident loop of form_registers.h one
// channel at a time, for blocks of fewer channels than a vector's lanes at K = 1 .. 4.
#ifndef ZQ_STATESPACE_FORM_SCALARS_H
#define ZQ_STATESPACE_FORM_SCALARS_H

#include <stdint.h>

#include "forms.h"
#include "form_registers.h"

namespace {

template <int KC>
ZQ_ALWAYS_INLINE void filter_scalars(const double* A, const double* b, const double* c, double d, const double* x,
                                     double* y, double* z, int32_t D, int32_t ld, int32_t ldz, int32_t T)
{
    filter_small_of<double, KC, SCALARS_MAX_D>(D, A, b, c, d, x, y, z, D, ld, ldz, T, false);
}

}  // namespace

#endif
