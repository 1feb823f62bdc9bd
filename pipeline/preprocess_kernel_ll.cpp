// Exported members of the ll analysis driver in every precision, and of the lc
// driver (the ll driver with the lc split) in the complex ones.
#include "zx_preprocess.h"

#define ZX_DEFINE_PREPROCESS_LL(p, V)                                       \
  ZX_EXPORT zx_idx ZX_UNAME(preprocess_kernel_ll, p)(hnd_solver* handle) { \
    return zx_preprocess<ZX_ANALYSIS_LL, V>(handle);                        \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_PREPROCESS_LL)

#define ZX_DEFINE_PREPROCESS_LC(p, V)                                       \
  ZX_EXPORT zx_idx ZX_UNAME(preprocess_kernel_lc, p)(hnd_solver* handle) { \
    return zx_preprocess<ZX_ANALYSIS_LC, V>(handle);                        \
  }
ZX_FOR_EACH_COMPLEX_PREC(ZX_DEFINE_PREPROCESS_LC)
