// Supernodal symbolic factorization: the provisional row structure of every
// supernode (own columns, then the rows below in ascending order) and the
// supernodal elimination tree derived from it.
#ifndef ZX_SYMBFC_H
#define ZX_SYMBFC_H

#include <algorithm>

#include "zx_build.h"
#include "zx_etree.h"
#include "zx_records.h"

// Ascending sort of m distinct or repeated index integers in place, without
// allocation or recursion: quicksort on an explicit stack (the larger part is
// pushed, so the stack never exceeds 64 frames), insertion sort on short
// ranges, and heapsort for a range whose partitioning degenerates.
inline void zx_sort_rows(zx_idx* a, zx_idx m) {
  struct range {
    zx_idx lo, hi;  // [lo, hi)
    int budget;     // partitions left before heapsort takes over
  };
  range stack[64];
  int top = 0;
  int budget = 2;
  for (zx_idx t = m; t > 1; t >>= 1) budget += 2;
  range cur{0, m, budget};
  for (;;) {
    while (cur.hi - cur.lo > 24) {
      if (cur.budget == 0) {
        std::make_heap(a + cur.lo, a + cur.hi);
        std::sort_heap(a + cur.lo, a + cur.hi);
        cur.hi = cur.lo;
        break;
      }
      --cur.budget;
      // Median of three to a[lo], then Hoare partition around it.
      zx_idx* lo = a + cur.lo;
      zx_idx* hi = a + cur.hi - 1;
      zx_idx* mid = lo + (hi - lo) / 2;
      if (*mid < *lo) std::swap(*mid, *lo);
      if (*hi < *mid) {
        std::swap(*hi, *mid);
        if (*mid < *lo) std::swap(*mid, *lo);
      }
      std::swap(*lo, *mid);
      const zx_idx pivot = *lo;
      zx_idx* i = lo;
      zx_idx* j = hi + 1;
      for (;;) {
        do ++i; while (*i < pivot);
        do --j; while (pivot < *j);
        if (i >= j) break;
        std::swap(*i, *j);
      }
      std::swap(*lo, *j);
      // [cur.lo, j) and [j+1, cur.hi): push the larger, go on with the smaller.
      const zx_idx split = static_cast<zx_idx>(j - a);
      range left{cur.lo, split, cur.budget}, right{split + 1, cur.hi, cur.budget};
      if (left.hi - left.lo > right.hi - right.lo) std::swap(left, right);
      stack[top++] = right;
      cur = left;
    }
    for (zx_idx p = cur.lo + 1; p < cur.hi; ++p) {
      const zx_idx v = a[p];
      zx_idx q = p;
      while (q > cur.lo && v < a[q - 1]) {
        a[q] = a[q - 1];
        --q;
      }
      a[q] = v;
    }
    if (top == 0) break;
    cur = stack[--top];
  }
}

// Provisional row structure. All arrays hold 1-based values; xadj/adjncy is
// the adjacency graph over input indices, perm/iperm the final ordering.
//
// The rows below supernode k are the rows > lstcol(k) of its children's rows
// below, together with the matrix column perm(fstcol(k)) mapped through iperm.
// The highest-numbered child (the first on k's merge list) has a sorted
// segment whose qualifying rows form a suffix: it is taken as a run without
// any search. Every row from the other sources that is new to k (marker) goes
// to a side buffer, which is sorted in place and merged with that run
// straight into the segment. The cost per supernode is the length of the
// sources plus a sort of the new rows only.
//
// work: 3n+1 entries: marker (1..n), mrglnk (n+1..2n), side buffer (2n+1..3n+1).
// Returns at once when nsuper < 1.
inline void zx_symbfc(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, const zx_idx* perm,
                      const zx_idx* iperm, zx_idx nsuper, const zx_idx* xsuper, const zx_idx* snode,
                      zx_idx* xlindx0, zx_idx* lindx0, zx_idx* work) {
  if (nsuper < 1) return;
  zx_idx* marker = work;       // marker[r-1]: supernode whose list last took row r
  zx_idx* mrglnk = work + n;   // mrglnk[k-1]: children's merge list, then sibling link
  zx_idx* side = work + 2 * n; // rows new to the supernode being built
  for (zx_idx i = 0; i < n; ++i) {
    marker[i] = 0;
    mrglnk[i] = 0;
  }
  xlindx0[0] = 1;
  zx_idx pos = 0;  // last position of lindx0 in use, 1-based
  // The matrix columns are visited in the permuted order, so their reads
  // jump through xadj, adjncy and iperm; they are prefetched a few
  // supernodes ahead (pointers, then the list, then the targets).
  auto column_of = [&](zx_idx s) { return perm[xsuper[s - 1] - 1]; };
  for (zx_idx k = 1; k < nsuper; ++k) {
    if (k + 3 < nsuper) __builtin_prefetch(xadj + column_of(k + 3) - 1);
    if (k + 2 < nsuper) __builtin_prefetch(adjncy + xadj[column_of(k + 2) - 1] - 1);
    if (k + 1 < nsuper) {
      const zx_idx u = column_of(k + 1);
      for (zx_idx q = xadj[u - 1] - 1; q < xadj[u] - 1; ++q)
        __builtin_prefetch(iperm + adjncy[q] - 1);
    }
    const zx_idx fst = xsuper[k - 1];
    const zx_idx lst = xsuper[k] - 1;
    const zx_idx width = lst - fst + 1;
    const zx_idx bound = lst + 1;
    zx_idx* seg = lindx0 + pos;  // 0-based pointer to k's segment
    // Run of the first child: positions [ra, rb) of lindx0, 0-based.
    zx_idx ra = 0, rb = 0;
    zx_idx nside = 0;
    const zx_idx first = mrglnk[k - 1];
    if (first != 0) {
      ra = xlindx0[first - 1] - 1 + (xsuper[first] - xsuper[first - 1]);
      rb = xlindx0[first] - 1;
      while (ra < rb && lindx0[ra] < bound) ++ra;
      for (zx_idx p = ra; p < rb; ++p) marker[lindx0[p] - 1] = k;
      for (zx_idx c = mrglnk[first - 1]; c != 0; c = mrglnk[c - 1]) {
        const zx_idx ca = xlindx0[c - 1] - 1 + (xsuper[c] - xsuper[c - 1]);
        const zx_idx cb = xlindx0[c] - 1;
        for (zx_idx p = ca; p < cb; ++p) {
          const zx_idx r = lindx0[p];
          if (r >= bound && marker[r - 1] != k) {
            marker[r - 1] = k;
            side[nside++] = r;
          }
        }
      }
    }
    const zx_idx node = perm[fst - 1];
    for (zx_idx q = xadj[node - 1] - 1; q < xadj[node] - 1; ++q) {
      const zx_idx r = iperm[adjncy[q] - 1];
      if (r >= bound && marker[r - 1] != k) {
        marker[r - 1] = k;
        side[nside++] = r;
      }
    }
    zx_sort_rows(side, nside);
    for (zx_idx j = 0; j < width; ++j) seg[j] = fst + j;
    // Merge the run and the sorted side rows behind the own columns.
    zx_idx* out = seg + width;
    zx_idx s = 0;
    zx_idx p = ra;
    while (p < rb && s < nside) {
      if (lindx0[p] < side[s]) *out++ = lindx0[p++];
      else *out++ = side[s++];
    }
    while (p < rb) *out++ = lindx0[p++];
    while (s < nside) *out++ = side[s++];
    const zx_idx knz = (rb - ra) + nside;
    pos += width + knz;
    xlindx0[k] = pos + 1;
    if (knz > 0) {
      const zx_idx par = snode[seg[width] - 1];
      mrglnk[k - 1] = mrglnk[par - 1];
      mrglnk[par - 1] = k;
    }
  }
  // The last supernode: nothing lies below column n.
  const zx_idx fst = xsuper[nsuper - 1];
  const zx_idx width = xsuper[nsuper] - fst;
  zx_idx* seg = lindx0 + (xlindx0[nsuper - 1] - 1);
  for (zx_idx j = 0; j < width; ++j) seg[j] = fst + j;
  xlindx0[nsuper] = xlindx0[nsuper - 1] + width;
}

// Parent of every supernode: the supernode of the first row below its own
// columns, 0 for a supernode with no row below.
inline void zx_sndparent(const zx_idx* xlindx0, const zx_idx* lindx0, zx_idx nsuper,
                         const zx_idx* xsuper, const zx_idx* snode, zx_idx* parent) {
  for (zx_idx k = 1; k <= nsuper; ++k) {
    const zx_idx p = xlindx0[k - 1] + (xsuper[k] - xsuper[k - 1]);
    parent[k - 1] = p < xlindx0[k] ? snode[lindx0[p - 1] - 1] : 0;
  }
}

// Supernodal elimination tree with its first-son/brother lists (children in
// increasing order, roots chained from nsuper down). Returns at once when
// nsuper < 1.
inline void zx_sndtree(const zx_idx* xlindx0, const zx_idx* lindx0, zx_sntree& t) {
  if (t.nsuper < 1) return;
  zx_sndparent(xlindx0, lindx0, t.nsuper, t.xsuper, t.snode, t.parent);
  zx_betree(t.nsuper, t.parent, t.fson, t.brothr);
}

#define ZX_DECLARE_SYMBFC(p, V)                                                                  \
  ZX_EXPORT void ZX_LNAME(symbfc, p)(const zx_idx* n, const zx_ldu_t<V>* ldu,                     \
                                     const zx_sntree* sntree, const zx_ordering* ordering,       \
                                     const zx_idx* colcnt, zx_lnzlayout* lnzlayout,              \
                                     zx_idx* xlindx0, zx_idx* lindx0, zx_idx* work);   \
  ZX_EXPORT void ZX_LNAME(sndtree, p)(const zx_idx* xlindx0, const zx_idx* lindx0,               \
                                      zx_sntree* sntree, zx_idx* work);
ZX_FOR_EACH_PREC(ZX_DECLARE_SYMBFC)

#endif  // ZX_SYMBFC_H
