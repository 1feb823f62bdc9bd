// Factor layout by part.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "zx_renumber_luptr.h"
#include "zx_tree_fixture.h"

namespace {

// Column-order entry layout: every column of supernode s holds len[s-1].
std::vector<zx_i64> entry_xlnz(const zxt::tree& t, const std::vector<zx_i64>& len) {
  // Starts are 1-based with one closing entry: widths 1 and 2 with lengths 3 and 4 give 1, 4, 8,
  // 12.
  std::vector<zx_i64> xlnz(t.n + 1);
  xlnz[0] = 1;
  for (zx_idx c = 1; c <= t.n; ++c) xlnz[c] = xlnz[c - 1] + len[t.snode[c - 1] - 1];
  return xlnz;
}

struct Layout {
  std::vector<zx_i64> xlnz, lnzpart;
};

// Puts the column-order starts into xlnz first, because the routine reads the column lengths from
// them and then overwrites them in place. The tree and schedule are taken by non-const reference
// for the views built on them.
Layout renumber(zxt::tree& t, zxt::schedule& sc, const std::vector<zx_i64>& len) {
  Layout out;
  out.xlnz = entry_xlnz(t, len);
  out.lnzpart.assign(sc.npart + 3, -99);  // room beyond npart+1 stays untouched
  zx_sntree st = zxt::sntree_of(t, sc);
  zx_lbsched lb = zxt::lbsched_of(sc);
  std::vector<zx_idx> work(t.ns, 0);
  zx_idx n = t.n, npart = sc.npart;
  ZX_LNAME(renumber_luptr, rs)(&n, &npart, &st, &lb, out.xlnz.data(), out.lnzpart.data(), work.data());
  return out;
}

// The layout by its definition: the forward walk in part-major order.
Layout transcription(const zxt::tree& t, const zxt::schedule& sc, const std::vector<zx_i64>& len) {
  // Independent reference for renumber: it places panels one after another from the known lengths,
  // without reading them back from xlnz.
  Layout out;
  out.xlnz = entry_xlnz(t, len);
  out.lnzpart.assign(sc.npart + 3, -99);
  zx_i64 pos = 1;
  std::vector<zx_idx> order = zxt::partmajor_order(sc);
  // Runs on across the parts and is not reset, since order lists the supernodes of part 0, then
  // those of part 1, and so on. mine only says how many of them belong to part q.
  size_t i = 0;
  for (zx_idx q = 0; q < sc.npart; ++q) {
    out.lnzpart[q] = pos;
    // The supernodes of part q in the order: its subtrees, then those it owns above.
    size_t mine = static_cast<size_t>(sc.xpart[q + 1] - sc.xpart[q]);
    for (zx_idx k = 0; k < sc.nlevel; ++k)
      for (zx_idx p = sc.xlevel[k]; p < sc.xlevel[k + 1]; ++p)
        if (sc.snowner[sc.schedord[p - 1] - 1] == q) ++mine;
    for (size_t e = 0; e < mine; ++e, ++i) {
      zx_idx s = order[i];
      for (zx_idx c = t.xsuper[s - 1]; c < t.xsuper[s]; ++c)
        out.xlnz[c - 1] = pos + (c - t.xsuper[s - 1]) * len[s - 1];
      pos += (t.xsuper[s] - t.xsuper[s - 1]) * len[s - 1];
    }
  }
  // Closing bound, one past the last slot. A part without supernodes adds nothing to pos and so
  // gets two equal bounds.
  out.lnzpart[sc.npart] = pos;
  return out;
}

std::vector<zx_i64> random_lengths(std::mt19937_64& rng, const zxt::tree& t) {
  std::vector<zx_i64> len(t.ns);
  for (zx_idx s = 1; s <= t.ns; ++s)
    len[s - 1] = (t.xsuper[s] - t.xsuper[s - 1]) + static_cast<zx_i64>(rng() % 6);
  return len;
}

TEST(FactorLayout, OnePartKeepsTheEntryLayout) {
  std::mt19937_64 rng(3);
  for (zx_idx ns : {1, 2, 7, 40}) {
    zxt::tree t = zxt::random_tree(rng, ns);
    zxt::schedule sc = zxt::random_schedule(rng, t, 1, ZX_MULTI_PROCESS);
    std::vector<zx_i64> len = random_lengths(rng, t);
    Layout got = renumber(t, sc, len);
    std::vector<zx_i64> entry = entry_xlnz(t, len);
    EXPECT_EQ(got.xlnz, entry);
    EXPECT_EQ(got.lnzpart[0], 1);
    EXPECT_EQ(got.lnzpart[1], entry[t.n]);  // lnzsize + 1
    // With one part only two bounds are written, so the third entry must still hold its fill
    // value.
    EXPECT_EQ(got.lnzpart[2], -99);
  }
}

// Root 5 (level 1, part 0) over 3 (level 0, part 1) and 4 (part 0's subtree);
// 3 over 1 (part 1) and 2 (part 0). Part 2 has nothing.
TEST(FactorLayout, OwnersAcrossLevelsAndAnEmptyPart) {
  zxt::tree t;
  t.ns = 5;
  t.parent = {3, 3, 5, 5, 0};
  t.fson = {0, 0, 1, 0, 3};
  t.brothr = {2, 0, 4, 0, 0};
  t.nchild = {0, 0, 2, 0, 2};
  t.xsuper = {1, 2, 4, 5, 6, 8};  // widths 1, 2, 1, 1, 2
  t.n = 7;
  t.snode = {1, 2, 2, 3, 4, 5, 5};
  zxt::schedule sc;
  sc.npart = 3;
  sc.schedord = {2, 4, 1, 3, 5};
  // Positions in schedord are 1-based: part 0 has positions 1 and 2 (supernodes 2 and 4), part 1
  // has position 3 (supernode 1), and part 2 starts and ends at 4. Positions 4 and 5 are the two
  // levels above, supernodes 3 and 5.
  sc.xpart = {1, 3, 4, 4};
  sc.xlevel = {4, 5, 6, 0, 0, 0};
  sc.nlevel = 2;
  sc.lvldist = 3;
  sc.snowner = {1, 0, 1, 0, 0};
  sc.sntype.assign(5, SNTYPE_PLAIN);
  std::vector<zx_i64> len = {3, 4, 2, 5, 2};
  Layout got = renumber(t, sc, len);
  // Part 0: 2 (8 slots), 4 (5), then 5 (4); part 1: 1 (3), then 3 (2); part 2 empty.
  std::vector<zx_i64> want_xlnz = {18, 1, 5, 21, 9, 14, 16, 24};
  // The last element becomes 23, one past the 3 + 8 + 2 + 5 + 4 = 22 slots, and equals the closing
  // bound in lnzpart.
  want_xlnz.back() = entry_xlnz(t, len).back();  // xlnz(n+1) is not written
  EXPECT_EQ(got.xlnz, want_xlnz);
  EXPECT_EQ(got.lnzpart, (std::vector<zx_i64>{1, 18, 23, 23, -99, -99}));
}

TEST(FactorLayout, RandomSchedulesTileTheStorage) {
  std::mt19937_64 rng(17);
  for (int rep = 0; rep < 300; ++rep) {
    zx_idx ns = 1 + static_cast<zx_idx>(rng() % 60);
    zx_idx npart = 1 + static_cast<zx_idx>(rng() % 6);
    zxt::tree t = zxt::random_tree(rng, ns);
    // The last argument cycles through 0.2, 0.5 and 0.8, so the schedules vary in more than the
    // random draws.
    zxt::schedule sc = zxt::random_schedule(rng, t, npart, ZX_MULTI_PROCESS, 0.2 + 0.6 * (rep % 3) / 2);
    std::vector<zx_i64> len = random_lengths(rng, t);
    Layout got = renumber(t, sc, len);
    Layout want = transcription(t, sc, len);
    ASSERT_EQ(got.xlnz, want.xlnz) << "rep " << rep;
    ASSERT_EQ(got.lnzpart, want.lnzpart) << "rep " << rep;

    // Every slot of [1, lnzsize+1) belongs to exactly one column, and every
    // panel lies inside its owner's region.
    const zx_i64 end = entry_xlnz(t, len)[t.n];
    EXPECT_EQ(got.lnzpart[0], 1);
    EXPECT_EQ(got.lnzpart[npart], end);
    // Counts how often a slot is used, which finds overlaps and gaps without relying on
    // transcription. Slots are 1-based, hence the end - 1 counters and the index x - 1.
    std::vector<int> cover(static_cast<size_t>(end - 1), 0);
    for (zx_idx s = 1; s <= ns; ++s) {
      zx_idx q = sc.snowner[s - 1];
      for (zx_idx c = t.xsuper[s - 1]; c < t.xsuper[s]; ++c) {
        zx_i64 a = got.xlnz[c - 1];
        EXPECT_GE(a, got.lnzpart[q]);
        EXPECT_LE(a + len[s - 1], got.lnzpart[q + 1]);
        for (zx_i64 x = a; x < a + len[s - 1]; ++x) ++cover[static_cast<size_t>(x - 1)];
      }
    }
    EXPECT_TRUE(std::all_of(cover.begin(), cover.end(), [](int v) { return v == 1; }))
        << "rep " << rep;
  }
}

}  // namespace
