// Bottleneck matching over the four precisions: the small vectors with their
// tie rules, and oracles for the matching's bottleneck value (brute force over
// all permutations, and a threshold search with plain bipartite matching).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "zx_gesp_bm.h"
#include "zx_prec_test.h"

namespace {

template <class V> struct bm_fns;
#define ZX_T_BM_FNS(p, V) \
  template <> struct bm_fns<V> { static constexpr auto bm = &ZX_LNAME(gesp_bm, p); };
ZX_FOR_EACH_PREC(ZX_T_BM_FNS)

typedef std::vector<zx_idx> ivec;

struct bm_out {
  ivec mperm, imperm;
  zx_idx info = -7;
};

// Work arrays of exactly 4n and 2n entries, so the sanitizers see overruns.
template <class V> bm_out run_bm(const zxt::kmat<V>& m, zx_idx base) {
  bm_out o;
  std::size_t n = static_cast<std::size_t>(std::max<zx_idx>(m.n, 0));
  o.mperm.assign(std::max<std::size_t>(n, 1), -3);
  o.imperm.assign(std::max<std::size_t>(n, 1), -3);
  ivec iwork(std::max<std::size_t>(4 * n, 1), -3);
  std::vector<zx_real_t<V>> rwork(std::max<std::size_t>(2 * n, 1), zx_real_t<V>(-3));
  bm_fns<V>::bm(&m.n, m.ptr.data(), m.ind.data(), m.val.data(), &base, o.mperm.data(), o.imperm.data(), iwork.data(),
                rwork.data(), &o.info);
  return o;
}

template <class V> class Matching : public ::testing::Test {};
TYPED_TEST_SUITE(Matching, zxt::all_precs);

TYPED_TEST(Matching, EmptyOrder) {
  typedef TypeParam V;
  zxt::kmat<V> m;
  m.ptr = {1};
  m.ind = {1};
  m.val = {V()};
  bm_out o = run_bm(m, 1);
  EXPECT_EQ(o.info, 0);
  EXPECT_EQ(o.mperm[0], -3);
  EXPECT_EQ(o.imperm[0], -3);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct bm_case {
  const char* name;
  std::vector<std::vector<zxt::kentry>> rows;
  zx_idx info;
  ivec mperm, imperm;
};

const bm_case kCases[] = {
    {"diagonal", {{{1, 2, 0}}, {{2, -3, 0}}, {{3, 0.5, 0}}}, 0, {1, 2, 3}, {1, 2, 3}},
    // List 2 reaches index 1 with 5, not above B = 5: it becomes the best.
    {"value equal to B", {{{1, 1, 0}, {2, 5, 0}}, {{1, 5, 0}, {2, 1, 0}}}, 0, {2, 1}, {2, 1}},
    // 7 > B = 5: matched at once.
    {"above B at once", {{{1, 1, 0}, {2, 5, 0}}, {{1, 7, 0}, {2, 1, 0}}}, 0, {2, 1}, {2, 1}},
    // Augmentation through the matched index 1, giving B = 2.
    {"augment B=2", {{{1, 4, 0}, {2, 2, 0}}, {{1, 3, 0}}}, 0, {2, 1}, {2, 1}},
    {"empty list", {{{1, 1, 0}}, {}}, INFO_MATCH + 2, {1, 0}, {1, 0}},
    {"zero list", {{{1, 0, 0}, {2, 0, 0}}, {{1, 1, 0}}}, INFO_MATCH + 1, {0, 0}, {0, 0}},
    {"one index for two lists", {{{1, 1, 0}}, {{1, 2, 0}}}, INFO_MATCH + 2, {1, 0}, {1, 0}},
    {"fails in the middle", {{{1, 1, 0}}, {{1, 2, 0}}, {{3, 1, 0}}}, INFO_MATCH + 2, {1, 0, 0}, {1, 0, 0}},
    // A NaN entry takes the bound of its scan (here H): list 2 passes through
    // index 1 and list 1 moves to index 2.
    {"NaN takes the bound", {{{1, 5, 0}, {2, 4, 0}}, {{1, kNaN, 0}}}, 0, {2, 1}, {2, 1}},
    // Equal values: the free index met first stays the best.
    {"first of equal free values", {{{2, 3, 0}, {1, 3, 0}}, {{1, 1, 0}, {2, 1, 0}}}, 0, {2, 1}, {2, 1}},
    // List 3 puts indices 1 and 2 into the heap with equal keys; index 1,
    // inserted first, stays on top and is taken first; free index 3 is reached
    // from list 1 and then again from list 2 with the same value and keeps
    // its first predecessor, list 1.
    {"equal keys and equal path values",
     {{{1, 10, 0}, {3, 2, 0}}, {{2, 10, 0}, {3, 2, 0}}, {{1, 5, 0}, {2, 5, 0}}},
     0,
     {3, 2, 1},
     {3, 2, 1}},
    // List 2 reaches free index 2 with 6 > B = 5 and is matched at once, before
    // it sees free index 3 with 9.
    {"first above B wins", {{{1, 5, 0}}, {{2, 6, 0}, {3, 9, 0}}, {{2, 1, 0}, {3, 1, 0}}}, 0, {1, 2, 3}, {1, 2, 3}},
    // List 5 fills the heap with indices 1 (10), 2 (5), 3 (5), 4 (3). After
    // index 1 is taken, index 4 sinks from the root and the left one of the
    // equal children, index 2, rises; list 2 then reaches free index 5 first.
    {"left child on equal keys",
     {{{1, 10, 0}}, {{2, 10, 0}, {5, 2, 0}}, {{3, 10, 0}, {5, 2, 0}}, {{4, 10, 0}},
      {{1, 10, 0}, {2, 5, 0}, {3, 5, 0}, {4, 3, 0}}},
     0,
     {1, 5, 3, 4, 2},
     {1, 5, 3, 4, 2}},
    // List 4 reaches matched index 3 through list 1 and then through list 2
    // with the same path value 4: index 3 keeps list 1 as its predecessor.
    {"equal path value keeps first predecessor",
     {{{1, 10, 0}, {3, 4, 0}}, {{2, 10, 0}, {3, 4, 0}}, {{3, 10, 0}, {5, 3, 0}}, {{1, 5, 0}, {2, 5, 0}}, {{4, 1, 0}}},
     0,
     {3, 2, 5, 1, 4},
     {4, 2, 1, 5, 3}},
    // An entry of magnitude 0 is never used, even when it is the only way.
    {"zero entry not used", {{{1, 1, 0}, {2, 0, 0}}, {{1, 1, 0}}}, INFO_MATCH + 2, {1, 0}, {1, 0}},
    // Repeated entries: the larger one of index 2 wins.
    {"repeated entry", {{{2, 1, 0}, {1, 2, 0}, {2, 3, 0}}, {{1, 1, 0}}}, 0, {2, 1}, {2, 1}},
};

TYPED_TEST(Matching, Vectors) {
  typedef TypeParam V;
  for (zx_idx base : {0, 1})
    for (const bm_case& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.name << " base " << base);
      bm_out o = run_bm(zxt::make_kmat<V>(c.rows, base), base);
      EXPECT_EQ(o.info, c.info);
      EXPECT_EQ(o.mperm, c.mperm);
      EXPECT_EQ(o.imperm, c.imperm);
    }
}

// A list whose end pointer lies before its start holds no entry.
TYPED_TEST(Matching, BackwardRangeIsEmpty) {
  typedef TypeParam V;
  zxt::kmat<V> m;
  m.n = 2;
  m.ptr = {1, 3, 2};
  m.ind = {1, 2};
  m.val = {zxt::make_val<V>(4), zxt::make_val<V>(2)};
  bm_out o = run_bm(m, 1);
  EXPECT_EQ(o.info, INFO_MATCH + 2);
  EXPECT_EQ(o.mperm, (ivec{1, 0}));
  EXPECT_EQ(o.imperm, (ivec{1, 0}));
}

TYPED_TEST(Matching, ComplexZeroIsZero) {
  typedef TypeParam V;
  // Complex (0, 0) and an entry of only an imaginary part.
  auto m = zxt::make_kmat<V>({{{1, 0, 0}, {2, 0, 1}}, {{1, 0, 0}}}, 1);
  bm_out o = run_bm(m, 1);
  if (zx_is_complex<V>::value) {
    EXPECT_EQ(o.info, INFO_MATCH + 2);
    EXPECT_EQ(o.mperm, (ivec{2, 0}));
  } else {
    EXPECT_EQ(o.info, INFO_MATCH + 1);
  }
}

// ---------------------------------------------------------------------------
// Oracles. The magnitudes are the shared magnitude in the real type; a
// position pair keeps its largest magnitude.

template <class R> struct bip {
  zx_idx n;
  std::vector<std::vector<std::pair<zx_idx, R>>> adj;  // per list: (index 0-based, magnitude)
};

template <class V> bip<zx_real_t<V>> to_bip(const zxt::kmat<V>& m, zx_idx base) {
  bip<zx_real_t<V>> b;
  b.n = m.n;
  b.adj.resize(m.n);
  for (zx_idx i = 0; i < m.n; ++i)
    for (zx_idx p = m.ptr[i] - base; p < m.ptr[i + 1] - base; ++p) {
      zx_real_t<V> v = zx_mag(m.val[p]);
      if (v > 0) b.adj[i].push_back({m.ind[p] - base, v});
    }
  return b;
}

// Plain augmenting-path bipartite matching (Kuhn), iterative, over entries
// whose magnitude is at least t; lists are matched in order 1..n. Returns the
// first list (1-based) that cannot be matched, or 0.
template <class R> zx_idx kuhn_first_failure(const bip<R>& b, R t, zx_idx upto) {
  zx_idx n = b.n;
  ivec match_col(n, -1), match_row(n, -1), seen(n, -1), parent_row(n), stack_row, stack_pos;
  for (zx_idx r = 0; r < upto; ++r) {
    // Depth-first search from list r over alternating paths.
    stack_row.assign(1, r);
    stack_pos.assign(1, 0);
    bool found = false;
    while (!stack_row.empty() && !found) {
      zx_idx u = stack_row.back();
      zx_idx& k = stack_pos.back();
      if (k >= zx_idx(b.adj[u].size())) {
        stack_row.pop_back();
        stack_pos.pop_back();
        continue;
      }
      auto e = b.adj[u][k++];
      if (e.second < t || seen[e.first] == r) continue;
      seen[e.first] = r;
      parent_row[e.first] = u;
      if (match_col[e.first] < 0) {
        // Flip the path back to r.
        zx_idx c = e.first;
        for (;;) {
          zx_idx pr = parent_row[c];
          zx_idx prev = match_row[pr];
          match_col[c] = pr;
          match_row[pr] = c;
          if (pr == r) break;
          c = prev;
        }
        found = true;
      } else {
        stack_row.push_back(match_col[e.first]);
        stack_pos.push_back(0);
      }
    }
    if (!found) return r + 1;
  }
  return 0;
}

// Largest t such that all lists match through entries of magnitude >= t.
template <class R> R threshold_bottleneck(const bip<R>& b) {
  std::vector<R> vals;
  for (const auto& l : b.adj)
    for (const auto& e : l) vals.push_back(e.second);
  std::sort(vals.begin(), vals.end());
  vals.erase(std::unique(vals.begin(), vals.end()), vals.end());
  std::size_t lo = 0, hi = vals.size();  // vals[lo] feasible, vals[hi] not
  while (hi - lo > 1) {
    std::size_t mid = (lo + hi) / 2;
    if (kuhn_first_failure(b, vals[mid], b.n) == 0) lo = mid;
    else hi = mid;
  }
  return vals[lo];
}

template <class R> R brute_bottleneck(const bip<R>& b) {
  zx_idx n = b.n;
  std::vector<std::vector<R>> a(n, std::vector<R>(n, R(0)));
  for (zx_idx i = 0; i < n; ++i)
    for (const auto& e : b.adj[i]) a[i][e.first] = std::max(a[i][e.first], e.second);
  ivec p(n);
  std::iota(p.begin(), p.end(), 0);
  R best = 0;
  do {
    R m = std::numeric_limits<R>::infinity();
    for (zx_idx i = 0; i < n; ++i) m = std::min(m, a[i][p[i]]);
    best = std::max(best, m);
  } while (std::next_permutation(p.begin(), p.end()));
  return best;
}

// Checks a returned matching against the oracles; true when a perfect
// matching came back. The bottleneck value comes from brute force
// (kBrute), a threshold search (kThreshold), or (kCertificate) is certified
// optimal by showing that the entries above it hold no perfect matching.
enum oracle_kind { kBrute, kThreshold, kCertificate };
template <class V> bool check_matching(const zxt::kmat<V>& m, zx_idx base, oracle_kind kind) {
  typedef zx_real_t<V> R;
  bm_out o = run_bm(m, base);
  bip<R> b = to_bip(m, base);
  zx_idx fail = kuhn_first_failure(b, R(0), m.n);
  if (fail != 0) {
    EXPECT_EQ(o.info, INFO_MATCH + fail);
    for (zx_idx j = fail; j <= m.n; ++j) EXPECT_EQ(o.mperm[j - 1], 0);
    return false;
  }
  EXPECT_EQ(o.info, 0);
  if (o.info != 0) return false;
  // A perfect matching, inverse arrays, matched entries of positive magnitude.
  R low = std::numeric_limits<R>::infinity();
  for (zx_idx j = 0; j < m.n; ++j) {
    zx_idx i = o.mperm[j];
    EXPECT_GE(i, 1);
    EXPECT_LE(i, m.n);
    if (i < 1 || i > m.n) return false;
    EXPECT_EQ(o.imperm[i - 1], j + 1);
    R best = 0;
    for (const auto& e : b.adj[j])
      if (e.first == i - 1) best = std::max(best, e.second);
    EXPECT_GT(best, R(0)) << "list " << j + 1 << " matched to a non-entry";
    low = std::min(low, best);
  }
  if (kind == kCertificate) {
    R above = std::nextafter(low, std::numeric_limits<R>::infinity());
    EXPECT_NE(kuhn_first_failure(b, above, m.n), 0) << "a matching with a larger bottleneck exists";
    return true;
  }
  R expect = kind == kBrute ? brute_bottleneck(b) : threshold_bottleneck(b);
  EXPECT_EQ(low, expect);
  return true;
}

TYPED_TEST(Matching, BruteForceSmall) {
  typedef TypeParam V;
  std::mt19937_64 rng(17);
  int perfect = 0, failed = 0;
  for (int trial = 0; trial < 600; ++trial) {
    zx_idx n = 1 + static_cast<zx_idx>(rng() % 7);
    zx_idx base = trial % 2;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    zxt::kmat<V> m = zxt::random_kmat<V>(rng, n, 5, base, trial % 3 == 0 ? 0.2 : 0.0, trial % 5 == 2);
    // Some trials draw few distinct values to exercise ties.
    if (trial % 4 == 1)
      for (V& v : m.val) v = zxt::make_val<V>(double(1 + rng() % 3), zx_is_complex<V>::value ? double(rng() % 2) : 0);
    if (check_matching(m, base, kBrute)) ++perfect;
    else ++failed;
  }
  EXPECT_GE(perfect, 150);
  EXPECT_GE(failed, 150);
}

TYPED_TEST(Matching, ThresholdSearchLarger) {
  typedef TypeParam V;
  std::mt19937_64 rng(23);
  int perfect = 0;
  for (int trial = 0; trial < 12; ++trial) {
    zx_idx n = 50 + static_cast<zx_idx>(rng() % 300);
    zx_idx base = trial % 2;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    // Most trials carry a full diagonal so that a perfect matching exists.
    zxt::kmat<V> m = zxt::random_kmat<V>(rng, n, 8, base, 0.05, trial % 4 != 3);
    perfect += check_matching(m, base, kThreshold);
  }
  EXPECT_GE(perfect, 8);
}

template <class V> void expect_as_plain(const zxt::kmat<V>& m, zx_idx base);

// Real matrices: the certified bottleneck value, and the same output as the
// plain transcription.
TYPED_TEST(Matching, RealMatrices) {
  typedef TypeParam V;
  std::vector<std::string> names = zxt::matrix_names();
  if (names.empty()) GTEST_SKIP() << "matrix folder absent";
  for (const std::string& name : names) {
    zxt::mtx_file f = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
    ASSERT_TRUE(f.ok) << name;
    if (!zx_is_complex<V>::value && f.field == "complex") continue;
    // The arrow matrix makes the plain oracle matching quadratic; the
    // benchmark checks its value against a library's structural matching.
    if (f.nrows > 20000) continue;
    SCOPED_TRACE(name);
    zxt::kmat<V> m = zxt::kmat_from_csr<V>(zxt::to_csr(f.nrows, zxt::full_entries(f)), 0);
    check_matching(m, 0, kCertificate);
    expect_as_plain(m, 0);
  }
}

}  // namespace

namespace {

// Plain transcription of the matching, one step after the other, without the
// kernel's shortcut for long lists; its output must be the kernel's, entry
// for entry. Arrays 1-based through index - 1.
template <class V>
zx_idx plain_matching(const zxt::kmat<V>& a, zx_idx base, ivec& mperm, ivec& imperm) {
  typedef zx_real_t<V> R;
  const zx_idx n = a.n;
  const R H = std::numeric_limits<R>::max();
  mperm.assign(n + 1, 0);
  imperm.assign(n + 1, 0);
  ivec heap(n + 1, 0), hpos(n + 1, 0), mark(n + 1, 0), pred(n + 1, 0);
  std::vector<R> pval(n + 1, 0), key(n + 1, 0);
  R B = H;
  zx_idx nheap = 0;
  auto swap_pos = [&](zx_idx p, zx_idx q) {
    std::swap(heap[p], heap[q]);
    std::swap(key[p], key[q]);
    hpos[heap[p]] = p;
    hpos[heap[q]] = q;
  };
  auto sift_up = [&](zx_idx p) {
    while (p > 1 && key[p] > key[p / 2]) {
      swap_pos(p, p / 2);
      p /= 2;
    }
  };
  auto sift_down = [&](zx_idx p) {
    while (2 * p <= nheap) {
      zx_idx q = 2 * p;
      if (q + 1 <= nheap && key[q + 1] > key[q]) q = q + 1;
      if (key[q] > key[p]) {
        swap_pos(p, q);
        p = q;
      } else {
        break;
      }
    }
  };
  for (zx_idx jc = 1; jc <= n; ++jc) {
    nheap = 0;
    R best = 0;
    zx_idx bestidx = 0, l = jc, augi = 0;
    R b = H, augv = 0;
    for (;;) {
      for (zx_idx p = a.ptr[l - 1] - base + 1; p <= a.ptr[l] - base; ++p) {
        zx_idx i = a.ind[p - 1] - base + 1;
        if (mark[i] == jc) continue;
        R m = zx_mag(a.val[p - 1]);
        R v = m < b ? m : b;
        if (!(v > best)) continue;
        if (imperm[i] == 0) {
          pred[i] = l;
          if (v > B) {
            augi = i;
            augv = v;
            break;
          }
          best = v;
          bestidx = i;
        } else {
          if (!(v > pval[i])) continue;
          pval[i] = v;
          pred[i] = l;
          zx_idx pos = hpos[i];
          if (pos == 0) {
            pos = ++nheap;
            heap[pos] = i;
            hpos[i] = pos;
          }
          key[pos] = v;
          sift_up(pos);
        }
      }
      if (augi) break;
      if (nheap == 0 || best >= key[1]) break;
      zx_idx top = heap[1];
      R k = key[1];
      heap[1] = heap[nheap];
      key[1] = key[nheap];
      hpos[heap[1]] = 1;
      --nheap;
      if (nheap >= 2) sift_down(1);
      mark[top] = jc;
      pval[top] = 0;
      hpos[top] = 0;
      l = imperm[top];
      b = k;
    }
    if (!augi) {
      if (best == 0) return INFO_MATCH + jc;
      augi = bestidx;
      augv = best;
    }
    for (zx_idx i = augi;;) {
      zx_idx pl = pred[i];
      imperm[i] = pl;
      if (pl == jc) {
        mperm[jc] = i;
        break;
      }
      zx_idx next = mperm[pl];
      mperm[pl] = i;
      i = next;
    }
    B = std::min(B, augv);
    for (zx_idx q = 1; q <= nheap; ++q) {
      pval[heap[q]] = 0;
      hpos[heap[q]] = 0;
    }
  }
  return 0;
}

template <class V> void expect_as_plain(const zxt::kmat<V>& m, zx_idx base) {
  bm_out o = run_bm(m, base);
  ivec mp, imp;
  zx_idx info = plain_matching(m, base, mp, imp);
  EXPECT_EQ(o.info, info);
  EXPECT_EQ(o.mperm, ivec(mp.begin() + 1, mp.end()));
  EXPECT_EQ(o.imperm, ivec(imp.begin() + 1, imp.end()));
}

// Matrices with long (dense) lists, few distinct values, NaNs and arrow
// shapes, where the kernel's shortcut for long lists is taken often.
TYPED_TEST(Matching, SameAsPlainTranscription) {
  typedef TypeParam V;
  std::mt19937_64 rng(29);
  for (int trial = 0; trial < 300; ++trial) {
    zx_idx n = 40 + static_cast<zx_idx>(rng() % 120);
    zx_idx base = trial % 2;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    std::vector<std::vector<zxt::kentry>> rows(n);
    int dense_pct = 5 + int(rng() % 30);
    int levels = 2 + int(rng() % 4);
    int nan_per_mille = trial % 3 == 0 ? 0 : 20;
    auto value = [&]() {
      if (int(rng() % 1000) < nan_per_mille) return kNaN;
      return double(1 + rng() % levels);
    };
    for (zx_idx i = 0; i < n; ++i) {
      bool dense = int(rng() % 100) < dense_pct || (trial % 4 == 1 && i == 0);
      int cnt = dense ? int(n / 2 + rng() % (n / 2)) : int(rng() % 4);
      for (int k = 0; k < cnt; ++k) rows[i].push_back({std::int64_t(1 + rng() % n), value(), 0.0});
      if (trial % 4 == 1) rows[i].push_back({1, value(), 0.0});  // arrow: full first column
      if (rng() % 10 != 0) rows[i].push_back({i + 1, value(), 0.0});
    }
    expect_as_plain(zxt::make_kmat<V>(rows, base), base);
  }
}

// Arrow-like shapes: the first k lists are long, each with a large entry at
// its own column of a set of full columns; every other list reaches those
// columns with large values, so the long lists are rescanned in search after
// search, with NaN entries, ties and changing own indices.
TYPED_TEST(Matching, SameAsPlainOnArrows) {
  typedef TypeParam V;
  std::mt19937_64 rng(31);
  for (int trial = 0; trial < 200; ++trial) {
    zx_idx n = 60 + static_cast<zx_idx>(rng() % 100);
    zx_idx k = 1 + static_cast<zx_idx>(rng() % 4);
    zx_idx base = trial % 2;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n << " k " << k);
    int nan_per_mille = trial % 2 == 0 ? 0 : 30;
    auto low = [&]() {
      if (int(rng() % 1000) < nan_per_mille) return kNaN;
      return double(1 + rng() % 3);
    };
    std::vector<std::vector<zxt::kentry>> rows(n);
    for (zx_idx i = 0; i < k; ++i) {
      rows[i].push_back({i + 1, 5.0 + double(rng() % 2), 0.0});
      for (zx_idx j = k; j < n; ++j)
        if (rng() % 4 != 0) rows[i].push_back({j + 1, low(), 0.0});
      for (zx_idx j = 0; j < k; ++j)
        if (j != i) rows[i].push_back({j + 1, rng() % 3 == 0 ? 4.0 + double(rng() % 3) : low(), 0.0});
    }
    for (zx_idx i = k; i < n; ++i) {
      for (zx_idx j = 0; j < k; ++j)
        if (rng() % 3 != 0) rows[i].push_back({j + 1, 3.0 + double(rng() % 3), 0.0});
      rows[i].push_back({i + 1, low(), 0.0});
      if (rng() % 3 == 0) rows[i].push_back({std::int64_t(1 + rng() % n), low(), 0.0});
    }
    expect_as_plain(zxt::make_kmat<V>(rows, base), base);
  }
}

// Every list made long by repeating each of its entries in place. A repeat
// right after an entry changes nothing in a search (its value cannot beat the
// one just seen), so the plain output is that of the short lists, while the
// kernel's shortcut for long lists now runs on small matrices whose searches
// rescan the same lists again and again, with ties, NaN entries and lists
// that move to other indices.
template <class V> zxt::kmat<V> with_long_lists(const std::vector<std::vector<zxt::kentry>>& rows, zx_idx base) {
  std::vector<std::vector<zxt::kentry>> out(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t len = rows[i].size(), reps = len == 0 ? 0 : (64 + len - 1) / len;
    for (const zxt::kentry& e : rows[i]) out[i].insert(out[i].end(), reps, e);
  }
  return zxt::make_kmat<V>(out, base);
}

TYPED_TEST(Matching, SameAsPlainOnRepeatedEntries) {
  typedef TypeParam V;
  // A long list is rescanned after it moved to another index, and the entry
  // at its former index decides: the largest other magnitude of a list
  // depends on the index the list holds.
  const std::vector<std::vector<zxt::kentry>> moved = {
      {{1, kNaN, 0}, {2, 2, 0}, {4, 2, 0}}, {{4, 2, 0}, {7, 2, 0}}, {{2, kNaN, 0}, {5, 1, 0}, {3, 1, 0}},
      {{1, 1, 0}}, {{1, 1, 0}, {5, 2, 0}, {3, 1, 0}}, {{3, 1, 0}, {3, 2, 0}, {7, 1, 0}, {8, 1, 0}},
      {{4, 1, 0}, {3, 2, 0}, {7, 2, 0}}, {{6, 2, 0}, {8, 2, 0}}};
  for (zx_idx base : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "moved list, base " << base);
    zxt::kmat<V> m = with_long_lists<V>(moved, base);
    bm_out o = run_bm(m, base);
    EXPECT_EQ(o.info, 0);
    EXPECT_EQ(o.mperm, (ivec{4, 7, 2, 1, 5, 8, 3, 6}));
    EXPECT_EQ(o.imperm, (ivec{4, 3, 7, 1, 5, 8, 2, 6}));
    expect_as_plain(m, base);
  }
  std::mt19937_64 rng(37);
  for (int trial = 0; trial < 8000; ++trial) {
    zx_idx n = 4 + static_cast<zx_idx>(rng() % 8);
    zx_idx base = trial % 2;
    int levels = 2 + int(rng() % 2), nan_pct = trial % 2 ? 25 : 0;
    std::vector<std::vector<zxt::kentry>> rows(n);
    for (auto& r : rows) {
      int cnt = 1 + int(rng() % 5);
      for (int k = 0; k < cnt; ++k)
        r.push_back({std::int64_t(1 + rng() % n), int(rng() % 100) < nan_pct ? kNaN : double(1 + rng() % levels), 0.0});
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    expect_as_plain(with_long_lists<V>(rows, base), base);
  }
}

}  // namespace
