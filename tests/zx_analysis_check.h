// Test support: the invariants of a whole analysis, checked on the pulled work
// arrays against the input as the test sent it and an independent symbolic
// oracle (the factor pattern by row subtrees, the supernode partition built
// from its tree and counts). Each check answers "" or the first thing it found
// wrong, so that a loop over many inputs reports one line per input.
#ifndef ZX_ANALYSIS_CHECK_H
#define ZX_ANALYSIS_CHECK_H

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zx_analysis_fixture.h"
#include "zx_fill.h"
#include "zx_symbolic_fixture.h"

namespace zxt {

template <class... A> inline std::string say(const A&... a) {
  std::ostringstream s;
  (s << ... << a);
  return s.str();
}

template <class T> inline bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// What the options ask of an analysis of kind k, read as the drivers read them.
struct asked {
  zx_idx base, npart, maxw;
  bool matching;  // lu: the matching runs
  bool split;     // the split storage is built
};

inline asked asked_of(kind_t k, const std::vector<zx_idx>& o) {
  auto opt = [&](int i) { return o[static_cast<std::size_t>(i - 1)]; };
  asked a{};
  a.base = opt(OPT_BASE) == BASE_ZERO ? 0 : 1;
#if ZX_MULTI_PROCESS
  a.npart = opt(OPT_NPART_MP);
  a.split = opt(OPT_NOSPLIT) == 0;
#else
  a.npart = opt(OPT_NPART);
  a.split = true;
#endif
  a.maxw = opt(OPT_SNWIDTH) >= 1 ? opt(OPT_SNWIDTH) : (opt(OPT_NPART) > 4 ? 128 : 96);
  a.matching = k == KIND_LU && (opt(OPT_MATCHING) == MATCH_ON ||
                                (opt(OPT_MATCHING) == MATCH_AUTO && opt(OPT_SCALING) != SCALE_OFF));
  return a;
}

// ---------------------------------------------------------------------------
// Products of the scaling, formed independently: the column factor multiplies
// both parts; the row factor enters the complex precisions as (s, 0) through
// the complex product of C99 Annex G (the plain product, and the recovery of
// infinities when both of its parts come out NaN).

template <class R> inline std::complex<R> annex_g_product(R a, R b, R c, R d) {
  const R ac = a * c, bd = b * d, ad = a * d, bc = b * c;
  R x = ac - bd, y = ad + bc;
  if (std::isnan(x) && std::isnan(y)) {
    auto box = [](R v) { return std::copysign(std::isinf(v) ? R(1) : R(0), v); };
    auto unnan = [](R& v) { if (std::isnan(v)) v = std::copysign(R(0), v); };
    bool recalc = false;
    if (std::isinf(a) || std::isinf(b)) {
      a = box(a);
      b = box(b);
      unnan(c);
      unnan(d);
      recalc = true;
    }
    if (std::isinf(c) || std::isinf(d)) {
      c = box(c);
      d = box(d);
      unnan(a);
      unnan(b);
      recalc = true;
    }
    if (!recalc && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
      unnan(a);
      unnan(b);
      unnan(c);
      unnan(d);
      recalc = true;
    }
    if (recalc) {
      const R inf = std::numeric_limits<R>::infinity();
      x = inf * (a * c - b * d);
      y = inf * (a * d + b * c);
    }
  }
  return std::complex<R>(x, y);
}

template <class V> inline V column_scaled(const V& v, zx_real_t<V> s) {
  if constexpr (zx_is_complex<V>::value) return V(v.real() * s, v.imag() * s);
  else return v * s;
}

template <class V> inline V row_scaled(const V& v, zx_real_t<V> s) {
  if constexpr (zx_is_complex<V>::value) return annex_g_product(v.real(), v.imag(), s, zx_real_t<V>(0));
  else return v * s;
}

// ---------------------------------------------------------------------------
// The checks. m is the matrix as sent, o the options, v the pulled arrays.

// perm/iperm (and for lu mperm/imperm) inverse permutations; the matching
// puts a stored entry on every diagonal, and without it mperm is the identity.
template <class V>
inline std::string check_orderings(kind_t k, const kmat<V>& m, const asked& a, const pulled_view<V>& v) {
  const zx_idx n = m.n;
  std::string e = inverse_pair_fault(n, v.ord.perm, v.ord.iperm, "perm/iperm");
  if (!e.empty() || k != KIND_LU) return e;
  if (!(e = inverse_pair_fault(n, v.ord.mperm, v.ord.imperm, "mperm/imperm")).empty()) return e;
  for (zx_idx i = 1; i <= n; ++i) {
    const zx_idx c = v.ord.mperm[i - 1];
    if (!a.matching) {
      if (c != i) return say("mperm not the identity at ", i);
      continue;
    }
    bool stored = false;
    for (zx_idx q = m.ptr[i - 1] - a.base; q < m.ptr[i] - a.base; ++q) stored = stored || m.ind[q] - a.base + 1 == c;
    if (!stored) return say("row ", i, " matched to index ", c, " it does not store");
  }
  return "";
}

// sval: the formula of the scaling step when scaled, a plain copy otherwise;
// options(5) 1027 never scales and 1026 always does.
template <class V>
inline std::string check_values(kind_t k, const kmat<V>& m, const std::vector<zx_idx>& o, const asked& a,
                                const pulled_view<V>& v) {
  const zx_idx o5 = o[OPT_SCALING - 1];
  const bool scaled = v.sc.scaled != 0;
  if (v.sc.scaled != 0 && v.sc.scaled != 1) return say("scaled = ", v.sc.scaled);
  if (o5 == SCALE_OFF && scaled) return "scaled with options(5) 1027";
  if (o5 == SCALE_ON && !scaled) return "not scaled with options(5) 1026";
  const zx_real_t<V>* s_col = v.sc.s_ind;
  const zx_real_t<V>* s_row = k == KIND_LU ? v.sc.s_ptr : v.sc.s_ind;
  for (zx_idx i = 0; i < m.n; ++i)
    for (zx_idx q = m.ptr[i] - a.base; q < m.ptr[i + 1] - a.base; ++q) {
      const V want = scaled ? row_scaled(column_scaled(m.val[q], s_col[m.ind[q] - a.base]), s_row[i]) : m.val[q];
      if (!same_bits(v.ldu.sval[q], want)) return say("sval(", q, ") differs from the ", scaled ? "scaled" : "copied", " value");
    }
  return "";
}

// The graph the ordering saw: pattern and transpose without the diagonal, for
// lu with the column indices relabelled by the matching.
template <class V> inline graph analysed_graph(kind_t k, const kmat<V>& m, const asked& a, const pulled_view<V>& v) {
  std::vector<std::pair<std::int64_t, std::int64_t>> es;
  for (zx_idx i = 0; i < m.n; ++i)
    for (zx_idx q = m.ptr[i] - a.base; q < m.ptr[i + 1] - a.base; ++q) {
      const zx_idx c = m.ind[q] - a.base;
      es.push_back({i, k == KIND_LU ? v.ord.imperm[c] - 1 : c});
    }
  return symmetric_graph(m.n, es);
}

// The supernode partition against the one built from the factor's tree and
// counts; the row lists against the factor's rows below each supernode's
// columns plus the rows the reassembly takes from lower siblings in the
// supernodal tree; the binary tree; which lists are ascending.
template <class V>
inline std::string check_supernodes(kind_t k, const kmat<V>& m, const asked& a, const pulled_view<V>& v) {
  const zx_idx n = m.n, ns = v.t.nsuper;
  const graph g = analysed_graph(k, m, a, v);
  const std::vector<zx_idx> perm(v.ord.perm, v.ord.perm + n), iperm(v.ord.iperm, v.ord.iperm + n);
  factor_pattern f = factor_counts(g, perm, iperm);
  zxs::partition want;
  want.g.n = n;
  want.f.etpar.resize(static_cast<std::size_t>(n));
  for (zx_idx j = 0; j < n; ++j) want.f.etpar[j] = f.parent[j] + 1;
  want.f.colcnt = f.colcnt;
  zxs::supernodes(want, a.maxw);
  if (want.nsuper != ns) return say("nsuper ", ns, ", the factor gives ", want.nsuper);
  for (zx_idx s = 0; s <= ns; ++s)
    if (v.t.xsuper[s] != want.xsuper[s]) return say("xsuper(", s + 1, ") = ", v.t.xsuper[s], ", the factor gives ", want.xsuper[s]);
  for (zx_idx j = 0; j < n; ++j)
    if (v.t.snode[j] != want.snode[j]) return say("snode(", j + 1, ") = ", v.t.snode[j]);
  const zx_idx* xs = v.t.xsuper;
  std::vector<char> first(static_cast<std::size_t>(n), 0);
  for (zx_idx s = 1; s <= ns; ++s) first[xs[s - 1] - 1] = 1;
  factor_rows(g, perm, iperm, f, first);
  // Old lists (own columns, then the first column's rows below) and the
  // supernodal tree, whose children are listed in increasing order.
  std::vector<std::vector<zx_idx>> old(static_cast<std::size_t>(ns));
  std::vector<std::vector<zx_idx>> kids(static_cast<std::size_t>(ns) + 1);  // [0]: the roots
  for (zx_idx s = 1; s <= ns; ++s) {
    std::vector<zx_idx>& l = old[s - 1];
    l.push_back(xs[s - 1]);
    for (zx_idx r : f.below[xs[s - 1] - 1]) l.push_back(r + 1);
    const zx_idx up = f.parent[xs[s] - 2];
    kids[up < 0 ? 0 : v.t.snode[up]].push_back(s);
  }
  std::vector<zx_idx> bparent(static_cast<std::size_t>(ns), 0), bchild(2 * static_cast<std::size_t>(ns), 0);
  const bool ascending_all = k != KIND_LU;
  std::vector<zx_idx> lower, expect, merged, got;
  for (const std::vector<zx_idx>& group : kids) {
    lower.clear();  // rows below the own columns of the lower siblings, ascending
    for (std::size_t c = 0; c < group.size(); ++c) {
      const zx_idx s = group[c], fst = xs[s - 1], width = xs[s] - fst;
      const std::vector<zx_idx>& own = old[s - 1];
      expect.clear();
      std::set_union(own.begin(), own.end(), std::lower_bound(lower.begin(), lower.end(), fst), lower.end(),
                     std::back_inserter(expect));
      merged.clear();
      std::set_union(lower.begin(), lower.end(), own.begin() + std::min<std::size_t>(width, own.size()), own.end(),
                     std::back_inserter(merged));
      lower.swap(merged);
      const zx_idx* l = v.rs.lindx + (v.rs.xlindx[s - 1] - 1);
      const zx_idx len = v.rs.xlindx[s] - v.rs.xlindx[s - 1];
      got.assign(l, l + len);
      for (zx_idx q = 0; q < width && q < len; ++q)
        if (l[q] != fst + q) return say("supernode ", s, " does not start with its own columns");
      bool sorted_wanted = ascending_all;
#if ZX_MULTI_PROCESS
      sorted_wanted = sorted_wanted || v.t.sntype[s - 1] > SNTYPE_PLAIN;
#endif
      if (sorted_wanted && !std::is_sorted(got.begin(), got.end())) return say("list of supernode ", s, " not ascending");
      std::sort(got.begin(), got.end());
      if (std::adjacent_find(got.begin(), got.end()) != got.end()) return say("list of supernode ", s, " repeats a row");
      if (got != expect)
        return say("list of supernode ", s, ": ", len, " rows, the factor and the reassembly give ", expect.size());
      for (zx_idx col = fst; col < xs[s]; ++col) {
        const zx_idx p = v.rs.colpos[col - 1];
        if (p < 1 || p > len) return say("colpos(", col, ") = ", p);
      }
      // Binary tree: the children of s are its next lower sibling and its
      // highest child in the supernodal tree.
      if (c > 0) {
        bparent[group[c - 1] - 1] = s;
        bchild[2 * (s - 1)] = group[c - 1];
      }
      if (!kids[s].empty()) {
        bparent[kids[s].back() - 1] = s;
        bchild[2 * (s - 1) + 1] = kids[s].back();
      }
    }
  }
  for (zx_idx s = 1; s <= ns; ++s) {
    if (v.t.parent[s - 1] != bparent[s - 1]) return say("binary parent(", s, ") = ", v.t.parent[s - 1], ", want ", bparent[s - 1]);
    std::vector<zx_idx> chain, expect;
    for (zx_idx c = v.t.fson[s - 1]; c != 0 && chain.size() < 3; c = v.t.brothr[c - 1]) chain.push_back(c);
    for (int e = 0; e < 2; ++e)
      if (bchild[2 * (s - 1) + e] != 0) expect.push_back(bchild[2 * (s - 1) + e]);
    if (chain != expect || v.t.nchild[s - 1] != zx_idx(expect.size())) return say("binary children of ", s);
  }
  return "";
}

// params against the pulled arrays.
template <class V> inline std::string check_params(const kmat<V>& m, const analysis_result& r, const pulled_view<V>& v) {
  const params_t& p = r.params;
  const zx_idx ns = v.t.nsuper;
  if (p.nnz() != zx_i64(m.ind.size())) return say("params nnz ", p.nnz());
  if (ns < 1 || ns > m.n) return say("params nsuper ", ns);
  if (v.rs.xlindx[0] != 1 || p.nofsub() != zx_i64(v.rs.xlindx[ns]) - 1) return say("params nofsub ", p.nofsub());
  zx_i64 maxrow = 0, maxblk = 0, size = 0;
  for (zx_idx s = 1; s <= ns; ++s) {
    const zx_i64 len = v.rs.xlindx[s] - v.rs.xlindx[s - 1], w = v.t.xsuper[s] - v.t.xsuper[s - 1];
    if (len < w) return say("list of supernode ", s, " shorter than its width");
    maxrow = std::max(maxrow, len);
    maxblk = std::max(maxblk, len * w);
    size += len * w;
  }
  if (p.maxrow() != maxrow || p.maxblk() != maxblk) return say("params maxrow/maxblk ", p.maxrow(), "/", p.maxblk());
  if (p.lnzsize() != size) return say("params lnzsize ", p.lnzsize(), ", the panels hold ", size);
  return "";
}

// The supernodes in part-major order: every part's subtree list, then the
// upper-level supernodes it owns, level by level. Empty when the schedule is
// broken (the reason in why).
template <class V> inline std::vector<zx_idx> part_major(const asked& a, const pulled_view<V>& v, std::string& why) {
  const zx_idx ns = v.t.nsuper, P = a.npart, nlevel = v.lb.nlevel;
  const zx_idx* xpart = v.lb.xpart;
  const zx_idx* xlevel = v.lb.xlevel;
  const zx_idx* sched = v.lb.schedord;
  std::vector<zx_idx> seen(static_cast<std::size_t>(ns) + 1, 0), order;
  for (zx_idx q = 0; q < ns; ++q) {
    if (sched[q] < 1 || sched[q] > ns || seen[sched[q]]++) {
      why = "schedord not a permutation";
      return order;
    }
  }
  if (nlevel < 0 || nlevel > ns || xpart[0] != 1 || (nlevel > 0 && (xlevel[0] != xpart[P] || xlevel[nlevel] != ns + 1)) ||
      (nlevel == 0 && xpart[P] != ns + 1)) {
    why = "xpart/xlevel do not cover schedord";
    return order;
  }
  for (zx_idx q = 0; q < P; ++q)
    if (xpart[q + 1] < xpart[q]) {
      why = "xpart decreases";
      return order;
    }
  for (zx_idx l = 0; l < nlevel; ++l)
    if (xlevel[l + 1] < xlevel[l]) {
      why = "xlevel decreases";
      return order;
    }
  for (zx_idx q = 0; q < P; ++q) {
    for (zx_idx x = xpart[q]; x < xpart[q + 1]; ++x) order.push_back(sched[x - 1]);
    for (zx_idx l = 0; l < nlevel; ++l)
      for (zx_idx x = xlevel[l]; x < xlevel[l + 1]; ++x)
        if (v.t.snowner[sched[x - 1] - 1] == q) order.push_back(sched[x - 1]);
  }
  if (zx_idx(order.size()) != ns) why = say("part-major order holds ", order.size(), " of ", ns, " supernodes");
  return order;
}

// xlnz: every supernode one panel of width by list length, column after
// column; the panels tile [1, lnzsize + 1) in part-major order, each part's
// region starting at its lnzpart.
template <class V>
inline std::string check_layout(const asked& a, const pulled_view<V>& v, const std::vector<zx_idx>& order) {
  const zx_idx* xs = v.t.xsuper;
  const zx_i64* xlnz = v.lz.xlnz;
  zx_i64 pos = 1;
  std::size_t at = 0;
  for (zx_idx q = 0; q < a.npart; ++q) {
    if (v.lz.lnzpart[q] != pos) return say("lnzpart(", q, ") = ", v.lz.lnzpart[q], ", the panels before give ", pos);
    for (; at < order.size() && v.t.snowner[order[at] - 1] == q; ++at) {
      const zx_idx s = order[at];
      const zx_i64 len = v.rs.xlindx[s] - v.rs.xlindx[s - 1];
      for (zx_idx c = xs[s - 1]; c < xs[s]; ++c, pos += len)
        if (xlnz[c - 1] != pos) return say("xlnz(", c, ") = ", xlnz[c - 1], ", want ", pos);
    }
  }
  if (at != order.size()) return "part-major order leaves a part out of turn";
  if (v.lz.lnzpart[a.npart] != pos || pos != v.lz.lnzsize + 1 || xlnz[v.sz.n] != pos)
    return say("factor storage ends at ", pos, ", lnzsize ", v.lz.lnzsize);
  return "";
}

// One entry of the split storage.
template <class R> struct split_entry {
  zx_idx ind, pos;
  R scl;
};

// The split storage against the input: every off-diagonal entry once at the
// pivot of its smaller new index (row part in stored order, then the column
// part by increasing new row), the last stored diagonal entry of each pivot,
// every input position exactly once among ldupos and diagpos, the factors of
// the scaling, and the ranges in pivot order (part-major in the
// multi-process build).
template <class V>
inline std::string check_split(kind_t k, const kmat<V>& m, const asked& a, const pulled_view<V>& v,
                               const std::vector<zx_idx>& order) {
  typedef zx_real_t<V> R;
  const zx_idx n = m.n, nnz = static_cast<zx_idx>(m.ind.size());
  const bool scaled = v.sc.scaled != 0;
  std::vector<std::vector<split_entry<R>>> rowpart(static_cast<std::size_t>(n)), colpart(static_cast<std::size_t>(n));
  std::vector<zx_idx> dpos(static_cast<std::size_t>(n), -1);
  std::vector<R> dscl(static_cast<std::size_t>(n), R(0));
  std::vector<zx_idx> diag_of(static_cast<std::size_t>(nnz), 0);  // pivot of a diagonal entry
  zx_idx off = 0;
  for (zx_idx j = 1; j <= n; ++j) {
    const zx_idx r = v.ord.perm[j - 1];
    for (zx_idx q = m.ptr[r - 1] - a.base; q < m.ptr[r] - a.base; ++q) {
      const zx_idx i = m.ind[q] - a.base + 1;
      const zx_idx c = k == KIND_LU ? v.ord.iperm[v.ord.imperm[i - 1] - 1] : v.ord.iperm[i - 1];
      R f = R(1);
      if (scaled) f = k == KIND_LU ? v.sc.s_ind[i - 1] * v.sc.s_ptr[r - 1]
                                   : v.sc.s_ind[i - 1] * v.sc.s_ind[(c == j ? i : r) - 1];
      if (c > j) rowpart[j - 1].push_back({c, q, f});
      if (c < j) colpart[c - 1].push_back({k == KIND_LU ? -j : j, q, k == KIND_LC ? -f : f});
      if (c == j) {
        dpos[j - 1] = q;
        dscl[j - 1] = f;
        diag_of[q] = j;
      } else {
        ++off;
      }
    }
  }
  if (v.ldu.ldulen != off) return say("ldulen ", v.ldu.ldulen, ", the input has ", off, " off-diagonal entries");
  const zx_idx* lduptr = v.ldu.lduptr;
  if (lduptr[n] != off + 1) return say("lduptr(n+1) = ", lduptr[n]);
  // Ranges: in pivot order, or part by part in the multi-process build.
  auto count = [&](zx_idx p) { return static_cast<zx_idx>(rowpart[p - 1].size() + colpart[p - 1].size()); };
#if ZX_MULTI_PROCESS
  zx_idx run = 0;
  std::size_t at = 0;
  for (zx_idx q = 0; q < a.npart; ++q) {
    if (v.ldu.ldupart[q] != run) return say("ldupart(", q, ") = ", v.ldu.ldupart[q], ", want ", run);
    for (; at < order.size() && v.t.snowner[order[at] - 1] == q; ++at)
      for (zx_idx p = v.t.xsuper[order[at] - 1]; p < v.t.xsuper[order[at]]; ++p) {
        if (lduptr[p - 1] != run + 1 || v.ldu.lducnt[p - 1] != count(p)) return say("range of pivot ", p);
        run += count(p);
      }
  }
  if (v.ldu.ldupart[a.npart] != off) return say("ldupart(npart) = ", v.ldu.ldupart[a.npart]);
#else
  (void)order;
  for (zx_idx p = 1; p <= n; ++p)
    if (lduptr[p - 1] + count(p) != lduptr[p] || lduptr[0] != 1) return say("range of pivot ", p);
#endif
  std::vector<int> hits(static_cast<std::size_t>(nnz), 0);
  for (zx_idx p = 1; p <= n; ++p) {
    std::vector<split_entry<R>> want = rowpart[p - 1];
    want.insert(want.end(), colpart[p - 1].begin(), colpart[p - 1].end());
    for (std::size_t e = 0; e < want.size(); ++e) {
      const zx_idx t = lduptr[p - 1] - 1 + static_cast<zx_idx>(e);
      if (v.ldu.lduind[t] != want[e].ind || v.ldu.ldupos[t] != want[e].pos || !same_bits(v.ldu.lduscl[t], want[e].scl))
        return say("entry ", e + 1, " of pivot ", p, ": lduind ", v.ldu.lduind[t], " ldupos ", v.ldu.ldupos[t],
                   ", want ", want[e].ind, " ", want[e].pos);
    }
    if (v.ldu.diagpos[p - 1] != dpos[p - 1] || !same_bits(v.ldu.diagscl[p - 1], dscl[p - 1]))
      return say("diagonal of pivot ", p, ": diagpos ", v.ldu.diagpos[p - 1], ", want ", dpos[p - 1]);
    if (dpos[p - 1] >= 0) ++hits[dpos[p - 1]];
  }
  for (zx_idx t = 0; t < off; ++t) {
    const zx_idx q = v.ldu.ldupos[t];
    if (q < 0 || q >= nnz) return say("ldupos ", q, " outside the input");
    ++hits[q];
  }
  // Every position once, except a diagonal entry stored again later in its row.
  for (zx_idx q = 0; q < nnz; ++q) {
    const bool earlier_diag = diag_of[q] != 0 && dpos[diag_of[q] - 1] != q;
    if (hits[q] != (earlier_diag ? 0 : 1)) return say("input position ", q, " held ", hits[q], " times");
  }
  return "";
}

// Multi-process build with the split skipped: ldu keeps the adjacency graph.
template <class V>
inline std::string check_graph_kept(kind_t k, const kmat<V>& m, const asked& a, const pulled_view<V>& v) {
  const graph g = analysed_graph(k, m, a, v);
  const zx_idx* xadj = v.ldu.lduptr;
  if (xadj[0] != 1 || v.ldu.ldulen != xadj[m.n] - 1) return say("ldulen ", v.ldu.ldulen, " is not adjlen");
  for (zx_idx u = 0; u < m.n; ++u) {
    std::vector<zx_idx> got(v.ldu.lduind + (xadj[u] - 1), v.ldu.lduind + (xadj[u + 1] - 1));
    std::sort(got.begin(), got.end());
    got.erase(std::unique(got.begin(), got.end()), got.end());
    if (!std::equal(got.begin(), got.end(), g.adj.begin() + (g.xadj[u] - 1), g.adj.begin() + (g.xadj[u + 1] - 1)))
      return say("adjacency of vertex ", u + 1, " kept wrong");
  }
  return "";
}

// Every invariant of a successful analysis of kind k on m with options o;
// "" when all hold, else the faults found, one per group.
template <class V>
inline std::string check_analysis(kind_t k, const kmat<V>& m, const std::vector<zx_idx>& o, analysis_result& r) {
  if (r.status != 0) return say("status ", r.status);
  const pulled_view<V> v = view_pulls<V>(k, r, m.n, o);
  if (!v.ok) return "a work array was not pulled whole";
  const asked a = asked_of(k, o);
  std::string all, e;
  auto note = [&](const std::string& s) {
    if (!s.empty()) all += (all.empty() ? "" : "; ") + s;
  };
  note(e = check_params(m, r, v));
  note(check_orderings(k, m, a, v));
  note(check_values(k, m, o, a, v));
  if (!e.empty() || !all.empty()) return all;  // the structure checks trust perm and the lists
  note(check_supernodes(k, m, a, v));
  std::string why;
  const std::vector<zx_idx> order = part_major(a, v, why);
  note(why);
  if (!why.empty()) return all;
  note(check_layout(a, v, order));
  note(a.split ? check_split(k, m, a, v, order) : check_graph_kept(k, m, a, v));
  return all;
}

}  // namespace zxt

#endif  // ZX_ANALYSIS_CHECK_H
