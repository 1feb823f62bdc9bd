// Test support: a whole analysis through the host calls, as the accelerator
// side runs it (init, transfers, analysis, params, every pull with its size
// from params, free, finalize), with the results kept as plain vectors.
#ifndef ZX_ANALYSIS_FIXTURE_H
#define ZX_ANALYSIS_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zx_layout.h"
#include "zx_prec_test.h"
#include "zx_test_gp.h"

namespace zxt {

enum kind_t { KIND_LU = 0, KIND_LL = 1, KIND_LC = 2 };

inline const char* kind_name(kind_t k) { return k == KIND_LU ? "lu" : k == KIND_LL ? "ll" : "lc"; }

// The analysis entry point of a kind in precision V.
template <class V> inline hostcall analysis_entry(kind_t k) {
  if constexpr (std::is_same<V, double>::value) {
    return k == KIND_LU ? ZX_UNAME(preprocess_kernel_lu_gp, rd)
         : k == KIND_LL ? ZX_UNAME(preprocess_kernel_ll_gp, rd) : ZX_UNAME(preprocess_kernel_lc_gp, rd);
  } else if constexpr (std::is_same<V, float>::value) {
    return k == KIND_LU ? ZX_UNAME(preprocess_kernel_lu_gp, rs)
         : k == KIND_LL ? ZX_UNAME(preprocess_kernel_ll_gp, rs) : ZX_UNAME(preprocess_kernel_lc_gp, rs);
  } else if constexpr (std::is_same<V, zx_cd>::value) {
    return k == KIND_LU ? ZX_UNAME(preprocess_kernel_lu_gp, cd)
         : k == KIND_LL ? ZX_UNAME(preprocess_kernel_ll_gp, cd) : ZX_UNAME(preprocess_kernel_lc_gp, cd);
  } else {
    return k == KIND_LU ? ZX_UNAME(preprocess_kernel_lu_gp, cs)
         : k == KIND_LL ? ZX_UNAME(preprocess_kernel_ll_gp, cs) : ZX_UNAME(preprocess_kernel_lc_gp, cs);
  }
}

template <class V> inline const gp_prec& gp_of() {
  const std::vector<gp_prec>& all = gp_precs();
  if (std::is_same<V, double>::value) return all[0];
  if (std::is_same<V, float>::value) return all[1];
  if (std::is_same<V, zx_cd>::value) return all[2];
  return all[3];
}

// Default options of an analysis: base, n, one part (both part options in
// the multi-process build), everything else 0.
inline std::vector<zx_idx> analysis_options(zx_idx n, zx_idx base) {
  std::vector<zx_idx> o = options_for(n, base == 0 ? BASE_ZERO : 0);
  o[OPT_NPART - 1] = 1;
  o[OPT_NPART_MP - 1] = 1;
  return o;
}

// params as the accelerator reads it: 12 entries in the multi-process build,
// 10 in the others (the last two then 0).
struct params_t {
  zx_i64 v[12] = {0};
  zx_i64 nnz() const { return v[0]; }
  zx_i64 ldulen() const { return v[1]; }
  zx_i64 nsuper() const { return v[2]; }
  zx_i64 nofsub() const { return v[3]; }
  zx_i64 lnzsize() const { return v[4]; }
  zx_i64 maxrow() const { return v[5]; }
  zx_i64 maxblk() const { return v[6]; }
  zx_i64 scaled() const { return v[7]; }
  zx_i64 lvldist() const { return v[8]; }
  zx_i64 nlevel() const { return v[9]; }
  zx_i64 sndcap() const { return v[10]; }
  zx_i64 nbnd() const { return v[11]; }
};

// The sizes of the work arrays as the accelerator knows them from params, n
// and its options.
inline zx_sizes pulled_sizes(const params_t& p, zx_i64 n, const std::vector<zx_idx>& o) {
  zx_sizes s{};
  s.n = n;
  s.nnz = p.nnz();
  s.ns = p.nsuper();
  s.NS = p.nofsub();
#if ZX_MULTI_PROCESS
  s.P = o[OPT_NPART_MP - 1];
  s.MP = o[OPT_NPART - 1] > s.P ? o[OPT_NPART - 1] : s.P;
  s.K = p.sndcap();
#else
  s.P = o[OPT_NPART - 1];
  s.MP = s.P;
#endif
  return s;
}

// Byte lengths of the work arrays as the accelerator computes them from
// params, n, nnz and its options.
template <class V>
inline zx_wk_counts pulled_lengths(kind_t k, const params_t& p, zx_i64 n, const std::vector<zx_idx>& o) {
  return zx_wk_layout<V>(k == KIND_LU ? ZX_KIND_LU : ZX_KIND_LL, pulled_sizes(p, n, o));
}

// Everything an analysis hands back, byte for byte.
struct analysis_result {
  zx_i64 status = -1;
  params_t params;
  std::vector<unsigned char> wk[ZX_WK_COUNT];  // empty where not pulled
};

// Inputs that send_input can leave out, to break the calling contract.
enum : unsigned { SKIP_OPTIONS = 1, SKIP_PTR = 2, SKIP_IND = 4, SKIP_VAL = 8 };

// Sends options and matrix to handle h by the separate transfers (selecting
// h first, leaving out the inputs named in skip) or by the packed buffer.
// Returns the first nonzero status of the transfers, which then stop as the
// packed one does, or 0.
template <class V>
inline zx_i64 send_input(std::uint64_t h, const kmat<V>& m, const std::vector<zx_idx>& opts,
                         bool packed = false, unsigned skip = 0) {
  const gp_prec& p = gp_of<V>();
  if (packed) {
    std::vector<unsigned char> buf;
    put(buf, h);
    for (zx_idx x : opts) put(buf, x);
    for (zx_idx x : m.ptr) put(buf, x);
    for (zx_idx x : m.ind) put(buf, x);
    for (const V& x : m.val) put(buf, x);
    return p.unpack(0, buf.data(), zx_i64(buf.size()), nullptr, 0);
  }
  p.select(0, &h, 8, nullptr, 0);
  const std::uint64_t none = 0;  // the in buffer of an empty array
  zx_i64 st = 0;
  auto send = [&](unsigned input, hostcall f, const void* in) {
    if (st == 0 && !(skip & input)) st = f(0, in != nullptr ? in : &none, 0, nullptr, 0);
  };
  send(SKIP_OPTIONS, p.options, opts.data());
  send(SKIP_PTR, p.a_ptr, m.ptr.data());
  send(SKIP_IND, p.a_ind, m.ind.data());
  send(SKIP_VAL, p.a_val, m.val.data());
  return st;
}

// Pulls params and every work array the build makes from handle h, each
// with its length from params, after an analysis of kind k that returned 0
// (n and opts as sent); an array whose pull fails is left empty.
template <class V>
inline void pull_results(kind_t k, std::uint64_t h, zx_idx n, const std::vector<zx_idx>& opts,
                         analysis_result& res) {
  const gp_prec& p = gp_of<V>();
  p.params(0, &h, 8, res.params.v, sizeof res.params.v);
  const zx_wk_counts c = pulled_lengths<V>(k, res.params, n, opts);
  for (int a = 0; a < ZX_WK_COUNT; ++a) {
    if (a == ZX_WK_I5 && !ZX_MULTI_PROCESS) continue;
    res.wk[a].resize(static_cast<std::size_t>(c.bytes[a]));
    if (p.pull[a](0, &h, 8, res.wk[a].data(), c.bytes[a]) != 0) res.wk[a].clear();
  }
}

// Runs the analysis of kind k on handle h, already loaded; on status 0 pulls
// params and every work array the build makes.
template <class V>
inline analysis_result analyse_loaded(kind_t k, std::uint64_t h, zx_idx n,
                                      const std::vector<zx_idx>& opts) {
  analysis_result res;
  res.status = analysis_entry<V>(k)(0, &h, 8, nullptr, 0);
  if (res.status == 0) pull_results<V>(k, h, n, opts, res);
  return res;
}

// Sends options and matrix by the separate transfers (or the packed buffer),
// runs the analysis of kind k and, on status 0, pulls params and every work
// array the build makes. The handle is freed and finalized unless keep is
// given, in which case it is returned there (arrays still held) for the
// caller to inspect and release.
template <class V>
inline analysis_result run_analysis(kind_t k, const kmat<V>& m, const std::vector<zx_idx>& opts,
                                    bool packed = false, std::uint64_t* keep = nullptr) {
  std::uint64_t h = new_handle();
  if (h == 0) return analysis_result();
  send_input(h, m, opts, packed);
  analysis_result res = analyse_loaded<V>(k, h, m.n, opts);
  if (keep != nullptr) {
    *keep = h;
  } else {
    free_memory(h);
    finalize(h);
  }
  return res;
}

// The pulled work arrays seen through the blocks, carved by the layout the
// accelerator side uses, with the scalars from params. ok is false when an
// array was not pulled whole; the views then point nowhere.
template <class V> struct pulled_view {
  typedef zx_real_t<V> R;
  bool ok = false;
  zx_sizes sz{};
  zx_ordering ord{};
  zx_ldu_t<V> ldu{};
  zx_scaling_t<R> sc{};
  zx_sntree t{};
  zx_rowstruct rs{};
  zx_lnzlayout lz{};
  zx_lbsched lb{};
  zx_panels pn{};
  zx_frontstat fs{};
#if ZX_MULTI_PROCESS
  zx_dist d{};
#endif
};

template <class V>
inline pulled_view<V> view_pulls(kind_t k, analysis_result& r, zx_i64 n, const std::vector<zx_idx>& o) {
  pulled_view<V> v;
  const zx_wk_counts c = pulled_lengths<V>(k, r.params, n, o);
  for (int a = 0; a < ZX_WK_COUNT; ++a) {
    if (a == ZX_WK_I5 && !ZX_MULTI_PROCESS) continue;
    if (zx_i64(r.wk[a].size()) != c.bytes[a] || r.wk[a].empty()) return v;
  }
  const zx_kind lk = k == KIND_LU ? ZX_KIND_LU : ZX_KIND_LL;
  const zx_sizes s = pulled_sizes(r.params, n, o);
  v.sz = s;
  auto at = [&](int a) { return r.wk[a].data(); };
  zx_carve_i1<V>(lk, reinterpret_cast<zx_idx*>(at(ZX_WK_I1)), s.n, s.nnz, &v.ord, &v.ldu);
  zx_carve_r1<V>(lk, at(ZX_WK_R1), s.n, s.nnz, &v.sc, &v.ldu);
  zx_carve_i2(reinterpret_cast<zx_idx*>(at(ZX_WK_I2)), s.n, &v.t);
  zx_carve_l1(reinterpret_cast<zx_i64*>(at(ZX_WK_L1)), s.n, &v.lz);
  zx_carve_i3(reinterpret_cast<zx_idx*>(at(ZX_WK_I3)), s.ns, &v.t, &v.rs);
  zx_carve_i4<V>(reinterpret_cast<zx_idx*>(at(ZX_WK_I4)), s, &v.rs, &v.t, &v.lb, &v.ldu);
  zx_carve_l2(reinterpret_cast<zx_i64*>(at(ZX_WK_L2)), s.ns, &v.pn);
  zx_carve_d1(reinterpret_cast<double*>(at(ZX_WK_D1)), s.ns, &v.fs);
#if ZX_MULTI_PROCESS
  zx_carve_i5(reinterpret_cast<zx_i32*>(at(ZX_WK_I5)), s.K, s.ns, &v.d, &v.t);
  v.t.sndcap = static_cast<zx_i32>(r.params.sndcap());
  v.d.nbnd = static_cast<zx_i32>(r.params.nbnd());
#endif
  v.ldu.ldulen = static_cast<zx_idx>(r.params.ldulen());
  v.t.nsuper = static_cast<zx_idx>(s.ns);
  v.t.nofsub = s.NS;
  v.lz.lnzsize = r.params.lnzsize();
  v.fs.maxrow = static_cast<zx_idx>(r.params.maxrow());
  v.fs.maxblk = r.params.maxblk();
  v.sc.scaled = static_cast<zx_idx>(r.params.scaled());
  v.lb.lvldist = static_cast<zx_idx>(r.params.lvldist());
  v.lb.nlevel = static_cast<zx_idx>(r.params.nlevel());
  v.ok = true;
  return v;
}

// Typed view of element e of a pulled array.
template <class T> inline T wk_at(const std::vector<unsigned char>& a, zx_i64 e) {
  T x;
  std::memcpy(&x, a.data() + e * zx_i64(sizeof(T)), sizeof(T));
  return x;
}

// "" when p(1..n) and ip(1..n) are inverse permutations of 1..n, else where
// they are not.
inline std::string inverse_pair_fault(zx_i64 n, const zx_idx* p, const zx_idx* ip, const char* name) {
  for (zx_i64 j = 1; j <= n; ++j) {
    const zx_idx x = p[j - 1];
    if (x < 1 || x > n || ip[x - 1] != j)
      return std::string(name) + " not inverse at " + std::to_string(j);
  }
  return "";
}

// perm and iperm as pulled in wk_i1 (perm from element 2n in lu, 0 in ll and
// lc; iperm n+1 elements later) are inverse permutations of 1..n.
inline void expect_inverse_pair(const analysis_result& r, kind_t k, zx_i64 n) {
  const std::vector<unsigned char>& i1 = r.wk[ZX_WK_I1];
  const zx_i64 at = k == KIND_LU ? 2 * n : 0;
  ASSERT_GE(zx_i64(i1.size()), (at + 2 * (n + 1)) * zx_i64(sizeof(zx_idx)));
  std::vector<zx_idx> pair(static_cast<std::size_t>(2 * (n + 1)));
  std::memcpy(pair.data(), i1.data() + at * zx_i64(sizeof(zx_idx)), pair.size() * sizeof(zx_idx));
  EXPECT_EQ(inverse_pair_fault(n, pair.data(), pair.data() + (n + 1), "perm/iperm"), "");
}

// The lower triangle (row >= column) of a full compressed-row matrix, rows in
// order, entries of a row in stored order.
template <class V> inline kmat<V> lower_triangle(const kmat<V>& m, zx_idx base) {
  kmat<V> t;
  t.n = m.n;
  t.ptr.push_back(base);
  for (zx_idx i = 0; i < m.n; ++i) {
    for (zx_idx q = m.ptr[i] - base; q < m.ptr[i + 1] - base; ++q)
      if (m.ind[q] - base <= i) {
        t.ind.push_back(m.ind[q]);
        t.val.push_back(m.val[q]);
      }
    t.ptr.push_back(static_cast<zx_idx>(t.ind.size()) + base);
  }
  return t;
}

}  // namespace zxt

#endif  // ZX_ANALYSIS_FIXTURE_H
