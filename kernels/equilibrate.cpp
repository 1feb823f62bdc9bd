// Exported members of the equilibration kernels.
#include "zx_equilibrate.h"

// Forwards a compressed matrix, given as ptr, ind, val and an index base, to the scaling kernels
// for type V. The lu entry has separate scales and condition figures for the ind and ptr sides;
// the ll entry has a single s_sym and scond. Scales are held in zx_real_t<V>, so a caller
// allocates them by that type and not by V. The pointers to scalars are dereferenced here and must
// not be null.
#define ZX_DEFINE_EQUILIBRATE(p, V)                                                                        \
  ZX_EXPORT void ZX_LNAME(equilibrate_lu, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind,       \
                                             const V* val, const zx_idx* base, zx_real_t<V>* s_ind,       \
                                             zx_real_t<V>* s_ptr, zx_real_t<V>* cnd_ind,                  \
                                             zx_real_t<V>* cnd_ptr, zx_idx* info) {                       \
    zx_equilibrate_lu<V>(*n, ptr, ind, val, *base, s_ind, s_ptr, *cnd_ind, *cnd_ptr, *info);              \
  }                                                                                                        \
  ZX_EXPORT void ZX_LNAME(equilibrate_ll, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind,       \
                                             const V* val, const zx_idx* base, zx_real_t<V>* s_sym,       \
                                             zx_real_t<V>* scond, zx_idx* info) {                         \
    zx_equilibrate_ll<V>(*n, ptr, ind, val, *base, s_sym, *scond, *info);                                 \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_EQUILIBRATE)
