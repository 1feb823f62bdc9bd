// Exported members of the part-by-part layout of the split storage
// (multi-process build).
#include "zx_split.h"

#if ZX_MULTI_PROCESS
#define ZX_DEFINE_RENUMBER_LDUPTR(p, V)                                                     \
  ZX_EXPORT void ZX_UNAME(renumber_lduptr, p)(zx_idx n, zx_idx npart, zx_sntree* sntree,   \
                                              zx_lbsched* lbsched, zx_ldu_t<V>* ldu,       \
                                              zx_idx* work) {                              \
    zx_renumber_lduptr<V>(n, npart, *sntree, *lbsched, *ldu);                               \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_RENUMBER_LDUPTR)
#endif
