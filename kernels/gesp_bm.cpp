// Exported members of the bottleneck matching.
#include "zx_gesp_bm.h"

// Forwards the matching to zx_gesp_bm for value type V. The matrix is only read; mperm, imperm and
// info carry results, and rwork must be allocated in zx_real_t<V>, which need not be V itself.
#define ZX_DEFINE_GESP_BM(p, V)                                                                            \
  ZX_EXPORT void ZX_LNAME(gesp_bm, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind, const V* val, \
                                      const zx_idx* base, zx_idx* mperm, zx_idx* imperm, zx_idx* iwork,    \
                                      zx_real_t<V>* rwork, zx_idx* info) {                                 \
    zx_gesp_bm<V>(*n, ptr, ind, val, *base, mperm, imperm, iwork, rwork, *info);                           \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_GESP_BM)
