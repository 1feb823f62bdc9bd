// Edge cases of the analyses, through the host calls: scaling and matching
// decisions, the width limit, the orderings, the panel maxima, the graph kept
// without the split, ll against lc, handles kept apart, malformed inputs, the
// release of stale work arrays and the zero fill. Every expectation is worked
// out by hand or by brute force from the input, never from the driver.
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zx_analysis_fixture.h"

namespace {

using zxt::kentry;
using zxt::kind_t;
using zxt::kmat;
using zxt::KIND_LC;
using zxt::KIND_LL;
using zxt::KIND_LU;

typedef std::vector<std::vector<kentry>> rows_t;
typedef std::vector<unsigned char> bytes_t;
typedef std::vector<zx_idx> codes;  // option values to run through

// ---------------------------------------------------------------------------
// Reading the pulled arrays by the work-array format.

// Element positions of the pieces of wk_i1 (lu carries mperm and imperm in
// front, ll and lc start with perm).
struct i1_pieces {
  zx_i64 mperm, imperm, perm, iperm, lduptr, lduind, ldupos, diagpos;
};
inline i1_pieces i1_of(kind_t k, zx_i64 n, zx_i64 nnz) {
  const zx_i64 m = k == KIND_LU ? 2 * n : 0;
  const zx_i64 ind = m + 3 * (n + 1);
  return {0, n, m, m + n + 1, m + 2 * (n + 1), ind, ind + nnz, ind + 2 * nnz};
}

// Byte positions of the pieces of wk_r1 (reals R, values V; lu carries s_ptr
// after s_ind).
struct r1_pieces {
  zx_i64 s_ind, s_ptr, valspare, diagscl, sval, lduscl;
};
template <class V> inline r1_pieces r1_of(kind_t k, zx_i64 n, zx_i64 nnz) {
  const zx_i64 R = sizeof(zx_real_t<V>), W = sizeof(V);
  const zx_i64 f = k == KIND_LU ? 2 : 1;  // real pieces in front of valspare
  return {0, k == KIND_LU ? n * R : -1, f * n * R, f * n * R + n * W, (f + 1) * n * R + n * W,
          (f + 1) * n * R + (n + nnz) * W};
}

template <class T> inline T at_byte(const bytes_t& a, zx_i64 byte) {
  T x;
  std::memcpy(&x, a.data() + byte, sizeof(T));
  return x;
}

inline bytes_t slice(const bytes_t& a, zx_i64 byte, zx_i64 len) {
  return bytes_t(a.begin() + byte, a.begin() + byte + len);
}

template <class T> inline bytes_t bytes_of(const std::vector<T>& v) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
  return bytes_t(p, p + v.size() * sizeof(T));
}

inline zx_idx i1_at(const zxt::analysis_result& r, zx_i64 e) {
  return zxt::wk_at<zx_idx>(r.wk[ZX_WK_I1], e);
}

// The n reals of wk_r1 from byte position at.
template <class V> inline std::vector<zx_real_t<V>> reals_at(const zxt::analysis_result& r, zx_i64 at, zx_i64 n) {
  std::vector<zx_real_t<V>> out;
  for (zx_i64 i = 0; i < n; ++i)
    out.push_back(at_byte<zx_real_t<V>>(r.wk[ZX_WK_R1], at + i * zx_i64(sizeof(zx_real_t<V>))));
  return out;
}

template <class V> inline double re_of(const V& v) {
  if constexpr (zx_is_complex<V>::value) return double(v.real());
  else return double(v);
}
template <class V> inline double im_of(const V& v) {
  if constexpr (zx_is_complex<V>::value) return double(v.imag());
  else return 0.0;
}

// Largest finite real of each real type, written out.
template <class R> inline R largest_finite() {
  return std::is_same<R, double>::value ? R(1.7976931348623157e308) : R(3.4028234663852886e38);
}

inline std::vector<zx_idx>& set(std::vector<zx_idx>& o, int k, zx_idx v) {
  o[static_cast<std::size_t>(k - 1)] = v;
  return o;
}

// Options of an analysis on npart parts: options(53) and, in the
// multi-process build, options(55).
inline std::vector<zx_idx> options_parts(zx_idx n, zx_idx base, zx_idx npart) {
  std::vector<zx_idx> o = zxt::analysis_options(n, base);
  set(o, OPT_NPART, npart);
  set(o, OPT_NPART_MP, npart);
  return o;
}

template <class V> inline std::vector<kind_t> kinds_of() {
  if (zx_is_complex<V>::value) return {KIND_LU, KIND_LL, KIND_LC};
  return {KIND_LU, KIND_LL};
}

// The kind's matrix of a full pattern: the whole matrix for lu, its lower
// triangle for ll and lc.
template <class V> inline kmat<V> for_kind(kind_t k, const kmat<V>& full, zx_idx base) {
  return k == KIND_LU ? full : zxt::lower_triangle(full, base);
}

inline void release(std::uint64_t h) {
  zxt::free_memory(h);
  zxt::finalize(h);
}

// Every work array and scratch array of the handle is gone, and a pull
// answers 64.
template <class V> inline void expect_nothing_held(std::uint64_t hv) {
  const zx_wk* w = zxt::record(hv)->wk;
  const void* arrays[ZX_WK_COUNT] = {w->wk_i1, w->wk_i2, w->wk_i3, w->wk_i4, w->wk_i5,
                                     w->wk_l1, w->wk_l2, w->wk_r1, w->wk_d1};
  for (int k = 0; k < ZX_WK_COUNT; ++k) {
    EXPECT_EQ(arrays[k], nullptr) << "work array " << k;
    EXPECT_EQ(w->bytes[k], 0) << "work array " << k;
  }
  EXPECT_EQ(w->wk_tmp->tmpw, nullptr);
  EXPECT_EQ(w->wk_tmp->tmpd, nullptr);
  unsigned char out[8];
  EXPECT_EQ(zxt::gp_of<V>().pull[ZX_WK_I1](0, &hv, 8, out, 8), ERR_INPUT);
}

// Every byte a handle holds: the record, its blocks, the options, the input
// arrays and the work arrays (pointer values included, so a replaced array
// shows as well as a changed one). The index and value arrays are taken with
// nnz entries, or with held entries where the caller knows better.
template <class V> inline bytes_t handle_bytes(std::uint64_t hv, zx_i64 held = -1) {
  hnd_solver* h = zxt::record(hv);
  bytes_t b;
  auto add = [&b](const void* p, zx_i64 len) {
    const unsigned char* q = static_cast<const unsigned char*>(p);
    if (q != nullptr && len > 0) b.insert(b.end(), q, q + len);
  };
  add(h, sizeof *h);
  add(h->a_matrix, sizeof(zx_a_matrix_t<void>));
  add(h->ldu, sizeof(zx_ldu_t<void>));
  add(h->rowstruct, sizeof(zx_rowstruct));
  add(h->lnzlayout, sizeof(zx_lnzlayout));
  add(h->sntree, sizeof(zx_sntree));
  add(h->lbsched, sizeof(zx_lbsched));
  add(h->ordering, sizeof(zx_ordering));
  add(h->scaling, ZX_SCALING_BYTES);
  add(h->panels, sizeof(zx_panels));
  add(h->frontstat, sizeof(zx_frontstat));
  add(h->wk, sizeof(zx_wk));
  add(h->wk->wk_tmp, sizeof(zx_wk_tmp));
  add(h->options, ZX_NOPTIONS * sizeof(zx_idx));
#if ZX_MULTI_PROCESS
  add(h->dist, sizeof(zx_dist));
#endif
  const zx_a_matrix_t<V>* a = zx_a_matrix_of<V>(h);
  if (a->n >= 0) add(a->a_ptr, (zx_i64(a->n) + 1) * zx_i64(sizeof(zx_idx)));
  const zx_i64 nnz = held >= 0 ? held : zx_i64(a->nnz);
  if (nnz >= 0) {
    add(a->a_ind, nnz * zx_i64(sizeof(zx_idx)));
    add(a->a_val, nnz * zx_i64(sizeof(V)));
  }
  const zx_wk* w = h->wk;
  const void* arrays[ZX_WK_COUNT] = {w->wk_i1, w->wk_i2, w->wk_i3, w->wk_i4, w->wk_i5,
                                     w->wk_l1, w->wk_l2, w->wk_r1, w->wk_d1};
  for (int k = 0; k < ZX_WK_COUNT; ++k) add(arrays[k], w->bytes[k]);
  return b;
}

// Objects the dynamic loader has mapped into this process so far (a count
// that only grows): a library loaded and closed again still adds one.
int note_adds(struct dl_phdr_info* info, std::size_t, void* data) {
  *static_cast<unsigned long long*>(data) = info->dlpi_adds;
  return 1;
}
inline unsigned long long loader_adds() {
  unsigned long long adds = 0;
  dl_iterate_phdr(note_adds, &adds);
  return adds;
}

// For split entry e (0 .. ldulen-1) of an ll or lc analysis: true when it is
// mirrored, that is when its new column lies left of its new row.
template <class V>
inline std::vector<bool> mirrored_entries(const kmat<V>& m, zx_idx base, const zxt::analysis_result& r) {
  const i1_pieces P = i1_of(KIND_LL, m.n, zx_i64(m.ind.size()));
  std::vector<zx_i64> row_of(m.ind.size());
  for (zx_idx i = 0; i < m.n; ++i)
    for (zx_idx k = m.ptr[i] - base; k < m.ptr[i + 1] - base; ++k) row_of[k] = i + 1;
  auto iperm = [&](zx_i64 x) { return i1_at(r, P.iperm + x - 1); };
  std::vector<bool> out;
  for (zx_i64 e = 0; e < r.params.ldulen(); ++e) {
    const zx_idx k = i1_at(r, P.ldupos + e);
    out.push_back(iperm(m.ind[k] - base + 1) < iperm(row_of[k]));
  }
  return out;
}

// The row list of each supernode, from a pulled wk_i4.
inline std::vector<std::vector<zx_idx>> row_lists(const zxt::analysis_result& r) {
  const zx_i64 ns = r.params.nsuper();
  std::vector<std::vector<zx_idx>> out;
  for (zx_i64 s = 0; s < ns; ++s) {
    std::vector<zx_idx> l;
    const zx_idx a = zxt::wk_at<zx_idx>(r.wk[ZX_WK_I4], s), b = zxt::wk_at<zx_idx>(r.wk[ZX_WK_I4], s + 1);
    for (zx_idx p = a; p < b; ++p) l.push_back(zxt::wk_at<zx_idx>(r.wk[ZX_WK_I4], ns + 1 + p - 1));
    out.push_back(l);
  }
  return out;
}

// Supernode widths from the pulled xsuper (wk_i2 from element n).
inline std::vector<zx_i64> widths(const zxt::analysis_result& r, zx_i64 n) {
  std::vector<zx_i64> w;
  for (zx_i64 s = 0; s < r.params.nsuper(); ++s)
    w.push_back(zxt::wk_at<zx_idx>(r.wk[ZX_WK_I2], n + s + 1) - zxt::wk_at<zx_idx>(r.wk[ZX_WK_I2], n + s));
  return w;
}

inline void expect_same_results(const zxt::analysis_result& a, const zxt::analysis_result& b,
                                const std::string& what) {
  ASSERT_EQ(a.status, b.status) << what;
  for (int k = 0; k < 12; ++k) EXPECT_EQ(a.params.v[k], b.params.v[k]) << what << " params " << k;
  for (int k = 0; k < ZX_WK_COUNT; ++k) EXPECT_TRUE(a.wk[k] == b.wk[k]) << what << " work array " << k;
}

// A dense matrix of order n: 1 off the diagonal, n on it.
template <class V> inline kmat<V> dense(zx_idx n, zx_idx base) {
  rows_t rows(static_cast<std::size_t>(n));
  for (zx_idx i = 0; i < n; ++i)
    for (zx_idx j = 0; j < n; ++j) rows[i].push_back({j + 1, i == j ? double(n) : 1.0, 0.0});
  return zxt::make_kmat<V>(rows, base);
}

template <class V> class AnalysisEdges : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisEdges, zxt::all_precs);

typedef ::testing::Types<zx_cd, zx_cs> complex_precs;
template <class V> class AnalysisEdgesComplex : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisEdgesComplex, complex_precs);

typedef ::testing::Types<double, float> real_precs;
template <class V> class AnalysisEdgesReal : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisEdgesReal, real_precs);

// ---------------------------------------------------------------------------
// Scaling and matching.

// options(5) = 1027: no equilibration; lu runs no matching under options(4)
// 1021 (or off), and the values are copied byte for byte. The cycle has a
// single perfect matching, not the identity, so options(4) = 1022 shows that
// the pattern would move.
TYPED_TEST(AnalysisEdges, ScalingOffLeavesLuUnmatched) {
  typedef TypeParam V;
  for (zx_idx base : {0, 1}) {
    const kmat<V> m = zxt::make_kmat<V>({{{2, 2.0, 1.0}}, {{3, 3.0, -1.0}}, {{1, 5.0, 0.5}}}, base);
    const i1_pieces P = i1_of(KIND_LU, 3, 3);
    const r1_pieces Q = r1_of<V>(KIND_LU, 3, 3);
    for (zx_idx o4 : codes{MATCH_AUTO, 0, MATCH_ON}) {
      std::vector<zx_idx> o = zxt::analysis_options(3, base);
      set(o, OPT_SCALING, SCALE_OFF);
      set(o, OPT_MATCHING, o4);
      zxt::analysis_result r = zxt::run_analysis<V>(KIND_LU, m, o);
      ASSERT_EQ(r.status, 0) << "options(4) " << o4;
      EXPECT_EQ(r.params.scaled(), 0);
      EXPECT_TRUE(slice(r.wk[ZX_WK_R1], Q.sval, 3 * sizeof(V)) == bytes_of(m.val));
      const std::vector<zx_idx> mperm = {i1_at(r, P.mperm), i1_at(r, P.mperm + 1), i1_at(r, P.mperm + 2)};
      const std::vector<zx_idx> imperm = {i1_at(r, P.imperm), i1_at(r, P.imperm + 1), i1_at(r, P.imperm + 2)};
      if (o4 == MATCH_ON) {
        EXPECT_EQ(mperm, (std::vector<zx_idx>{2, 3, 1}));
        EXPECT_EQ(imperm, (std::vector<zx_idx>{3, 1, 2}));
      } else {
        EXPECT_EQ(mperm, (std::vector<zx_idx>{1, 2, 3})) << "options(4) " << o4;
        EXPECT_EQ(imperm, (std::vector<zx_idx>{1, 2, 3})) << "options(4) " << o4;
      }
    }
  }
}

// options(5) = 1027 for ll and lc: s_ind null, the values copied, and the
// split carries the factor 1 (-1 on the mirrored entries of lc).
TYPED_TEST(AnalysisEdges, ScalingOffSymmetric) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  for (zx_idx base : {0, 1}) {
    const kmat<V> low = zxt::lower_triangle(zxt::kmat_from_csr<V>(zxt::grid_pattern(3, 3), base), base);
    const zx_i64 n = low.n, nnz = zx_i64(low.ind.size());
    for (kind_t k : kinds_of<V>()) {
      if (k == KIND_LU) continue;
      std::vector<zx_idx> o = zxt::analysis_options(low.n, base);
      set(o, OPT_SCALING, SCALE_OFF);
      std::uint64_t h = 0;
      zxt::analysis_result r = zxt::run_analysis<V>(k, low, o, false, &h);
      ASSERT_EQ(r.status, 0);
      EXPECT_EQ(r.params.scaled(), 0);
      EXPECT_EQ(zx_scaling_of<V>(zxt::record(h))->s_ind, nullptr);
      const r1_pieces Q = r1_of<V>(k, n, nnz);
      EXPECT_TRUE(slice(r.wk[ZX_WK_R1], Q.sval, nnz * zx_i64(sizeof(V))) == bytes_of(low.val));
      const std::vector<bool> mir = mirrored_entries(low, base, r);
      ASSERT_EQ(zx_i64(mir.size()), nnz - n);
      const std::vector<R> scl = reals_at<V>(r, Q.lduscl, nnz - n);
      for (zx_i64 e = 0; e < nnz - n; ++e)
        EXPECT_EQ(scl[e], k == KIND_LC && mir[e] ? R(-1) : R(1)) << zxt::kind_name(k) << " entry " << e;
      for (R d : reals_at<V>(r, Q.diagscl, n)) EXPECT_EQ(d, R(1));
      release(h);
    }
  }
}

// A failed equilibration: any options(5) but 1026 and 1027 goes on unscaled,
// with cnd_ind the largest finite real, the values copied and the factor
// pieces as the equilibration left them; ll and lc null only the s_ind
// field. options(5) = 1026 ends with 16 and nothing held. The cases:
// - lu, an all-zero column (maxima 4, 0, 9): the column pass fails, s_ind
//   keeps the maxima and s_ptr its zeros;
// - lu, a zero row under columns that all hold a positive entry: the row
//   pass fails, s_ind keeps the final factors (1/4, 1/2, 1/8) and s_ptr the
//   row maxima of the column-scaled magnitudes (1, 0, 1);
// - ll and lc, a row and column holding only zeros: the piece keeps the
//   square roots of the maxima (2, 0, 3).
TYPED_TEST(AnalysisEdges, EquilibrationFailure) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  struct failure_case {
    bool lu;
    rows_t rows;
    std::vector<R> s_ind, s_ptr;
  };
  const std::vector<failure_case> cases = {
      {true,
       {{{1, 4.0, 0.0}, {2, 0.0, 0.0}}, {{2, 0.0, 0.0}, {3, 2.0, 0.0}}, {{1, 1.0, 0.0}, {3, 9.0, 0.0}}},
       {4, 0, 9},
       {0, 0, 0}},
      {true, {{{1, 4.0, 0.0}, {2, 2.0, 0.0}}, {{1, 0.0, 0.0}}, {{3, 8.0, 0.0}}}, {R(0.25), R(0.5), R(0.125)}, {1, 0, 1}},
      {false, {{{1, 4.0, 0.0}}, {{1, 0.0, 0.0}, {2, 0.0, 0.0}}, {{3, 9.0, 0.0}}}, {2, 0, 3}, {}}};
  for (zx_idx base : {0, 1}) {
    for (const failure_case& c : cases) {
      const kmat<V> m = zxt::make_kmat<V>(c.rows, base);
      const zx_i64 nnz = zx_i64(m.ind.size());
      for (kind_t k : kinds_of<V>()) {
        if ((k == KIND_LU) != c.lu) continue;
        const r1_pieces Q = r1_of<V>(k, 3, nnz);
        for (zx_idx o5 : codes{0, MATCH_AUTO, 7, 1025, SCALE_ON}) {
          std::vector<zx_idx> o = zxt::analysis_options(3, base);
          set(o, OPT_SCALING, o5);
          std::uint64_t h = 0;
          zxt::analysis_result r = zxt::run_analysis<V>(k, m, o, false, &h);
          if (o5 == SCALE_ON) {
            EXPECT_EQ(r.status, ERR_SCALING);
            expect_nothing_held<V>(h);
            release(h);
            continue;
          }
          ASSERT_EQ(r.status, 0) << zxt::kind_name(k) << " options(5) " << o5;
          EXPECT_EQ(r.params.scaled(), 0);
          const zx_scaling_t<R>* sc = zx_scaling_of<V>(zxt::record(h));
          EXPECT_EQ(sc->cnd_ind, largest_finite<R>());
          EXPECT_TRUE(slice(r.wk[ZX_WK_R1], Q.sval, nnz * zx_i64(sizeof(V))) == bytes_of(m.val));
          EXPECT_EQ(reals_at<V>(r, Q.s_ind, 3), c.s_ind);
          if (c.lu) {
            EXPECT_EQ(reals_at<V>(r, Q.s_ptr, 3), c.s_ptr);
          } else {
            EXPECT_EQ(sc->s_ind, nullptr);
          }
          release(h);
        }
      }
    }
  }
}

// Ratios exactly 0.1 in the real type are not below the threshold. Column
// maxima 1 and 10 give cnd_ind = 1/10; the second row, column-scaled, has
// maximum 0.1 against 1 for the first, so cnd_ptr = 0.1. A row maximum of
// 0.05, or a column ratio of 1/20, tips the decision.
TYPED_TEST(AnalysisEdges, RatiosAtThresholdLu) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  struct ratio_case {
    rows_t rows;
    R cnd_ind, cnd_ptr;
    bool scaled;
  };
  const std::vector<ratio_case> cases = {
      {{{{1, 1.0, 0.0}, {2, 10.0, 0.0}}, {{1, 0.1, 0.0}, {2, 1.0, 0.0}}}, R(0.1), R(0.1), false},
      {{{{1, 1.0, 0.0}, {2, 10.0, 0.0}}, {{1, 0.05, 0.0}, {2, 0.5, 0.0}}}, R(0.1), R(0.05), true},
      {{{{1, 1.0, 0.0}, {2, 20.0, 0.0}}, {{1, 1.0, 0.0}, {2, 1.0, 0.0}}}, R(0.05), R(1), true}};
  for (zx_idx base : {0, 1}) {
    for (const ratio_case& c : cases) {
      const kmat<V> m = zxt::make_kmat<V>(c.rows, base);
      const r1_pieces Q = r1_of<V>(KIND_LU, 2, 4);
      std::uint64_t h = 0;
      zxt::analysis_result r = zxt::run_analysis<V>(KIND_LU, m, zxt::analysis_options(2, base), false, &h);
      ASSERT_EQ(r.status, 0);
      const zx_scaling_t<R>* sc = zx_scaling_of<V>(zxt::record(h));
      EXPECT_EQ(sc->cnd_ind, c.cnd_ind);
      EXPECT_EQ(sc->cnd_ptr, c.cnd_ptr);
      EXPECT_EQ(r.params.scaled(), c.scaled ? 1 : 0);
      const std::vector<R> s_col = reals_at<V>(r, Q.s_ind, 2), s_row = reals_at<V>(r, Q.s_ptr, 2);
      if (!c.scaled) {
        EXPECT_TRUE(slice(r.wk[ZX_WK_R1], Q.sval, 4 * sizeof(V)) == bytes_of(m.val));
        // The pieces keep the factors the equilibration computed.
        EXPECT_EQ(s_col, (std::vector<R>{1, R(1) / R(10)}));
        EXPECT_EQ(s_row, (std::vector<R>{1, R(1) / R(0.1)}));
      }
      for (zx_idx i = 0; i < 2; ++i)
        for (zx_idx k = m.ptr[i] - base; k < m.ptr[i + 1] - base; ++k) {
          const V v = at_byte<V>(r.wk[ZX_WK_R1], Q.sval + k * zx_i64(sizeof(V)));
          const R sj = c.scaled ? s_col[m.ind[k] - base] : R(1), si = c.scaled ? s_row[i] : R(1);
          EXPECT_EQ(re_of(v), double(R(re_of(m.val[k]) * sj) * si));
        }
      release(h);
    }
  }
}

// ll and lc: diag(1, 100) has roots 1 and 10, so scond = 0.1 exactly: not
// scaled, s_ind null. diag(1, 400) gives 0.05: scaled.
TYPED_TEST(AnalysisEdges, RatioAtThresholdSymmetric) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  for (zx_idx base : {0, 1}) {
    for (double d : {100.0, 400.0}) {
      const kmat<V> m = zxt::make_kmat<V>({{{1, 1.0, 0.0}}, {{2, d, 0.0}}}, base);
      for (kind_t k : kinds_of<V>()) {
        if (k == KIND_LU) continue;
        std::uint64_t h = 0;
        zxt::analysis_result r = zxt::run_analysis<V>(k, m, zxt::analysis_options(2, base), false, &h);
        ASSERT_EQ(r.status, 0);
        const zx_scaling_t<R>* sc = zx_scaling_of<V>(zxt::record(h));
        EXPECT_EQ(sc->cnd_ind, d == 100.0 ? R(0.1) : R(0.05));
        const bool scaled = d != 100.0;
        EXPECT_EQ(r.params.scaled(), scaled ? 1 : 0);
        EXPECT_EQ(sc->s_ind == nullptr, !scaled);
        const r1_pieces Q = r1_of<V>(k, 2, 2);
        // The piece keeps the factors either way.
        EXPECT_EQ(reals_at<V>(r, Q.s_ind, 2), (std::vector<R>{1, R(1) / R(std::sqrt(d))}));
        if (!scaled) {
          EXPECT_TRUE(slice(r.wk[ZX_WK_R1], Q.sval, 2 * sizeof(V)) == bytes_of(m.val));
        } else {
          EXPECT_EQ(re_of(at_byte<V>(r.wk[ZX_WK_R1], Q.sval + zx_i64(sizeof(V)))), 1.0);
        }
        release(h);
      }
    }
  }
}

// diag(4, 1) with options(5) = 1026: s = (1/2, 1), the scaled diagonal (1, 1)
// and its split factors s(i)^2 = (1/4, 1).
TYPED_TEST(AnalysisEdges, DiagonalFourOneScaledSymmetric) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  for (zx_idx base : {0, 1}) {
    const kmat<V> m = zxt::make_kmat<V>({{{1, 4.0, 0.0}}, {{2, 1.0, 0.0}}}, base);
    for (kind_t k : kinds_of<V>()) {
      if (k == KIND_LU) continue;
      std::vector<zx_idx> o = zxt::analysis_options(2, base);
      set(o, OPT_SCALING, SCALE_ON);
      std::uint64_t h = 0;
      zxt::analysis_result r = zxt::run_analysis<V>(k, m, o, false, &h);
      ASSERT_EQ(r.status, 0);
      EXPECT_EQ(r.params.scaled(), 1);
      const zx_scaling_t<R>* sc = zx_scaling_of<V>(zxt::record(h));
      EXPECT_EQ(static_cast<const void*>(sc->s_ind), zxt::record(h)->wk->wk_r1);
      EXPECT_EQ(sc->cnd_ind, R(0.5));
      const r1_pieces Q = r1_of<V>(k, 2, 2);
      EXPECT_EQ(reals_at<V>(r, Q.s_ind, 2), (std::vector<R>{R(0.5), 1}));
      for (zx_i64 i = 0; i < 2; ++i) {
        const V v = at_byte<V>(r.wk[ZX_WK_R1], Q.sval + i * zx_i64(sizeof(V)));
        EXPECT_EQ(re_of(v), 1.0);
        EXPECT_EQ(im_of(v), 0.0);
      }
      // Pivot p is input row perm(p).
      const i1_pieces P = i1_of(k, 2, 2);
      const std::vector<R> sq = {R(0.25), 1};
      EXPECT_EQ(reals_at<V>(r, Q.diagscl, 2), (std::vector<R>{sq[i1_at(r, P.perm) - 1], sq[i1_at(r, P.perm + 1) - 1]}));
      release(h);
    }
  }
}

// An empty row with options(5) = 1027 and options(4) = 1022: the matching
// fails, 32, and nothing stays allocated.
TYPED_TEST(AnalysisEdges, EmptyRowUnderMatching) {
  typedef TypeParam V;
  for (zx_idx base : {0, 1}) {
    const kmat<V> m = zxt::make_kmat<V>({{{1, 1.0, 0.0}}, {}, {{1, 2.0, 0.0}, {3, 3.0, 0.0}}}, base);
    std::vector<zx_idx> o = zxt::analysis_options(3, base);
    set(o, OPT_SCALING, SCALE_OFF);
    set(o, OPT_MATCHING, MATCH_ON);
    std::uint64_t h = 0;
    zxt::analysis_result r = zxt::run_analysis<V>(KIND_LU, m, o, false, &h);
    EXPECT_EQ(r.status, ERR_MATCHING);
    expect_nothing_held<V>(h);
    release(h);
  }
}

// ---------------------------------------------------------------------------
// Supernodes, orderings and panel maxima.

// The width limit: options(12) when at least 1, else 128 when options(53) > 4
// and 96 otherwise, in every build. A dense matrix of order 130 is one
// supernode of 130 columns, cut into full-width pieces and a remainder.
TYPED_TEST(AnalysisEdges, WidthLimit) {
  typedef TypeParam V;
  struct width_case {
    zx_idx o12, o53;
    std::vector<zx_i64> widths;
  };
  const std::vector<width_case> cases = {{0, 5, {128, 2}}, {0, 4, {96, 34}}, {200, 1, {130}},
                                         {-1, 4, {96, 34}}, {100, 5, {100, 30}}};
  const kmat<V> full = dense<V>(130, 0);
  for (kind_t k : {KIND_LU, KIND_LL}) {
    const kmat<V> m = for_kind(k, full, 0);
    for (const width_case& c : cases) {
      std::vector<zx_idx> o = zxt::analysis_options(130, 0);
      set(o, OPT_SNWIDTH, c.o12);
      set(o, OPT_NPART, c.o53);
      zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
      ASSERT_EQ(r.status, 0) << c.o12 << " " << c.o53;
      EXPECT_EQ(widths(r, 130), c.widths) << zxt::kind_name(k) << " options(12) " << c.o12 << " options(53) " << c.o53;
    }
  }
}

// options(3) = 1019: the identity before the symbolic initialisation, whose
// postorders leave a chain in place: the arrow whose first row and column are
// full eliminates into a chain, so perm and iperm stay the identity (any
// fill-reducing ordering moves vertex 1 away from the front). The entries n+1
// keep the zero fill, and the METIS library is never loaded: the loader maps
// nothing new, while options(3) = 1018 does.
TYPED_TEST(AnalysisEdges, NaturalOrderingLoadsNothing) {
  typedef TypeParam V;
  const zx_idx n = 6;
  rows_t rows(n);
  for (zx_idx j = 1; j <= n; ++j) rows[0].push_back({j, j == 1 ? 10.0 : 1.0, 0.0});
  for (zx_idx i = 2; i <= n; ++i) rows[i - 1] = {{1, 1.0, 0.0}, {i, 4.0, 0.0}};
  const kmat<V> full = zxt::make_kmat<V>(rows, 1);
  for (kind_t k : kinds_of<V>()) {
    const kmat<V> m = for_kind(k, full, 1);
    const i1_pieces P = i1_of(k, n, zx_i64(m.ind.size()));
    for (zx_idx o3 : codes{ORDER_NATURAL, ORDER_AMD, ORDER_METIS}) {
      std::vector<zx_idx> o = zxt::analysis_options(n, 1);
      set(o, OPT_ORDERING, o3);
      const unsigned long long before = loader_adds();
      zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
      const unsigned long long after = loader_adds();
      ASSERT_EQ(r.status, 0) << zxt::kind_name(k) << " options(3) " << o3;
      std::vector<zx_idx> perm, iperm;
      for (zx_idx j = 0; j < n; ++j) {
        perm.push_back(i1_at(r, P.perm + j));
        iperm.push_back(i1_at(r, P.iperm + j));
      }
      const std::vector<zx_idx> identity = {1, 2, 3, 4, 5, 6};
      if (o3 == ORDER_NATURAL) {
        EXPECT_EQ(perm, identity) << zxt::kind_name(k);
        EXPECT_EQ(iperm, identity) << zxt::kind_name(k);
        EXPECT_EQ(after, before) << "a library was loaded";
      } else {
        EXPECT_NE(perm, identity) << zxt::kind_name(k) << " options(3) " << o3;
      }
      if (o3 == ORDER_METIS) {
        EXPECT_GT(after, before);
      }
      if (o3 != ORDER_AMD) {
        EXPECT_EQ(i1_at(r, P.perm + n), 0);
        EXPECT_EQ(i1_at(r, P.iperm + n), 0);
      }
    }
  }
}

// Panel maxima from supernodes of different shapes (natural ordering, width
// limit 2). Lower triangle entries (3,1), (4,1), (3,2), (5,2), (6,2):
// columns 1 and 2 are leaves below 3 with counts 3 and 4; columns 3..6 form a
// dense chain, one supernode of 4 columns cut into {3,4} and {5,6}. The
// reassembly hands column 1's rows 3, 4 to its higher sibling 2, whose list
// becomes 2,3,4,5,6. Lengths 3, 5, 4, 2 by widths 1, 1, 2, 2: maxrow 5 (the
// enlarged single column), maxblk 8 (the wide piece).
//
// A supernode of 5 rows and width 1 beside one of 3 rows and width 2 as the
// only extremes does not come out of a whole analysis: 5 rows in a column's
// list need a column with 4 rows above it, and the chain that follows merges
// a column of count 4 with its parent into a piece of at least 2 columns and
// 4 rows.
TYPED_TEST(AnalysisEdges, PanelMaxima) {
  typedef TypeParam V;
  const rows_t low = {{{1, 4.0, 0.0}},
                      {{2, 4.0, 0.0}},
                      {{1, 1.0, 0.0}, {2, 1.0, 0.0}, {3, 4.0, 0.0}},
                      {{1, 1.0, 0.0}, {4, 4.0, 0.0}},
                      {{2, 1.0, 0.0}, {5, 4.0, 0.0}},
                      {{2, 1.0, 0.0}, {6, 4.0, 0.0}}};
  rows_t sym = low;
  for (std::size_t i = 0; i < low.size(); ++i)
    for (const kentry& e : low[i])
      if (e.col != std::int64_t(i + 1)) sym[static_cast<std::size_t>(e.col - 1)].push_back({std::int64_t(i + 1), e.re, e.im});
  for (kind_t k : kinds_of<V>()) {
    const kmat<V> m = zxt::make_kmat<V>(k == KIND_LU ? sym : low, 0);
    std::vector<zx_idx> o = zxt::analysis_options(6, 0);
    set(o, OPT_ORDERING, ORDER_NATURAL);
    set(o, OPT_SNWIDTH, 2);
    zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
    ASSERT_EQ(r.status, 0) << zxt::kind_name(k);
    EXPECT_EQ(widths(r, 6), (std::vector<zx_i64>{1, 1, 2, 2})) << zxt::kind_name(k);
    std::vector<zx_i64> lengths;
    for (const std::vector<zx_idx>& l : row_lists(r)) lengths.push_back(zx_i64(l.size()));
    EXPECT_EQ(lengths, (std::vector<zx_i64>{3, 5, 4, 2})) << zxt::kind_name(k);
    EXPECT_EQ(r.params.maxrow(), 5) << zxt::kind_name(k);
    EXPECT_EQ(r.params.maxblk(), 8) << zxt::kind_name(k);
  }
}

// A panel of more than 2^31 entries from a small input: the arrow whose first
// row and column are full fills in completely, and with the width limit at n
// the whole factor is one supernode of n columns and n rows. maxblk = n^2
// (2^31 + 4633 for n = 46341) in every build.
TYPED_TEST(AnalysisEdges, PanelMaximumPastTwoToThe31) {
  typedef TypeParam V;
  const zx_idx n = 46341;
  rows_t rows(n);
  for (zx_idx j = 1; j <= n; ++j) rows[0].push_back({j, j == 1 ? double(n) : 1.0, 0.0});
  for (zx_idx i = 2; i <= n; ++i) rows[i - 1] = {{1, 1.0, 0.0}, {i, 4.0, 0.0}};
  const kmat<V> full = zxt::make_kmat<V>(rows, 0);
  for (kind_t k : {KIND_LU, KIND_LL}) {
    std::vector<zx_idx> o = zxt::analysis_options(n, 0);
    set(o, OPT_ORDERING, ORDER_NATURAL);
    set(o, OPT_SNWIDTH, n);
    zxt::analysis_result r = zxt::run_analysis<V>(k, for_kind(k, full, 0), o);
    ASSERT_EQ(r.status, 0) << zxt::kind_name(k);
    EXPECT_EQ(r.params.nsuper(), 1);
    EXPECT_EQ(r.params.maxrow(), n);
    EXPECT_EQ(r.params.maxblk(), zx_i64(n) * n) << zxt::kind_name(k);
    EXPECT_EQ(r.params.lnzsize(), zx_i64(n) * n);
  }
}

// A diagonal matrix: every column its own supernode (the splitting ends with
// nsuper = n, the case in which the new first columns reach element n of the
// scratch), every list one row, the layout one entry per column.
TYPED_TEST(AnalysisEdges, DiagonalMatrix) {
  typedef TypeParam V;
  const zx_idx n = 7;
  rows_t rows(n);
  for (zx_idx i = 0; i < n; ++i) rows[i] = {{i + 1, double(i + 2), 0.0}};
  const kmat<V> m = zxt::make_kmat<V>(rows, 1);
  for (kind_t k : kinds_of<V>()) {
    zxt::analysis_result r = zxt::run_analysis<V>(k, m, zxt::analysis_options(n, 1));
    ASSERT_EQ(r.status, 0) << zxt::kind_name(k);
    EXPECT_EQ(r.params.nsuper(), n);
    EXPECT_EQ(r.params.nofsub(), n);
    EXPECT_EQ(r.params.lnzsize(), n);
    EXPECT_EQ(r.params.maxrow(), 1);
    EXPECT_EQ(r.params.maxblk(), 1);
    EXPECT_EQ(widths(r, n), std::vector<zx_i64>(n, 1));
    const std::vector<std::vector<zx_idx>> lists = row_lists(r);
    for (zx_idx s = 0; s < n; ++s) EXPECT_EQ(lists[s], std::vector<zx_idx>{s + 1});
    for (zx_idx c = 0; c <= n; ++c) EXPECT_EQ(zxt::wk_at<zx_i64>(r.wk[ZX_WK_L1], c), c + 1);
  }
}

// ---------------------------------------------------------------------------
// The split, or the graph kept without it.

// The off-diagonal graph of a pattern, brute force: for lu every neighbour
// once (pattern plus transpose), for ll and lc one entry per stored
// off-diagonal entry on each side.
template <class V> std::vector<std::vector<zx_idx>> graph_of(kind_t k, const kmat<V>& m, zx_idx base) {
  std::vector<std::vector<zx_idx>> g(static_cast<std::size_t>(m.n));
  for (zx_idx i = 0; i < m.n; ++i)
    for (zx_idx q = m.ptr[i] - base; q < m.ptr[i + 1] - base; ++q) {
      const zx_idx j = m.ind[q] - base;
      if (j == i) continue;
      g[i].push_back(j + 1);
      g[j].push_back(i + 1);
    }
  for (std::vector<zx_idx>& l : g) {
    std::sort(l.begin(), l.end());
    if (k == KIND_LU) l.erase(std::unique(l.begin(), l.end()), l.end());
  }
  return g;
}

// options(54) != 0: the multi-process build skips the split, so ldulen is
// adjlen and lduptr, lduind hold the graph, while ldupos, diagpos and the
// factors keep the zero fill; the single-process builds split regardless
// (ldulen = the off-diagonal entries). The lu input is one triangle with a
// repeated entry, so that adjlen and the split length differ.
TYPED_TEST(AnalysisEdges, NoSplitKeepsTheGraph) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  for (zx_idx base : {0, 1}) {
    kmat<V> low = zxt::lower_triangle(zxt::kmat_from_csr<V>(zxt::grid_pattern(4, 3), base), base);
    for (kind_t k : kinds_of<V>()) {
      const kmat<V>& m = low;
      const zx_i64 n = m.n, nnz = zx_i64(m.ind.size());
      const std::vector<std::vector<zx_idx>> g = graph_of(k, m, base);
      zx_i64 adjlen = 0;
      for (const auto& l : g) adjlen += zx_i64(l.size());
      for (zx_idx o54 : {0, 1}) {
        std::vector<zx_idx> o = zxt::analysis_options(m.n, base);
        set(o, OPT_NOSPLIT, o54);
        zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
        ASSERT_EQ(r.status, 0);
        const i1_pieces P = i1_of(k, n, nnz);
        const r1_pieces Q = r1_of<V>(k, n, nnz);
        if (!(ZX_MULTI_PROCESS && o54 != 0)) {
          EXPECT_EQ(r.params.ldulen(), nnz - n) << zxt::kind_name(k);
          continue;
        }
        ASSERT_EQ(r.params.ldulen(), adjlen) << zxt::kind_name(k);
        EXPECT_EQ(i1_at(r, P.lduptr), 1);
        for (zx_i64 v = 0; v < n; ++v) {
          const zx_idx a = i1_at(r, P.lduptr + v), b = i1_at(r, P.lduptr + v + 1);
          std::vector<zx_idx> l;
          for (zx_idx p = a; p < b; ++p) l.push_back(i1_at(r, P.lduind + p - 1));
          std::sort(l.begin(), l.end());
          EXPECT_EQ(l, g[v]) << zxt::kind_name(k) << " vertex " << v + 1;
        }
        // The graph runs from lduind on into ldupos; past it nothing is written.
        for (zx_i64 e = std::max<zx_i64>(adjlen - nnz, 0); e < nnz; ++e) EXPECT_EQ(i1_at(r, P.ldupos + e), 0);
        for (zx_i64 e = 0; e < n; ++e) EXPECT_EQ(i1_at(r, P.diagpos + e), 0);
        for (R x : reals_at<V>(r, Q.diagscl, n)) EXPECT_EQ(x, R(0));
        const zx_i64 room = (zx_i64(r.wk[ZX_WK_R1].size()) - Q.lduscl) / zx_i64(sizeof(R));
        for (R x : reals_at<V>(r, Q.lduscl, room)) EXPECT_EQ(x, R(0));
      }
    }
  }
}

// The same complex triangle as ll and as lc, unscaled and scaled: every
// output identical but the factor of the mirrored entries, negated in lc.
TYPED_TEST(AnalysisEdgesComplex, LlAndLcDifferInMirroredFactorsOnly) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  for (zx_idx base : {0, 1}) {
    kmat<V> low = zxt::lower_triangle(zxt::kmat_from_csr<V>(zxt::grid_pattern(5, 4), base), base);
    for (std::size_t q = 0; q < low.val.size(); ++q)
      low.val[q] = zxt::make_val<V>(1.0 + double(q % 7) * 3.0, double(q % 5) - 2.0);
    const zx_i64 n = low.n, nnz = zx_i64(low.ind.size());
    const r1_pieces Q = r1_of<V>(KIND_LL, n, nnz);
    for (zx_idx o5 : codes{0, SCALE_ON}) {
      std::vector<zx_idx> o = zxt::analysis_options(low.n, base);
      set(o, OPT_SCALING, o5);
      const zxt::analysis_result ll = zxt::run_analysis<V>(KIND_LL, low, o);
      const zxt::analysis_result lc = zxt::run_analysis<V>(KIND_LC, low, o);
      ASSERT_EQ(ll.status, 0);
      ASSERT_EQ(lc.status, 0);
      EXPECT_EQ(ll.params.scaled(), o5 == SCALE_ON ? 1 : 0);
      for (int k = 0; k < 12; ++k) EXPECT_EQ(ll.params.v[k], lc.params.v[k]);
      for (int k = 0; k < ZX_WK_COUNT; ++k)
        if (k != ZX_WK_R1) {
          EXPECT_TRUE(ll.wk[k] == lc.wk[k]) << "work array " << k;
        }
      ASSERT_EQ(ll.wk[ZX_WK_R1].size(), lc.wk[ZX_WK_R1].size());
      EXPECT_TRUE(slice(ll.wk[ZX_WK_R1], 0, Q.lduscl) == slice(lc.wk[ZX_WK_R1], 0, Q.lduscl));
      const std::vector<bool> mir = mirrored_entries(low, base, ll);
      const zx_i64 len = ll.params.ldulen();
      const std::vector<R> a = reals_at<V>(ll, Q.lduscl, len), b = reals_at<V>(lc, Q.lduscl, len);
      zx_i64 mirrored = 0;
      for (zx_i64 e = 0; e < len; ++e) {
        EXPECT_EQ(b[e], mir[e] ? -a[e] : a[e]) << "entry " << e;
        mirrored += mir[e] ? 1 : 0;
      }
      EXPECT_GT(mirrored, 0);
      const zx_i64 tail = zx_i64(ll.wk[ZX_WK_R1].size()) - (Q.lduscl + len * zx_i64(sizeof(R)));
      EXPECT_TRUE(slice(ll.wk[ZX_WK_R1], Q.lduscl + len * zx_i64(sizeof(R)), tail) ==
                  slice(lc.wk[ZX_WK_R1], Q.lduscl + len * zx_i64(sizeof(R)), tail));
    }
  }
}

// ll and lc sort every supernode's row list ascending, in every build; the
// reassembly alone leaves some lists out of order on this grid.
TYPED_TEST(AnalysisEdges, SymmetricRowListsAscending) {
  typedef TypeParam V;
  const kmat<V> low = zxt::lower_triangle(zxt::kmat_from_csr<V>(zxt::grid_pattern(9, 7), 0), 0);
  for (kind_t k : kinds_of<V>()) {
    if (k == KIND_LU) continue;
    for (zx_idx o3 : codes{0, ORDER_AMD, ORDER_METIS, ORDER_NATURAL}) {
      std::vector<zx_idx> o = zxt::analysis_options(low.n, 0);
      set(o, OPT_ORDERING, o3);
      zxt::analysis_result r = zxt::run_analysis<V>(k, low, o);
      ASSERT_EQ(r.status, 0);
      for (const std::vector<zx_idx>& l : row_lists(r))
        for (std::size_t p = 1; p < l.size(); ++p) EXPECT_LT(l[p - 1], l[p]) << zxt::kind_name(k) << " " << o3;
    }
  }
}

// ---------------------------------------------------------------------------
// Handles.

// Two handles loaded and analysed in turn, the current handle of the
// transfers pointing elsewhere: each keeps its own results, equal to those of
// an analysis alone.
TYPED_TEST(AnalysisEdges, TwoHandlesKeepTheirResults) {
  typedef TypeParam V;
  const zxt::gp_prec& p = zxt::gp_of<V>();
  const kmat<V> a = zxt::kmat_from_csr<V>(zxt::grid_pattern(6, 5), 0);
  std::mt19937_64 rng(11);
  const kmat<V> b = zxt::random_kmat<V>(rng, 23, 4, 1, 0.0, true);
  for (kind_t k : {KIND_LU, KIND_LL}) {
    const kmat<V> ma = for_kind(k, a, 0), mb = for_kind(k, b, 1);
    const std::vector<zx_idx> oa = zxt::analysis_options(ma.n, 0), ob = zxt::analysis_options(mb.n, 1);
    const zxt::analysis_result alone_a = zxt::run_analysis<V>(k, ma, oa);
    const zxt::analysis_result alone_b = zxt::run_analysis<V>(k, mb, ob);
    ASSERT_EQ(alone_a.status, 0);
    ASSERT_EQ(alone_b.status, 0);
    std::uint64_t ha = zxt::new_handle(), hb = zxt::new_handle();
    // Transfers interleaved through the current handle.
    p.select(0, &ha, 8, nullptr, 0);
    p.options(0, oa.data(), 0, nullptr, 0);
    p.select(0, &hb, 8, nullptr, 0);
    p.options(0, ob.data(), 0, nullptr, 0);
    p.a_ptr(0, mb.ptr.data(), 0, nullptr, 0);
    p.select(0, &ha, 8, nullptr, 0);
    p.a_ptr(0, ma.ptr.data(), 0, nullptr, 0);
    p.a_ind(0, ma.ind.data(), 0, nullptr, 0);
    p.a_val(0, ma.val.data(), 0, nullptr, 0);
    p.select(0, &hb, 8, nullptr, 0);
    p.a_ind(0, mb.ind.data(), 0, nullptr, 0);
    p.a_val(0, mb.val.data(), 0, nullptr, 0);
    zxt::analysis_result ra, rb;
    ra.status = zxt::analysis_entry<V>(k)(0, &ha, 8, nullptr, 0);  // current handle: hb
    rb.status = zxt::analysis_entry<V>(k)(0, &hb, 8, nullptr, 0);
    ASSERT_EQ(ra.status, 0);
    ASSERT_EQ(rb.status, 0);
    zxt::pull_results<V>(k, hb, mb.n, ob, rb);
    zxt::pull_results<V>(k, ha, ma.n, oa, ra);
    expect_same_results(ra, alone_a, "first handle");
    expect_same_results(rb, alone_b, "second handle");
    // A second round on the first handle leaves the second one's arrays.
    const bytes_t before = handle_bytes<V>(hb);
    EXPECT_EQ(zxt::analysis_entry<V>(k)(0, &ha, 8, nullptr, 0), 0);
    EXPECT_TRUE(handle_bytes<V>(hb) == before);
    release(ha);
    release(hb);
  }
}

// ---------------------------------------------------------------------------
// Decisions where the driver goes beyond the bare steps.

// The minimum degree ordering needs adjlen + n entries in its copy of the
// graph. Without a matching, a pattern whose rows lack their diagonal has
// adjlen = 2 nnz, so the copy needs more than 2 nnz (run under the
// sanitizers, a shorter copy is a heap overflow): a cycle for lu, a lower
// bidiagonal without diagonal and a triangle with a third of its diagonal for
// ll and lc.
TYPED_TEST(AnalysisEdges, MinimumDegreeRoomWithoutDiagonal) {
  typedef TypeParam V;
  const zx_idx n = 300;
  rows_t cycle(n), bidiag(n), third(n);
  for (zx_idx i = 1; i <= n; ++i) {
    cycle[i - 1] = {{i % n + 1, 1.0 + i % 3, 0.0}};
    if (i > 1) bidiag[i - 1] = {{i - 1, 2.0, 0.0}};
    if (i > 1) third[i - 1].push_back({i - 1, 2.0, 0.0});
    if (i % 3 == 0) third[i - 1].push_back({i, 5.0, 0.0});
  }
  for (kind_t k : kinds_of<V>()) {
    for (const rows_t* rows : {&cycle, &bidiag, &third}) {
      if ((k == KIND_LU) != (rows == &cycle)) continue;
      const kmat<V> m = zxt::make_kmat<V>(*rows, 1);
      std::vector<zx_idx> o = zxt::analysis_options(n, 1);
      set(o, OPT_ORDERING, ORDER_AMD);
      zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
      ASSERT_EQ(r.status, 0) << zxt::kind_name(k);
      zxt::expect_inverse_pair(r, k, n);
    }
  }
}

// A request that breaks the input contract, sent to a handle before the
// analysis: fresh ones start from a new handle (something is never sent),
// the others from a handle that holds the results of a good analysis.
template <class V> struct bad_request {
  std::string what;
  bool fresh;
  std::function<void(std::uint64_t, const kmat<V>&, std::vector<zx_idx>)> send;
  bool resent = false;  // the handle holds the indices and values of m
};

template <class V> std::vector<bad_request<V>> bad_requests(zx_idx base) {
  typedef std::vector<zx_idx> opts_t;
  const int npart = ZX_MULTI_PROCESS ? OPT_NPART_MP : OPT_NPART;
  auto all = [](std::uint64_t h, const kmat<V>& m, const opts_t& o) { zxt::send_input<V>(h, m, o); };
  auto without = [](unsigned skip) {
    return [skip](std::uint64_t h, const kmat<V>& m, const opts_t& o) { zxt::send_input<V>(h, m, o, false, skip); };
  };
  auto edited = [all](std::function<void(kmat<V>&)> edit) {
    return [all, edit](std::uint64_t h, const kmat<V>& m, opts_t o) {
      kmat<V> e = m;
      edit(e);
      all(h, e, o);
    };
  };
  auto with_options = [all](std::function<void(opts_t&)> edit, bool before) {
    return [all, edit, before](std::uint64_t h, const kmat<V>& m, opts_t o) {
      const opts_t good = o;
      edit(o);
      if (before) {
        all(h, m, o);  // the transfer records the bad order too
      } else {
        all(h, m, good);
        zxt::gp_of<V>().options(0, o.data(), 0, nullptr, 0);
      }
    };
  };
  // The row pointers alone sent again after the whole matrix, the last row
  // longer (or shorter) by d: the indices and values sent no longer match.
  auto resent_ptr = [all](zx_idx d) {
    return [all, d](std::uint64_t h, const kmat<V>& m, const opts_t& o) {
      all(h, m, o);
      std::vector<zx_idx> ptr = m.ptr;
      ptr.back() += d;
      zxt::gp_of<V>().a_ptr(0, ptr.data(), 0, nullptr, 0);
    };
  };
  auto empty = [base](std::uint64_t h, const kmat<V>&, opts_t o) {
    kmat<V> z;
    z.ptr = {base};
    set(o, OPT_N, 0);
    zxt::send_input<V>(h, z, o);
  };
  return {
      {"options never sent", true, without(zxt::SKIP_OPTIONS)},
      {"row pointers never sent", true, without(zxt::SKIP_PTR)},
      {"column indices never sent", true, without(zxt::SKIP_IND)},
      {"values never sent", true, without(zxt::SKIP_VAL)},
      {"order 0", false, empty},
      {"negative order", false, with_options([](opts_t& o) { set(o, OPT_N, -1); }, true)},
      {"order above the transfer's", false, with_options([](opts_t& o) { o[OPT_N - 1] += 1; }, false)},
      {"order below the transfer's", false, with_options([](opts_t& o) { o[OPT_N - 1] -= 1; }, false)},
      {"no part", false, with_options([npart](opts_t& o) { set(o, npart, 0); }, true)},
      {"negative parts", false, with_options([npart](opts_t& o) { set(o, npart, -3); }, true)},
      {"first pointer past the base", false, edited([](kmat<V>& e) { for (zx_idx& x : e.ptr) x += 1; })},
      {"first pointer before the base", false, edited([](kmat<V>& e) { for (zx_idx& x : e.ptr) x -= 1; })},
      {"decreasing pointers", false, edited([](kmat<V>& e) { e.ptr[1] = e.ptr[e.n]; })},
      {"row pointers sent again for more entries", false, resent_ptr(2), true},
      {"row pointers sent again for fewer entries", false, resent_ptr(-1), true},
      {"column index below the base", false, edited([base](kmat<V>& e) { e.ind.back() = base - 1; })},
      {"column index past the order", false, edited([base](kmat<V>& e) { e.ind.front() = base + e.n; })},
  };
}

// Each malformed request is answered 64 and leaves the handle as it was,
// byte for byte, results of an earlier analysis included.
TYPED_TEST(AnalysisEdges, MalformedInputLeavesTheHandle) {
  typedef TypeParam V;
  for (zx_idx base : {0, 1}) {
    const kmat<V> full = zxt::kmat_from_csr<V>(zxt::grid_pattern(3, 2), base);
    for (kind_t k : kinds_of<V>()) {
      const kmat<V> m = for_kind(k, full, base);
      const std::vector<zx_idx> o = zxt::analysis_options(m.n, base);
      for (const bad_request<V>& c : bad_requests<V>(base)) {
        std::uint64_t h = zxt::new_handle();
        if (!c.fresh) {
          zxt::send_input<V>(h, m, o, false);
          ASSERT_EQ(zxt::analysis_entry<V>(k)(0, &h, 8, nullptr, 0), 0);
        }
        c.send(h, m, o);
        const zx_i64 held = c.resent ? zx_i64(m.ind.size()) : -1;
        const bytes_t before = handle_bytes<V>(h, held);
        EXPECT_EQ(zxt::analysis_entry<V>(k)(0, &h, 8, nullptr, 0), ERR_INPUT)
            << c.what << ", " << zxt::kind_name(k) << ", base " << base;
        EXPECT_TRUE(handle_bytes<V>(h, held) == before) << c.what << ", " << zxt::kind_name(k) << ", base " << base;
        release(h);
      }
    }
  }
}

// options(13) outside 1..3 balances as options(13) = 2; on this grid and four
// parts the three defined ratios do not all give the same schedule, so the
// comparison has something to tell.
TYPED_TEST(AnalysisEdges, BalanceRatioOutsideItsCodes) {
  typedef TypeParam V;
  const kmat<V> full = zxt::kmat_from_csr<V>(zxt::grid_pattern(16, 16), 0);
  for (kind_t k : {KIND_LU, KIND_LL}) {
    const kmat<V> m = for_kind(k, full, 0);
    std::vector<zxt::analysis_result> by_code;
    for (zx_idx o13 : codes{1, 2, 3, 7, 0, -1, 4}) {
      std::vector<zx_idx> o = options_parts(m.n, 0, 4);
      set(o, OPT_LBRATIO, o13);
      by_code.push_back(zxt::run_analysis<V>(k, m, o));
      ASSERT_EQ(by_code.back().status, 0);
    }
    bool differ = false;
    for (int c : {0, 2})
      for (int a = 0; a < ZX_WK_COUNT; ++a) differ = differ || by_code[c].wk[a] != by_code[1].wk[a];
    EXPECT_TRUE(differ) << zxt::kind_name(k) << ": the ratios make no difference here";
    for (std::size_t c = 3; c < by_code.size(); ++c) expect_same_results(by_code[c], by_code[1], "outside 1..3");
  }
}

// There is no real lc analysis: the entry points answer 128 and touch
// neither the handle (loaded, or holding an lu analysis) nor the out buffer.
TYPED_TEST(AnalysisEdgesReal, LcAnalysisUnsupported) {
  typedef TypeParam V;
  const kmat<V> full = zxt::kmat_from_csr<V>(zxt::grid_pattern(4, 4), 0);
  const kmat<V> low = zxt::lower_triangle(full, 0);
  for (bool analysed : {false, true}) {
    std::uint64_t h = zxt::new_handle();
    zxt::send_input<V>(h, analysed ? full : low, zxt::analysis_options(full.n, 0), false);
    if (analysed) {
      ASSERT_EQ(zxt::analysis_entry<V>(KIND_LU)(0, &h, 8, nullptr, 0), 0);
    }
    const bytes_t before = handle_bytes<V>(h);
    unsigned char out[16];
    std::memset(out, 0x5a, sizeof out);
    EXPECT_EQ(zxt::analysis_entry<V>(KIND_LC)(0, &h, 8, out, sizeof out), ERR_UNSUPPORTED);
    EXPECT_TRUE(handle_bytes<V>(h) == before);
    for (unsigned char c : out) EXPECT_EQ(c, 0x5a);
    release(h);
  }
}

// An analysis on a handle that still holds the work arrays of the last one
// (the release skipped) frees them first: the same request gives the same
// results, another kind gives what it gives on a new handle, and a failing
// one leaves nothing held. LeakSanitizer sees whatever is lost.
TYPED_TEST(AnalysisEdges, AnalysisWithoutReleaseBetween) {
  typedef TypeParam V;
  const kmat<V> full = zxt::kmat_from_csr<V>(zxt::grid_pattern(7, 5), 0);
  const kmat<V> low = zxt::lower_triangle(full, 0);
  const std::vector<zx_idx> o = zxt::analysis_options(full.n, 0);
  std::uint64_t h = 0;
  const zxt::analysis_result first = zxt::run_analysis<V>(KIND_LU, full, o, false, &h);
  ASSERT_EQ(first.status, 0);
  zxt::analysis_result again;
  again.status = zxt::analysis_entry<V>(KIND_LU)(0, &h, 8, nullptr, 0);
  ASSERT_EQ(again.status, 0);
  zxt::pull_results<V>(KIND_LU, h, full.n, o, again);
  expect_same_results(again, first, "lu twice");

  zxt::send_input<V>(h, low, o, false);
  zxt::analysis_result other;
  other.status = zxt::analysis_entry<V>(KIND_LL)(0, &h, 8, nullptr, 0);
  ASSERT_EQ(other.status, 0);
  zxt::pull_results<V>(KIND_LL, h, low.n, o, other);
  expect_same_results(other, zxt::run_analysis<V>(KIND_LL, low, o), "ll after lu");

  // A zero column under options(5) = 1026 fails after the old arrays went.
  kmat<V> zero = full;
  for (std::size_t q = 0; q < zero.ind.size(); ++q)
    if (zero.ind[q] == 0) zero.val[q] = zxt::make_val<V>(0.0);
  std::vector<zx_idx> on = o;
  set(on, OPT_SCALING, SCALE_ON);
  zxt::send_input<V>(h, zero, on, false);
  EXPECT_EQ(zxt::analysis_entry<V>(KIND_LU)(0, &h, 8, nullptr, 0), ERR_SCALING);
  expect_nothing_held<V>(h);
  release(h);
}

// The entries no step writes keep the zero fill: valspare, pnlspare,
// dblspare, and past the P parts used the per-part
// pieces sized for maxpart (the multi-process build with options(53) = 3
// above options(55) = 1).
TYPED_TEST(AnalysisEdges, UnwrittenEntriesAreZero) {
  typedef TypeParam V;
  const kmat<V> full = zxt::kmat_from_csr<V>(zxt::grid_pattern(8, 8), 1);
  for (kind_t k : kinds_of<V>()) {
    const kmat<V> m = for_kind(k, full, 1);
    std::vector<zx_idx> o = zxt::analysis_options(m.n, 1);
    set(o, OPT_NPART, 3);
    zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
    ASSERT_EQ(r.status, 0);
    const zx_i64 n = m.n, nnz = zx_i64(m.ind.size()), ns = r.params.nsuper(), NS = r.params.nofsub();
    const zx_i64 P = ZX_MULTI_PROCESS ? 1 : 3, MP = 3;
    auto zero_bytes = [](const bytes_t& a, zx_i64 at, zx_i64 len) {
      return std::all_of(a.begin() + at, a.begin() + at + len, [](unsigned char c) { return c == 0; });
    };
    const r1_pieces Q = r1_of<V>(k, n, nnz);
    EXPECT_TRUE(zero_bytes(r.wk[ZX_WK_R1], Q.valspare, n * zx_i64(sizeof(V)))) << "valspare";
    EXPECT_TRUE(zero_bytes(r.wk[ZX_WK_L2], 0, ns * 8)) << "pnlspare";
    EXPECT_TRUE(zero_bytes(r.wk[ZX_WK_D1], ns * 8, ns * 8)) << "dblspare";
    const zx_i64 w = sizeof(zx_idx);
    EXPECT_TRUE(zero_bytes(r.wk[ZX_WK_L1], (n + 1 + P + 1) * 8, (MP - P) * 8)) << "lnzpart";
    const zx_i64 parthead = ns + 1 + NS + 2 * ns, xpart = parthead + MP + ns;
    EXPECT_TRUE(zero_bytes(r.wk[ZX_WK_I4], (parthead + P) * w, (MP - P) * w)) << "parthead";
    EXPECT_TRUE(zero_bytes(r.wk[ZX_WK_I4], (xpart + P + 1) * w, (MP - P) * w)) << "xpart";
  }
}

// The complex row pass multiplies by (s, 0) as a full complex product, with
// the recovery of infinities: (inf, y)(s, 0) = (inf, NaN) where a part-wise
// product would keep y s; (inf, NaN)(s, 0) comes out (NaN, NaN) plainly and
// is recovered to (inf, NaN); (NaN, y) stays (NaN, NaN). The column pass
// multiplies both parts by its real factor. Finite entries are scaled as
// usual. Expected values by hand: a column whose largest magnitude is
// infinite gets 2^-1024 (2^-128 in float), and a row whose column-scaled
// maximum is infinite the same.
enum cls : int { FIN, PINF, NAN_ };
inline cls classify(double x) { return std::isnan(x) ? NAN_ : std::isinf(x) && x > 0 ? PINF : FIN; }

struct expect_t {
  cls re, im;
  double fre, fim;  // the finite parts
};

// The scaled values from byte position at against their expected parts.
template <class V>
void expect_parts(const zxt::analysis_result& r, zx_i64 at, const std::vector<expect_t>& want, const std::string& what) {
  for (std::size_t e = 0; e < want.size(); ++e) {
    const V v = at_byte<V>(r.wk[ZX_WK_R1], at + zx_i64(e * sizeof(V)));
    EXPECT_EQ(classify(v.real()), want[e].re) << what << " entry " << e;
    EXPECT_EQ(classify(v.imag()), want[e].im) << what << " entry " << e;
    if (want[e].re == FIN) {
      EXPECT_EQ(double(v.real()), want[e].fre) << what << " entry " << e;
    }
    if (want[e].im == FIN) {
      EXPECT_EQ(double(v.imag()), want[e].fim) << what << " entry " << e;
    }
  }
}

TYPED_TEST(AnalysisEdgesComplex, RowPassInfinityAndNaN) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const bool dbl = std::is_same<R, double>::value;
  const R f = dbl ? R(std::ldexp(1.0, -1024)) : R(std::ldexp(1.0, -128));
  // lu: rows (inf,1) 2 1 / (inf,NaN) 4 1 / (NaN,1) 1 2; column factors f,
  // 1/4, 1/2; row factors f, 1, 1.
  {
    const kmat<V> m = zxt::make_kmat<V>({{{1, inf, 1.0}, {2, 2.0, 0.0}, {3, 1.0, 0.0}},
                                         {{1, inf, nan}, {2, 4.0, 0.0}, {3, 1.0, 0.0}},
                                         {{1, nan, 1.0}, {2, 1.0, 0.0}, {3, 2.0, 0.0}}},
                                        0);
    const double h = double(R(0.5) * f);
    const std::vector<expect_t> want = {{PINF, NAN_, 0, 0}, {FIN, FIN, h, 0},   {FIN, FIN, h, 0},
                                        {PINF, NAN_, 0, 0}, {FIN, FIN, 1, 0},   {FIN, FIN, 0.5, 0},
                                        {NAN_, NAN_, 0, 0}, {FIN, FIN, 0.25, 0}, {FIN, FIN, 1, 0}};
    std::vector<zx_idx> o = zxt::analysis_options(3, 0);
    set(o, OPT_SCALING, SCALE_ON);
    zxt::analysis_result r = zxt::run_analysis<V>(KIND_LU, m, o);
    ASSERT_EQ(r.status, 0);
    const r1_pieces Q = r1_of<V>(KIND_LU, 3, 9);
    EXPECT_EQ(reals_at<V>(r, Q.s_ind, 3), (std::vector<R>{f, R(0.25), R(0.5)}));
    EXPECT_EQ(reals_at<V>(r, Q.s_ptr, 3), (std::vector<R>{f, 1, 1}));
    expect_parts<V>(r, Q.sval, want, "lu");
  }
  // ll and lc: lower triangle 1 / (inf,1) 1 / (inf,NaN) (NaN,1) 4; the
  // maxima inf, inf, 4 have roots inf, inf, 2, so s = (g, g, 1/2) with g the
  // factor for a root above the square root of the largest real.
  {
    const kmat<V> m = zxt::make_kmat<V>({{{1, 1.0, 0.0}},
                                         {{1, inf, 1.0}, {2, 1.0, 0.0}},
                                         {{1, inf, nan}, {2, nan, 1.0}, {3, 4.0, 0.0}}},
                                        1);
    const R g = dbl ? R((1.0 + std::ldexp(1.0, -52)) * std::ldexp(1.0, -512))
                    : R((1.0 + std::ldexp(1.0, -23)) * std::ldexp(1.0, -64));
    const double gg = double(g * g);
    const std::vector<expect_t> want = {{FIN, FIN, gg, 0}, {PINF, NAN_, 0, 0}, {FIN, FIN, gg, 0},
                                        {PINF, NAN_, 0, 0}, {NAN_, NAN_, 0, 0}, {FIN, FIN, 1, 0}};
    for (kind_t k : {KIND_LL, KIND_LC}) {
      std::vector<zx_idx> o = zxt::analysis_options(3, 1);
      set(o, OPT_SCALING, SCALE_ON);
      zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
      ASSERT_EQ(r.status, 0);
      const r1_pieces Q = r1_of<V>(k, 3, 6);
      EXPECT_EQ(reals_at<V>(r, Q.s_ind, 3), (std::vector<R>{g, g, R(0.5)}));
      expect_parts<V>(r, Q.sval, want, zxt::kind_name(k));
    }
  }
}

}  // namespace
