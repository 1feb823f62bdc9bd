// The analysis drivers: lu (general matrix), ll (symmetric, one triangle) and
// lc (complex, one triangle, mirrored factors negated in the split). One
// template over the kind and the value type; the steps 0 to 16 below are one
// short function each, called in order by zx_preprocess.
//
// Only the driver allocates. Every work array is one zero-filled allocation,
// stored into its wk field at once and carved into the pieces the blocks
// point to; tmpw and tmpd are sized once, in step 1, for the largest need of
// the run; the local copies ptr2/ind2 and the provisional row structure live
// for the steps that need them. Every size is formed in 64 bits and checked
// against the index integer before its allocation.
#ifndef ZX_PREPROCESS_H
#define ZX_PREPROCESS_H

#include <cstdlib>
#include <cstring>
#include <limits>

#include "zx_alloc.h"
#include "zx_amd.h"
#include "zx_binary.h"
#include "zx_codes.h"
#include "zx_equilibrate.h"
#include "zx_gesp_bm.h"
#include "zx_graph.h"
#include "zx_handle.h"
#include "zx_layout.h"
#include "zx_loadbalancer.h"
#include "zx_metis.h"
#include "zx_order_sfind.h"
#include "zx_records.h"
#include "zx_renumber_luptr.h"
#include "zx_sfinit.h"
#include "zx_sndblk.h"
#include "zx_split.h"
#include "zx_symbfc.h"

enum zx_analysis : int { ZX_ANALYSIS_LU = 0, ZX_ANALYSIS_LL = 1, ZX_ANALYSIS_LC = 2 };

// The state of one driver run: the handle's blocks in their typed views, the
// local values of step 0 and the arrays the run owns besides the work arrays.
template <class V> struct zx_run {
  typedef zx_real_t<V> R;
  hnd_solver* h;
  zx_a_matrix_t<V>* a;
  zx_ldu_t<V>* ldu;
  zx_scaling_t<R>* sc;
  zx_ordering* ord;
  zx_sntree* t;
  zx_wk* wk;
  zx_idx base, n, nnz, npart, maxpart;
  zx_idx amd_flag;
  zx_idx* tmpw;
  void* tmpd;
  zx_idx* ptr2;   // 1-based row pointers, then the ordering's copy of xadj
  zx_idx* ind2;   // 1-based indices, then the ordering's copy of adjncy
  zx_idx* rows;   // provisional row structure: xlindx0 then lindx0
  zx_idx* colcnt; // in tmpw, steps 6 to 8
  zx_i64 total;   // length of the reassembled row lists
};

// The options the input check and step 0 both read: the index base, and the
// number of parts (options(55) in the multi-process build, options(53) in
// the others).
inline zx_idx zx_opt_base(hnd_solver* h) { return zx_opt(h, OPT_BASE) == BASE_ZERO ? 0 : 1; }
inline zx_idx zx_opt_npart(hnd_solver* h) {
  return zx_opt(h, ZX_MULTI_PROCESS ? OPT_NPART_MP : OPT_NPART);
}

// ---------------------------------------------------------------------------
// Allocation helpers.

// The work-array layout of a kind: lc has that of ll.
template <int Kind> constexpr zx_kind zx_layout_kind() {
  return Kind == ZX_ANALYSIS_LU ? ZX_KIND_LU : ZX_KIND_LL;
}

// The sizes the layout depends on, as far as the run knows them.
template <class V> inline zx_sizes zx_run_sizes(const zx_run<V>& r) {
  zx_sizes s{};
  s.n = r.n;
  s.nnz = r.nnz;
  s.ns = r.t->nsuper;
  s.NS = r.total;
  s.P = r.npart;
  s.MP = r.maxpart;
#if ZX_MULTI_PROCESS
  s.K = r.t->sndcap;
#endif
  return s;
}

template <int Kind, class V> inline zx_wk_counts zx_run_layout(const zx_run<V>& r) {
  return zx_wk_layout<V>(zx_layout_kind<Kind>(), zx_run_sizes(r));
}

// Work array k, zero-filled, with its element count from the layout.
template <int Kind, class V> inline bool zx_run_take(zx_run<V>& r, int k) {
  const zx_wk_counts c = zx_run_layout<Kind, V>(r);
  return zx_wk_take(r.wk, k, c.elems[k], zx_wk_elem_bytes<V>(k));
}

// ---------------------------------------------------------------------------
// The input contract, checked before anything is touched: options and matrix
// sent, n = options(63) >= 1 and equal to the n of the transfer, npart >= 1,
// a_ptr(0) = base, row pointers not decreasing, a_ptr(n) - a_ptr(0) equal to
// the recorded nnz and to the entries the index and value transfers copied
// (row pointers sent again for another nnz leave them behind), every column
// index inside base .. base + n - 1. The options exist from the handle's
// creation, all 0: options not sent show as n = 0.
template <class V> inline bool zx_input_sound(hnd_solver* h) {
  const zx_a_matrix_t<V>* a = zx_a_matrix_of<V>(h);
  if (a->a_ptr == nullptr || a->a_ind == nullptr || a->a_val == nullptr) return false;
  const zx_idx base = zx_opt_base(h);
  const zx_idx n = zx_opt(h, OPT_N);
  if (n < 1 || n != a->n || zx_opt_npart(h) < 1) return false;
  const zx_idx* ptr = a->a_ptr;
  if (ptr[0] != base) return false;
  for (zx_idx i = 0; i < n; ++i)
    if (ptr[i + 1] < ptr[i]) return false;
  if (ptr[n] - ptr[0] != a->nnz || a->nnz != a->ind_count || a->nnz != a->val_count) return false;
  const zx_idx* ind = a->a_ind;
  const zx_idx lo = base, hi = base + (n - 1);
  for (zx_idx k = 0; k < a->nnz; ++k)
    if (ind[k] < lo || ind[k] > hi) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Step 0. Options and sizes.
template <class V> inline void zx_step0_options(hnd_solver* h, zx_run<V>& r) {
  r.h = h;
  r.a = zx_a_matrix_of<V>(h);
  r.ldu = zx_ldu_of<V>(h);
  r.sc = zx_scaling_of<V>(h);
  r.ord = h->ordering;
  r.t = h->sntree;
  r.wk = h->wk;
  r.base = zx_opt_base(h);
  r.n = zx_opt(h, OPT_N);
  r.npart = zx_opt_npart(h);
#if ZX_MULTI_PROCESS
  const zx_idx o53 = zx_opt(h, OPT_NPART);
  r.maxpart = o53 > r.npart ? o53 : r.npart;
  h->dist->npart = r.npart;
  h->dist->nosplit = zx_opt(h, OPT_NOSPLIT);
#else
  r.maxpart = r.npart;
#endif
  r.nnz = r.a->a_ptr[r.n] - r.a->a_ptr[0];
  r.a->nnz = r.nnz;
  // A handle whose caller skipped the release of the last analysis's arrays:
  // those go first, as a transfer releases the array it replaces.
  zx_release_work(h);
}

// Step 1. Scratch and first work arrays.
template <int Kind, class V> inline zx_idx zx_step1_scratch(zx_run<V>& r) {
  const zx_wk_counts c = zx_run_layout<Kind, V>(r);
  zx_wk_tmp* tmp = r.wk->wk_tmp;
  tmp->tmpw = static_cast<zx_idx*>(zx_calloc_bytes(c.tmpw_elems, sizeof(zx_idx)));
  if (tmp->tmpw == nullptr) return ERR_NOMEM;
  tmp->tmpd = zx_calloc_bytes(c.tmpd_elems, zx_tmpd_elem_bytes<V>());
  if (tmp->tmpd == nullptr) return ERR_NOMEM;
  r.tmpw = tmp->tmpw;
  r.tmpd = tmp->tmpd;
  constexpr zx_kind lk = zx_layout_kind<Kind>();
  if (!zx_run_take<Kind>(r, ZX_WK_I1)) return ERR_NOMEM;
  zx_carve_i1<V>(lk, r.wk->wk_i1, r.n, r.nnz, r.ord, r.ldu);
  if (!zx_run_take<Kind>(r, ZX_WK_R1)) return ERR_NOMEM;
  zx_carve_r1<V>(lk, r.wk->wk_r1, r.n, r.nnz, r.sc, r.ldu);
  r.sc->scaled = 0;
  return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Step 2. Scaling.

// Scale threshold and largest finite number of the real type.
template <class R> inline R zx_scale_threshold() { return R(0.1); }
template <class R> inline R zx_largest_real() { return std::numeric_limits<R>::max(); }

// The row pass multiplies by the real factor s. In the complex precisions the
// factor enters as the complex number (s, 0) through the full complex product
// (x s - y 0, x 0 + y s, with the recovery of infinities when both parts come
// out NaN), so an infinite part makes the other part NaN.
template <class V> inline V zx_times_row_factor(const V& v, zx_real_t<V> s) {
  if constexpr (zx_is_complex<V>::value) {
    return v * V(s, zx_real_t<V>(0));
  } else {
    return v * s;
  }
}

template <class V> inline void zx_copy_values(zx_run<V>& r) {
  const V* a_val = r.a->a_val;
  V* sval = r.ldu->sval;
  for (zx_idx k = 0; k < r.nnz; ++k) sval[k] = a_val[k];
}

// sval(k) := (a_val(k) s_col(j)) s_row(i) for the entry k of row i and column
// j: the column pass and then the row pass, both made on each entry in turn
// (every entry lies in one row, so one sweep gives what two give).
template <class V>
inline void zx_scale_values(zx_run<V>& r, const zx_real_t<V>* s_col, const zx_real_t<V>* s_row) {
  const V* a_val = r.a->a_val;
  const zx_idx* a_ptr = r.a->a_ptr;
  const zx_idx* a_ind = r.a->a_ind;
  const zx_idx base = r.base;
  V* sval = r.ldu->sval;
  for (zx_idx i = 0; i < r.n; ++i) {
    const zx_real_t<V> s = s_row[i];
    for (zx_idx k = a_ptr[i] - base; k < a_ptr[i + 1] - base; ++k)
      sval[k] = zx_times_row_factor(a_val[k] * s_col[a_ind[k] - base], s);
  }
}

template <int Kind, class V> inline zx_idx zx_step2_scaling(zx_run<V>& r) {
  typedef zx_real_t<V> R;
  const zx_idx opt = zx_opt(r.h, OPT_SCALING);
  zx_scaling_t<R>* sc = r.sc;
  const bool lu = Kind == ZX_ANALYSIS_LU;
  if (opt == SCALE_OFF) {
    zx_copy_values(r);
    if (!lu) sc->s_ind = nullptr;
    return ERR_NONE;
  }
  zx_idx info = 0;
  if (lu)
    zx_equilibrate_lu<V>(r.n, r.a->a_ptr, r.a->a_ind, r.a->a_val, r.base, sc->s_ind, sc->s_ptr,
                         sc->cnd_ind, sc->cnd_ptr, info);
  else
    zx_equilibrate_ll<V>(r.n, r.a->a_ptr, r.a->a_ind, r.a->a_val, r.base, sc->s_ind, sc->cnd_ind,
                         info);
  bool scale;
  if (info != 0) {
    if (opt == SCALE_ON) return ERR_SCALING;
    sc->cnd_ind = zx_largest_real<R>();  // tolerated: unscaled, no threshold test
    scale = false;
  } else {
    const R thr = zx_scale_threshold<R>();
    scale = sc->cnd_ind < thr || (lu && sc->cnd_ptr < thr) || opt == SCALE_ON;
  }
  if (scale) {
    sc->scaled = 1;
    zx_scale_values(r, sc->s_ind, lu ? sc->s_ptr : sc->s_ind);
  } else {
    zx_copy_values(r);
    if (!lu) sc->s_ind = nullptr;
  }
  return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Room of ind2: the minimum degree ordering needs adjlen + n entries, and
// adjlen reaches 2 nnz on a pattern without stored diagonal entries; a fifth
// more makes its compactions rare (their timing does not change the result).
inline zx_i64 zx_ind2_room(zx_i64 n, zx_i64 nnz) { return 2 * nnz + n + (2 * nnz) / 5; }

// perm(i) = iperm(i) = i for i = 1 .. n.
inline void zx_identity_pair(zx_idx n, zx_idx* perm, zx_idx* iperm) {
  for (zx_idx i = 1; i <= n; ++i) {
    perm[i - 1] = i;
    iperm[i - 1] = i;
  }
}

// Step 3. Matching (lu) and the 1-based copies.
template <int Kind, class V> inline zx_idx zx_step3_copies(zx_run<V>& r) {
  const zx_idx n = r.n, nnz = r.nnz, base = r.base;
  r.ptr2 = zx_alloc<zx_idx>(zx_i64(n) + 1);
  if (r.ptr2 == nullptr) return ERR_NOMEM;
  r.ind2 = zx_alloc<zx_idx>(zx_ind2_room(n, nnz));
  if (r.ind2 == nullptr) return ERR_NOMEM;
  const zx_idx* a_ptr = r.a->a_ptr;
  const zx_idx* a_ind = r.a->a_ind;
  for (zx_idx i = 0; i <= n; ++i) r.ptr2[i] = a_ptr[i] + 1 - base;
  if (Kind == ZX_ANALYSIS_LU) {
    const zx_idx o4 = zx_opt(r.h, OPT_MATCHING);
    const bool match = o4 == MATCH_ON || (o4 == MATCH_AUTO && zx_opt(r.h, OPT_SCALING) != SCALE_OFF);
    zx_idx* mperm = r.ord->mperm;
    zx_idx* imperm = r.ord->imperm;
    if (match) {
      zx_idx info = 0;
      zx_gesp_bm<V>(n, a_ptr, a_ind, r.ldu->sval, base, mperm, imperm, r.tmpw,
                    static_cast<zx_real_t<V>*>(r.tmpd), info);
      if (info != 0) return ERR_MATCHING;
      for (zx_idx k = 0; k < nnz; ++k) r.ind2[k] = imperm[a_ind[k] - base];
      return ERR_NONE;
    }
    zx_identity_pair(n, mperm, imperm);
  }
  for (zx_idx k = 0; k < nnz; ++k) r.ind2[k] = a_ind[k] + 1 - base;
  return ERR_NONE;
}

// Step 4. Adjacency graph into lduptr (xadj), lduind (adjncy), ldulen (adjlen).
template <int Kind, class V> inline void zx_step4_adjacency(zx_run<V>& r) {
  zx_ldu_t<V>* l = r.ldu;
  if (Kind == ZX_ANALYSIS_LU) {
    zx_iapat(r.n, r.nnz, r.ptr2, r.ind2, l->lduptr, l->lduind, r.tmpw);
    l->ldulen = l->lduptr[r.n] - l->lduptr[0];
  } else {
    zx_ilohi(r.n, r.ptr2, r.ind2, l->lduptr, l->lduind, l->ldulen, r.tmpw);
  }
  r.amd_flag = 1;
}

// Step 5. Ordering, on copies of the graph; the graph in ldu stays for the
// symbolic steps.
template <class V> inline void zx_copy_graph(zx_run<V>& r) {
  const zx_ldu_t<V>* l = r.ldu;
  std::memcpy(r.ptr2, l->lduptr, (static_cast<std::size_t>(r.n) + 1) * sizeof(zx_idx));
  std::memcpy(r.ind2, l->lduind, static_cast<std::size_t>(l->ldulen) * sizeof(zx_idx));
}

template <class V> inline zx_idx zx_step5_ordering(zx_run<V>& r) {
  const zx_idx o3 = zx_opt(r.h, OPT_ORDERING);
  zx_idx* perm = r.ord->perm;
  zx_idx* iperm = r.ord->iperm;
  zx_idx st = ERR_NONE;
  if (o3 == ORDER_NATURAL) {
    zx_identity_pair(r.n, perm, iperm);
  } else {
    zx_copy_graph(r);
    if (o3 == ORDER_METIS) {
      st = zx_metis_order(r.n, r.ptr2, r.ind2, perm, iperm, r.tmpw);
    } else {
      r.amd_flag = o3 == ORDER_AMD ? 0 : 1;
      const zx_idx extra =
          static_cast<zx_idx>(zx_ind2_room(r.n, r.nnz) - r.ldu->ldulen - r.n);
      zx_amd(r.n, r.ptr2, r.ind2, perm, iperm, r.tmpw, r.amd_flag,
             std::numeric_limits<zx_idx>::max(), extra);
      if (r.amd_flag != 0) st = zx_metis_order(r.n, r.ptr2, r.ind2, perm, iperm, r.tmpw);
    }
  }
  if (st != ERR_NONE) return st;
  zx_free_field(r.ptr2);
  zx_free_field(r.ind2);
  return ERR_NONE;
}

// Step 6. Symbolic initialisation; colcnt lies in tmpw from element 7n+4.
template <int Kind, class V> inline zx_idx zx_step6_sfinit(zx_run<V>& r) {
  if (!zx_run_take<Kind>(r, ZX_WK_I2)) return ERR_NOMEM;
  zx_carve_i2(r.wk->wk_i2, r.n, r.t);
  if (!zx_run_take<Kind>(r, ZX_WK_L1)) return ERR_NOMEM;
  zx_carve_l1(r.wk->wk_l1, r.n, r.h->lnzlayout);
  r.colcnt = r.tmpw + 7 * zx_i64(r.n) + 4;
  zx_sfinit<V>(r.n, r.ldu, r.ord, r.colcnt, r.t, r.tmpw);
  for (zx_idx s = 1; s <= r.t->nsuper; ++s) r.colcnt[s - 1] = r.colcnt[r.t->xsuper[s - 1] - 1];
  return ERR_NONE;
}

// Step 7. Splitting of wide supernodes. The new first columns go to tmpw from
// element 0 (nsuper+1 of them, n+1 at most) and the new counts from element
// n+1, a place of their own.
template <class V> inline void zx_step7_snpart(zx_run<V>& r) {
  const zx_idx o12 = zx_opt(r.h, OPT_SNWIDTH);
  const zx_idx maxw = o12 >= 1 ? o12 : (zx_opt(r.h, OPT_NPART) > 4 ? 128 : 96);
  zx_idx* newxsup = r.tmpw;
  zx_idx* newlen = r.tmpw + r.n + 1;
  zx_snpart(r.n, r.colcnt, maxw, r.t, newxsup, newlen);
  zx_sntree* t = r.t;
  for (zx_idx s = 1; s <= t->nsuper; ++s) {
    t->xsuper[s - 1] = newxsup[s - 1];
    r.colcnt[s - 1] = newlen[s - 1];
  }
  t->xsuper[t->nsuper] = r.n + 1;
  for (zx_idx s = 1; s <= t->nsuper; ++s)
    for (zx_idx j = t->xsuper[s - 1]; j < t->xsuper[s]; ++j) t->snode[j - 1] = s;
}

// Step 8. Symbolic factorization into the provisional row structure, the
// supernodal tree and the length of the reassembled lists.
template <int Kind, class V> inline zx_idx zx_step8_symbolic(zx_run<V>& r) {
  zx_sntree* t = r.t;
  r.rows = zx_calloc<zx_idx>(zx_i64(t->nsuper) + 1 + t->nofsub);
  if (r.rows == nullptr) return ERR_NOMEM;
  if (!zx_run_take<Kind>(r, ZX_WK_I3)) return ERR_NOMEM;
  zx_carve_i3(r.wk->wk_i3, t->nsuper, t, r.h->rowstruct);
  zx_idx* xlindx0 = r.rows;
  zx_idx* lindx0 = r.rows + (zx_i64(t->nsuper) + 1);
  zx_symbfc(r.n, r.ldu->lduptr, r.ldu->lduind, r.ord->perm, r.ord->iperm, t->nsuper, t->xsuper,
            t->snode, xlindx0, lindx0, r.tmpw);
  zx_sndtree(xlindx0, lindx0, *t);
  r.total = zx_count_binary(r.n, xlindx0, lindx0, t->nsuper, t->xsuper, t->fson, t->brothr, r.tmpw);
  return ERR_NONE;
}

// Step 9. Binary reassembly into rowstruct, the binary tree and the factor
// layout.
template <int Kind, class V> inline zx_idx zx_step9_reassemble(zx_run<V>& r) {
  zx_sntree* t = r.t;
  hnd_solver* h = r.h;
  if (!zx_run_take<Kind>(r, ZX_WK_I4)) return ERR_NOMEM;
  zx_carve_i4<V>(r.wk->wk_i4, zx_run_sizes(r), h->rowstruct, t, h->lbsched, r.ldu);
  if (!zx_run_take<Kind>(r, ZX_WK_L2)) return ERR_NOMEM;
  zx_carve_l2(r.wk->wk_l2, t->nsuper, h->panels);
  zx_idx* xlindx0 = r.rows;
  zx_idx* lindx0 = r.rows + (zx_i64(t->nsuper) + 1);
  zx_rowstruct* rs = h->rowstruct;
  zx_lnzlayout* lz = h->lnzlayout;
  zx_binary_reassemble(r.n, xlindx0, lindx0, t->nsuper, t->xsuper, t->parent, t->fson, t->brothr,
                       t->nchild, rs->xlindx, rs->lindx, rs->colpos, lz->xlnz, lz->lnzsize, r.tmpw,
                       r.tmpw + r.n);
  zx_free_field(r.rows);
  t->nofsub = r.total;
  return ERR_NONE;
}

// Step 10. Cost of every subtree.
template <int Kind, class V> inline zx_idx zx_step10_costs(zx_run<V>& r) {
  if (!zx_run_take<Kind>(r, ZX_WK_D1)) return ERR_NOMEM;
  zx_carve_d1(r.wk->wk_d1, r.t->nsuper, r.h->frontstat);
  zx_count_flop<V>(r.t->nsuper, r.h->rowstruct->xlindx, r.t->xsuper, r.t->parent,
                   r.h->frontstat->flops);
  return ERR_NONE;
}

// Step 11. Load balancing. options(13) outside 1..3 takes the value of 2.
template <class R> inline R zx_lb_ratio(zx_idx o13) {
  if (o13 == 1) return R(0.01);
  if (o13 == 3) return R(0.3);
  return R(0.08);
}

template <int Kind, class V> inline void zx_step11_balance(zx_run<V>& r) {
  typedef zx_real_t<V> R;
  const R ratio = zx_lb_ratio<R>(zx_opt(r.h, OPT_LBRATIO));
  hnd_solver* h = r.h;
  zx_loadbalancer<Kind == ZX_ANALYSIS_LU, R>(r.npart, h->frontstat->flops, h->rowstruct, r.t,
                                              h->lbsched, h->panels, r.tmpw,
                                              static_cast<double*>(r.tmpd), ratio);
}

// Row-list sorting: every list (ll, lc) from the sorted lists of the binary
// children, the boundary and distributed ones (lu) one by one.
template <class V> inline void zx_sort_lists(zx_run<V>& r, bool all) {
  if (all) zx_order_sfind_tree(r.n, *r.t, *r.h->rowstruct, r.tmpw);
  else zx_order_sfind(*r.t, *r.h->rowstruct, r.tmpw, false);
}

// Step 12. Multi-process build: boundary marking with wk_i5, the row-list
// sort (lu: boundary and distributed supernodes; ll, lc: every supernode)
// and the send blocks. Single-process builds: ll and lc sort every list, lu
// does nothing.
template <int Kind, class V> inline zx_idx zx_step12_boundary(zx_run<V>& r) {
  const bool all = Kind != ZX_ANALYSIS_LU;
#if ZX_MULTI_PROCESS
  hnd_solver* h = r.h;
  zx_i64 count = 0;
  if (!zx_send_capacity(*r.t, *h->lbsched, r.tmpw, count)) return ERR_NOMEM;
  if (!zx_run_take<Kind>(r, ZX_WK_I5)) return ERR_NOMEM;
  zx_carve_i5(r.wk->wk_i5, r.t->sndcap, r.t->nsuper, h->dist, r.t);
  zx_mark_boundary(*r.t, *h->lbsched, *h->dist, r.tmpw);
  zx_sort_lists(r, all);
  zx_set_sndblk(*h->rowstruct, *r.t);
#else
  if (all) zx_sort_lists(r, true);
#endif
  return ERR_NONE;
}

// Step 13. Factor layout by part.
template <class V> inline void zx_step13_layout(zx_run<V>& r) {
  zx_lnzlayout* lz = r.h->lnzlayout;
  zx_renumber_luptr(r.npart, *r.t, *r.h->lbsched, lz->xlnz, lz->lnzpart, r.tmpw);
}

// Step 14. Panel maxima; the product length * width in 64 bits.
template <class V> inline void zx_step14_maxima(zx_run<V>& r) {
  const zx_idx* xlindx = r.h->rowstruct->xlindx;
  const zx_idx* xsuper = r.t->xsuper;
  zx_idx maxrow = 0;
  zx_i64 maxblk = 0;
  for (zx_idx s = 1; s <= r.t->nsuper; ++s) {
    const zx_idx length = xlindx[s] - xlindx[s - 1];
    const zx_idx width = xsuper[s] - xsuper[s - 1];
    if (length > maxrow) maxrow = length;
    const zx_i64 blk = zx_i64(length) * zx_i64(width);
    if (blk > maxblk) maxblk = blk;
  }
  r.h->frontstat->maxrow = maxrow;
  r.h->frontstat->maxblk = maxblk;
}

// Step 15. Split storage: in the multi-process build only when options(54)
// is 0, with the schedule and the parts; in the others always, on one part.
// The split's counts take tmpw from element 0, the lu column map (matching
// and ordering composed) from element n.
template <int Kind, class V> inline void zx_step15_split(zx_run<V>& r) {
  constexpr int sk = Kind == ZX_ANALYSIS_LU ? ZX_SPLIT_LU : Kind == ZX_ANALYSIS_LL ? ZX_SPLIT_LL
                                                                                 : ZX_SPLIT_LC;
  zx_idx* colmap = Kind == ZX_ANALYSIS_LU ? r.tmpw + r.n : nullptr;
#if ZX_MULTI_PROCESS
  if (r.h->dist->nosplit != 0) return;
  zx_split<V, sk>(*r.a, r.base, *r.ord, *r.sc, r.t, r.h->lbsched, r.npart, *r.ldu, r.tmpw, colmap);
#else
  zx_split<V, sk>(*r.a, r.base, *r.ord, *r.sc, r.t, nullptr, 1, *r.ldu, r.tmpw, colmap);
#endif
}

// Step 16. Release and return. The METIS binding closes its library before
// it returns, so nothing of it is open here.
template <class V> inline zx_idx zx_step16_release(zx_run<V>& r, zx_idx status) {
  zx_release_scratch(r.h);
  if (status != ERR_NONE) zx_release_work(r.h);
  zx_free_field(r.ptr2);
  zx_free_field(r.ind2);
  zx_free_field(r.rows);
  return status;
}

// Steps 1 to 15; the first nonzero status ends the run. watch(k) is called
// after step k has run through (a benchmark times the steps with it; the
// analysis watches nothing).
struct zx_no_watch {
  void operator()(int) const {}
};

template <int Kind, class V, class Watch = zx_no_watch>
inline zx_idx zx_run_steps(zx_run<V>& r, Watch watch = Watch()) {
  zx_idx st;
  if ((st = zx_step1_scratch<Kind>(r)) != ERR_NONE) return st;
  watch(1);
  if ((st = zx_step2_scaling<Kind>(r)) != ERR_NONE) return st;
  watch(2);
  if ((st = zx_step3_copies<Kind>(r)) != ERR_NONE) return st;
  watch(3);
  zx_step4_adjacency<Kind>(r);
  watch(4);
  if ((st = zx_step5_ordering(r)) != ERR_NONE) return st;
  watch(5);
  if ((st = zx_step6_sfinit<Kind>(r)) != ERR_NONE) return st;
  watch(6);
  zx_step7_snpart(r);
  watch(7);
  if ((st = zx_step8_symbolic<Kind>(r)) != ERR_NONE) return st;
  watch(8);
  if ((st = zx_step9_reassemble<Kind>(r)) != ERR_NONE) return st;
  watch(9);
  if ((st = zx_step10_costs<Kind>(r)) != ERR_NONE) return st;
  watch(10);
  zx_step11_balance<Kind>(r);
  watch(11);
  if ((st = zx_step12_boundary<Kind>(r)) != ERR_NONE) return st;
  watch(12);
  zx_step13_layout(r);
  watch(13);
  zx_step14_maxima(r);
  watch(14);
  zx_step15_split<Kind>(r);
  watch(15);
  return ERR_NONE;
}

// The whole analysis of one kind on one handle. A handle whose options or
// matrix break the input contract is left untouched and answered with 64.
template <int Kind, class V> inline zx_idx zx_preprocess(hnd_solver* h) {
  if (!zx_input_sound<V>(h)) return ERR_INPUT;
  zx_run<V> r{};
  zx_step0_options(h, r);
  const zx_idx st = zx_run_steps<Kind>(r);
  return zx_step16_release(r, st);
}

#define ZX_DECLARE_PREPROCESS(p, V)                                        \
  ZX_EXPORT zx_idx ZX_UNAME(preprocess_kernel_lu, p)(hnd_solver* handle); \
  ZX_EXPORT zx_idx ZX_UNAME(preprocess_kernel_ll, p)(hnd_solver* handle);
ZX_FOR_EACH_PREC(ZX_DECLARE_PREPROCESS)
#define ZX_DECLARE_PREPROCESS_LC(p, V) \
  ZX_EXPORT zx_idx ZX_UNAME(preprocess_kernel_lc, p)(hnd_solver* handle);
ZX_FOR_EACH_COMPLEX_PREC(ZX_DECLARE_PREPROCESS_LC)

#endif  // ZX_PREPROCESS_H
