// Supernodal symbolic factorization: fixed cases, the dense oracle on random
// graphs, and the linked-list merge written plainly as the reference for the
// library's sort-and-merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "zx_symbolic_fixture.h"

namespace {

using zxs::ivec;

// The merge as first described: a linked row list rchlnk(0..n), the first
// child copied backwards onto its head, further children merged with a
// forward cursor, every matrix-column entry placed by a search from the head.
void plain_symbfc(zx_idx n, const ivec& xadj, const ivec& adjncy, const ivec& perm,
                  const ivec& iperm, zx_idx nsuper, const ivec& xsuper, const ivec& snode,
                  ivec& xlindx0, ivec& lindx0, ivec& work) {
  auto marker = [&](zx_idx r) -> zx_idx& { return work[r - 1]; };
  auto mrglnk = [&](zx_idx k) -> zx_idx& { return work[n + k - 1]; };
  auto rchlnk = [&](zx_idx r) -> zx_idx& { return work[2 * n + r]; };
  for (zx_idx i = 1; i <= n; ++i) marker(i) = mrglnk(i) = 0;
  xlindx0[0] = 1;
  zx_idx pos = 0;
  for (zx_idx k = 1; k <= nsuper - 1; ++k) {
    const zx_idx fst = xsuper[k - 1], lst = xsuper[k] - 1, width = lst - fst + 1;
    const zx_idx bound = lst + 1;
    rchlnk(0) = n + 1;
    zx_idx knz = 0;
    zx_idx j = mrglnk(k);
    if (j != 0) {
      const zx_idx wj = xsuper[j] - xsuper[j - 1];
      for (zx_idx p = xlindx0[j] - 1; p >= xlindx0[j - 1] + wj; --p) {
        const zx_idx r = lindx0[p - 1];
        if (r >= bound) {
          rchlnk(r) = rchlnk(0);
          rchlnk(0) = r;
          marker(r) = k;
          ++knz;
        }
      }
      while ((j = mrglnk(j)) != 0) {
        const zx_idx wj2 = xsuper[j] - xsuper[j - 1];
        zx_idx i = 0;
        for (zx_idx p = xlindx0[j - 1] + wj2; p <= xlindx0[j] - 1; ++p) {
          const zx_idx r = lindx0[p - 1];
          if (r >= bound && marker(r) != k) {
            while (rchlnk(i) < r) i = rchlnk(i);
            rchlnk(r) = rchlnk(i);
            rchlnk(i) = r;
            i = r;
            marker(r) = k;
            ++knz;
          }
        }
      }
    }
    const zx_idx node = perm[fst - 1];
    for (zx_idx q = xadj[node - 1]; q <= xadj[node] - 1; ++q) {
      const zx_idx r = iperm[adjncy[q - 1] - 1];
      if (r >= bound && marker(r) != k) {
        zx_idx i = 0;
        while (rchlnk(i) < r) i = rchlnk(i);
        rchlnk(r) = rchlnk(i);
        rchlnk(i) = r;
        marker(r) = k;
        ++knz;
      }
    }
    const zx_idx start = pos + 1;
    for (zx_idx c = 0; c < width; ++c) lindx0[start + c - 1] = fst + c;
    zx_idx r = rchlnk(0);
    for (zx_idx t = 0; t < knz; ++t) {
      lindx0[start + width + t - 1] = r;
      r = rchlnk(r);
    }
    pos += width + knz;
    xlindx0[k] = pos + 1;
    if (knz > 0) {
      const zx_idx p = snode[rchlnk(0) - 1];
      mrglnk(k) = mrglnk(p);
      mrglnk(p) = k;
    }
  }
  const zx_idx fst = xsuper[nsuper - 1], width = xsuper[nsuper] - fst;
  for (zx_idx c = 0; c < width; ++c) lindx0[xlindx0[nsuper - 1] + c - 1] = fst + c;
  xlindx0[nsuper] = xlindx0[nsuper - 1] + width;
}

// The lists of the tree: every supernode's children in increasing order from
// fson, the roots from nsuper down through brothr.
void expect_lists(const zxs::sn_tree& t) {
  const zx_idx ns = static_cast<zx_idx>(t.parent.size());
  std::vector<ivec> kids(static_cast<std::size_t>(ns) + 1);
  for (zx_idx k = 1; k <= ns; ++k) kids[t.parent[k - 1]].push_back(k);
  for (zx_idx k = 1; k <= ns; ++k) {
    ivec got;
    for (zx_idx c = t.fson[k - 1]; c != 0 && got.size() <= kids[k].size(); c = t.brothr[c - 1])
      got.push_back(c);
    ASSERT_EQ(got, kids[k]) << "supernode " << k;
  }
  ivec roots(kids[0].rbegin(), kids[0].rend()), got;
  for (zx_idx c = ns; c != 0 && got.size() <= roots.size(); c = t.brothr[c - 1]) got.push_back(c);
  ASSERT_EQ(got, roots);
}

// Every segment is the own columns, then exactly the rows below lstcol of
// the first column's structure, ascending; its length is the first column's
// count; the supernodal parent is the supernode of the smallest row below.
void expect_matches_oracle(const zxs::partition& s, const zxs::provisional& p) {
  ASSERT_EQ(p.xlindx0[0], 1);
  const zxs::sn_tree t = zxs::run_sndtree(s, p);
  const ivec& par = t.parent;
  expect_lists(t);
  for (zx_idx k = 1; k <= s.nsuper; ++k) {
    const zx_idx fst = s.xsuper[k - 1], lst = s.xsuper[k] - 1;
    ivec want;
    for (zx_idx c = fst; c <= lst; ++c) want.push_back(c);
    zx_idx smallest = 0;
    for (zx_idx i = lst + 1; i <= s.g.n; ++i)
      if (s.f.col[fst - 1][i - 1]) {
        want.push_back(i);
        if (smallest == 0) smallest = i;
      }
    ivec got(p.lindx0.begin() + (p.xlindx0[k - 1] - 1), p.lindx0.begin() + (p.xlindx0[k] - 1));
    ASSERT_EQ(got, want) << "supernode " << k;
    ASSERT_EQ(static_cast<zx_idx>(got.size()), s.colcnt[k - 1]) << "supernode " << k;
    ASSERT_EQ(par[k - 1], smallest ? s.snode[smallest - 1] : 0) << "supernode " << k;
    if (smallest) {
      ASSERT_GT(par[k - 1], k);
    }
  }
}

TEST(Symbfc, RandomGraphsAgreeWithDenseOracleAndPlainMerge) {
  std::mt19937_64 rng(20261227);
  for (int trial = 0; trial < 3000; ++trial) {
    const zx_idx n = trial < 2900 ? 1 + static_cast<zx_idx>(rng() % 40)
                                  : 100 + static_cast<zx_idx>(rng() % 200);
    const double deg = static_cast<double>(rng() % 60) / 10.0;
    zxs::graph g = zxs::random_graph(rng, n, deg, trial % 4 == 0);
    const zx_idx maxw = trial % 3 == 0 ? 1 + static_cast<zx_idx>(rng() % 4) : n + 1;
    zxs::partition s = zxs::make_partition(rng, g, maxw);
    ivec work;
    zxs::provisional p = zxs::run_symbfc(s, &work);
    expect_matches_oracle(s, p);
    if (HasFatalFailure()) return;
    ivec x2(p.xlindx0.size()), l2(p.lindx0.size()), w2(work.size());
    plain_symbfc(n, s.g.xadj, s.g.adjncy, s.perm, s.iperm, s.nsuper, s.xsuper, s.snode, x2, l2,
                 w2);
    ASSERT_EQ(p.xlindx0, x2) << "trial " << trial;
    ASSERT_EQ(p.lindx0, l2) << "trial " << trial;
    // marker and merge links end the same way
    ASSERT_TRUE(std::equal(work.begin(), work.begin() + 2 * n, w2.begin())) << "trial " << trial;
  }
}

struct fixed_case {
  const char* name;
  zx_idx n;
  std::vector<std::pair<zx_idx, zx_idx>> edges;  // 0-based
  ivec xlindx0, lindx0;
  ivec parent, fson, brothr;
};

TEST(Symbfc, FixedCases) {
  std::vector<std::pair<zx_idx, zx_idx>> dense5, arrow;
  for (zx_idx i = 0; i < 5; ++i)
    for (zx_idx j = 0; j < i; ++j) dense5.push_back({i, j});
  // Leaves 1..3 each joined to 4 and 5, named twice and with self entries;
  // 4-5 and 5-6.
  for (zx_idx i = 0; i < 3; ++i)
    for (zx_idx t = 0; t < 2; ++t) {
      arrow.push_back({i, 3});
      arrow.push_back({i, 4});
      arrow.push_back({i, i});
    }
  arrow.push_back({3, 4});
  arrow.push_back({4, 5});
  const std::vector<fixed_case> cases = {
      {"dense, one supernode", 5, dense5, {1, 6}, {1, 2, 3, 4, 5}, {0}, {0}, {0}},
      {"diagonal", 4, {}, {1, 2, 3, 4, 5}, {1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 2, 3}},
      // supernodes {1}, {2}, {3, 4}, {5, 6}: row 5 comes from both children
      // and twice from the matrix column, row 4 is an own column
      {"repeats and self entries", 6, arrow, {1, 4, 7, 10, 12}, {1, 4, 5, 2, 4, 5, 3, 4, 5, 5, 6},
       {3, 3, 4, 0}, {0, 0, 1, 3}, {2, 0, 0, 0}},
  };
  for (const fixed_case& c : cases) {
    zxs::partition s;
    s.g = zxs::graph_from_edges(c.n, c.edges);
    s.perm.assign(static_cast<std::size_t>(c.n) + 1, 0);
    s.iperm = s.perm;
    for (zx_idx j = 1; j <= c.n; ++j) s.perm[j - 1] = s.iperm[j - 1] = j;
    s.f = zxs::dense_symbolic(s.g, s.perm);
    zxs::supernodes(s, c.n);
    zxs::provisional p = zxs::run_symbfc(s);
    EXPECT_EQ(p.xlindx0, c.xlindx0) << c.name;
    EXPECT_EQ(p.lindx0, c.lindx0) << c.name;
    const zxs::sn_tree t = zxs::run_sndtree(s, p);
    EXPECT_EQ(t.parent, c.parent) << c.name;
    EXPECT_EQ(t.fson, c.fson) << c.name;
    EXPECT_EQ(t.brothr, c.brothr) << c.name;
  }
}

// Every precision name runs the same routine.
TEST(Symbfc, AllPrecisionNames) {
  std::mt19937_64 rng(5);
  zxs::graph g = zxs::random_graph(rng, 30, 3.0, false);
  zxs::partition s = zxs::make_partition(rng, g, 3);
  zxs::provisional ref = zxs::run_symbfc(s);
  const zx_idx n = s.g.n;
  zx_ordering o{const_cast<zx_idx*>(s.perm.data()), const_cast<zx_idx*>(s.iperm.data()), nullptr,
                nullptr};
  zx_sntree t{};
  t.nsuper = s.nsuper;
  t.xsuper = const_cast<zx_idx*>(s.xsuper.data());
  t.snode = const_cast<zx_idx*>(s.snode.data());
  zx_lnzlayout lnz{};
  auto check = [&](auto fn, auto ldu) {
    ldu.lduptr = const_cast<zx_idx*>(s.g.xadj.data());
    ldu.lduind = const_cast<zx_idx*>(s.g.adjncy.data());
    ivec x(ref.xlindx0.size()), l(ref.lindx0.size()), w(3 * static_cast<std::size_t>(n) + 1);
    fn(&n, &ldu, &t, &o, s.colcnt.data(), &lnz, x.data(), l.data(), w.data());
    EXPECT_EQ(x, ref.xlindx0);
    EXPECT_EQ(l, ref.lindx0);
  };
  check(ZX_LNAME(symbfc, rs), zx_ldu_t<float>{});
  check(ZX_LNAME(symbfc, cd), zx_ldu_t<zx_cd>{});
  check(ZX_LNAME(symbfc, cs), zx_ldu_t<zx_cs>{});
  const zxs::sn_tree want = zxs::run_sndtree(s, ref);
  for (auto fn : {ZX_LNAME(sndtree, rs), ZX_LNAME(sndtree, cd), ZX_LNAME(sndtree, cs)}) {
    const zxs::sn_tree got = zxs::run_sndtree(s, ref, fn);
    EXPECT_EQ(got.parent, want.parent);
    EXPECT_EQ(got.fson, want.fson);
    EXPECT_EQ(got.brothr, want.brothr);
  }
}

// The in-place sort of the side rows against std::sort, on random, sorted,
// reversed, constant and organ-pipe inputs of many lengths.
TEST(Symbfc, RowSortAgreesWithStdSort) {
  std::mt19937_64 rng(11);
  for (zx_idx m = 0; m < 600; m += 1 + m / 8) {
    for (int kind = 0; kind < 5; ++kind) {
      ivec a(static_cast<std::size_t>(m));
      for (zx_idx i = 0; i < m; ++i) {
        switch (kind) {
          case 0: a[i] = static_cast<zx_idx>(rng() % (2 * m + 1)); break;
          case 1: a[i] = i; break;
          case 2: a[i] = m - i; break;
          case 3: a[i] = 5; break;
          default: a[i] = i < m / 2 ? i : m - i; break;
        }
      }
      ivec want = a;
      std::sort(want.begin(), want.end());
      zx_sort_rows(a.data(), m);
      ASSERT_EQ(a, want) << "length " << m << " kind " << kind;
    }
  }
}

// With no supernode (an analysis of order 0) nothing is read or written.
TEST(Symbfc, NoSupernodeReturnsAtOnce) {
  const zx_idx n = 0;
  zx_sntree t{};
  t.nsuper = 0;
  zx_ldu_t<double> ldu{};
  zx_ordering o{};
  zx_lnzlayout lnz{};
  zx_idx x[2] = {-7, -7}, l[1] = {-7}, w[1] = {-7};
  ZX_LNAME(symbfc, rd)(&n, &ldu, &t, &o, nullptr, &lnz, x, l, w);
  EXPECT_EQ(x[0], -7);
  EXPECT_EQ(x[1], -7);
  EXPECT_EQ(l[0], -7);
  EXPECT_EQ(w[0], -7);
  zx_idx par[1] = {-7}, fs[1] = {-7}, br[1] = {-7};
  t.parent = par;
  t.fson = fs;
  t.brothr = br;
  ZX_LNAME(sndtree, rd)(x, l, &t, w);
  EXPECT_EQ(par[0], -7);
  EXPECT_EQ(fs[0], -7);
  EXPECT_EQ(br[0], -7);
}

}  // namespace
