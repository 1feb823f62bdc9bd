// Exported members of the supernodal symbolic factorization and tree.
#include "zx_symbfc.h"

namespace {
// Unpacks the structs for zx_symbfc, which takes plain arrays. The references need live objects,
// so the pointers given to the exported symbfc must not be null. V matters only for the type of
// ldu: its pointer and index arrays go on, its values do not.
template <class V>
void zx_symbfc_block(zx_idx n, const zx_ldu_t<V>& ldu, const zx_sntree& t, const zx_ordering& o,
                     zx_idx* xlindx0, zx_idx* lindx0, zx_idx* work) {
  zx_symbfc(n, ldu.lduptr, ldu.lduind, o.perm, o.iperm, t.nsuper, t.xsuper, t.snode, xlindx0,
            lindx0, work);
}
}  // namespace

// zx_symbfc fills xlindx0 and lindx0, and zx_sndtree reads both to update the tree, so symbfc has
// to run first. The same two arrays are then the input of count_binary and binary_reassemble.
#define ZX_DEFINE_SYMBFC(p, V)                                                                \
  ZX_EXPORT void ZX_LNAME(symbfc, p)(const zx_idx* n, const zx_ldu_t<V>* ldu,                  \
                                     const zx_sntree* sntree, const zx_ordering* ordering,    \
                                     const zx_idx* colcnt, zx_lnzlayout* lnzlayout,           \
                                     zx_idx* xlindx0, zx_idx* lindx0, zx_idx* work) {         \
    zx_symbfc_block<V>(*n, *ldu, *sntree, *ordering, xlindx0, lindx0, work);                  \
  }                                                                                           \
  ZX_EXPORT void ZX_LNAME(sndtree, p)(const zx_idx* xlindx0, const zx_idx* lindx0,             \
                                      zx_sntree* sntree, zx_idx* work) {                      \
    zx_sndtree(xlindx0, lindx0, *sntree);                                                     \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_SYMBFC)
