// Static mapping of the binary assembly tree onto parts, and the subtree
// lister it uses.
//
// The tree is cut into subtrees whose costs are dealt to the parts by
// longest-processing-time-first list scheduling. The cut is refined one
// subtree at a time, always splitting the costliest candidate into its
// children, until the part loads are balanced to within lb_ratio or the
// costliest candidate is a single supernode. The supernodes above the cut
// form the upper levels, collected bottom-up. Every supernode then gets the
// rows of the panel that stores it; the lu kind chains single-child
// supernodes into one panel.
//
// Arrays are 1-based in their logic (fson[s - 1] is fson(s)); parts, levels
// and the arrays indexed by them count from 0.
#ifndef ZX_LOADBALANCER_H
#define ZX_LOADBALANCER_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "zx_build.h"
#include "zx_codes.h"
#include "zx_records.h"

// Lists the subtree of root in postorder into list[0 .. count): every
// supernode after its descendants, siblings in fson/brothr order, root last;
// the brothers of root are not visited. stack holds a path from root down,
// so it needs the subtree's height plus one entries.
inline void zx_get_subtree(zx_idx root, const zx_idx* fson, const zx_idx* brothr, zx_idx* list,
                           zx_idx& count, zx_idx* stack) {
  zx_idx top = 0;
  zx_idx cnt = 0;
  for (zx_idx s = root;;) {
    stack[top++] = s;
    s = fson[s - 1];
    if (s <= 0) break;
  }
  for (;;) {
    const zx_idx x = stack[--top];
    list[cnt++] = x;
    if (x == root) break;
    const zx_idx b = brothr[x - 1];
    if (b > 0) {
      for (zx_idx s = b;;) {
        stack[top++] = s;
        s = fson[s - 1];
        if (s <= 0) break;
      }
    }
  }
  count = cnt;
}

// ---------------------------------------------------------------------------
// Heaps. Slots 1 .. m; slot i lives at index i - 1, its children are 2i and
// 2i + 1. The tie rules are part of the result: which subtree goes to which
// part depends on them.

// Candidate heap insertion: the new entry rises while its key is strictly
// greater than its parent's (a NaN key never rises).
inline void zx_lb_cand_insert(zx_idx* node, double* key, zx_idx& m, zx_idx s, double f) {
  zx_idx i = ++m;
  while (i > 1) {
    const zx_idx p = i / 2;
    if (!(f > key[p - 1])) break;
    node[i - 1] = node[p - 1];
    key[i - 1] = key[p - 1];
    i = p;
  }
  node[i - 1] = s;
  key[i - 1] = f;
}

// Removal of the top of the candidate or trial heap: the last entry moves to
// slot 1 and walks down to the bottom, taking the right child only when its
// key is strictly greater and swapping only on a strictly greater child key.
// The walk does not stop at a slot that needed no swap: NaN keys can leave
// the array out of heap order, and below such a slot a swap may still come.
// Without NaN keys the array stays in heap order (no child key above its
// parent's), nothing below a slot without a swap can move, and the walk may
// stop there (ordered) with the same result.
inline void zx_lb_heap_remove_top(zx_idx* node, double* key, zx_idx& m, bool ordered) {
  node[0] = node[m - 1];
  key[0] = key[m - 1];
  --m;
  for (zx_idx i = 1; i <= m / 2;) {
    zx_idx j = 2 * i;
    if (j + 1 <= m && key[j] > key[j - 1]) ++j;
    if (key[j - 1] > key[i - 1]) {
      std::swap(node[i - 1], node[j - 1]);
      std::swap(key[i - 1], key[j - 1]);
    } else if (ordered) {
      break;
    }
    i = j;
  }
}

// The part heap holds in each slot a part number and its load. A slot that a
// trial has touched holds the part as ~q (negative); the touched slots form
// a set closed towards slot 1, so the next trial restores exactly them and
// no pass costs more than its candidates times the heap depth.
inline zx_idx zx_lb_part_of(zx_idx v) { return v < 0 ? ~v : v; }

// Visits every touched slot, children before parents, without a stack: the
// slots are the implicit tree of the heap. visit may clear the slot's mark.
template <class F>
inline void zx_lb_each_touched(const zx_idx* pp, zx_idx np, F&& visit) {
  if (np < 1 || pp[0] >= 0) return;
  auto touched = [&](zx_idx s) { return s <= np && pp[s - 1] < 0; };
  zx_idx i = 1;
  for (;;) {
    for (;;) {
      if (i <= np / 2 && touched(2 * i)) {
        i = 2 * i;
      } else if (i <= (np - 1) / 2 && touched(2 * i + 1)) {
        i = 2 * i + 1;
      } else {
        break;
      }
    }
    for (;;) {
      const zx_idx from = i;
      visit(from);
      if (from == 1) return;
      if ((from & 1) == 0 && touched(from + 1)) {
        i = from + 1;
        break;
      }
      i = from / 2;
    }
  }
}

// Part heap after a load was added to slot 1: the walk runs to the bottom,
// takes the right child when the left one's load is strictly greater, and
// swaps when the slot's load is strictly greater than the child's. Every slot
// on the walk is marked touched. With loads free of NaN the heap stays in
// order and the walk may stop at the first slot without a swap (ordered).
inline void zx_lb_part_sift(zx_idx* pp, double* pl, zx_idx np, bool ordered) {
  pp[0] = ~zx_lb_part_of(pp[0]);
  for (zx_idx i = 1; i <= np / 2;) {
    zx_idx j = 2 * i;
    if (j + 1 <= np && pl[j - 1] > pl[j]) ++j;
    const zx_idx pi = zx_lb_part_of(pp[i - 1]);
    const zx_idx pj = zx_lb_part_of(pp[j - 1]);
    if (pl[i - 1] > pl[j - 1]) {
      pp[i - 1] = ~pj;
      pp[j - 1] = ~pi;
      std::swap(pl[i - 1], pl[j - 1]);
    } else if (ordered) {
      break;
    } else {
      pp[j - 1] = ~pj;
    }
    i = j;
  }
}

// Running sum of the candidate keys with a bound on its rounding error. It
// lets a pass prove, without its trial, that the balance test must fail.
struct zx_lb_keysum {
  double sum;   // keys added minus keys removed
  double err;   // bound on the distance of sum from the exact sum
  double low;   // smallest positive key so far (+inf while there is none)
  bool usable;  // every key so far finite and not negative
};

inline void zx_lb_keysum_insert(zx_lb_keysum& ks, double f) {
  if (!(f >= 0.0) || f > std::numeric_limits<double>::max()) ks.usable = false;
  if (f > 0.0 && f < ks.low) ks.low = f;
  ks.sum += f;
  ks.err += std::fabs(ks.sum) * std::numeric_limits<double>::epsilon();
}

inline void zx_lb_keysum_remove(zx_lb_keysum& ks, double f) {
  ks.sum -= f;
  ks.err += std::fabs(ks.sum) * std::numeric_limits<double>::epsilon();
}

// True when no assignment of the m candidates (keys ck[0..m), ck[0] the
// largest) to npart parts can pass the balance test. With keys finite and
// not negative the loads are not negative, so cv is not negative (or NaN):
// a threshold that is NaN or not positive never passes. Otherwise cv has two
// lower bounds: with m < npart at least npart - m loads are 0, and cv^2 is
// at least (npart - m) / m; the part that got the largest key carries at
// least that key x1, and with mean = S / npart, cv^2 is at least
// (x1 - mean)^2 / ((npart - 1) mean^2) when x1 > mean (S taken from above).
// The margins exceed the rounding of the loads and of the test (a few
// npart * eps relative to cv^2 + 1) by orders of magnitude. That rounding
// model needs the squares of the loads and of the mean to be normal numbers:
// with tiny keys they underflow, the computed variance collapses to 0 and a
// test that the bounds rule out passes, so then every trial is made.
inline bool zx_lb_test_cannot_pass(zx_lb_keysum& ks, const double* ck, zx_idx m, zx_idx npart,
                                   double ratio) {
  if (ratio != ratio) return true;
  if (!ks.usable) return false;
  if (!(ratio > 0.0)) return true;
  const double eps = std::numeric_limits<double>::epsilon();
  const double dm = static_cast<double>(m), dnp = static_cast<double>(npart);
  if (dm * eps > 1e-8) return false;
  // Every positive load is at least the smallest positive key, and so is
  // the sum; loads, mean and their squares then stay far above underflow.
  if (!(ks.low >= 1e-120 * dnp)) return false;
  if (ks.err > 1e-7 * ks.sum) {  // the running sum drifted: sum afresh
    double s = 0.0;
    for (zx_idx i = 0; i < m; ++i) s += ck[i];
    ks.sum = s;
    ks.err = 2.0 * dm * eps * s;
  }
  double lb2 = 0.0;
  if (m < npart) lb2 = (dnp - dm) / dm;
  const double shi = (ks.sum + ks.err) * (1.0 + 1e-6);
  if (shi > 0.0 && shi <= std::numeric_limits<double>::max()) {
    const double mean = shi / dnp;
    const double d = ck[0] - mean;
    if (d > 0.0) lb2 = std::max(lb2, (d / mean) * (d / mean) / (dnp - 1.0));
  }
  const double slack = 16.0 * dnp * eps;
  return lb2 * (1.0 - 1e-6 - slack) - (1e-7 + slack) > ratio * ratio * (1.0 + 1e-6);
}

// ---------------------------------------------------------------------------
// The load balancer. LU selects the lu kind (SNTYPE_CHAIN and chained panel
// rows); R is the real type of the precision, lb_ratio is widened to double
// for the balance test.
//
// iwork and dwork hold at least 2 nsuper + npart entries: the candidate heap
// in the first nsuper (later the lister's stack and the countdown of unplaced
// children), the trial heap in the next nsuper, the part heap in the last
// npart.
template <bool LU, class R>
void zx_loadbalancer(zx_idx npart, const double* flops, const zx_rowstruct* rowstruct,
                     zx_sntree* sntree, zx_lbsched* lbsched, zx_panels* panels, zx_idx* iwork,
                     double* dwork, R lb_ratio) {
  const zx_idx ns = sntree->nsuper;
  if (npart < 1 || ns < 1) return;  // nothing to map
  const double ratio = static_cast<double>(lb_ratio);

  const zx_idx* parent = sntree->parent;
  const zx_idx* fson = sntree->fson;
  const zx_idx* brothr = sntree->brothr;
  const zx_idx* nchild = sntree->nchild;
  zx_idx* sntype = sntree->sntype;
  zx_idx* snowner = sntree->snowner;
  zx_idx* parthead = lbsched->parthead;
  zx_idx* rootnext = lbsched->rootnext;
  zx_idx* xpart = lbsched->xpart;
  zx_idx* schedord = lbsched->schedord;
  zx_idx* xlevel = lbsched->xlevel;

  if (npart == 1) {
    parthead[0] = ns;
    xpart[0] = 1;
    xpart[1] = ns + 1;
    xlevel[0] = 1;
    xlevel[1] = 0;
    for (zx_idx s = 1; s <= ns; ++s) {
      snowner[s - 1] = 0;
      rootnext[s - 1] = 0;
      schedord[s - 1] = s;
      sntype[s - 1] = (LU && nchild[s - 1] == 1) ? SNTYPE_CHAIN : SNTYPE_PLAIN;
    }
    lbsched->lvldist = 1;
    lbsched->nlevel = 0;
  } else {
    for (zx_idx s = 1; s <= ns; ++s) {
      snowner[s - 1] = -1;
      sntype[s - 1] = (LU && nchild[s - 1] == 1) ? SNTYPE_CHAIN : SNTYPE_PLAIN;
      rootnext[s - 1] = 0;
    }
    parthead[0] = ns;
    for (zx_idx q = 1; q < npart; ++q) parthead[q] = 0;

    // Refinement.
    zx_idx* cn = iwork;        // candidate heap: supernodes
    double* ck = dwork;        //                 keys
    zx_idx* tn = iwork + ns;   // trial heap
    double* tk = dwork + ns;
    zx_idx* pp = iwork + 2 * ns;  // part heap: parts
    double* pl = dwork + 2 * ns;  //            loads
    for (zx_idx q = 0; q < npart; ++q) {
      pp[q] = q;
      pl[q] = 0.0;
    }
    pp[0] = ~pp[0];  // so that the first trial clears part 0's start head
    auto restore = [&](zx_idx s) {
      parthead[zx_lb_part_of(pp[s - 1])] = 0;
      pp[s - 1] = s - 1;
      pl[s - 1] = 0.0;
    };
    const double dnp = static_cast<double>(npart);

    // Sum of the candidate keys, and whether every key so far is finite and
    // not negative (then no load is NaN and the heaps stay in order).
    zx_lb_keysum ks{0.0, 0.0, std::numeric_limits<double>::infinity(), true};
    // Trial assignment from scratch: every part empty, slot q+1 holds q;
    // the candidates in the order of the trial heap, each to the part on top.
    auto trial = [&](zx_idx m) {
      zx_lb_each_touched(pp, npart, restore);
      std::copy(cn, cn + m, tn);
      std::copy(ck, ck + m, tk);
      for (zx_idx mt = m; mt > 0;) {
        const zx_idx r = tn[0];
        const zx_idx p = zx_lb_part_of(pp[0]);
        rootnext[r - 1] = parthead[p];
        parthead[p] = r;
        pl[0] += tk[0];
        zx_lb_part_sift(pp, pl, npart, ks.usable);
        zx_lb_heap_remove_top(tn, tk, mt, ks.usable);
      }
    };
    // Balance test of the last trial. Untouched slots hold a load of +0.0
    // and add nothing, so the sums run over the loaded slots in slot order.
    // Each loaded slot holds a part that received a candidate, so their
    // numbers fit the trial heap's area.
    auto balanced = [&]() {
      zx_idx nl = 0;
      zx_lb_each_touched(pp, npart, [&](zx_idx s) {
        if (pl[s - 1] != 0.0) tn[nl++] = s;
      });
      std::sort(tn, tn + nl);
      double sum = 0.0, sumsq = 0.0;
      for (zx_idx k = 0; k < nl; ++k) {
        const double l = pl[tn[k] - 1];
        sum += l;
        sumsq += l * l;
      }
      const double mean = sum / dnp;
      double var = sumsq / dnp - mean * mean;
      if (var < 0.0) var = 0.0;
      const double cv = std::sqrt(var) / mean;
      return ratio > cv;
    };

    // A pass whose test provably fails skips its trial; the trial of the
    // pass that ends the loop is always made, so the result is the same.
    zx_idx m = 0;
    zx_idx cur = ns;
    if (nchild[cur - 1] > 0) {
      for (;;) {
        for (zx_idx c = fson[cur - 1]; c > 0; c = brothr[c - 1]) {
          zx_lb_cand_insert(cn, ck, m, c, flops[c - 1]);
          zx_lb_keysum_insert(ks, flops[c - 1]);
        }
        if (m == 0) break;  // a child count without children: nothing to deal
        bool have_trial = false;
        if (!zx_lb_test_cannot_pass(ks, ck, m, npart, ratio)) {
          trial(m);
          have_trial = true;
          if (balanced()) break;
        }
        // The costliest candidate is split next; when it has no child the
        // loop ends and this pass's trial stands.
        if (nchild[cn[0] - 1] <= 0) {
          if (!have_trial) trial(m);
          break;
        }
        // A child count that the child lists do not back ends the loop on
        // the next pass with an empty heap; this pass's trial then stands.
        if (!have_trial && m == 1 && fson[cn[0] - 1] <= 0) trial(m);
        cur = cn[0];
        zx_lb_keysum_remove(ks, ck[0]);
        zx_lb_heap_remove_top(cn, ck, m, ks.usable);
      }
    }

    // Subtree lists, part by part.
    zx_idx pos = 0;
    for (zx_idx q = 0; q < npart; ++q) {
      xpart[q] = pos + 1;
      for (zx_idx r = parthead[q]; r > 0; r = rootnext[r - 1]) {
        zx_idx cnt = 0;
        zx_get_subtree(r, fson, brothr, schedord + pos, cnt, iwork);
        for (zx_idx k = pos; k < pos + cnt; ++k) snowner[schedord[k] - 1] = q;
        pos += cnt;
      }
    }
    xpart[npart] = pos + 1;
    xlevel[0] = pos + 1;

    // Upper levels: a supernode joins the level after the one that placed
    // its last child.
    zx_idx* countdown = iwork;
    std::copy(nchild, nchild + ns, countdown);
    zx_idx top = pos;
    for (zx_idx q = 0; q < npart; ++q) {
      for (zx_idx r = parthead[q]; r > 0; r = rootnext[r - 1]) {
        const zx_idx p = parent[r - 1];
        if (p > 0 && --countdown[p - 1] == 0) schedord[top++] = p;
      }
    }
    xlevel[1] = top + 1;
    zx_idx nlevel = 1;
    if (top > pos) {
      for (zx_idx beg = pos, k = 0;; ++k) {
        const zx_idx end = top;
        for (zx_idx i = beg; i < end; ++i) {
          const zx_idx p = parent[schedord[i] - 1];
          if (p > 0 && --countdown[p - 1] == 0) schedord[top++] = p;
        }
        if (top == end) {
          nlevel = k + 1;
          break;
        }
        xlevel[k + 2] = top + 1;
        beg = end;
      }
    }
    lbsched->nlevel = nlevel;

#if ZX_MULTI_PROCESS
    // The first level with fewer than 4 npart supernodes and all above it
    // are narrow; levels never grow going up.
    zx_idx lvldist = nlevel + 1;
    for (zx_idx k = 0; k < nlevel; ++k) {
      if (static_cast<zx_i64>(xlevel[k + 1] - xlevel[k]) < 4 * static_cast<zx_i64>(npart)) {
        lvldist = k + 1;
        break;
      }
    }
    lbsched->lvldist = lvldist;
    const zx_idx narrow_from = (lvldist <= nlevel) ? xlevel[lvldist - 1] - 1 : top;
    // Wide levels follow their heavier child (the first on a tie).
    for (zx_idx i = pos; i < narrow_from; ++i) {
      const zx_idx s = schedord[i];
      rootnext[s - 1] = -1;
      double v = 0.0;
      for (zx_idx u = fson[s - 1]; u > 0; u = brothr[u - 1]) {
        if (flops[u - 1] > v || v == 0.0) snowner[s - 1] = snowner[u - 1];
        v = flops[u - 1];
      }
    }
    // Narrow levels are dealt to the parts in turn, across levels.
    for (zx_idx i = narrow_from, k = 0; i < top; ++i, ++k) {
      const zx_idx s = schedord[i];
      rootnext[s - 1] = -1;
      sntype[s - 1] = SNTYPE_DIST;
      snowner[s - 1] = k % npart;
    }
#else
    lbsched->lvldist = nlevel + 1;
    for (zx_idx i = pos; i < top; ++i) {
      const zx_idx s = schedord[i];
      rootnext[s - 1] = -1;
      snowner[s - 1] = 0;
    }
#endif
  }

  // Panel rows.
  const zx_idx* xlindx = rowstruct->xlindx;
  zx_i64* ldsn = panels->ldsn;
  zx_i64* lensn = panels->lensn;
  for (zx_idx s = 1; s <= ns; ++s)
    ldsn[s - 1] = lensn[s - 1] = static_cast<zx_i64>(xlindx[s] - xlindx[s - 1]);
  if (LU) {
    const zx_idx* xsuper = sntree->xsuper;
    for (zx_idx s = ns; s >= 1; --s) {
      if (sntype[s - 1] == SNTYPE_CHAIN) {
        const zx_idx u = fson[s - 1];
        ldsn[u - 1] = lensn[u - 1] = static_cast<zx_i64>(xsuper[u] - xsuper[u - 1]) + ldsn[s - 1];
      }
    }
    for (zx_idx s = 1; s <= ns; ++s)
      if (sntype[s - 1] == SNTYPE_CHAIN) ldsn[s - 1] = ldsn[fson[s - 1] - 1];
  }
}

// ---------------------------------------------------------------------------
// Exported members.
#define ZX_LOADBALANCER_PARAMS(V)                                                           \
  zx_idx npart, const double *flops, const zx_rowstruct *rowstruct, zx_sntree *sntree,   \
      zx_lbsched *lbsched, zx_panels *panels, zx_idx *iwork, double *dwork,               \
      zx_real_t<V> lb_ratio
#define ZX_GET_SUBTREE_PARAMS                                                            \
  const zx_idx *root, const zx_idx *fson, const zx_idx *brothr, zx_idx *list, zx_idx *count, \
      zx_idx *stack

#define ZX_DECLARE_LOADBALANCER(p, V)                                         \
  ZX_EXPORT void ZX_UNAME(loadbalancer_ll, p)(ZX_LOADBALANCER_PARAMS(V));    \
  ZX_EXPORT void ZX_UNAME(loadbalancer_lu, p)(ZX_LOADBALANCER_PARAMS(V));    \
  ZX_EXPORT void ZX_LNAME(get_subtree, p)(ZX_GET_SUBTREE_PARAMS);
ZX_FOR_EACH_PREC(ZX_DECLARE_LOADBALANCER)

#endif  // ZX_LOADBALANCER_H
