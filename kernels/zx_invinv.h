// Composition of an ordering with a further permutation; shared by the tree
// routines, which call it after each postorder.
#ifndef ZX_INVINV_H
#define ZX_INVINV_H

#include "zx_build.h"

// iperm(i) := invpos(iperm(i)), then perm(iperm(i)) := i, for i = 1..n.
// Arrays are 1-based in their logic; entry n+1 of perm and iperm is not touched.
inline void zx_invinv(zx_idx n, zx_idx* iperm, const zx_idx* invpos, zx_idx* perm) {
  for (zx_idx i = 0; i < n; ++i) iperm[i] = invpos[iperm[i] - 1];
  for (zx_idx i = 0; i < n; ++i) perm[iperm[i] - 1] = i + 1;
}

#define ZX_DECLARE_INVINV(p, V) \
  ZX_EXPORT void ZX_LNAME(invinv, p)(const zx_idx* n, zx_idx* iperm, const zx_idx* invpos, zx_idx* perm);
ZX_FOR_EACH_PREC(ZX_DECLARE_INVINV)

#endif  // ZX_INVINV_H
