// Column counts, fundamental supernodes, the symbolic initialisation and the
// splitting of wide supernodes. The inline forms are shared with the tests.
//
// Arrays are 1-based in their logic (entry i at offset i-1), except the
// count work arrays level, weight, fdesc and nson of zx_fcnthn, whose entry 0
// (a virtual node above every root) lies at offset 0. Nothing here allocates.
#ifndef ZX_SFINIT_H
#define ZX_SFINIT_H

#include "zx_build.h"
#include "zx_etree.h"
#include "zx_records.h"

// Work arrays of the count loop (see zx_fcnthn); level and weight are
// indexed by node number, entry 0 standing for the node above every root.
struct zx_count_arrays {
  zx_idx* rowcnt;
  zx_idx* dset;
  zx_idx* prvlf;
  zx_idx* level;
  zx_idx* weight;
  zx_idx* prvnbr;
};

// Higher neighbour hinbr of column lownbr (ifdesc = first descendant of
// lownbr): when lownbr is a leaf of the row subtree of hinbr, find the
// representative lca of the previous leaf with path halving, move the
// weights and (with rows) the row count; returns whether it was a leaf.
template <bool rows>
inline bool zx_count_edge(zx_idx lownbr, zx_idx hinbr, zx_idx ifdesc, const zx_count_arrays& a) {
  const bool leaf = ifdesc > a.prvnbr[hinbr - 1];
  if (leaf) {
    a.weight[lownbr] += 1;
    const zx_idx pleaf = a.prvlf[hinbr - 1];
    if (pleaf == 0) {
      if (rows) a.rowcnt[hinbr - 1] += a.level[lownbr] - a.level[hinbr];
    } else {
      zx_idx last1 = pleaf;
      zx_idx last2 = a.dset[last1 - 1];
      zx_idx lca = a.dset[last2 - 1];
      while (lca != last2) {
        a.dset[last1 - 1] = lca;
        last1 = lca;
        last2 = a.dset[last1 - 1];
        lca = a.dset[last2 - 1];
      }
      if (rows) a.rowcnt[hinbr - 1] += a.level[lownbr] - a.level[lca];
      a.weight[lca] -= 1;
    }
    a.prvlf[hinbr - 1] = lownbr;
  }
  a.prvnbr[hinbr - 1] = lownbr;
  return leaf;
}

// End of column lownbr: its parent loses a weight, and the run of columns
// that formed no new leaf and have at most one child is merged into the set
// of the parent.
inline void zx_count_close(zx_idx lownbr, bool newxsup, const zx_idx* etpar, zx_idx& xsup,
                           const zx_count_arrays& a) {
  const zx_idx p = etpar[lownbr - 1];
  a.weight[p] -= 1;
  if (newxsup) xsup = lownbr;
  a.dset[xsup - 1] = p;
}

// Whether column k has two children or more: from nson, or, with nson null,
// from fdesc alone: in a postordered tree k's last child is k-1, and k has
// another exactly when its subtree starts below that of k-1.
inline bool zx_two_sons(zx_idx k, const zx_idx* fdesc, const zx_idx* nson) {
  if (nson) return nson[k] >= 2;
  return fdesc[k] < k && fdesc[k - 1] > fdesc[k];
}

// The count loop over the ordered graph in place: column lownbr is vertex
// perm(lownbr), its higher neighbours the nodes iperm(v) > lownbr.
template <bool rows>
inline void zx_count_graph(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, const zx_idx* perm,
                           const zx_idx* iperm, const zx_idx* etpar, const zx_idx* fdesc,
                           const zx_idx* nson, const zx_count_arrays& a) {
  zx_idx xsup = 1;
  for (zx_idx lownbr = 1; lownbr <= n; ++lownbr) {
    bool lflag = false;
    const zx_idx ifdesc = fdesc[lownbr];
    const zx_idx u = perm[lownbr - 1];
    const zx_idx jend = xadj[u] - 1;
    for (zx_idx j = xadj[u - 1] - 1; j < jend; ++j) {
      const zx_idx hinbr = iperm[adjncy[j] - 1];
      if (hinbr > lownbr) lflag |= zx_count_edge<rows>(lownbr, hinbr, ifdesc, a);
    }
    zx_count_close(lownbr, lflag || zx_two_sons(lownbr, fdesc, nson), etpar, xsup, a);
  }
}

// Column counts from the weights, children before parents; their sum.
inline zx_i64 zx_count_columns(zx_idx n, const zx_idx* etpar, const zx_idx* weight,
                               zx_idx* colcnt) {
  zx_i64 total = 0;
  for (zx_idx k = 1; k <= n; ++k) {
    const zx_idx t = colcnt[k - 1] + weight[k];
    colcnt[k - 1] = t;
    total += t;
    const zx_idx p = etpar[k - 1];
    if (p != 0) colcnt[p - 1] += t;
  }
  return total;
}

// Row and column counts of the Cholesky factor (diagonal included) from the
// postordered elimination tree etpar of the graph under perm/iperm: disjoint
// sets with path halving, one pass over the higher end of every edge. The
// sets are merged per run of columns that form no new leaf (xsup). Repeated
// neighbours and self-entries change nothing: a repeat finds prvnbr already
// set to the current column, the vertex itself is not higher.
inline void zx_fcnthn(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, const zx_idx* perm,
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
  zx_count_graph<true>(n, xadj, adjncy, perm, iperm, etpar, fdesc, nson,
                       zx_count_arrays{rowcnt, dset, prvlf, level, weight, prvnbr});
  nlnz = zx_count_columns(n, etpar, weight, colcnt);
}

// The higher neighbours of every column of the ordered graph, gathered into
// three spare blocks (sizes n, n and n+1) for the count loop: column j's
// nodes iperm(v) > j, in list order, at start[j] .. start[j+1]-1 of its
// block. The lists follow each other in column order and move on to the
// next block when the current one is full; sw[b] is the first column of
// block b+1 (n+1 when there is none) and used[b] the entries taken in block
// b, which end its last list. The vertices are taken in their input order,
// so the graph is read with its own locality and each list is written in one
// piece. start has n+1 entries (entry 0 unused). Returns false, with the
// blocks untouched, when the lists do not fit.
inline bool zx_higher_lists(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy,
                            const zx_idx* iperm, zx_idx* start, zx_idx* const block[3],
                            zx_idx sw[3], zx_idx used[3]) {
  for (zx_idx u = 1; u <= n; ++u) {
    const zx_idx i = iperm[u - 1];
    const zx_idx kend = xadj[u] - 1;
    zx_idx c = 0;
    for (zx_idx k = xadj[u - 1] - 1; k < kend; ++k) c += iperm[adjncy[k] - 1] > i;
    start[i] = c;
  }
  const zx_idx cap[3] = {n, n, n + 1};
  int b = 0;
  zx_idx pos = 0;
  sw[0] = sw[1] = sw[2] = n + 1;
  used[0] = used[1] = used[2] = 0;
  for (zx_idx j = 1; j <= n; ++j) {
    const zx_idx need = start[j];
    while (need > cap[b] - pos) {
      used[b] = pos;
      if (++b == 3) return false;
      sw[b - 1] = j;
      pos = 0;
    }
    start[j] = pos;
    pos += need;
  }
  used[b] = pos;
  for (zx_idx u = 1; u <= n; ++u) {
    const zx_idx i = iperm[u - 1];
    const zx_idx kend = xadj[u] - 1;
    zx_idx* out = (i < sw[0] ? block[0] : i < sw[1] ? block[1] : block[2]) + start[i];
    for (zx_idx k = xadj[u - 1] - 1; k < kend; ++k) {
      const zx_idx r = iperm[adjncy[k] - 1];
      if (r > i) *out++ = r;
    }
  }
  return true;
}

// The column counts of zx_fcnthn for the symbolic initialisation, which
// keeps no row counts: every array it shares with zx_fcnthn ends up the
// same, rowcnt aside. spare (n entries) is scratch, and so are colcnt, nson
// and level until the end, where they receive their values. The higher
// lists are gathered once (zx_higher_lists, into spare, colcnt and nson,
// offsets in level) and the count loop reads them in sequence; without
// gather, or where they do not fit, it reads the graph in place. The loop tells a column with two
// children or more from fdesc alone (zx_two_sons), so it needs no nson.
// Precondition n >= 1.
inline void zx_fcnthn_cols(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy,
                           const zx_idx* perm, const zx_idx* iperm, const zx_idx* etpar,
                           zx_idx* colcnt, zx_i64& nlnz, zx_idx* dset, zx_idx* prvlf,
                           zx_idx* level, zx_idx* weight, zx_idx* fdesc, zx_idx* nson,
                           zx_idx* prvnbr, zx_idx* spare, bool gather) {
  for (zx_idx k = n; k >= 1; --k) {
    dset[k - 1] = k;
    prvlf[k - 1] = 0;
    weight[k] = 1;
    fdesc[k] = k;
    prvnbr[k - 1] = 0;
  }
  fdesc[0] = 0;
  for (zx_idx k = 1; k <= n; ++k) {
    const zx_idx p = etpar[k - 1];
    weight[p] = 0;
    if (fdesc[k] < fdesc[p]) fdesc[p] = fdesc[k];
  }
  const zx_count_arrays a{nullptr, dset, prvlf, level, weight, prvnbr};
  zx_idx* const block[3] = {spare, colcnt, nson};
  zx_idx sw[3], used[3];
  if (gather && zx_higher_lists(n, xadj, adjncy, iperm, level, block, sw, used)) {
    zx_idx xsup = 1;
    int b = 0;
    const zx_idx* q = block[0];
    for (zx_idx lownbr = 1; lownbr <= n; ++lownbr) {
      while (lownbr == sw[b]) q = block[++b];
      const zx_idx* const qend = block[b] + (lownbr + 1 == sw[b] ? used[b] : level[lownbr + 1]);
      bool lflag = false;
      const zx_idx ifdesc = fdesc[lownbr];
      for (; q < qend; ++q) lflag |= zx_count_edge<false>(lownbr, *q, ifdesc, a);
      zx_count_close(lownbr, lflag || zx_two_sons(lownbr, fdesc, nullptr), etpar, xsup, a);
    }
  } else {
    zx_count_graph<false>(n, xadj, adjncy, perm, iperm, etpar, fdesc, nullptr, a);
  }
  level[0] = 0;
  for (zx_idx k = n; k >= 1; --k) level[k] = level[etpar[k - 1]] + 1;
  for (zx_idx k = 0; k <= n; ++k) nson[k] = 0;
  for (zx_idx k = 1; k <= n; ++k) nson[etpar[k - 1]] += 1;
  for (zx_idx k = 0; k < n; ++k) colcnt[k] = 0;
  nlnz = zx_count_columns(n, etpar, weight, colcnt);
}

// Supernodes in one pass: column j joins the supernode of column j-1 exactly
// when j is the parent of j-1 and the count of j-1 is that of j plus one,
// whatever other children j has; no relaxation. n < 1 gives the empty
// partition (nsuper = 0, nofsub = 0, xsuper(1) = 1) and writes nothing else.
inline void zx_fsup(zx_idx n, const zx_idx* etpar, const zx_idx* colcnt, zx_i64& nofsub,
                    zx_idx& nsuper, zx_idx* snode, zx_idx* xsuper) {
  xsuper[0] = 1;
  if (n < 1) {
    nsuper = 0;
    nofsub = 0;
    return;
  }
  zx_idx ns = 1;
  zx_i64 sub = colcnt[0];
  snode[0] = 1;
  for (zx_idx j = 2; j <= n; ++j) {
    if (etpar[j - 2] != j || colcnt[j - 2] != colcnt[j - 1] + 1) {
      ++ns;
      xsuper[ns - 1] = j;
      sub += colcnt[j - 1];
    }
    snode[j - 1] = ns;
  }
  xsuper[ns] = n + 1;
  nsuper = ns;
  nofsub = sub;
}

// Symbolic initialisation in 7n+4 work entries (layout below, offsets from
// the start of work):
//   0 .. n-1      the tree's parent vector, in every step (left as etpar)
//   n .. 2n-1     fson of the tree routines, then dset
//   2n .. 3n-1    brothr, then prvlf
//   3n .. 4n-1    invpos; weight(0..n) at 3n .. 4n
//   4n+1 .. 5n+1  fdesc(0..n)
//   5n+2 .. 6n+2  nson(0..n)
//   6n+3 .. 7n+2  prvnbr
// snode serves as rowcnt and xsuper (n+1 entries) as level before the
// partition is written into them. n < 1 gives the empty partition and
// touches nothing else.
template <class V>
inline void zx_sfinit(zx_idx n, const zx_ldu_t<V>* ldu, zx_ordering* ordering, zx_idx* colcnt,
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
  // Every work entry is written before it is read, and all but the last one
  // are rewritten by the steps below; only that one keeps its clearing.
  work[7 * un + 3] = 0;
  zx_idx* etpar = work;
  // The tree is built from the lower rows gathered into entries n .. 2n
  // (pointers) and 4n .. 7n+2 (rows), which the later steps overwrite in
  // full; a graph whose rows do not fit there is climbed in place, and so is
  // a graph of fewer than three entries per vertex on average, whose lists
  // are too short to repay the gathering (a star reads one vertex all along).
  const bool gather = static_cast<zx_i64>(xadj[n]) - xadj[0] >= 3 * static_cast<zx_i64>(n);
  if (gather && zx_lower_rows(n, xadj, adjncy, iperm, work + un, work + 4 * un, 3 * n + 3))
    zx_etree_rows(n, work + un, work + 4 * un, etpar, work + 3 * un);
  else
    zx_etree(n, xadj, adjncy, perm, iperm, etpar, work + 3 * un, 0);
  zx_etordr_post(n, perm, iperm, etpar, work + un, work + 2 * un, work + 3 * un);
  zx_i64 nlnz = 0;
  // The row counts are not kept: snode is rewritten by the partition and
  // serves as scratch of the counts.
  zx_fcnthn_cols(n, xadj, adjncy, perm, iperm, etpar, colcnt, nlnz, work + un, work + 2 * un,
                 sntree->xsuper, work + 3 * un, work + 4 * un + 1, work + 5 * un + 2,
                 work + 6 * un + 3, sntree->snode, gather);
  zx_chordr(n, perm, iperm, colcnt, etpar, work + un, work + 2 * un, work + 3 * un);
  zx_fsup(n, etpar, colcnt, sntree->nofsub, sntree->nsuper, sntree->snode, sntree->xsuper);
}

// Splitting of supernodes wider than maxw into full-width blocks followed by
// the narrow remainder; colcnt holds one count per supernode (its first
// column's). Writes newxsup, newlen, nsuper and nofsub. The last entry of
// newxsup is written after every entry of newlen: where newlen starts at
// entry n+1 of newxsup, a split into n one-column supernodes leaves n+1 there
// in place of the first count.
inline void zx_snpart(zx_idx n, const zx_idx* colcnt, zx_idx maxw, zx_sntree* sntree,
                      zx_idx* newxsup, zx_idx* newlen) {
  newxsup[0] = 1;
  const zx_idx nsuper = sntree->nsuper;
  if (nsuper < 1) {
    sntree->nofsub = 0;
    sntree->nsuper = 0;
    newxsup[0] = n + 1;
    return;
  }
  const zx_idx* xsuper = sntree->xsuper;
  zx_idx k = 1;
  zx_i64 total = 0;
  for (zx_idx s = 1; s <= nsuper; ++s) {
    const zx_idx w = xsuper[s] - xsuper[s - 1];
    const zx_idx len = colcnt[s - 1];
    if (w <= maxw) {
      newxsup[k] = newxsup[k - 1] + w;
      newlen[k - 1] = len;
      total += len;
      ++k;
      continue;
    }
    const zx_idx q = w / maxw;
    const zx_idx r = w - q * maxw;
    for (zx_idx i = 1; i <= q; ++i) {
      newxsup[k] = newxsup[k - 1] + maxw;
      newlen[k - 1] = len - (i - 1) * maxw;
      total += newlen[k - 1];
      ++k;
    }
    if (r > 0) {
      newxsup[k] = newxsup[k - 1] + r;
      newlen[k - 1] = len - q * maxw;
      total += newlen[k - 1];
      ++k;
    }
  }
  sntree->nofsub = total;
  sntree->nsuper = k - 1;
  newxsup[k - 1] = n + 1;
}

#define ZX_DECLARE_SFINIT(p, V)                                                                  \
  ZX_EXPORT void ZX_LNAME(fcnthn, p)(                                                            \
      const zx_idx* n, const zx_idx* adjlen, const zx_idx* xadj, const zx_idx* adjncy,           \
      const zx_idx* perm, const zx_idx* iperm, const zx_idx* etpar, zx_idx* rowcnt,              \
      zx_idx* colcnt, zx_i64* nlnz, zx_idx* dset, zx_idx* prvlf, zx_idx* level, zx_idx* weight,  \
      zx_idx* fdesc, zx_idx* nson, zx_idx* prvnbr);                                              \
  ZX_EXPORT void ZX_LNAME(fsup, p)(const zx_idx* n, const zx_idx* etpar, const zx_idx* colcnt,  \
                                   zx_i64* nofsub, zx_idx* nsuper, zx_idx* snode,                \
                                   zx_idx* xsuper);                                              \
  ZX_EXPORT void ZX_LNAME(sfinit, p)(const zx_idx* n, const zx_ldu_t<V>* ldu,                   \
                                     zx_ordering* ordering, zx_idx* colcnt, zx_sntree* sntree,   \
                                     zx_idx* work);                                              \
  ZX_EXPORT void ZX_LNAME(snpart, p)(const zx_idx* n, const zx_idx* colcnt, const zx_idx* maxw, \
                                     zx_sntree* sntree, zx_idx* newxsup, zx_idx* newlen);
ZX_FOR_EACH_PREC(ZX_DECLARE_SFINIT)

#endif  // ZX_SFINIT_H
