// Split storage (and, in the multi-process build, its part-major renumbering).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "zx_split.h"
#include "zx_tree_fixture.h"

namespace {

// A problem for the split: pattern in the caller's base, orderings, factors
// and (for the multi-process build) a tree over the columns with a schedule.
struct Problem {
  // base is 0 or 1 and applies to a_ptr and a_ind alone; the three orderings hold 1-based numbers
  // whatever the base.
  zx_idx n = 0, base = 0;
  std::vector<zx_idx> a_ptr, a_ind;
  // perm[j-1] is the input row that becomes new row j, and iperm is its inverse. imperm takes an
  // input index to the row it is matched with; in the rules that oracle spells out, only the LU
  // kind goes through it.
  std::vector<zx_idx> perm, iperm, imperm;  // n+1, n+1, n
  bool scaled = false;
  // By the oracle's rules the LU kind multiplies s_ind of the index by s_ptr of the row, while the
  // other two kinds take s_ind on both sides and ignore s_ptr.
  std::vector<double> s_ind, s_ptr;
  zxt::tree t;
  zxt::schedule sc;
};

// Rows given 1-based; the identity orderings and one part unless changed.
Problem make_problem(const std::vector<std::vector<zx_idx>>& rows, zx_idx base) {
  Problem pb;
  pb.n = static_cast<zx_idx>(rows.size());
  pb.base = base;
  pb.a_ptr.push_back(base);
  for (const auto& r : rows) {
    for (zx_idx i : r) pb.a_ind.push_back(i - 1 + base);
    pb.a_ptr.push_back(static_cast<zx_idx>(pb.a_ind.size()) + base);
  }
  pb.perm.resize(pb.n + 1);
  std::iota(pb.perm.begin(), pb.perm.end(), 1);
  pb.iperm = pb.perm;
  // imperm has n entries, so the extra last entry of perm is left off.
  pb.imperm.assign(pb.perm.begin(), pb.perm.end() - 1);
  pb.s_ind.assign(pb.n, 1.0);
  pb.s_ptr.assign(pb.n, 1.0);
  // One supernode per column, one part.
  pb.t.ns = pb.n;
  pb.t.n = pb.n;
  pb.t.xsuper.resize(pb.n + 1);
  std::iota(pb.t.xsuper.begin(), pb.t.xsuper.end(), 1);
  pb.t.snode.assign(pb.t.xsuper.begin(), pb.t.xsuper.end() - 1);
  pb.t.parent.assign(pb.n, 0);
  // The tree is a chain: supernode s hangs under s + 1 and the last one is the root. fson, brothr
  // and nchild below must agree with these parents.
  for (zx_idx s = 1; s < pb.n; ++s) pb.t.parent[s - 1] = s + 1;
  pb.t.fson.assign(pb.n, 0);
  for (zx_idx s = 2; s <= pb.n; ++s) pb.t.fson[s - 1] = s - 1;
  pb.t.brothr.assign(pb.n, 0);
  pb.t.nchild.assign(pb.n, 1);
  pb.t.nchild[0] = 0;
  std::mt19937_64 rng(1);
  pb.sc = zxt::random_schedule(rng, pb.t, 1, true);
  return pb;
}

// Owns the output arrays of one run. The factors are in the real type of V, so a complex split
// still has real factors.
template <class V> struct Split {
  typedef zx_real_t<V> R;
  std::vector<zx_idx> lduptr, lduind, ldupos, diagpos, lducnt, ldupart;
  std::vector<R> lduscl, diagscl;
  zx_idx ldulen = 0;
};

typedef zx_real_t<double> R_d;

// Runs one split routine on pb and returns its output. Any function with the ZX_SPLIT_ARGS
// signature fits, which lets the tests pass library entry points and split_with_colmap alike.
template <class V>
Split<V> run_split(Problem& pb, void (*fn)(ZX_SPLIT_ARGS(V))) {
  typedef zx_real_t<V> R;
  const zx_idx n = pb.n, nnz = static_cast<zx_idx>(pb.a_ind.size());
  zx_a_matrix_t<V> a{};
  a.n = n;
  a.nnz = nnz;
  a.a_ptr = pb.a_ptr.data();
  a.a_ind = pb.a_ind.data();
  zx_ordering ord{};
  ord.perm = pb.perm.data();
  ord.iperm = pb.iperm.data();
  ord.imperm = pb.imperm.data();
  // The factors are rounded to R here, before the split sees them; oracle rounds the same way, so
  // the results can be compared exactly.
  std::vector<R> s_ind(pb.s_ind.begin(), pb.s_ind.end()), s_ptr(pb.s_ptr.begin(), pb.s_ptr.end());
  zx_scaling_t<R> scl{};
  scl.scaled = pb.scaled ? 1 : 0;
  // Without scaling the factor arrays are null, so a split that read them regardless would not go
  // unnoticed behind factors of 1.
  scl.s_ind = pb.scaled ? s_ind.data() : nullptr;
  scl.s_ptr = pb.scaled ? s_ptr.data() : nullptr;
  Split<V> out;
  // The -5 fill makes untouched slots recognisable: expect_same_split compares whole arrays, so a
  // stray write past ldulen in one of two runs shows up as a difference.
  out.lduptr.assign(n + 1, -5);
  out.lduind.assign(nnz + 1, -5);
  out.ldupos.assign(nnz + 1, -5);
  out.lduscl.assign(nnz + 1, R(-5));
  out.diagpos.assign(n, -5);
  out.diagscl.assign(n, R(-5));
  out.lducnt.assign(n, -5);
  out.ldupart.assign(pb.sc.npart + 1, -5);
  zx_ldu_t<V> ldu{};
  ldu.lduptr = out.lduptr.data();
  ldu.lduind = out.lduind.data();
  ldu.ldupos = out.ldupos.data();
  ldu.lduscl = out.lduscl.data();
  ldu.diagpos = out.diagpos.data();
  ldu.diagscl = out.diagscl.data();
#if ZX_MULTI_PROCESS
  ldu.lducnt = out.lducnt.data();
  ldu.ldupart = out.ldupart.data();
#endif
  zx_sntree st = zxt::sntree_of(pb.t, pb.sc);
  zx_lbsched lb = zxt::lbsched_of(pb.sc);
  std::vector<zx_idx> work(n, -5);
#if ZX_MULTI_PROCESS
  fn(&a, pb.base, &ord, &scl, &st, &lb, pb.sc.npart, &ldu, work.data());
#else
  (void)st;
  (void)lb;
  // This build has no parts: tree and schedule are null, npart is 1, and lducnt and ldupart keep
  // their -5 fill.
  fn(&a, pb.base, &ord, &scl, nullptr, nullptr, 1, &ldu, work.data());
#endif
  // ldulen is a plain member of ldu and not an array that out already owns, so it has to be copied
  // back.
  out.ldulen = ldu.ldulen;
  return out;
}

// Range of pivot p (1-based slots).
template <class V> std::pair<zx_idx, zx_idx> range_of(const Split<V>& s, zx_idx p) {
#if ZX_MULTI_PROCESS
  // After part-major renumbering the range of pivot p + 1 need not follow that of p, so the end
  // comes from the count. Both ends are inclusive; an empty pivot gives an end one below its
  // start.
  return {s.lduptr[p - 1], s.lduptr[p - 1] + s.lducnt[p - 1] - 1};
#else
  // Ranges lie in pivot order here, so the next start closes the range; equal starts mean an empty
  // pivot.
  return {s.lduptr[p - 1], s.lduptr[p] - 1};
#endif
}

// Entries of pivot p as (lduind, ldupos, lduscl).
struct Entry {
  // pos is a 0-based position in a_ind whatever the base of the input, unlike the slots, which
  // count from 1.
  zx_idx ind, pos;
  double scl;
  bool operator==(const Entry& o) const { return ind == o.ind && pos == o.pos && scl == o.scl; }
};
template <class V> std::vector<Entry> entries_of(const Split<V>& s, zx_idx p) {
  std::vector<Entry> e;
  auto [a, b] = range_of(s, p);
  for (zx_idx x = a; x <= b; ++x)
    e.push_back({s.lduind[x - 1], s.ldupos[x - 1], static_cast<double>(s.lduscl[x - 1])});
  return e;
}

TEST(SplitStorage, NewRowFiveNewColumnTwo) {
  // Row 5 holds column 2 below the diagonal; every row its diagonal.
  Problem pb = make_problem({{1}, {2}, {3}, {4}, {2, 5}}, 1);
  auto lu = run_split<double>(pb, &ZX_UNAME(split_lu, rd));
  auto ll = run_split<double>(pb, &ZX_UNAME(split_ll, rd));
  // Position 4 holds row 5, column 2, so the pivot is min(5, 2) = 2 and the other index is 5. The
  // LU kind stores it as -5 because the entry lies below the diagonal; ll keeps it positive.
  EXPECT_EQ(entries_of(lu, 2), (std::vector<Entry>{{-5, 4, 1.0}}));
  EXPECT_EQ(entries_of(ll, 2), (std::vector<Entry>{{5, 4, 1.0}}));
  for (zx_idx p : {1, 3, 4, 5}) EXPECT_TRUE(entries_of(lu, p).empty());
  EXPECT_EQ(lu.ldulen, 1);
  EXPECT_EQ(lu.diagpos, (std::vector<zx_idx>{0, 1, 2, 3, 5}));
  EXPECT_EQ(lu.diagscl, (std::vector<double>(5, 1.0)));
}

TEST(SplitStorage, MatchingPutsTheDiagonal) {
  // Rows (0-based input): 1 holds columns 2 and 1, 2 holds column 1. The
  // matching pairs row 1 with index 2 and row 2 with index 1.
  Problem pb = make_problem({{2, 1}, {1}}, 0);
  // Index 2 now means column 1 and index 1 column 2. Positions 0 and 2 thus become the diagonals,
  // and position 1 (row 1, index 1) lands in column 2 of pivot 1.
  pb.imperm = {2, 1};
  auto s = run_split<double>(pb, &ZX_UNAME(split_lu, rd));
  EXPECT_EQ(s.diagpos, (std::vector<zx_idx>{0, 2}));
  EXPECT_EQ(entries_of(s, 1), (std::vector<Entry>{{2, 1, 1.0}}));  // index 1 is new column 2
}

TEST(SplitStorage, DoubledAndMissingDiagonal) {
  // ll: row 1 stores its diagonal twice; row 2 has none; row 3 only its diagonal.
  Problem pb = make_problem({{1, 2, 1}, {}, {3}}, 1);
  pb.scaled = true;
  // Powers of two keep the products exact in float: 0.5·0.5 = 0.25 and 4·4 = 16.
  pb.s_ind = {0.5, 2.0, 4.0};
  auto s = run_split<float>(pb, &ZX_UNAME(split_ll, rs));
  // Row 1 has its diagonal at positions 0 and 2; the later one stands and position 0 is stored
  // nowhere. Row 2 gets -1 with factor 0.
  EXPECT_EQ(s.diagpos, (std::vector<zx_idx>{2, -1, 3}));
  EXPECT_EQ(s.diagscl, (std::vector<float>{0.25f, 0.0f, 16.0f}));
  EXPECT_EQ(entries_of(s, 1), (std::vector<Entry>{{2, 1, 1.0}}));  // s(2)·s(1)
  EXPECT_EQ(s.ldulen, 1);
}

TEST(SplitStorage, NotScaledFactors) {
  Problem pb = make_problem({{1, 3}, {1, 2}, {2, 3}}, 0);
  auto ll = run_split<zx_cd>(pb, &ZX_UNAME(split_ll, cd));
  auto lc = run_split<zx_cd>(pb, &ZX_UNAME(split_lc, cd));
  // The row's own entry (index 3) comes before the column's entry (index 2), so a pivot's range is
  // not sorted by index.
  EXPECT_EQ(entries_of(ll, 1), (std::vector<Entry>{{3, 1, 1.0}, {2, 2, 1.0}}));
  // lc flips the sign only where the new column is below the new row: position 2 is row 2, column
  // 1, while position 1 is row 1, column 3 and keeps 1.
  EXPECT_EQ(entries_of(lc, 1), (std::vector<Entry>{{3, 1, 1.0}, {2, 2, -1.0}}));
  EXPECT_EQ(entries_of(lc, 2), (std::vector<Entry>{{3, 4, -1.0}}));
  EXPECT_EQ(lc.diagscl, (std::vector<double>(3, 1.0)));
}

#if ZX_MULTI_PROCESS
TEST(SplitStorage, OnePartKeepsThePivotOrder) {
  Problem pb = make_problem({{1, 3, 4}, {1, 2}, {2, 3, 4}, {1, 4}}, 1);
  auto s = run_split<double>(pb, &ZX_UNAME(split_lu, rd));
  // Pivot 1 takes two entries from its row and two from its column, so pivot 2 starts at 5. Pivot
  // 4 is empty and its start equals the final end, 7.
  EXPECT_EQ(s.lduptr, (std::vector<zx_idx>{1, 5, 6, 7, 7}));
  EXPECT_EQ(s.lducnt, (std::vector<zx_idx>{4, 1, 1, 0}));
  // ldupart counts entries before each part from 0, while lduptr holds 1-based slots.
  EXPECT_EQ(s.ldupart, (std::vector<zx_idx>{0, 6}));
  EXPECT_EQ(s.ldulen, 6);
}
#endif

// ---------------------------------------------------------------------------
// Random problems against an oracle written from the placement rules.

Problem random_problem(std::mt19937_64& rng, bool symmetric_input) {
  zx_idx ns = 1 + static_cast<zx_idx>(rng() % 25);
  Problem pb;
  pb.t = zxt::random_tree(rng, ns, 3);
  const zx_idx n = pb.t.n;
  pb.n = n;
  pb.base = static_cast<zx_idx>(rng() % 2);
  std::vector<std::vector<zx_idx>> rows(n);
  for (zx_idx r = 1; r <= n; ++r) {
    zx_idx len = static_cast<zx_idx>(rng() % 6);
    for (zx_idx e = 0; e < len; ++e) {
      zx_idx i = 1 + static_cast<zx_idx>(rng() % static_cast<std::uint64_t>(n));
      // Folds an index above r back into 1..r: with r = 3, i = 4 gives 3 and i = 5 gives 2. The
      // triangle is that of the input numbering; once perm is shuffled, entries fall on both sides
      // of the new diagonal.
      if (symmetric_input && i > r) i = r - (i - r - 1) % r;  // stay in the lower triangle
      rows[r - 1].push_back(i);
      if (rng() % 8 == 0) rows[r - 1].push_back(i);  // duplicates
    }
    // About one row in five gets no diagonal on purpose, though the draws above may still have
    // given it one. The insertion point is random, so the diagonal can stand anywhere in the row.
    if (rng() % 5 != 0) rows[r - 1].insert(rows[r - 1].begin() + rng() % (rows[r - 1].size() + 1), r);
    if (rng() % 9 == 0) rows[r - 1].push_back(r);  // doubled diagonal
  }
  pb.a_ptr.push_back(pb.base);
  for (const auto& row : rows) {
    for (zx_idx i : row) pb.a_ind.push_back(i - 1 + pb.base);
    pb.a_ptr.push_back(static_cast<zx_idx>(pb.a_ind.size()) + pb.base);
  }
  pb.perm.resize(n + 1);
  std::iota(pb.perm.begin(), pb.perm.end() - 1, 1);
  // Only the first n entries are permuted; the spare last one stays 0 and must not take part in
  // the shuffle.
  std::shuffle(pb.perm.begin(), pb.perm.end() - 1, rng);
  pb.iperm.assign(n + 1, 0);
  for (zx_idx j = 1; j <= n; ++j) pb.iperm[pb.perm[j - 1] - 1] = j;
  pb.imperm.resize(n);
  std::iota(pb.imperm.begin(), pb.imperm.end(), 1);
  // About half the problems keep the identity matching. Under a shuffled one, the index r put into
  // row r above is no longer its LU diagonal as a rule.
  if (rng() % 2) std::shuffle(pb.imperm.begin(), pb.imperm.end(), rng);
  pb.scaled = rng() % 2;
  std::uniform_real_distribution<double> u(0.1, 3.0);
  pb.s_ind.resize(n);
  pb.s_ptr.resize(n);
  for (auto& x : pb.s_ind) x = u(rng);
  for (auto& x : pb.s_ptr) x = u(rng);
  zx_idx npart = 1 + static_cast<zx_idx>(rng() % 4);
  pb.sc = zxt::random_schedule(rng, pb.t, npart, true);
  return pb;
}

// Where the rules put every input position: pivot, lduind, factor, or the
// diagonal of a pivot.
struct Placed {
  // row and col are new numbers; pivot is the smaller of them and ind is the value expected in
  // lduind.
  zx_idx row, col, pivot, ind;
  double scl;  // in the real type, widened
  bool diag;
};

// Returns one record per input position, indexed by the same 0-based k that ldupos and diagpos
// store, so check_random can look up a slot's entry directly.
template <class V, int Kind> std::vector<Placed> oracle(const Problem& pb) {
  typedef zx_real_t<V> R;
  std::vector<Placed> out(pb.a_ind.size());
  for (zx_idx r = 1; r <= pb.n; ++r)
    for (zx_idx k = pb.a_ptr[r - 1] - pb.base; k < pb.a_ptr[r] - pb.base; ++k) {
      zx_idx i = pb.a_ind[k] - pb.base + 1;
      zx_idx j = pb.iperm[r - 1];
      // An LU index first goes to its matched row and then to that row's new number, so a matched
      // pair ends up on the diagonal.
      zx_idx c = (Kind == ZX_SPLIT_LU) ? pb.iperm[pb.imperm[i - 1] - 1] : pb.iperm[i - 1];
      R f = R(1);
      if (pb.scaled) {
        // Each factor is cast to R before the product, so a float split is compared with a float
        // product and not with a rounded double one.
        if (Kind == ZX_SPLIT_LU) f = R(pb.s_ind[i - 1]) * R(pb.s_ptr[r - 1]);
        else f = R(pb.s_ind[i - 1]) * R(pb.s_ind[r - 1]);  // i = r on the diagonal
      }
      if (Kind == ZX_SPLIT_LC && c < j) f = -f;
      Placed p{j, c, std::min(j, c), std::max(j, c), static_cast<double>(f), c == j};
      if (Kind == ZX_SPLIT_LU && c < j) p.ind = -j;
      out[k] = p;
    }
  return out;
}

template <class V, int Kind>
void check_random(Problem& pb, const Split<V>& s) {
  const zx_idx n = pb.n, nnz = static_cast<zx_idx>(pb.a_ind.size());
  std::vector<Placed> want = oracle<V, Kind>(pb);
  // Every slot of [1, ldulen] lies in exactly one pivot range.
  std::vector<int> slot_seen(s.ldulen, 0);
  std::vector<int> pos_seen(nnz, 0);
  for (zx_idx p = 1; p <= n; ++p) {
    auto [a, b] = range_of(s, p);
    for (zx_idx x = a; x <= b; ++x) {
      // These bounds are asserted, not just expected, because x and then k index the arrays below.
      // A failed assertion leaves only this function; the calling loop stops through HasFailure.
      ASSERT_GE(x, 1);
      ASSERT_LE(x, s.ldulen);
      ++slot_seen[x - 1];
      zx_idx k = s.ldupos[x - 1];
      ASSERT_GE(k, 0);
      ASSERT_LT(k, nnz);
      ++pos_seen[k];
      const Placed& w = want[k];
      EXPECT_FALSE(w.diag);
      EXPECT_EQ(w.pivot, p);
      EXPECT_EQ(w.ind, s.lduind[x - 1]);
      EXPECT_EQ(w.scl, static_cast<double>(s.lduscl[x - 1]));
    }
    // Order: the row's entries in stored order, then the column's by new row.
    std::vector<zx_idx> order;
    // rp is the input row that became pivot p. Duplicates are kept as separate entries, in stored
    // order.
    zx_idx rp = pb.perm[p - 1];
    for (zx_idx k = pb.a_ptr[rp - 1] - pb.base; k < pb.a_ptr[rp] - pb.base; ++k)
      if (want[k].col > p) order.push_back(k);
    // Only later rows can hold an entry whose pivot is p and whose column is p, so the scan starts
    // at p + 1 and follows new row numbers, not input ones.
    for (zx_idx j = p + 1; j <= n; ++j) {
      zx_idx r = pb.perm[j - 1];
      for (zx_idx k = pb.a_ptr[r - 1] - pb.base; k < pb.a_ptr[r] - pb.base; ++k)
        if (want[k].col == p) order.push_back(k);
    }
    // The 1-based inclusive range [a, b] becomes the half-open [a - 1, b); for an empty pivot b =
    // a - 1 and got is empty.
    std::vector<zx_idx> got(s.ldupos.begin() + (a - 1), s.ldupos.begin() + b);
    EXPECT_EQ(got, order) << "pivot " << p;
  }
  for (int v : slot_seen) EXPECT_EQ(v, 1);
  // Diagonals: the last diagonal entry of each row stands; a pivot without
  // one has -1 and factor 0.
  std::vector<zx_idx> last(n, -1);
  // Ascending k overwrites earlier hits, which leaves the last diagonal of the row.
  for (zx_idx k = 0; k < nnz; ++k)
    if (want[k].diag) last[want[k].row - 1] = k;
  for (zx_idx j = 1; j <= n; ++j) {
    EXPECT_EQ(s.diagpos[j - 1], last[j - 1]);
    double f = last[j - 1] < 0 ? 0.0 : want[last[j - 1]].scl;
    EXPECT_EQ(static_cast<double>(s.diagscl[j - 1]), f);
    if (last[j - 1] >= 0) ++pos_seen[last[j - 1]];
  }
  for (zx_idx k = 0; k < nnz; ++k) {
    // A diagonal that a later one replaced must appear nowhere; any other position must be used
    // exactly once, in a slot or in diagpos.
    bool earlier_diag = want[k].diag && last[want[k].row - 1] != k;
    EXPECT_EQ(pos_seen[k], earlier_diag ? 0 : 1) << "position " << k;
  }
#if ZX_MULTI_PROCESS
  // ldupart and lduptr: prefix sums of lducnt in part-major order.
  std::vector<zx_idx> order = zxt::partmajor_order(pb.sc);
  zx_idx run = 0;
  size_t i = 0;
  for (zx_idx q = 0; q < pb.sc.npart; ++q) {
    EXPECT_EQ(s.ldupart[q], run);
    // i runs on across the parts, so a part without supernodes leaves run unchanged and its
    // ldupart equals the next one.
    for (; i < order.size() && pb.sc.snowner[order[i] - 1] == q; ++i) {
      zx_idx sn = order[i];
      for (zx_idx p = pb.t.xsuper[sn - 1]; p < pb.t.xsuper[sn]; ++p) {
        EXPECT_EQ(s.lduptr[p - 1], run + 1);
        run += s.lducnt[p - 1];
      }
    }
  }
  // Falls short if the order does not group supernodes by ascending owner, since the loop above
  // would then stop early.
  EXPECT_EQ(i, order.size());
  EXPECT_EQ(s.ldupart[pb.sc.npart], run);
  EXPECT_EQ(run, s.ldulen);
  EXPECT_EQ(s.lduptr[n], s.ldulen + 1);
#else
  EXPECT_EQ(s.lduptr[0], 1);
  EXPECT_EQ(s.lduptr[n], s.ldulen + 1);
#endif
}

// The split as the drivers run it, with the column map in scratch of its own.
template <class V, int Kind> void split_with_colmap(ZX_SPLIT_ARGS(V)) {
  // The map needs one entry per column; the -9 fill is no valid column, so reading an entry before
  // it is set would spoil the result.
  std::vector<zx_idx> colmap(static_cast<std::size_t>(a_matrix->n), -9);
  zx_split<V, Kind>(*a_matrix, base, *ordering, *scaling, sntree, lbsched, npart, *ldu, work,
                    colmap.data());
}

template <class V> void expect_same_split(const Split<V>& a, const Split<V>& b) {
  EXPECT_EQ(a.ldulen, b.ldulen);
  EXPECT_EQ(a.lduptr, b.lduptr);
  EXPECT_EQ(a.lduind, b.lduind);
  EXPECT_EQ(a.ldupos, b.ldupos);
  EXPECT_EQ(a.lduscl, b.lduscl);
  EXPECT_EQ(a.diagpos, b.diagpos);
  EXPECT_EQ(a.diagscl, b.diagscl);
  EXPECT_EQ(a.lducnt, b.lducnt);
  EXPECT_EQ(a.ldupart, b.ldupart);
}

TEST(SplitStorage, ColumnMapGivesTheSameSplit) {
  std::mt19937_64 rng(31);
  for (int rep = 0; rep < 100; ++rep) {
    Problem pb = random_problem(rng, false);
    expect_same_split(run_split<double>(pb, &ZX_UNAME(split_lu, rd)),
                      run_split<double>(pb, &split_with_colmap<double, ZX_SPLIT_LU>));
    Problem sy = random_problem(rng, true);
    expect_same_split(run_split<zx_cs>(sy, &ZX_UNAME(split_lc, cs)),
                      run_split<zx_cs>(sy, &split_with_colmap<zx_cs, ZX_SPLIT_LC>));
    expect_same_split(run_split<float>(sy, &ZX_UNAME(split_ll, rs)),
                      run_split<float>(sy, &split_with_colmap<float, ZX_SPLIT_LL>));
    // EXPECT failures do not end the test, so the loop stops itself after the first failing
    // problem.
    if (HasFailure()) break;
  }
}

TEST(SplitStorage, RandomPatternsAgainstThePlacementRules) {
  std::mt19937_64 rng(29);
  for (int rep = 0; rep < 150; ++rep) {
    Problem pb = random_problem(rng, false);
    check_random<double, ZX_SPLIT_LU>(pb, run_split<double>(pb, &ZX_UNAME(split_lu, rd)));
    check_random<zx_cs, ZX_SPLIT_LU>(pb, run_split<zx_cs>(pb, &ZX_UNAME(split_lu, cs)));
    // The ll and lc kinds get input confined to the lower triangle, while LU gets an unrestricted
    // pattern.
    Problem sy = random_problem(rng, true);
    auto ll = run_split<zx_cd>(sy, &ZX_UNAME(split_ll, cd));
    auto lc = run_split<zx_cd>(sy, &ZX_UNAME(split_lc, cd));
    check_random<zx_cd, ZX_SPLIT_LL>(sy, ll);
    check_random<zx_cd, ZX_SPLIT_LC>(sy, lc);
    check_random<float, ZX_SPLIT_LL>(sy, run_split<float>(sy, &ZX_UNAME(split_ll, rs)));
    check_random<zx_cs, ZX_SPLIT_LC>(sy, run_split<zx_cs>(sy, &ZX_UNAME(split_lc, cs)));
    // lc is ll with the column entries' factors negated, nothing else.
    EXPECT_EQ(ll.lduptr, lc.lduptr);
    EXPECT_EQ(ll.lduind, lc.lduind);
    EXPECT_EQ(ll.ldupos, lc.ldupos);
    EXPECT_EQ(ll.diagpos, lc.diagpos);
    EXPECT_EQ(ll.diagscl, lc.diagscl);
    // Only row and col of these records are used, to tell on which side of the diagonal a slot's
    // entry lies.
    std::vector<Placed> w = oracle<zx_cd, ZX_SPLIT_LL>(sy);
    for (zx_idx x = 0; x < ll.ldulen; ++x) {
      const Placed& e = w[ll.ldupos[x]];
      EXPECT_EQ(lc.lduscl[x], e.col < e.row ? -ll.lduscl[x] : ll.lduscl[x]);
    }
    if (HasFailure()) break;
  }
}

#if ZX_MULTI_PROCESS
TEST(SplitStorage, RenumberingAloneFromPivotOrderStarts) {
  std::mt19937_64 rng(41);
  for (int rep = 0; rep < 50; ++rep) {
    zxt::tree t = zxt::random_tree(rng, 1 + static_cast<zx_idx>(rng() % 30));
    zx_idx npart = 1 + static_cast<zx_idx>(rng() % 5);
    zxt::schedule sc = zxt::random_schedule(rng, t, npart, true);
    // lduptr goes in with starts in pivot order and comes back part-major; lducnt and ldupart are
    // pure output, hence the -1 fill.
    std::vector<zx_idx> cnt(t.n), lduptr(t.n + 1), lducnt(t.n, -1), ldupart(npart + 1, -1);
    lduptr[0] = 1;
    for (zx_idx p = 1; p <= t.n; ++p) {
      // Counts run from 0 to 3, so empty pivots are covered too.
      cnt[p - 1] = static_cast<zx_idx>(rng() % 4);
      lduptr[p] = lduptr[p - 1] + cnt[p - 1];
    }
    const zx_idx total = lduptr[t.n] - 1;
    // The index and factor arrays are left unset: renumbering is expected to need the pointers and
    // counts alone, before any entry is placed.
    zx_ldu_t<double> ldu{};
    ldu.lduptr = lduptr.data();
    ldu.lducnt = lducnt.data();
    ldu.ldupart = ldupart.data();
    zx_sntree st = zxt::sntree_of(t, sc);
    zx_lbsched lb = zxt::lbsched_of(sc);
    ZX_UNAME(renumber_lduptr, rd)(t.n, npart, &st, &lb, &ldu, nullptr);
    // The counts must be the differences of the old pivot-order starts, which the renumbering
    // overwrites.
    EXPECT_EQ(lducnt, cnt);
    EXPECT_EQ(lduptr[t.n], total + 1);
    EXPECT_EQ(ldupart[0], 0);
    EXPECT_EQ(ldupart[npart], total);
    std::vector<zx_idx> order = zxt::partmajor_order(sc);
    zx_idx run = 0;
    for (zx_idx s : order)
      for (zx_idx p = t.xsuper[s - 1]; p < t.xsuper[s]; ++p) {
        EXPECT_EQ(lduptr[p - 1], run + 1);
        run += cnt[p - 1];
      }
  }
}
#endif

}  // namespace
