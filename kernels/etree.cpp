// Exported members of the elimination tree, list, postorder and child
// reordering routines.
#include "zx_etree.h"

// Exposes the tree routines to callers that pass every argument by pointer; each body only
// dereferences the scalars and forwards. The const qualifiers show the flow: zx_etree fills parent
// from the graph and the ordering, zx_betree reads parent and fills fson and brothr, and zx_etpost
// starts at a root, reads fson and fills invpos. zx_btree2 and zx_etpost2 are the variants that
// also carry colcnt. zx_etordr takes the graph, the ordering and the tree arrays in one call, and
// zx_chordr takes the ordering, colcnt and the tree arrays.
#define ZX_DEFINE_ETREE(p, V)                                                                    \
  ZX_EXPORT void ZX_LNAME(etree, p)(const zx_idx* n, const zx_idx* xadj, const zx_idx* adjncy,  \
                                    const zx_idx* perm, const zx_idx* iperm, zx_idx* parent,     \
                                    zx_idx* ancstr, const zx_idx* flag) {                        \
    zx_etree(*n, xadj, adjncy, perm, iperm, parent, ancstr, *flag);                              \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(betree, p)(const zx_idx* n, const zx_idx* parent, zx_idx* fson,       \
                                     zx_idx* brothr) {                                           \
    zx_betree(*n, parent, fson, brothr);                                                         \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(btree2, p)(const zx_idx* n, const zx_idx* parent,                     \
                                     const zx_idx* colcnt, zx_idx* fson, zx_idx* brothr,         \
                                     zx_idx* lson) {                                             \
    zx_btree2(*n, parent, colcnt, fson, brothr, lson);                                           \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(etpost, p)(const zx_idx* root, const zx_idx* fson, zx_idx* brothr,    \
                                     zx_idx* invpos, zx_idx* parent, zx_idx* stack) {            \
    zx_etpost(*root, fson, brothr, invpos, parent, stack);                                       \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(etpost2, p)(const zx_idx* root, const zx_idx* fson, zx_idx* brothr,   \
                                      zx_idx* invpos, zx_idx* parent, zx_idx* colcnt,            \
                                      zx_idx* stack) {                                           \
    zx_etpost2(*root, fson, brothr, invpos, parent, colcnt, stack);                              \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(etordr, p)(const zx_idx* n, const zx_idx* xadj, const zx_idx* adjncy, \
                                     zx_idx* perm, zx_idx* iperm, zx_idx* parent, zx_idx* fson,  \
                                     zx_idx* brothr, zx_idx* invpos) {                           \
    zx_etordr(*n, xadj, adjncy, perm, iperm, parent, fson, brothr, invpos);                      \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(chordr, p)(const zx_idx* n, const zx_idx* xadj, const zx_idx* adjncy, \
                                     zx_idx* perm, zx_idx* iperm, zx_idx* colcnt,                \
                                     zx_idx* parent, zx_idx* fson, zx_idx* brothr,               \
                                     zx_idx* invpos) {                                           \
    zx_chordr(*n, perm, iperm, colcnt, parent, fson, brothr, invpos);                            \
  }
// perm and iperm, which zx_etree only reads, are writable in zx_etordr and zx_chordr, so they may
// differ afterwards and data indexed by the old order has to be used before that or renumbered.
// The postorders likewise take brothr and parent as writable: sibling links from zx_betree should
// not be reused after them without being rebuilt. With zx_etpost2 the same holds for colcnt. No
// body uses V, so the precisions run the same routines.
ZX_FOR_EACH_PREC(ZX_DEFINE_ETREE)
