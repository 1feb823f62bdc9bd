// Binary assembly tree, reassembled row lists, factor layout and costs.
//
// In the binary assembly tree the children of supernode k are its next lower
// sibling sib(k) and its highest child hch(k) in the supernodal elimination
// tree (the roots count as siblings of one another), so supernode nsuper is
// the single root. The new list of k holds every row >= fstcol(k) of the
// lists of its two binary children and its own provisional list.
#ifndef ZX_BINARY_H
#define ZX_BINARY_H

#include <type_traits>

#include "zx_build.h"
#include "zx_records.h"

// Total length of the lists that zx_binary_reassemble builds, from the
// provisional structure and the supernodal elimination tree alone.
//
// The new list of k is its old list plus the rows >= fstcol(k) of every
// lower sibling's old list that k's old list lacks. A lower sibling's own
// columns lie below fstcol(k), and its rows below lie in the common parent p
// or above, so every one of them qualifies. The children of p are therefore
// taken in increasing order with the union U of their rows below growing in
// the marker (marked p): child c adds |U \ below(c)| = |U| - |U and below(c)|,
// and then below(c) joins U. One pass over every old list in all.
//
// marker: n entries of scratch.
inline zx_i64 zx_count_binary(zx_idx n, const zx_idx* xlindx0, const zx_idx* lindx0,
                              zx_idx nsuper, const zx_idx* xsuper, const zx_idx* fson,
                              const zx_idx* brothr, zx_idx* marker) {
  for (zx_idx i = 0; i < n; ++i) marker[i] = 0;
  if (nsuper < 1) return 0;
  zx_i64 cnt = static_cast<zx_i64>(xlindx0[nsuper]) - static_cast<zx_i64>(xlindx0[0]);
  for (zx_idx p = 1; p <= nsuper; ++p) {
    zx_i64 usize = 0;
    for (zx_idx c = fson[p - 1]; c != 0; c = brothr[c - 1]) {
      const zx_idx a = xlindx0[c - 1] - 1 + (xsuper[c] - xsuper[c - 1]);
      const zx_idx b = xlindx0[c] - 1;
      zx_i64 shared = 0, added = 0;
      for (zx_idx q = a; q < b; ++q) {
        const zx_idx r = lindx0[q];
        if (marker[r - 1] == p) {
          ++shared;
        } else {
          marker[r - 1] = p;
          ++added;
        }
      }
      cnt += usize - shared;
      usize += added;
    }
  }
  return cnt;
}

// Reassembly. Rebuilds parent/fson/brothr as the binary assembly tree and
// writes nchild, the new lists (xlindx, lindx, colpos) and the factor layout
// (xlnz, lnzsize). Own columns are brought to the front with a map from row
// to list position kept in the marker (stored negated, so that it never
// equals a supernode number and the marks of later supernodes stay sound),
// updated on every exchange.
//
// lastch: nsuper entries of scratch (the highest child); marker: n entries.
inline void zx_binary_reassemble(zx_idx n, const zx_idx* xlindx0, const zx_idx* lindx0,
                                 zx_idx nsuper, const zx_idx* xsuper, zx_idx* parent, zx_idx* fson,
                                 zx_idx* brothr, zx_idx* nchild, zx_idx* xlindx, zx_idx* lindx,
                                 zx_idx* colpos, zx_i64* xlnz, zx_i64& lnzsize, zx_idx* lastch,
                                 zx_idx* marker) {
  for (zx_idx i = 0; i < n; ++i) marker[i] = 0;
  if (nsuper == 0) {
    xlindx[0] = 1;
    xlnz[0] = 1;
    lnzsize = 0;
    return;
  }
  // Reverse every child chain: afterwards brothr(c) = sib(c).
  for (zx_idx k = 0; k < nsuper; ++k) lastch[k] = 0;
  for (zx_idx k = 1; k <= nsuper; ++k) {
    zx_idx c = fson[k - 1];
    if (c == 0) continue;
    zx_idx prev = 0;
    while (c != 0) {
      const zx_idx next = brothr[c - 1];
      brothr[c - 1] = prev;
      prev = c;
      c = next;
    }
    lastch[k - 1] = prev;
  }
  // Lists.
  zx_idx pos = 1;
  for (zx_idx k = 1; k <= nsuper; ++k) {
    const zx_idx fst = xsuper[k - 1];
    const zx_idx lst = xsuper[k] - 1;
    const zx_idx start = pos;
    xlindx[k - 1] = start;
    // An own column is marked with its list position, negated, as it is
    // taken (no other supernode marks it negative, so a negative mark means
    // taken here); every other row is marked with k.
    auto take = [&](const zx_idx* src, zx_idx a, zx_idx b) {
      for (zx_idx q = a; q < b; ++q) {
        const zx_idx r = src[q];
        if (r < fst) continue;
        const zx_idx m = marker[r - 1];
        if (r <= lst) {
          if (m >= 0) {
            lindx[pos - 1] = r;
            marker[r - 1] = -(pos - start + 1);
            ++pos;
          }
        } else if (m != k) {
          lindx[pos - 1] = r;
          marker[r - 1] = k;
          ++pos;
        }
      }
    };
    // The first width entries of a new list are its own columns, all below
    // fstcol(k) for the lists of lower-numbered supernodes.
    const zx_idx s = brothr[k - 1];
    if (s != 0) take(lindx, xlindx[s - 1] - 1 + (xsuper[s] - xsuper[s - 1]), xlindx[s] - 1);
    const zx_idx h = lastch[k - 1];
    if (h != 0) take(lindx, xlindx[h - 1] - 1 + (xsuper[h] - xsuper[h - 1]), xlindx[h] - 1);
    take(lindx0, xlindx0[k - 1] - 1, xlindx0[k] - 1);
    // Own columns to the front, in increasing order, the position map kept
    // up to date on every exchange.
    zx_idx* list = lindx + (start - 1);
    for (zx_idx j = 0; j <= lst - fst; ++j) {
      const zx_idx c = fst + j;
      const zx_idx q = -marker[c - 1];  // list position of c, from 1
      const zx_idx moved = list[j];
      list[q - 1] = moved;
      list[j] = c;
      if (moved <= lst) marker[moved - 1] = -q;
      marker[c - 1] = -(j + 1);
      colpos[c - 1] = q;
    }
  }
  xlindx[nsuper] = pos;
  // Factor layout, 64-bit.
  zx_i64 next = 1;
  for (zx_idx k = 1; k <= nsuper; ++k) {
    const zx_i64 len = static_cast<zx_i64>(xlindx[k]) - static_cast<zx_i64>(xlindx[k - 1]);
    const zx_idx fst = xsuper[k - 1];
    const zx_idx lst = xsuper[k] - 1;
    for (zx_idx c = fst; c <= lst; ++c)
      xlnz[c - 1] = next + static_cast<zx_i64>(c - fst) * len;
    next += len * static_cast<zx_i64>(lst - fst + 1);
  }
  xlnz[n] = next;
  lnzsize = xlnz[n] - xlnz[0];
  // Binary assembly tree.
  for (zx_idx k = 1; k <= nsuper; ++k) {
    fson[k - 1] = 0;
    const zx_idx s = brothr[k - 1];
    if (s != 0) {
      parent[s - 1] = k;
      fson[k - 1] = s;
      brothr[k - 1] = 0;
    }
  }
  for (zx_idx k = 1; k <= nsuper; ++k) {
    if (fson[k - 1] != 0) brothr[fson[k - 1] - 1] = lastch[k - 1];
    else fson[k - 1] = lastch[k - 1];
  }
  for (zx_idx k = 1; k <= nsuper; ++k) {
    zx_idx cnt = 0;
    for (zx_idx c = fson[k - 1]; c != 0; c = brothr[c - 1]) ++cnt;
    nchild[k - 1] = cnt;
  }
}

// Cost of every supernode from its width w and the rows m of its list below
// its own columns, ((2w*m*m + (w-1)*2w*m) + w) + m*m in double, times 4 for
// complex values, then summed up the binary tree (children are numbered below
// their parents, so one increasing pass completes every subtree).
template <class V>
inline void zx_count_flop(zx_idx nsuper, const zx_idx* xlindx, const zx_idx* xsuper,
                          const zx_idx* parent, double* flops) {
  for (zx_idx k = 1; k <= nsuper; ++k) {
    const double w = static_cast<double>(xsuper[k] - xsuper[k - 1]);
    const double m = static_cast<double>(xlindx[k] - xlindx[k - 1]) - w;
    const double w2 = w + w;
    double f = (((w2 * m) * m + ((w - 1.0) * w2) * m) + w) + m * m;
    if (zx_is_complex<V>::value) f = f * 4.0;
    flops[k - 1] = f;
  }
  for (zx_idx k = 1; k <= nsuper; ++k) {
    const zx_idx p = parent[k - 1];
    if (p != 0) flops[p - 1] = flops[p - 1] + flops[k - 1];
  }
}

#define ZX_DECLARE_BINARY(p, V)                                                                  \
  ZX_EXPORT void ZX_LNAME(count_binary, p)(const zx_idx* n, const zx_idx* xlindx0,              \
                                           const zx_idx* lindx0, const zx_sntree* sntree,       \
                                           zx_i64* cnt, zx_idx* marker);                        \
  ZX_EXPORT void ZX_LNAME(binary_reassemble, p)(                                                \
      const zx_idx* n, const zx_idx* xlindx0, const zx_idx* lindx0, zx_sntree* sntree,          \
      zx_rowstruct* rowstruct, zx_panels* panels, zx_lnzlayout* lnzlayout, zx_idx* lastch,      \
      zx_idx* marker);                                                                          \
  ZX_EXPORT void ZX_LNAME(count_flop, p)(const zx_idx* nsuper, const zx_rowstruct* rowstruct,   \
                                         const zx_sntree* sntree, const zx_idx* esize,          \
                                         double* flops);
ZX_FOR_EACH_PREC(ZX_DECLARE_BINARY)

#endif  // ZX_BINARY_H
