// Builders of the symmetric off-diagonal adjacency graph (xadj, adjncy), all
// values 1-based. The list orders are fixed: the ordering and the symbolic
// factorization depend on them.
#ifndef ZX_GRAPH_H
#define ZX_GRAPH_H

#include "zx_build.h"

// Graph of pattern(A) + pattern(A)^T without the diagonal and without
// repeats. List j: the off-diagonal entries of row j in stored order (first
// occurrence only), then the rows holding j that are not listed yet, in
// increasing order.
//
// work (2n+1+nnz): [0, n) counters, then cursors, then marks; [n, 2n] the
// starts of the transposed lists; from 2n+1 the transposed lists. The
// transposed lists are counted from the row ranges ptr(j)..ptr(j+1)-1, the
// same entries that are placed, so the graph stays consistent even when
// ptr(1) is not 1; nnz is then only the caller's bound on the entries.
inline void zx_iapat(zx_idx n, zx_idx nnz, const zx_idx* ptr, const zx_idx* ind, zx_idx* xadj, zx_idx* adjncy,
                     zx_idx* work) {
  (void)nnz;
  if (n < 0) return;  // no entry of xadj or work exists
  if (n == 0) {
    xadj[0] = 1;
    work[0] = 1;
    return;
  }
  // 1-based views.
  const zx_idx* ind1 = ind - 1;
  zx_idx* cnt = work - 1;      // cnt[1..n]
  zx_idx* tptr = work + n - 1; // tptr[1..n+1]
  zx_idx* tlist = work + 2 * n; // tlist[1..]
  zx_idx* adj1 = adjncy - 1;

  for (zx_idx i = 1; i <= n; ++i) cnt[i] = 0;
  for (zx_idx r = 0; r < n; ++r)
    for (zx_idx k = ptr[r]; k < ptr[r + 1]; ++k) ++cnt[ind1[k]];
  zx_idx s = 1;
  for (zx_idx i = 1; i <= n; ++i) {
    const zx_idx c = cnt[i];
    tptr[i] = s;
    cnt[i] = s;
    s += c;
  }
  tptr[n + 1] = s;
  for (zx_idx r = 1; r <= n; ++r)
    for (zx_idx k = ptr[r - 1]; k < ptr[r]; ++k) tlist[cnt[ind1[k]]++] = r;

  zx_idx* mark = cnt;
  for (zx_idx i = 1; i <= n; ++i) mark[i] = 0;
  zx_idx pos = 1;
  for (zx_idx j = 1; j <= n; ++j) {
    xadj[j - 1] = pos;
    for (zx_idx k = ptr[j - 1]; k < ptr[j]; ++k) {
      const zx_idx i = ind1[k];
      if (i != j && mark[i] < j) {
        adj1[pos++] = i;
        mark[i] = j;
      }
    }
    for (zx_idx k = tptr[j]; k < tptr[j + 1]; ++k) {
      const zx_idx i = tlist[k];
      if (i != j && mark[i] < j) {
        adj1[pos++] = i;
        mark[i] = j;
      }
    }
  }
  xadj[n] = pos;
}

// Graph of a symmetric matrix stored as one triangle: every stored
// off-diagonal entry (r, i) gives i in list r and r in list i; repeats are
// kept. List j: the rows r != j whose stored list holds j, in increasing r,
// once per occurrence; then row j's own off-diagonal entries in stored order.
//
// work (n): counts, then fill cursors. Each list is counted exactly (one for
// every off-diagonal entry at each of its two ends, nothing for a diagonal
// entry), so every write stays inside the graph whatever the rows hold; on a
// triangle whose every non-empty row holds its diagonal once, this equals
// row length - 2 per non-empty row.
inline void zx_ilohi(zx_idx n, const zx_idx* ptr, const zx_idx* ind, zx_idx* xadj, zx_idx* adjncy, zx_idx& adjlen,
                     zx_idx* work) {
  if (n < 1) {
    adjlen = 0;
    if (n == 0) xadj[0] = 1;  // for n < 0 no entry of xadj exists
    return;
  }
  const zx_idx* ind1 = ind - 1;
  zx_idx* cur = work - 1;  // cur[1..n]
  zx_idx* adj1 = adjncy - 1;
  for (zx_idx i = 1; i <= n; ++i) cur[i] = 0;
  for (zx_idx r = 1; r <= n; ++r)
    for (zx_idx k = ptr[r - 1]; k < ptr[r]; ++k) {
      const zx_idx i = ind1[k];
      if (i != r) {
        ++cur[i];
        ++cur[r];
      }
    }
  xadj[0] = 1;
  for (zx_idx j = 1; j <= n; ++j) xadj[j] = xadj[j - 1] + cur[j];
  adjlen = xadj[n] - xadj[0];
  for (zx_idx j = 1; j <= n; ++j) cur[j] = xadj[j - 1];
  for (zx_idx r = 1; r <= n; ++r)
    for (zx_idx k = ptr[r - 1]; k < ptr[r]; ++k) {
      const zx_idx i = ind1[k];
      if (i != r) adj1[cur[i]++] = r;
    }
  for (zx_idx j = 1; j <= n; ++j) {
    zx_idx c = cur[j];
    for (zx_idx k = ptr[j - 1]; k < ptr[j]; ++k) {
      const zx_idx i = ind1[k];
      if (i != j) adj1[c++] = i;
    }
    cur[j] = c;  // the cursor ends at the next list's start
  }
}

#define ZX_DECLARE_GRAPH(p, V)                                                                                \
  ZX_EXPORT void ZX_LNAME(iapat, p)(const zx_idx* n, const zx_idx* nnz, const zx_idx* ptr, const zx_idx* ind, \
                                    zx_idx* xadj, zx_idx* adjncy, zx_idx* work);                             \
  ZX_EXPORT void ZX_LNAME(ilohi, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind, zx_idx* xadj,      \
                                    zx_idx* adjncy, zx_idx* adjlen, zx_idx* work);
ZX_FOR_EACH_PREC(ZX_DECLARE_GRAPH)

#endif  // ZX_GRAPH_H
