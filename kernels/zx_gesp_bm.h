// Bottleneck (max-min) matching of lists to indices by widest augmenting
// paths, one list at a time, with a max-heap of path values.
#ifndef ZX_GESP_BM_H
#define ZX_GESP_BM_H

#include <limits>

#include "zx_build.h"
#include "zx_codes.h"
#include "zx_equilibrate.h"

// Lists j = 1..n hold the positions ptr(j)-base .. ptr(j+1)-base-1 (0-based)
// of ind and val; the index of a position is ind-base+1. mperm(j) is the index
// matched to list j, imperm(i) the list matched to index i (1-based, 0 when
// none). iwork: 4n index integers (heap, heap position, visit mark,
// predecessor); rwork: 2n reals (path value per index, key per heap position).
//
// Every comparison is strict: among equal values the first one met stays, a
// heap entry with a key equal to its parent's stays below it, and of two equal
// children the left one rises.
template <class V>
inline void zx_gesp_bm(zx_idx n, const zx_idx* ptr, const zx_idx* ind, const V* val, zx_idx base, zx_idx* mperm,
                       zx_idx* imperm, zx_idx* iwork, zx_real_t<V>* rwork, zx_idx& info) {
  typedef zx_real_t<V> R;
  const R H = zx_eq_limits<R>::huge;
  info = 0;
  if (n < 1) return;

  // 1-based views of the outputs and the work areas.
  zx_idx* const mp = mperm - 1;
  zx_idx* const imp = imperm - 1;
  zx_idx* const heap = iwork - 1;
  zx_idx* const hpos = iwork + n - 1;
  zx_idx* const mark = iwork + 2 * n - 1;
  zx_idx* const pred = iwork + 3 * n - 1;
  R* const pval = rwork - 1;
  R* const key = rwork + n - 1;

  for (zx_idx i = 1; i <= n; ++i) {
    mp[i] = 0;
    imp[i] = 0;
    heap[i] = 0;
    hpos[i] = 0;
    mark[i] = 0;
    pred[i] = 0;
    pval[i] = R(0);
  }
  R B = H;

  // Small fixed cache of the largest magnitude of long lists, keyed by list
  // and by the list's own matched index (see the scan).
  enum { kSlots = 64, kLongList = 32 };
  zx_idx c_list[kSlots], c_own[kSlots];
  R c_cap[kSlots];
  for (int k = 0; k < kSlots; ++k) {
    c_list[k] = 0;
    c_own[k] = 0;
    c_cap[k] = R(0);
  }
  for (zx_idx jc = 1; jc <= n; ++jc) {
    zx_idx nheap = 0;
    R best = R(0);
    zx_idx bestidx = 0;
    zx_idx l = jc;
    R bound = H;
    zx_idx aug_idx = 0;  // free index of an augmentation at once
    R aug_val = R(0);

    for (;;) {
      const zx_idx pb = ptr[l - 1] - base, pe = ptr[l] - base;
      // A long matched list l is scanned only after its own index mp[l] was
      // taken, so that index's entries are always skipped. The largest value
      // any other entry can give is min(cap, bound), with cap the largest
      // magnitude of those entries (a NaN counts as unbounded, since it
      // takes the bound). When that does not exceed best, no entry passes the
      // test below and the scan changes nothing: skip it.
      const bool cacheable = l != jc && pe - pb >= kLongList;
      const zx_idx slot = l % kSlots;
      bool track = false, skip = false;
      if (cacheable) {
        if (c_list[slot] == l && c_own[slot] == mp[l]) {
          const R lim = c_cap[slot] < bound ? c_cap[slot] : bound;
          if (!(lim > best)) skip = true;
        } else {
          track = true;
        }
      }
      const zx_idx own = mp[l];
      R cap = R(0);
      for (zx_idx p = skip ? pe : pb; p < pe; ++p) {
        const zx_idx i = ind[p] - base + 1;
        const bool marked = mark[i] == jc;
        if (marked && !track) continue;
        const R m = zx_mag(val[p]);
        if (track && i != own) {
          const R e = m == m ? m : std::numeric_limits<R>::infinity();
          if (e > cap) cap = e;
        }
        if (marked) continue;
        const R v = m < bound ? m : bound;
        if (!(v > best)) continue;
        if (imp[i] == 0) {
          pred[i] = l;
          if (v > B) {
            aug_idx = i;
            aug_val = v;
            break;
          }
          best = v;
          bestidx = i;
        } else {
          if (!(v > pval[i])) continue;
          pval[i] = v;
          pred[i] = l;
          zx_idx q = hpos[i];
          if (q == 0) q = ++nheap;
          // Sift up from q with the raised key v.
          while (q > 1 && v > key[q / 2]) {
            const zx_idx up = heap[q / 2];
            heap[q] = up;
            key[q] = key[q / 2];
            hpos[up] = q;
            q /= 2;
          }
          heap[q] = i;
          key[q] = v;
          hpos[i] = q;
        }
      }
      if (track && aug_idx == 0) {
        c_list[slot] = l;
        c_own[slot] = own;
        c_cap[slot] = cap;
      }
      if (aug_idx != 0) break;
      if (nheap == 0 || best >= key[1]) break;

      // Take the top; the last entry moves to the root and sinks.
      const zx_idx top = heap[1];
      const R k = key[1];
      const zx_idx last = heap[nheap];
      const R klast = key[nheap];
      --nheap;
      if (nheap >= 1) {
        zx_idx q = 1;
        if (nheap >= 2) {
          for (;;) {
            zx_idx c = 2 * q;
            if (c > nheap) break;
            if (c + 1 <= nheap && key[c + 1] > key[c]) ++c;
            if (!(key[c] > klast)) break;
            heap[q] = heap[c];
            key[q] = key[c];
            hpos[heap[q]] = q;
            q = c;
          }
        }
        heap[q] = last;
        key[q] = klast;
        hpos[last] = q;
      }
      mark[top] = jc;
      pval[top] = R(0);
      hpos[top] = 0;
      l = imp[top];
      bound = k;
    }

    if (aug_idx == 0) {
      if (best == R(0)) {
        info = INFO_MATCH + jc;
        return;
      }
      aug_idx = bestidx;
      aug_val = best;
    }
    // Augment along the predecessors back to list jc.
    for (zx_idx i = aug_idx;;) {
      const zx_idx pl = pred[i];
      imp[i] = pl;
      if (pl == jc) {
        mp[jc] = i;
        break;
      }
      const zx_idx next = mp[pl];
      mp[pl] = i;
      i = next;
    }
    if (aug_val < B) B = aug_val;
    for (zx_idx q = 1; q <= nheap; ++q) {
      pval[heap[q]] = R(0);
      hpos[heap[q]] = 0;
    }
  }
}

#define ZX_DECLARE_GESP_BM(p, V)                                                                           \
  ZX_EXPORT void ZX_LNAME(gesp_bm, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind, const V* val, \
                                      const zx_idx* base, zx_idx* mperm, zx_idx* imperm, zx_idx* iwork,    \
                                      zx_real_t<V>* rwork, zx_idx* info);
ZX_FOR_EACH_PREC(ZX_DECLARE_GESP_BM)

#endif  // ZX_GESP_BM_H
