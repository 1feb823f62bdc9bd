// Exported members of the minimum degree ordering and its forest postorder.
#include "zx_amd.h"

// Stamps out, for each precision, the by-pointer entry points that forward to zx_amd and
// zx_postord, dereferencing the scalar arguments on the way. Neither body uses V: the ordering
// works on indices alone, so the precisions share one implementation. xadj and adjncy are not
// const, so a caller must not count on its graph surviving the ordering.
#define ZX_DEFINE_AMD(p, V)                                                                   \
  ZX_EXPORT void ZX_LNAME(amd, p)(const zx_idx* n, zx_idx* xadj, zx_idx* adjncy, zx_idx* perm, \
                                   zx_idx* iperm, zx_idx* work, zx_idx* amd_flag) {            \
    zx_amd(*n, xadj, adjncy, perm, iperm, work, *amd_flag);                                    \
  }                                                                                            \
  ZX_EXPORT void ZX_LNAME(postord, p)(const zx_idx* n, const zx_idx* fchild,                   \
                                       const zx_idx* sibling, const zx_idx* parent,            \
                                       zx_idx* list, zx_idx* ilist, zx_idx* stack) {           \
    zx_postord(*n, fchild, sibling, parent, list, ilist, stack);                               \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_AMD)
