// Exported members of the split storage: lu and ll in every precision, lc
// (the ll split with the mirrored entries' factors negated) in the complex
// ones.
#include "zx_split.h"

#define ZX_DEFINE_SPLIT_KIND(fam, kind, p, V)                                                \
  ZX_EXPORT void ZX_UNAME(fam, p)(ZX_SPLIT_ARGS(V)) {                                         \
    zx_split<V, kind>(*a_matrix, base, *ordering, *scaling, sntree, lbsched, npart, *ldu, work); \
  }
#define ZX_DEFINE_SPLIT(p, V)                    \
  ZX_DEFINE_SPLIT_KIND(split_lu, ZX_SPLIT_LU, p, V) \
  ZX_DEFINE_SPLIT_KIND(split_ll, ZX_SPLIT_LL, p, V)
ZX_FOR_EACH_PREC(ZX_DEFINE_SPLIT)
#define ZX_DEFINE_SPLIT_LC(p, V) ZX_DEFINE_SPLIT_KIND(split_lc, ZX_SPLIT_LC, p, V)
ZX_FOR_EACH_COMPLEX_PREC(ZX_DEFINE_SPLIT_LC)
