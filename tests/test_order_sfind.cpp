// Row-list sorting and its heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "zx_order_sfind.h"
#include "zx_symbolic_chain.h"
#include "zx_symbolic_fixture.h"

namespace {

std::vector<zx_idx> heap_after(const std::vector<zx_idx>& inserts, int extracts) {
  std::vector<zx_idx> heap(inserts.size() + 1, -7);
  zx_idx count = 0;
  for (zx_idx v : inserts) ZX_LNAME(register_indx, rd)(heap.data(), &count, &v);
  for (int e = 0; e < extracts; ++e) ZX_LNAME(extract_indx, cs)(heap.data(), &count);
  return std::vector<zx_idx>(heap.begin(), heap.begin() + count);
}

// Heap contents worked out by hand from the insertion and removal rules.
TEST(RowListHeap, SlotsFollowTheTieRules) {
  struct Case {
    std::vector<zx_idx> inserts;
    int extracts;
    std::vector<zx_idx> heap;
  } cases[] = {
      {{5, 3, 3, 1}, 0, {1, 3, 3, 5}},  // an equal value does not rise past its parent
      {{5, 3, 3, 1}, 1, {3, 5, 3}},     // equal children: the left one is taken
      {{5, 3, 3, 1}, 2, {3, 5}},
      {{5, 3, 3, 1}, 3, {5}},
      {{5, 3, 3, 1}, 4, {}},
      {{2, 2, 2}, 1, {2, 2}},
      {{4, 1, 3, 2}, 0, {1, 2, 3, 4}},
      {{4, 1, 3, 2}, 1, {2, 4, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(heap_after(c.inserts, c.extracts), c.heap);
}

struct Lists {
  std::vector<zx_idx> xlindx, lindx, sntype;
};

// Row lists given as segments; every supernode of width 0 for the record.
Lists make_lists(const std::vector<std::vector<zx_idx>>& segs, std::vector<zx_idx> types) {
  Lists l;
  l.xlindx.push_back(1);
  for (const auto& s : segs) {
    l.lindx.insert(l.lindx.end(), s.begin(), s.end());
    l.xlindx.push_back(static_cast<zx_idx>(l.lindx.size()) + 1);
  }
  l.sntype = types.empty() ? std::vector<zx_idx>(segs.size(), SNTYPE_PLAIN) : types;
  return l;
}

void sort_lists(Lists& l, bool all) {
  zx_sntree st{};
  st.nsuper = static_cast<zx_idx>(l.sntype.size());
  st.sntype = l.sntype.data();
  zx_rowstruct rs{};
  rs.xlindx = l.xlindx.data();
  rs.lindx = l.lindx.data();
  std::vector<zx_idx> heap(l.lindx.size() + 1, 0);
  zx_idx n = 0;
  if (all)
    ZX_LNAME(order_sfind_ll, rd)(&n, &st, &rs, heap.data());
  else
    ZX_LNAME(order_sfind_lu, cd)(&n, &st, &rs, heap.data());
}

TEST(RowListSort, Table) {
  struct Case {
    std::vector<std::vector<zx_idx>> in;
    std::vector<zx_idx> types;
    bool all;
    std::vector<std::vector<zx_idx>> out;
  } cases[] = {
      {{{1, 2, 3}, {4, 5, 6, 9}}, {}, true, {{1, 2, 3}, {4, 5, 6, 9}}},  // ascending: unchanged
      {{{7}, {}}, {}, true, {{7}, {}}},                                   // own column only; empty
      {{{}, {3, 9, 4}, {}}, {}, true, {{}, {3, 4, 9}, {}}},                 // empty segments around
      {{{1, 2, 8, 5, 8, 6}}, {}, true, {{1, 2, 5, 6, 8, 8}}},             // duplicates kept
      {{{2, 9, 4}, {3, 8, 5}, {4, 9, 6}, {5, 7, 6}},
       {SNTYPE_CHAIN, SNTYPE_PLAIN, SNTYPE_BOUNDARY, SNTYPE_DIST},
       false,
       {{2, 9, 4}, {3, 8, 5}, {4, 6, 9}, {5, 6, 7}}},                     // lu: only types 3, 4
      {{{2, 9, 4}, {3, 8, 5}}, {SNTYPE_CHAIN, SNTYPE_PLAIN}, false,
       {{2, 9, 4}, {3, 8, 5}}},                                           // lu, one part: nothing
  };
  for (const Case& c : cases) {
    Lists l = make_lists(c.in, c.types);
    sort_lists(l, c.all);
    Lists want = make_lists(c.out, c.types);
    EXPECT_EQ(l.lindx, want.lindx);
    EXPECT_EQ(l.xlindx, want.xlindx);
  }
}

// The lists sorted one by one through the exported heap operations: the
// heap sort of the row-list sorting, written out.
std::vector<zx_idx> heap_sorted(const Lists& l, bool all) {
  std::vector<zx_idx> out = l.lindx;
  std::vector<zx_idx> heap(l.lindx.size() + 1);
  for (size_t s = 0; s + 1 < l.xlindx.size(); ++s) {
    if (!all && !(l.sntype[s] > SNTYPE_PLAIN)) continue;
    zx_idx count = 0;
    for (zx_idx p = l.xlindx[s]; p < l.xlindx[s + 1]; ++p)
      ZX_LNAME(register_indx, rs)(heap.data(), &count, &out[p - 1]);
    for (zx_idx p = l.xlindx[s]; p < l.xlindx[s + 1]; ++p) {
      out[p - 1] = heap[0];
      ZX_LNAME(extract_indx, rs)(heap.data(), &count);
    }
  }
  return out;
}

// Short and long lists (long ones take several digit passes), with
// duplicates, ascending and descending stretches, against the heap sort.
TEST(RowListSort, RandomListsMatchTheHeapSort) {
  std::mt19937_64 rng(11);
  const std::uint64_t spans[] = {25, 3000, 1u << 20, 2000000000u};
  for (int rep = 0; rep < 60; ++rep) {
    zx_idx ns = 1 + static_cast<zx_idx>(rng() % 12);
    std::vector<std::vector<zx_idx>> segs(ns);
    std::vector<zx_idx> types(ns);
    for (auto& s : segs) {
      zx_idx len = static_cast<zx_idx>(rng() % (rng() % 3 == 0 ? 3000 : 40));
      std::uint64_t span = spans[rng() % 4];
      zx_idx base = 1 + static_cast<zx_idx>(rng() % 1000);
      for (zx_idx i = 0; i < len; ++i) s.push_back(base + static_cast<zx_idx>(rng() % span));
      if (rng() % 4 == 0) std::sort(s.begin(), s.end());
      if (rng() % 4 == 0 && len > 10) std::sort(s.begin(), s.begin() + len / 2, std::greater<zx_idx>());
    }
    for (auto& t : types) t = 1 + static_cast<zx_idx>(rng() % 4);
    for (bool all : {true, false}) {
      Lists l = make_lists(segs, types);
      std::vector<zx_idx> want = heap_sorted(l, all);
      sort_lists(l, all);
      EXPECT_EQ(l.lindx, want) << "rep " << rep;
    }
  }
}

// Lists sorted from the binary children's sorted lists, as the analysis sorts
// every list: the reassembled lists of random graphs under random orderings
// and width limits, against the heap sort.
TEST(RowListSort, FromChildListsMatchesTheHeapSortOnReassembledLists) {
  std::mt19937_64 rng(23);
  for (int trial = 0; trial < 400; ++trial) {
    const zx_idx n = 1 + static_cast<zx_idx>(rng() % (trial < 380 ? 60 : 400));
    const double deg = static_cast<double>(rng() % 60) / 10.0;
    zxs::graph g = zxs::random_graph(rng, n, deg, trial % 5 == 0);
    std::vector<zx_idx> perm(static_cast<std::size_t>(n));
    for (zx_idx j = 0; j < n; ++j) perm[j] = j + 1;
    std::shuffle(perm.begin(), perm.end(), rng);
    const zx_idx maxw = trial % 3 == 0 ? 1 + static_cast<zx_idx>(rng() % 4) : 96;
    zxc::chain c;
    ASSERT_TRUE(zxc::run_chain(n, g.xadj.data(), g.adjncy.data(), perm.data(), maxw, c, false,
                               zx_i64(1) << 40));
    Lists l;
    l.xlindx = c.xlindx;
    l.lindx = c.lindx;
    l.sntype.assign(static_cast<std::size_t>(c.nsuper), SNTYPE_PLAIN);
    const std::vector<zx_idx> want = heap_sorted(l, true);
    std::vector<zx_idx> tree = c.tree;
    zx_sntree st{};
    st.nsuper = c.nsuper;
    st.xsuper = c.xsuper.data();
    st.parent = tree.data();
    st.fson = tree.data() + c.nsuper;
    st.brothr = tree.data() + 2 * c.nsuper;
    zx_rowstruct rs{};
    rs.xlindx = l.xlindx.data();
    rs.lindx = l.lindx.data();
    std::vector<zx_idx> work(2 * static_cast<std::size_t>(n), -7);  // marker, then one list
    zx_order_sfind_tree(n, st, rs, work.data());
    ASSERT_EQ(l.lindx, want) << "trial " << trial;
    EXPECT_EQ(tree, c.tree) << "the tree is only read";
  }
}

// Lists that no reassembly made (a child's row missing from its parent, rows
// repeated, rows only of the list itself) still come out sorted as they are.
TEST(RowListSort, FromChildListsSortsListsNotFromTheReassembly) {
  // Supernodes 1, 2 (one column each) are the children of 3 (columns 3, 4).
  std::vector<zx_idx> xsuper = {1, 2, 3, 5};
  std::vector<zx_idx> parent = {3, 3, 0}, fson = {0, 0, 1}, brothr = {2, 0, 0};
  struct Case {
    std::vector<std::vector<zx_idx>> in, out;
  } cases[] = {
      {{{1, 9, 5}, {2, 7, 6}, {3, 4, 9, 8, 5, 6, 7}}, {{1, 5, 9}, {2, 6, 7}, {3, 4, 5, 6, 7, 8, 9}}},
      {{{1, 9, 5}, {2, 7, 6}, {3, 4, 9, 8, 5}}, {{1, 5, 9}, {2, 6, 7}, {3, 4, 5, 8, 9}}},  // 6, 7 missing
      {{{1, 9, 5}, {2, 7, 6}, {3, 4, 9, 5, 9, 6}}, {{1, 5, 9}, {2, 6, 7}, {3, 4, 5, 6, 9, 9}}},  // 9 twice
      {{{1, 6}, {2, 5}, {3, 4, 8, 8, 7, 5}}, {{1, 6}, {2, 5}, {3, 4, 5, 7, 8, 8}}},  // own rows twice
  };
  for (const Case& c : cases) {
    Lists l = make_lists(c.in, {});
    zx_sntree st{};
    st.nsuper = 3;
    st.xsuper = xsuper.data();
    st.parent = parent.data();
    st.fson = fson.data();
    st.brothr = brothr.data();
    zx_rowstruct rs{};
    rs.xlindx = l.xlindx.data();
    rs.lindx = l.lindx.data();
    std::vector<zx_idx> work(9 + 7);
    zx_order_sfind_tree(9, st, rs, work.data());
    EXPECT_EQ(l.lindx, make_lists(c.out, {}).lindx);
  }
}

}  // namespace
