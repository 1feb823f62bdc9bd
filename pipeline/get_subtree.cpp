// Exported members of the subtree lister (the same routine in every precision).
#include "zx_loadbalancer.h"

#define ZX_DEFINE_GET_SUBTREE(p, V)                                \
  ZX_EXPORT void ZX_LNAME(get_subtree, p)(ZX_GET_SUBTREE_PARAMS) { \
    zx_get_subtree(*root, fson, brothr, list, *count, stack);      \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_GET_SUBTREE)
