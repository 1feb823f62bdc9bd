// Split storage: a per-pivot map of the input entries. For pivot p it lists
// the entries of new row p right of the diagonal and of new column p below
// it, each with its other new index, its 0-based position in the caller's
// value array and its scale factor, and the position and factor of the
// diagonal entry. Only the pattern is read, never a value.
//
// An entry at position k of input row r = perm(j), with input column index i,
// lies in new row j and new column c = iperm(imperm(i)) (lu) or iperm(i) (ll,
// lc). It is stored at pivot min(j, c) with lduind = max(j, c), negated for a
// column entry (c < j) of lu. Inside a pivot's range come first the entries of
// its row in stored order, then those of its column by increasing new row.
#ifndef ZX_SPLIT_H
#define ZX_SPLIT_H

#include "zx_build.h"
#include "zx_partmajor.h"
#include "zx_records.h"

enum zx_split_kind : int { ZX_SPLIT_LU = 0, ZX_SPLIT_LL = 1, ZX_SPLIT_LC = 2 };

// Multi-process layout of the pivots' ranges: lducnt(p) from the pivot-order
// starts, then lduptr(1..n) and ldupart(0..npart) part by part in part-major
// order, so that the pivots of one part fill one contiguous stretch.
// lduptr(n+1) keeps its value.
template <class V>
inline void zx_renumber_lduptr(zx_idx n, zx_idx npart, const zx_sntree& sntree,
                               const zx_lbsched& lbsched, zx_ldu_t<V>& ldu) {
  zx_idx* lduptr = ldu.lduptr;
  zx_idx* lducnt = ldu.lducnt;
  const zx_idx* xsuper = sntree.xsuper;
  for (zx_idx p = 1; p <= n; ++p) lducnt[p - 1] = lduptr[p] - lduptr[p - 1];
  auto size = [&](zx_idx s) -> zx_idx {
    zx_idx total = 0;
    for (zx_idx p = xsuper[s - 1]; p < xsuper[s]; ++p) total += lducnt[p - 1];
    return total;
  };
  auto place = [&](zx_idx s, zx_idx at) {
    for (zx_idx p = xsuper[s - 1]; p < xsuper[s]; ++p) {
      lduptr[p - 1] = at + 1;
      at += lducnt[p - 1];
    }
  };
  zx_partmajor_layout<zx_idx>(npart, lbsched, sntree.snowner, zx_idx(0), ldu.ldupart, size, place);
}

// The split of one analysis kind. work holds n index integers: the counts,
// then the cursors. A pivot without a stored diagonal entry keeps
// diagpos = -1 and diagscl = 0; of a repeated diagonal entry the last one in
// stored order stands. sntree, lbsched and npart are read only by the
// multi-process build.
//
// The counts do not depend on the order the entries are met in, so they are
// taken row by row in input order, where the pattern is read straight
// through; the fill goes in pivot order. The new column of input index i is
// iperm(i) in ll and lc; in lu it is iperm(imperm(i)), which colmap, when
// given (n more index integers of scratch), holds for every i beforehand, so
// that each entry costs one lookup.
template <class V, int Kind>
inline void zx_split(const zx_a_matrix_t<V>& a, zx_idx base, const zx_ordering& ord,
                     const zx_scaling_t<zx_real_t<V>>& scaling, const zx_sntree* sntree,
                     const zx_lbsched* lbsched, zx_idx npart, zx_ldu_t<V>& ldu, zx_idx* work,
                     zx_idx* colmap = nullptr) {
  typedef zx_real_t<V> R;
  const zx_idx n = a.n;
  const zx_idx* a_ptr = a.a_ptr;
  const zx_idx* a_ind = a.a_ind;
  const zx_idx* perm = ord.perm;
  const zx_idx* iperm = ord.iperm;
  const zx_idx* imperm = ord.imperm;
  const bool scaled = scaling.scaled != 0;
  const R* s_ind = scaling.s_ind;
  const R* s_ptr = scaling.s_ptr;
  zx_idx* lduptr = ldu.lduptr;
  zx_idx* lduind = ldu.lduind;
  zx_idx* ldupos = ldu.ldupos;
  R* lduscl = ldu.lduscl;

  // New column of input index i: map(i), or through the matching (lu
  // without a column map).
  const bool matched = Kind == ZX_SPLIT_LU && colmap == nullptr;
  const zx_idx* map = iperm;
  if (Kind == ZX_SPLIT_LU && colmap != nullptr) {
    for (zx_idx i = 1; i <= n; ++i) colmap[i - 1] = iperm[imperm[i - 1] - 1];
    map = colmap;
  }
  auto newcol = [&](zx_idx k) -> zx_idx {
    const zx_idx i = a_ind[k] - base + 1;
    return matched ? iperm[imperm[i - 1] - 1] : map[i - 1];
  };

  // 1. Counts cleared; every pivot starts without a diagonal entry.
  for (zx_idx p = 0; p < n; ++p) {
    work[p] = 0;
    ldu.diagpos[p] = -1;
    ldu.diagscl[p] = R(0);
  }
  // 2. Count the off-diagonal entries of every pivot, row r being new row j.
  for (zx_idx r = 1; r <= n; ++r) {
    const zx_idx j = iperm[r - 1];
    for (zx_idx k = a_ptr[r - 1] - base; k < a_ptr[r] - base; ++k) {
      zx_idx c = newcol(k);
      if (c > j) ++work[j - 1];
      else if (c < j) ++work[c - 1];
    }
  }
  // 3. Pivot-order starts.
  lduptr[0] = 1;
  for (zx_idx p = 1; p <= n; ++p) lduptr[p] = lduptr[p - 1] + work[p - 1];
  // 4. Part by part in the multi-process build.
#if ZX_MULTI_PROCESS
  zx_renumber_lduptr<V>(n, npart, *sntree, *lbsched, ldu);
#endif
  // 5. Cursors.
  for (zx_idx p = 0; p < n; ++p) work[p] = lduptr[p];
  // 6. Fill.
  for (zx_idx j = 1; j <= n; ++j) {
    const zx_idx r = perm[j - 1];
    for (zx_idx k = a_ptr[r - 1] - base; k < a_ptr[r] - base; ++k) {
      const zx_idx i = a_ind[k] - base + 1;
      const zx_idx c = newcol(k);
      R f = R(1);
      if (scaled) {
        if (Kind == ZX_SPLIT_LU) f = s_ind[i - 1] * s_ptr[r - 1];
        else if (c == j) f = s_ind[i - 1] * s_ind[i - 1];
        else f = s_ind[i - 1] * s_ind[r - 1];
      }
      if (c > j) {
        zx_idx t = work[j - 1]++ - 1;
        lduind[t] = c;
        ldupos[t] = k;
        lduscl[t] = f;
      } else if (c < j) {
        zx_idx t = work[c - 1]++ - 1;
        lduind[t] = (Kind == ZX_SPLIT_LU) ? -j : j;
        ldupos[t] = k;
        lduscl[t] = (Kind == ZX_SPLIT_LC) ? -f : f;
      } else {
        ldu.diagpos[j - 1] = k;
        ldu.diagscl[j - 1] = f;
      }
    }
  }
  // 7. Number of stored entries.
#if ZX_MULTI_PROCESS
  ldu.ldulen = ldu.ldupart[npart] - ldu.ldupart[0];
#else
  ldu.ldulen = lduptr[n] - lduptr[0];
#endif
}

#define ZX_SPLIT_ARGS(V)                                                                        \
  zx_a_matrix_t<V>* a_matrix, zx_idx base, zx_ordering* ordering,                              \
      zx_scaling_t<zx_real_t<V>>* scaling, zx_sntree* sntree, zx_lbsched* lbsched, zx_idx npart, \
      zx_ldu_t<V>* ldu, zx_idx* work

#define ZX_DECLARE_SPLIT(p, V)                                       \
  ZX_EXPORT void ZX_UNAME(split_lu, p)(ZX_SPLIT_ARGS(V));            \
  ZX_EXPORT void ZX_UNAME(split_ll, p)(ZX_SPLIT_ARGS(V));
ZX_FOR_EACH_PREC(ZX_DECLARE_SPLIT)
#define ZX_DECLARE_SPLIT_LC(p, V) ZX_EXPORT void ZX_UNAME(split_lc, p)(ZX_SPLIT_ARGS(V));
ZX_FOR_EACH_COMPLEX_PREC(ZX_DECLARE_SPLIT_LC)

#if ZX_MULTI_PROCESS
#define ZX_DECLARE_RENUMBER_LDUPTR(p, V)                                                    \
  ZX_EXPORT void ZX_UNAME(renumber_lduptr, p)(zx_idx n, zx_idx npart, zx_sntree* sntree,   \
                                              zx_lbsched* lbsched, zx_ldu_t<V>* ldu,       \
                                              zx_idx* work);
ZX_FOR_EACH_PREC(ZX_DECLARE_RENUMBER_LDUPTR)
#endif

#endif  // ZX_SPLIT_H
