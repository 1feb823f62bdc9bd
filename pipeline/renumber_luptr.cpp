// Exported members of the factor layout by part.
#include "zx_renumber_luptr.h"

// npart, sntree and lbsched are dereferenced untested and must not be null; xlnz, lnzpart and work
// are handed on unchanged. V is unused, so all precisions run identical code.
#define ZX_DEFINE_RENUMBER_LUPTR(p, V)                                                       \
  ZX_EXPORT void ZX_LNAME(renumber_luptr, p)(const zx_idx* n, const zx_idx* npart,          \
                                              const zx_sntree* sntree, const zx_lbsched* lbsched, \
                                              zx_i64* xlnz, zx_i64* lnzpart, zx_idx* work) { \
    zx_renumber_luptr(*npart, *sntree, *lbsched, xlnz, lnzpart, work);                      \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_RENUMBER_LUPTR)
