// Exported members of the column counts, supernodes, symbolic initialisation
// and splitting.
#include "zx_sfinit.h"

// Gives by-pointer access to the steps between the elimination tree and the symbolic
// factorization. zx_fcnthn reads the tree as etpar and fills colcnt and nlnz; zx_fsup then needs
// that colcnt, with the same etpar, to fill nsuper, snode and xsuper. zx_sfinit takes whole
// structs in place of most loose arrays. zx_snpart reads colcnt again and gets a writable sntree,
// so supernode bounds noted from the tree before the call may be stale after it.
#define ZX_DEFINE_SFINIT(p, V)                                                                   \
  ZX_EXPORT void ZX_LNAME(fcnthn, p)(                                                            \
      const zx_idx* n, const zx_idx* adjlen, const zx_idx* xadj, const zx_idx* adjncy,           \
      const zx_idx* perm, const zx_idx* iperm, const zx_idx* etpar, zx_idx* rowcnt,              \
      zx_idx* colcnt, zx_i64* nlnz, zx_idx* dset, zx_idx* prvlf, zx_idx* level, zx_idx* weight,  \
      zx_idx* fdesc, zx_idx* nson, zx_idx* prvnbr) {                                             \
    zx_fcnthn(*n, xadj, adjncy, perm, iperm, etpar, rowcnt, colcnt, *nlnz, dset, prvlf, level,   \
              weight, fdesc, nson, prvnbr);                                                      \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(fsup, p)(const zx_idx* n, const zx_idx* etpar, const zx_idx* colcnt,  \
                                   zx_i64* nofsub, zx_idx* nsuper, zx_idx* snode,                \
                                   zx_idx* xsuper) {                                             \
    zx_fsup(*n, etpar, colcnt, *nofsub, *nsuper, snode, xsuper);                                 \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(sfinit, p)(const zx_idx* n, const zx_ldu_t<V>* ldu,                   \
                                     zx_ordering* ordering, zx_idx* colcnt, zx_sntree* sntree,   \
                                     zx_idx* work) {                                             \
    zx_sfinit<V>(*n, ldu, ordering, colcnt, sntree, work);                                       \
  }                                                                                              \
  ZX_EXPORT void ZX_LNAME(snpart, p)(const zx_idx* n, const zx_idx* colcnt, const zx_idx* maxw, \
                                     zx_sntree* sntree, zx_idx* newxsup, zx_idx* newlen) {       \
    zx_snpart(*n, colcnt, *maxw, sntree, newxsup, newlen);                                       \
  }
// Only zx_sfinit is instantiated by V, because the zx_ldu_t it reads is typed by the value; the
// other three run the same index code in each precision. nlnz and nofsub are zx_i64, so a caller
// must not pass zx_idx storage for them.
ZX_FOR_EACH_PREC(ZX_DEFINE_SFINIT)
