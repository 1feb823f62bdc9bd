// Factor layout by part: the panels of the supernodes are laid out part by
// part in part-major order, every part in one contiguous region.
#ifndef ZX_RENUMBER_LUPTR_H
#define ZX_RENUMBER_LUPTR_H

#include "zx_build.h"
#include "zx_partmajor.h"
#include "zx_records.h"

// Rewrites xlnz(1..n) from the column-order layout to the part-major one and
// writes lnzpart(0..npart). The column length len(s) of every supernode is
// taken from the entry layout first (an index integer: the low bits of the
// 64-bit difference in the 32-bit builds) and kept in work (nsuper entries),
// since the renumbering overwrites the entries it comes from. Panel sizes and
// starts are formed in 64 bits. xlnz(n+1) is not written.
inline void zx_renumber_luptr(zx_idx npart, const zx_sntree& sntree, const zx_lbsched& lbsched,
                              zx_i64* xlnz, zx_i64* lnzpart, zx_idx* work) {
  const zx_idx* xsuper = sntree.xsuper;
  for (zx_idx s = 1; s <= sntree.nsuper; ++s) {
    zx_idx f = xsuper[s - 1];
    work[s - 1] = static_cast<zx_idx>(xlnz[f] - xlnz[f - 1]);
  }
  auto size = [&](zx_idx s) -> zx_i64 {
    return static_cast<zx_i64>(xsuper[s] - xsuper[s - 1]) * static_cast<zx_i64>(work[s - 1]);
  };
  auto place = [&](zx_idx s, zx_i64 at) {
    const zx_i64 len = work[s - 1];
    for (zx_idx c = xsuper[s - 1]; c < xsuper[s]; ++c)
      xlnz[c - 1] = at + static_cast<zx_i64>(c - xsuper[s - 1]) * len;
  };
  zx_partmajor_layout<zx_i64>(npart, lbsched, sntree.snowner, zx_i64(1), lnzpart, size, place);
}

#define ZX_DECLARE_RENUMBER_LUPTR(p, V)                                                      \
  ZX_EXPORT void ZX_LNAME(renumber_luptr, p)(const zx_idx* n, const zx_idx* npart,          \
                                              const zx_sntree* sntree, const zx_lbsched* lbsched, \
                                              zx_i64* xlnz, zx_i64* lnzpart, zx_idx* work);
ZX_FOR_EACH_PREC(ZX_DECLARE_RENUMBER_LUPTR)

#endif  // ZX_RENUMBER_LUPTR_H
