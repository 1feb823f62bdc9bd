// Exported members of the lu analysis driver, one per precision.
#include "zx_preprocess.h"

#define ZX_DEFINE_PREPROCESS_LU(p, V)                                       \
  ZX_EXPORT zx_idx ZX_UNAME(preprocess_kernel_lu, p)(hnd_solver* handle) { \
    return zx_preprocess<ZX_ANALYSIS_LU, V>(handle);                        \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_PREPROCESS_LU)
