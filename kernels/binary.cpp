// Exported members of the binary reassembly and the cost count.
#include "zx_binary.h"

// Connects the precision-named entry points to zx_count_binary, zx_binary_reassemble and
// zx_count_flop, opening the tree and layout structs into the separate arrays those routines take.
// The count takes the tree as const and returns its result through cnt, whereas the reassembly
// takes tree, row structure and layout as writable. The cost count reads xlindx from the same kind
// of rowstruct the reassembly receives, so it describes whichever structure stands there at the
// time of the call.
#define ZX_DEFINE_BINARY(p, V)                                                                 \
  ZX_EXPORT void ZX_LNAME(count_binary, p)(const zx_idx* n, const zx_idx* xlindx0,            \
                                           const zx_idx* lindx0, const zx_sntree* sntree,     \
                                           zx_i64* cnt, zx_idx* marker) {                     \
    *cnt = zx_count_binary(*n, xlindx0, lindx0, sntree->nsuper, sntree->xsuper, sntree->fson,  \
                           sntree->brothr, marker);                                           \
  }                                                                                           \
  ZX_EXPORT void ZX_LNAME(binary_reassemble, p)(                                              \
      const zx_idx* n, const zx_idx* xlindx0, const zx_idx* lindx0, zx_sntree* sntree,        \
      zx_rowstruct* rowstruct, zx_panels* panels, zx_lnzlayout* lnzlayout, zx_idx* lastch,    \
      zx_idx* marker) {                                                                       \
    zx_binary_reassemble(*n, xlindx0, lindx0, sntree->nsuper, sntree->xsuper, sntree->parent,  \
                         sntree->fson, sntree->brothr, sntree->nchild, rowstruct->xlindx,     \
                         rowstruct->lindx, rowstruct->colpos, lnzlayout->xlnz,                \
                         lnzlayout->lnzsize, lastch, marker);                                 \
  }                                                                                           \
  ZX_EXPORT void ZX_LNAME(count_flop, p)(const zx_idx* nsuper, const zx_rowstruct* rowstruct, \
                                         const zx_sntree* sntree, const zx_idx* esize,        \
                                         double* flops) {                                     \
    zx_count_flop<V>(*nsuper, rowstruct->xlindx, sntree->xsuper, sntree->parent, flops);      \
  }
// Only zx_count_flop is told the value type V, so only its result can depend on the precision. It
// takes nsuper as an argument and not from sntree, so the caller keeps the two in step.
ZX_FOR_EACH_PREC(ZX_DEFINE_BINARY)
