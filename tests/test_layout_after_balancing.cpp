// The layout steps on schedules from the load balancer itself: send
// capacity, boundary marking, sorting and send blocks (multi-process build),
// then the factor layout by part, on random binary trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zx_layout.h"
#include "zx_loadbalancer.h"
#include "zx_order_sfind.h"
#include "zx_renumber_luptr.h"
#include "zx_sndblk.h"
#include "zx_tree_fixture.h"

namespace {

// Owns the storage that the zx_ views point into, so it must outlive them. lindx keeps its rows
// below the own columns in shuffled order, while below holds them sorted as the reference.
struct Balanced {
  zxt::tree t;
  zxt::schedule sc;
  std::vector<zx_idx> xlindx, lindx;
  std::vector<std::vector<zx_idx>> below;  // sorted rows below the own columns
};

// Random tree with row lists (own columns, then a shuffled subset of the
// ancestors' columns) and subtree costs, scheduled by the ll balancer.
Balanced balance(std::mt19937_64& rng, zx_idx ns, zx_idx npart) {
  Balanced b;
  b.t = zxt::random_tree(rng, ns, 3, 0.2);
  zxt::tree& t = b.t;
  zxt::random_rowlists(rng, t, 3, b.xlindx, b.lindx, b.below);
  std::vector<double> flops(ns);
  for (auto& f : flops) f = 1.0 + static_cast<double>(rng() % 1000);
  // Turns own costs into subtree costs in one pass. This works because a parent has a higher
  // number than its children, so a total is complete before it is passed up: children of 5 and 7
  // under a parent of 10 give 22. The last supernode is the root and has nowhere to add its cost.
  for (zx_idx s = 1; s < ns; ++s) flops[t.parent[s - 1] - 1] += flops[s - 1];

  zxt::schedule& sc = b.sc;
  sc.npart = npart;
  sc.parthead.assign(npart, 0);
  sc.rootnext.assign(ns, 0);
  sc.xpart.assign(npart + 1, 0);
  sc.schedord.assign(ns, 0);
  sc.xlevel.assign(ns + 1, 0);
  sc.sntype.assign(ns, 0);
  sc.snowner.assign(ns, 0);
  std::vector<zx_i64> ldsn(ns), lensn(ns);
  zx_rowstruct rs{};
  rs.xlindx = b.xlindx.data();
  rs.lindx = b.lindx.data();
  zx_sntree st = zxt::sntree_of(t, sc);
  zx_lbsched lb = zxt::lbsched_of(sc);
  zx_panels pn{};
  pn.ldsn = ldsn.data();
  pn.lensn = lensn.data();
  std::vector<zx_idx> iwork(2 * ns + npart);
  std::vector<double> dwork(2 * ns + npart);
  ZX_UNAME(loadbalancer_ll, rd)(npart, flops.data(), &rs, &st, &lb, &pn, iwork.data(), dwork.data(),
                                0.01);
  // The balancer sets these two as plain members of the view, not through a pointer, so they must
  // be copied back before new views are built from sc.
  sc.nlevel = lb.nlevel;
  sc.lvldist = lb.lvldist;
  return b;
}

TEST(LayoutAfterBalancing, RandomTrees) {
  std::mt19937_64 rng(77);
  int with_boundary = 0, with_blocks = 0, with_levels = 0;
  for (int rep = 0; rep < 200; ++rep) {
    zx_idx ns = 1 + static_cast<zx_idx>(rng() % 80);
    // There can be more parts than supernodes, so parts without any work are covered as well.
    zx_idx npart = 1 + static_cast<zx_idx>(rng() % 4);
    Balanced b = balance(rng, ns, npart);
    zxt::tree& t = b.t;
    zxt::schedule& sc = b.sc;
    zx_sntree st = zxt::sntree_of(t, sc);
    zx_lbsched lb = zxt::lbsched_of(sc);
    zx_rowstruct rs{};
    rs.xlindx = b.xlindx.data();
    rs.lindx = b.lindx.data();
    // The fill of 999 makes a step that relies on a zeroed work array show up.
    std::vector<zx_idx> tmpw(b.lindx.size() + ns + 1, 999);
    zx_idx n = t.n;

#if ZX_MULTI_PROCESS
    // Saved before zx_mark_boundary runs, so that the reference list is worked out from the types
    // the balancer assigned.
    const std::vector<zx_idx> type0 = sc.sntype;
    zx_i64 count = 0;
    // The order of these steps matters. The capacity sizes wk_i5, the carving gives the marking
    // its bndlist, and the rows must be sorted before zx_set_sndblk so that rows of one supernode
    // stand together as a single block.
    ASSERT_TRUE(zx_send_capacity(st, lb, tmpw.data(), count));
    std::vector<zx_i32> wk_i5(static_cast<size_t>(count), -3);
    zx_dist dist{};
    zx_carve_i5(wk_i5.data(), st.sndcap, ns, &dist, &st);
    zx_mark_boundary(st, lb, dist, tmpw.data());
    ZX_LNAME(order_sfind_lu, rs)(&n, &st, &rs, tmpw.data());
    ZX_UNAME(set_sndblk, rs)(&rs, &st);

    zx_i64 paths = 0;
    std::vector<zx_i32> want = zxt::boundary_children(t, sc.schedord, type0, paths);
    ASSERT_EQ(std::vector<zx_i32>(dist.bndlist, dist.bndlist + dist.nbnd), want) << "rep " << rep;
    EXPECT_EQ(st.sndcap, std::max<zx_i64>(paths, dist.nbnd));
    // The last entry holds the number of the last block, not one past it, so the final supernode
    // needs K + 1 as its end. With xsndblk = {1, 3, 4}, supernode 1 has blocks 1 to 2 and
    // supernode 2 has blocks 3 to 4.
    const zx_i32 K = st.xsndblk[ns];
    EXPECT_LE(K, st.sndcap);
    with_boundary += dist.nbnd > 0;
    with_blocks += K > 0;
    for (zx_idx s = 1; s <= ns; ++s) {
      zx_i32 b0 = st.xsndblk[s - 1], b1 = s < ns ? st.xsndblk[s] : K + 1;
      // Expands the blocks back to one supernode per row: pairs (4, 2) and (7, 1) of sndsup and
      // sndlen become 4, 4, 7. A supernode that is not SNTYPE_DIST must expand to nothing.
      std::vector<zx_idx> decoded, rows;
      for (zx_i32 k = b0; k < b1; ++k)
        decoded.insert(decoded.end(), static_cast<size_t>(st.sndlen[k - 1]), st.sndsup[k - 1]);
      if (sc.sntype[s - 1] == SNTYPE_DIST)
        for (zx_idx r : b.below[s - 1]) rows.push_back(t.snode[r - 1]);
      EXPECT_EQ(decoded, rows) << "rep " << rep << " supernode " << s;
    }
#else
    ZX_LNAME(order_sfind_ll, rs)(&n, &st, &rs, tmpw.data());
#endif

    // Factor layout: entry lengths from the row lists, against the forward walk.
    std::vector<zx_i64> xlnz(t.n + 1), lnzpart(npart + 1, -1);
    xlnz[0] = 1;
    for (zx_idx c = 1; c <= t.n; ++c) {
      zx_idx s = t.snode[c - 1];
      xlnz[c] = xlnz[c - 1] + (b.xlindx[s] - b.xlindx[s - 1]);
    }
    // Read before the renumbering rewrites xlnz. Moving panels between parts must leave this total
    // unchanged.
    const zx_i64 end = xlnz[t.n];
    ZX_LNAME(renumber_luptr, rd)(&n, &npart, &st, &lb, xlnz.data(), lnzpart.data(), tmpw.data());
    std::vector<zx_idx> order = zxt::partmajor_order(sc);
    ASSERT_EQ(order.size(), static_cast<size_t>(ns));
    zx_i64 pos = 1;
    for (zx_idx s : order) {
      zx_i64 len = b.xlindx[s] - b.xlindx[s - 1];
      for (zx_idx c = t.xsuper[s - 1]; c < t.xsuper[s]; ++c) {
        EXPECT_EQ(xlnz[c - 1], pos + (c - t.xsuper[s - 1]) * len);
        EXPECT_GE(xlnz[c - 1], lnzpart[sc.snowner[s - 1]]);
        EXPECT_LE(xlnz[c - 1] + len, lnzpart[sc.snowner[s - 1] + 1]);
      }
      // Panels follow each other without gaps: one of two columns of length 3 starting at 10 has
      // its columns at 10 and 13, and the next panel starts at 16.
      pos += (t.xsuper[s] - t.xsuper[s - 1]) * len;
    }
    EXPECT_EQ(pos, end);
    EXPECT_EQ(lnzpart[0], 1);
    EXPECT_EQ(lnzpart[npart], end);
    with_levels += sc.nlevel > 1;
    // The EXPECT checks do not leave the loop themselves, so this stops at the first bad tree
    // instead of repeating its errors.
    if (HasFailure()) break;
  }
  // The trees are large enough for the cases that matter to occur.
  EXPECT_GT(with_levels, 20);
#if ZX_MULTI_PROCESS
  EXPECT_GT(with_boundary, 20);
  EXPECT_GT(with_blocks, 20);
#else
  (void)with_boundary;
  (void)with_blocks;
#endif
}

}  // namespace
