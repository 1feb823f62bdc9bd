// Exported members of the ordering composition.
#include "zx_invinv.h"

// Passes iperm as writable and invpos as read-only to zx_invinv, so a caller that still needs the
// earlier iperm has to copy it first.
#define ZX_DEFINE_INVINV(p, V)                                                                  \
  ZX_EXPORT void ZX_LNAME(invinv, p)(const zx_idx* n, zx_idx* iperm, const zx_idx* invpos, \
                                      zx_idx* perm) {                                        \
    zx_invinv(*n, iperm, invpos, perm);                                                      \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_INVINV)
