// Plain transcription of the symbolic initialisation for the tests: the
// elimination tree climbed in the ordered numbering straight from the graph,
// the counts with the row counts updated, one step after the other as the
// method is stated. The list, postorder and supernode steps are the
// library's own (checked on their own against a plain depth-first search).
// The tests hold the library's routine to it byte for byte: every array it
// writes, the whole work array and the borrowed partition arrays included.
#ifndef ZX_SFINIT_PLAIN_H
#define ZX_SFINIT_PLAIN_H

#include <cstring>

#include "zx_build.h"
#include "zx_etree.h"
#include "zx_records.h"
#include "zx_sfinit.h"

namespace zxt_plain {

// Liu's method: for node i = vertex perm(i) and every neighbour node
// r = iperm(v) < i, climb from r with path compression to the root of its
// subtree and make i its parent.
inline void etree(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, const zx_idx* perm,
                  const zx_idx* iperm, zx_idx* parent, zx_idx* ancstr) {
  for (zx_idx i = 1; i <= n; ++i) {
    parent[i - 1] = 0;
    ancstr[i - 1] = 0;
    const zx_idx u = perm[i - 1];
    const zx_idx kend = xadj[u] - 1;
    for (zx_idx k = xadj[u - 1] - 1; k < kend; ++k) {
      const zx_idx v = adjncy[k];
      zx_idx r = iperm[v - 1];
      if (r >= i) continue;
      while (ancstr[r - 1] != i) {
        const zx_idx t = ancstr[r - 1];
        ancstr[r - 1] = i;
        if (t <= 0) {
          parent[r - 1] = i;
          break;
        }
        r = t;
      }
    }
  }
}

// Row and column counts (Gilbert, Ng and Peyton) on the postordered tree.
inline void fcnthn(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, const zx_idx* perm,
                   const zx_idx* iperm, const zx_idx* etpar, zx_idx* rowcnt, zx_idx* colcnt,
                   zx_i64& nlnz, zx_idx* dset, zx_idx* prvlf, zx_idx* level, zx_idx* weight,
                   zx_idx* fdesc, zx_idx* nson, zx_idx* prvnbr) {
  level[0] = 0;
  if (n < 1) {
    nson[0] = 0;
    fdesc[0] = 0;
    nlnz = 0;
    return;
  }
  for (zx_idx k = n; k >= 1; --k) {
    rowcnt[k - 1] = 1;
    colcnt[k - 1] = 0;
    dset[k - 1] = k;
    prvlf[k - 1] = 0;
    weight[k] = 1;
    fdesc[k] = k;
    nson[k] = 0;
    prvnbr[k - 1] = 0;
    level[k] = level[etpar[k - 1]] + 1;
  }
  nson[0] = 0;
  fdesc[0] = 0;
  for (zx_idx k = 1; k <= n; ++k) {
    const zx_idx p = etpar[k - 1];
    weight[p] = 0;
    nson[p] += 1;
    if (fdesc[k] < fdesc[p]) fdesc[p] = fdesc[k];
  }
  zx_idx xsup = 1;
  for (zx_idx lownbr = 1; lownbr <= n; ++lownbr) {
    bool lflag = false;
    const zx_idx ifdesc = fdesc[lownbr];
    const zx_idx u = perm[lownbr - 1];
    const zx_idx jend = xadj[u] - 1;
    for (zx_idx j = xadj[u - 1] - 1; j < jend; ++j) {
      const zx_idx hinbr = iperm[adjncy[j] - 1];
      if (hinbr <= lownbr) continue;
      if (ifdesc > prvnbr[hinbr - 1]) {
        // lownbr is a leaf of the row subtree of hinbr
        weight[lownbr] += 1;
        const zx_idx pleaf = prvlf[hinbr - 1];
        if (pleaf == 0) {
          rowcnt[hinbr - 1] += level[lownbr] - level[hinbr];
        } else {
          zx_idx last1 = pleaf;
          zx_idx last2 = dset[last1 - 1];
          zx_idx lca = dset[last2 - 1];
          while (lca != last2) {
            dset[last1 - 1] = lca;
            last1 = lca;
            last2 = dset[last1 - 1];
            lca = dset[last2 - 1];
          }
          rowcnt[hinbr - 1] += level[lownbr] - level[lca];
          weight[lca] -= 1;
        }
        prvlf[hinbr - 1] = lownbr;
        lflag = true;
      }
      prvnbr[hinbr - 1] = lownbr;
    }
    const zx_idx p = etpar[lownbr - 1];
    weight[p] -= 1;
    if (lflag || nson[lownbr] >= 2) xsup = lownbr;
    dset[xsup - 1] = p;
  }
  zx_i64 total = 0;
  for (zx_idx k = 1; k <= n; ++k) {
    const zx_idx t = colcnt[k - 1] + weight[k];
    colcnt[k - 1] = t;
    total += t;
    const zx_idx p = etpar[k - 1];
    if (p != 0) colcnt[p - 1] += t;
  }
  nlnz = total;
}

// The six steps of the symbolic initialisation in 7n+4 work entries.
template <class V>
inline void sfinit(zx_idx n, const zx_ldu_t<V>* ldu, zx_ordering* ordering, zx_idx* colcnt,
                   zx_sntree* sntree, zx_idx* work) {
  if (n < 1) {
    sntree->nsuper = 0;
    sntree->nofsub = 0;
    sntree->xsuper[0] = 1;
    return;
  }
  const zx_idx* xadj = ldu->lduptr;
  const zx_idx* adjncy = ldu->lduind;
  zx_idx* perm = ordering->perm;
  zx_idx* iperm = ordering->iperm;
  const std::size_t un = static_cast<std::size_t>(n);
  for (std::size_t k = 0; k < 7 * un + 4; ++k) work[k] = 0;
  zx_idx* etpar = work;
  etree(n, xadj, adjncy, perm, iperm, etpar, work + 3 * un);
  zx_betree(n, etpar, work + un, work + 2 * un);
  zx_etpost(n, work + un, work + 2 * un, work + 3 * un, etpar, perm);
  zx_invinv(n, iperm, work + 3 * un, perm);
  zx_i64 nlnz = 0;
  fcnthn(n, xadj, adjncy, perm, iperm, etpar, sntree->snode, colcnt, nlnz, work + un,
         work + 2 * un, sntree->xsuper, work + 3 * un, work + 4 * un + 1, work + 5 * un + 2,
         work + 6 * un + 3);
  zx_btree2(n, etpar, colcnt, work + un, work + 2 * un, work + 3 * un);
  zx_etpost2(n, work + un, work + 2 * un, work + 3 * un, etpar, colcnt, perm);
  zx_invinv(n, iperm, work + 3 * un, perm);
  zx_fsup(n, etpar, colcnt, sntree->nofsub, sntree->nsuper, sntree->snode, sntree->xsuper);
}

}  // namespace zxt_plain

#endif  // ZX_SFINIT_PLAIN_H
