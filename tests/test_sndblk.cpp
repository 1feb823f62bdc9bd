// Boundary marking and send blocks (multi-process build).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zx_build.h"

#if ZX_MULTI_PROCESS

#include "zx_layout.h"
#include "zx_order_sfind.h"
#include "zx_sndblk.h"
#include "zx_tree_fixture.h"

namespace {

// Row lists: own columns first, then the given rows below them.
struct Rows {
  std::vector<zx_idx> xlindx, lindx;
};

// What the driver's step does, on a fixture: capacity, wk_i5, marking, lu
// sort of the boundary and distributed lists, send blocks.
struct Marked {
  bool ok = false;
  zx_i64 count = 0;
  zx_i32 sndcap = -1;
  std::vector<zx_i32> wk_i5;
  zx_dist dist{};
  zx_sntree st{};
};

Marked run_step(zxt::tree& t, zxt::schedule& sc, Rows* rows) {
  Marked m;
  m.st = zxt::sntree_of(t, sc);
  zx_lbsched lb = zxt::lbsched_of(sc);
  std::vector<zx_idx> tmpw(t.ns + (rows ? rows->lindx.size() : 0) + 1, 12345);
  m.ok = zx_send_capacity(m.st, lb, tmpw.data(), m.count);
  if (!m.ok) return m;
  m.sndcap = m.st.sndcap;
  m.wk_i5.assign(static_cast<size_t>(m.count), -77);
  zx_carve_i5(m.wk_i5.data(), m.sndcap, t.ns, &m.dist, &m.st);
  zx_mark_boundary(m.st, lb, m.dist, tmpw.data());
  if (rows) {
    zx_rowstruct rs{};
    rs.xlindx = rows->xlindx.data();
    rs.lindx = rows->lindx.data();
    zx_idx n = t.n;
    ZX_LNAME(order_sfind_lu, rd)(&n, &m.st, &rs, tmpw.data());
    ZX_UNAME(set_sndblk, cs)(&rs, &m.st);
  }
  return m;
}

// Tree: 1 and 2 under 3, 3 under 4, or (binary) 1 and 2 under 3 as the root.
zxt::tree small_tree(zx_idx ns, std::vector<zx_idx> parent) {
  zxt::tree t;
  t.ns = ns;
  t.parent = parent;
  t.fson.assign(ns, 0);
  t.brothr.assign(ns, 0);
  t.nchild.assign(ns, 0);
  for (zx_idx s = ns; s >= 1; --s) {  // children in increasing order
    zx_idx p = parent[s - 1];
    if (p == 0) continue;
    t.brothr[s - 1] = t.fson[p - 1];
    t.fson[p - 1] = s;
    ++t.nchild[p - 1];
  }
  t.xsuper.resize(ns + 1);
  for (zx_idx s = 0; s <= ns; ++s) t.xsuper[s] = s + 1;
  t.n = ns;
  t.snode.resize(ns);
  for (zx_idx s = 1; s <= ns; ++s) t.snode[s - 1] = s;
  return t;
}

zxt::schedule small_schedule(zx_idx npart, std::vector<zx_idx> schedord, std::vector<zx_idx> xpart,
                             std::vector<zx_idx> xlevel, zx_idx nlevel, zx_idx lvldist) {
  zxt::schedule sc;
  sc.npart = npart;
  sc.schedord = schedord;
  sc.xpart = xpart;
  sc.xlevel = xlevel;
  sc.xlevel.resize(schedord.size() + 1, 0);
  sc.nlevel = nlevel;
  sc.lvldist = lvldist;
  sc.sntype.assign(schedord.size(), SNTYPE_PLAIN);
  sc.snowner.assign(schedord.size(), 0);
  zx_idx deal = 0;
  for (zx_idx pos = xlevel[lvldist - 1]; pos < sc.xlevel[nlevel]; ++pos) {
    sc.sntype[schedord[pos - 1] - 1] = SNTYPE_DIST;
    sc.snowner[schedord[pos - 1] - 1] = deal++ % npart;
  }
  return sc;
}

TEST(BoundaryMarking, Table) {
  struct Case {
    const char* what;
    zxt::tree t;
    zxt::schedule sc;
    zx_i32 sndcap;
    std::vector<zx_i32> bndlist;
  } cases[] = {
      // R = 4 over S = 3 over c1 = 1, c2 = 2; R and S narrow: paths 2 + 1.
      {"chain over two subtrees", small_tree(4, {3, 3, 4, 0}),
       small_schedule(2, {1, 2, 3, 4}, {1, 2, 3}, {3, 4, 5}, 2, 1), 3, {0, 1}},
      // The root alone is narrow and has two children: room for both.
      {"root alone narrow", small_tree(3, {3, 3, 0}),
       small_schedule(2, {1, 2, 3}, {1, 2, 3}, {3, 4}, 1, 1), 2, {0, 1}},
      // One part: no upper level.
      {"one part", small_tree(3, {3, 3, 0}), small_schedule(1, {1, 2, 3}, {1, 4}, {1, 0}, 0, 1), 0,
       {}},
      // A single supernode with several parts: level 0 is empty.
      {"single supernode", small_tree(1, {0}), small_schedule(3, {1}, {1, 2, 2, 2}, {2, 2}, 1, 1), 0,
       {}},
  };
  for (Case& c : cases) {
    std::vector<zx_idx> before = c.sc.sntype;
    Marked m = run_step(c.t, c.sc, nullptr);
    ASSERT_TRUE(m.ok) << c.what;
    EXPECT_EQ(m.sndcap, c.sndcap) << c.what;
    EXPECT_EQ(m.count, 3 * c.sndcap + c.t.ns + 1) << c.what;
    EXPECT_EQ(m.dist.nbnd, static_cast<zx_i32>(c.bndlist.size())) << c.what;
    EXPECT_EQ(std::vector<zx_i32>(m.wk_i5.begin(), m.wk_i5.begin() + m.dist.nbnd), c.bndlist) << c.what;
    for (zx_idx s = 1; s <= c.t.ns; ++s) {
      bool listed = std::count(c.bndlist.begin(), c.bndlist.end(), s - 1) > 0;
      EXPECT_EQ(c.sc.sntype[s - 1], listed ? SNTYPE_BOUNDARY : before[s - 1]) << c.what << " " << s;
    }
  }
}

// A chain of ns supernodes, 1 in part 0, every other one narrow (a level of
// its own): the path sum is (ns-1)·ns/2, which the wk_i5 count must not wrap.
TEST(BoundaryMarking, CapacityOfLongChainsIsCountedIn64Bits) {
  for (zx_idx ns : {37000, 37838, 60000}) {
    std::vector<zx_idx> parent(ns);
    for (zx_idx s = 1; s <= ns; ++s) parent[s - 1] = s < ns ? s + 1 : 0;
    zxt::tree t = small_tree(ns, parent);
    std::vector<zx_idx> schedord(ns), xlevel(ns);
    for (zx_idx s = 1; s <= ns; ++s) schedord[s - 1] = s;
    for (zx_idx k = 0; k < ns; ++k) xlevel[k] = k + 2;  // level k holds supernode k+2
    zxt::schedule sc = small_schedule(2, schedord, {1, 2, 2}, xlevel, ns - 1, 1);
    zx_sntree st = zxt::sntree_of(t, sc);
    st.sndcap = -1;
    zx_lbsched lb = zxt::lbsched_of(sc);
    std::vector<zx_idx> mark(ns, 12345);
    zx_i64 count = 0;
    bool ok = zx_send_capacity(st, lb, mark.data(), count);
    const zx_i64 paths = zx_i64(ns - 1) * ns / 2;
    const zx_i64 want = 3 * paths + ns + 1;
    EXPECT_EQ(count, want) << ns;
    EXPECT_EQ(ok, want < (zx_i64(1) << 31)) << ns;
    EXPECT_EQ(st.sndcap, ok ? static_cast<zx_i32>(paths) : -1) << ns;
    // The marking walks each supernode once, whatever the path sum.
    zx_i32 bnd[2] = {-1, -1};
    zx_dist d{};
    d.bndlist = bnd;
    zx_mark_boundary(st, lb, d, mark.data());
    EXPECT_EQ(d.nbnd, 1);
    EXPECT_EQ(bnd[0], 0);
    EXPECT_EQ(sc.sntype[0], SNTYPE_BOUNDARY);
  }
}

// Supernodes of columns 1-2, 3-5, 6-8, 9-11, 12-13, 14-15, 16; the third is
// distributed, with rows 9, 10, 14, 15, 16 below its own columns.
TEST(SendBlocks, RunsOfOneTarget) {
  zxt::tree t = small_tree(7, {3, 3, 4, 7, 6, 7, 0});
  t.xsuper = {1, 3, 6, 9, 12, 14, 16, 17};
  t.n = 16;
  t.snode = {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7};
  zxt::schedule sc;
  sc.npart = 2;
  sc.sntype = {SNTYPE_PLAIN, SNTYPE_PLAIN, SNTYPE_DIST, SNTYPE_BOUNDARY,
               SNTYPE_PLAIN, SNTYPE_PLAIN, SNTYPE_DIST};
  sc.snowner.assign(7, 0);
  Rows r;
  r.xlindx = {1};
  auto add = [&](std::vector<zx_idx> l) {
    r.lindx.insert(r.lindx.end(), l.begin(), l.end());
    r.xlindx.push_back(static_cast<zx_idx>(r.lindx.size()) + 1);
  };
  add({1, 2, 6, 9});
  add({3, 4, 5, 7, 14});
  add({6, 7, 8, 9, 10, 14, 15, 16});
  add({9, 10, 11, 14, 16});  // boundary: no block
  add({12, 13, 14});
  add({14, 15, 16});
  add({16});
  std::vector<zx_i32> wk(3 * 6 + 7 + 1, -1);
  zx_dist d{};
  zx_sntree st = zxt::sntree_of(t, sc);
  zx_carve_i5(wk.data(), 6, 7, &d, &st);
  zx_rowstruct rs{};
  rs.xlindx = r.xlindx.data();
  rs.lindx = r.lindx.data();
  ZX_UNAME(set_sndblk, rd)(&rs, &st);
  EXPECT_EQ(std::vector<zx_i32>(st.xsndblk, st.xsndblk + 8), (std::vector<zx_i32>{1, 1, 1, 4, 4, 4, 4, 3}));
  EXPECT_EQ(std::vector<zx_i32>(st.sndsup, st.sndsup + 3), (std::vector<zx_i32>{4, 6, 7}));
  EXPECT_EQ(std::vector<zx_i32>(st.sndlen, st.sndlen + 3), (std::vector<zx_i32>{2, 2, 1}));
}

// Random trees and schedules: the marking against its definition, the blocks
// decoded back into the rows' supernodes.
TEST(SendBlocks, RandomSchedulesInvariants) {
  std::mt19937_64 rng(5);
  for (int rep = 0; rep < 300; ++rep) {
    zx_idx ns = 1 + static_cast<zx_idx>(rng() % 50);
    zx_idx npart = 1 + static_cast<zx_idx>(rng() % 5);
    zxt::tree t = zxt::random_tree(rng, ns, 3, 0.25);
    zxt::schedule sc = zxt::random_schedule(rng, t, npart, true, 0.3 + 0.3 * (rep % 3));
    // Row lists: own columns, then a shuffled random subset of the columns of
    // the proper ancestors.
    Rows rows;
    std::vector<std::vector<zx_idx>> below;
    zxt::random_rowlists(rng, t, 2, rows.xlindx, rows.lindx, below);
    const std::vector<zx_idx> type0 = sc.sntype;
    const Rows rows0 = rows;
    Marked m = run_step(t, sc, &rows);
    ASSERT_TRUE(m.ok);

    // bndlist: the non-distributed children of distributed supernodes, by the
    // schedord position of the parent, then fson/brothr order.
    zx_i64 paths = 0;
    std::vector<zx_i32> want = zxt::boundary_children(t, sc.schedord, type0, paths);
    const zx_i32 nbnd = m.dist.nbnd;
    ASSERT_EQ(std::vector<zx_i32>(m.dist.bndlist, m.dist.bndlist + nbnd), want) << "rep " << rep;
    EXPECT_EQ(m.sndcap, std::max<zx_i64>(paths, nbnd));
    EXPECT_LE(nbnd, m.sndcap);
    for (zx_idx s = 1; s <= ns; ++s) {
      bool listed = std::count(want.begin(), want.end(), s - 1) > 0;
      EXPECT_EQ(sc.sntype[s - 1], listed ? SNTYPE_BOUNDARY : type0[s - 1]);
    }

    // Sorted lists: those of types 3 and 4; the others as they were.
    for (zx_idx s = 1; s <= ns; ++s) {
      auto a = rows.lindx.begin() + (rows.xlindx[s - 1] - 1), b = rows.lindx.begin() + (rows.xlindx[s] - 1);
      std::vector<zx_idx> got(a, b);
      std::vector<zx_idx> orig(rows0.lindx.begin() + (rows0.xlindx[s - 1] - 1),
                               rows0.lindx.begin() + (rows0.xlindx[s] - 1));
      if (sc.sntype[s - 1] > SNTYPE_PLAIN) std::sort(orig.begin(), orig.end());
      EXPECT_EQ(got, orig);
    }

    // Blocks: fit the capacity, decode into the supernodes of the rows.
    const zx_i32 K = m.st.xsndblk[ns];
    EXPECT_LE(K, m.sndcap);
    EXPECT_EQ(m.st.xsndblk[ns - 1], K + 1);  // the root has no block
    for (zx_idx s = 1; s <= ns; ++s) {
      zx_i32 b0 = m.st.xsndblk[s - 1], b1 = s < ns ? m.st.xsndblk[s] : K + 1;
      std::vector<zx_idx> decoded;
      for (zx_i32 b = b0; b < b1; ++b) {
        EXPECT_GE(m.st.sndlen[b - 1], 1);
        if (b > b0) {
          EXPECT_NE(m.st.sndsup[b - 1], m.st.sndsup[b - 2]);
        }
        for (zx_i32 x = 0; x < m.st.sndlen[b - 1]; ++x) decoded.push_back(m.st.sndsup[b - 1]);
      }
      std::vector<zx_idx> want_rows;
      if (sc.sntype[s - 1] == SNTYPE_DIST)
        for (zx_idx r : below[s - 1]) want_rows.push_back(t.snode[r - 1]);
      EXPECT_EQ(decoded, want_rows) << "rep " << rep << " supernode " << s;
    }
    if (HasFailure()) break;
  }
}

}  // namespace

#endif  // ZX_MULTI_PROCESS
