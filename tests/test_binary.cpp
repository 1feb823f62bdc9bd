// Binary reassembly, size count and costs: the worked examples, plain
// transcriptions of the count and of the reassembly as references, and the
// invariants of the result on random and real inputs.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "zx_mtx.h"
#include "zx_symbolic_chain.h"
#include "zx_symbolic_fixture.h"

namespace {

using zxs::ivec;
// Start positions in the factor are 64-bit, unlike the index vectors, because supernode areas
// multiply length by width and may pass the 32-bit range.
typedef std::vector<zx_i64> lvec;

// Input of the reassembly: partition, provisional structure, supernodal tree.
struct tree_input {
  zx_idx n = 0, nsuper = 0;
  // Supernode k, counted from 1, owns the columns xsuper[k-1] up to but not including xsuper[k].
  ivec xsuper;  // nsuper+1 entries
  // The old row list of supernode k sits at the 1-based positions xlindx0[k-1] to xlindx0[k]-1 of
  // lindx0, so indexing the vector needs one more subtraction.
  ivec xlindx0, lindx0;
  // The links hold supernode numbers, with 0 for none. Here fson is the lowest child and brothr
  // climbs to the next higher sibling; the reassembly gives all three arrays a new meaning.
  ivec parent, fson, brothr;
};

// Everything the three routines write.
struct result {
  // The scalars start at -1, a value no finished run yields, so a routine that fails to write them
  // shows up in the comparison.
  zx_i64 cnt = -1;
  // The name lastch stands for the highest child of each supernode before the tree is rewritten.
  // It stays empty when the result comes from the full chain.
  ivec xlindx, lindx, colpos, parent, fson, brothr, nchild, lastch;
  lvec xlnz;
  zx_i64 lnzsize = -1;
  std::vector<double> flops;
};

// Only the first nsuper+1 entries of xsuper are copied, since the later code takes the sentinel at
// index nsuper as the end of the last supernode.
tree_input from_partition(const zxs::partition& s, const zxs::provisional& p) {
  tree_input in;
  in.n = s.g.n;
  in.nsuper = s.nsuper;
  in.xsuper.assign(s.xsuper.begin(), s.xsuper.begin() + s.nsuper + 1);
  in.xlindx0 = p.xlindx0;
  in.lindx0 = p.lindx0;
  zxs::sn_tree t = zxs::run_sndtree(s, p);
  in.parent = t.parent;
  in.fson = t.fson;
  in.brothr = t.brothr;
  return in;
}

// Lets the library rewrite the tree in place without touching the input: the links are copied into
// r and the view points at those copies. The view owns nothing, so r must outlive it and its tree
// vectors must not be resized while it is used.
zx_sntree tree_view(const tree_input& in, result& r) {
  zx_sntree t{};
  t.nsuper = in.nsuper;
  // The partition is not copied; the cast only satisfies the pointer type of the view, which then
  // refers to the input's own array.
  t.xsuper = const_cast<zx_idx*>(in.xsuper.data());
  r.parent = in.parent;
  r.fson = in.fson;
  r.brothr = in.brothr;
  // The filler -7 is no possible child count, so an entry left unwritten fails the later
  // comparison.
  r.nchild.assign(in.parent.size(), -7);
  t.parent = r.parent.data();
  t.fson = r.fson.data();
  t.brothr = r.brothr.data();
  t.nchild = r.nchild.data();
  return t;
}

typedef void (*count_binary_fn)(const zx_idx*, const zx_idx*, const zx_idx*, const zx_sntree*,
                                zx_i64*, zx_idx*);
typedef void (*reassemble_fn)(const zx_idx*, const zx_idx*, const zx_idx*, zx_sntree*,
                              zx_rowstruct*, zx_panels*, zx_lnzlayout*, zx_idx*, zx_idx*);
typedef void (*count_flop_fn)(const zx_idx*, const zx_rowstruct*, const zx_sntree*,
                              const zx_idx*, double*);

// One row per precision, so a test can loop over all four through the same three function
// pointers.
struct members {
  const char* name;
  count_binary_fn count;
  reassemble_fn reassemble;
  count_flop_fn flop;
  // Multiplier between the integer cost formula and the reported cost: 1 for the two real rows and
  // 4 for the two complex ones.
  double factor;
};
const members all_members[] = {
    {"rd", ZX_LNAME(count_binary, rd), ZX_LNAME(binary_reassemble, rd), ZX_LNAME(count_flop, rd), 1.0},
    {"rs", ZX_LNAME(count_binary, rs), ZX_LNAME(binary_reassemble, rs), ZX_LNAME(count_flop, rs), 1.0},
    {"cd", ZX_LNAME(count_binary, cd), ZX_LNAME(binary_reassemble, cd), ZX_LNAME(count_flop, cd), 4.0},
    {"cs", ZX_LNAME(count_binary, cs), ZX_LNAME(binary_reassemble, cs), ZX_LNAME(count_flop, cs), 4.0},
};

// The three routines in the driver's order, through the library.
result run_library(const tree_input& in, const members& m = all_members[0]) {
  // The count has to come first because its result sizes lindx; the cost routine comes last
  // because it reads the lists and the binary tree that the reassembly leaves behind.
  result r;
  zx_sntree t = tree_view(in, r);
  const zx_idx n = in.n;
  // The count gets the whole workspace, while the reassembly gets it as two parts, the second
  // starting at n. The extra entry keeps the pointer usable at order 0.
  ivec tmpw(2 * static_cast<std::size_t>(n) + 1, -7);
  m.count(&n, in.xlindx0.data(), in.lindx0.data(), &t, &r.cnt, tmpw.data());
  r.xlindx.assign(static_cast<std::size_t>(in.nsuper) + 1, -7);
  // Clamping at 0 matters because cnt starts at -1: converted to an unsigned size, a negative
  // value would ask for an enormous vector.
  r.lindx.assign(static_cast<std::size_t>(std::max<zx_i64>(r.cnt, 0)), -7);
  r.colpos.assign(static_cast<std::size_t>(n), -7);
  r.xlnz.assign(static_cast<std::size_t>(n) + 1, -7);
  zx_rowstruct rs{r.xlindx.data(), r.lindx.data(), r.colpos.data()};
  zx_lnzlayout lnz{-7, r.xlnz.data(), nullptr};
  zx_panels pn{};
  m.reassemble(&n, in.xlindx0.data(), in.lindx0.data(), &t, &rs, &pn, &lnz, tmpw.data(),
               tmpw.data() + n);
  r.lnzsize = lnz.lnzsize;
  // The first nsuper workspace entries hold the highest children after the reassembly. They are
  // saved here so that the plain version can be checked against them too.
  r.lastch.assign(tmpw.begin(), tmpw.begin() + in.nsuper);
  r.flops.assign(static_cast<std::size_t>(in.nsuper), -7.0);
  const zx_idx ns = in.nsuper, esize = 8;
  // With no supernodes this call is left out; the order 0 test calls the cost routine itself.
  if (in.nsuper > 0) m.flop(&ns, &rs, &t, &esize, r.flops.data());
  return r;
}

// The size count as first described: every lower sibling's old list walked
// again for every supernode.
zx_i64 plain_count_binary(const tree_input& in) {
  // A row counts as seen for supernode k when its marker equals k. Supernode numbers start at 1
  // and grow, so the zero fill and older stamps can't be mistaken for k and no clearing is needed.
  ivec marker(static_cast<std::size_t>(in.n), 0);
  zx_i64 cnt = 0;
  for (zx_idx k = 1; k <= in.nsuper; ++k) {
    for (zx_idx q = in.xlindx0[k - 1]; q < in.xlindx0[k]; ++q) marker[in.lindx0[q - 1] - 1] = k;
    // The whole own list is added by length, which relies on it holding no row twice.
    cnt += in.xlindx0[k] - in.xlindx0[k - 1];
    const zx_idx p = in.parent[k - 1];
    // A root whose list ends with its own columns has no row that reaches a higher root's first
    // column, so roots add nothing beyond their own lists.
    if (p == 0) continue;
    const zx_idx fst = in.xsuper[k - 1];
    // Child lists ascend, so stopping at k visits exactly the lower siblings. In the worked
    // example supernode 3 has rows 3, 4 and meets sibling 1 with rows 1, 4, 5: only row 5 is new,
    // which turns 2 into 3.
    for (zx_idx s = in.fson[p - 1]; s != 0 && s < k; s = in.brothr[s - 1])
      for (zx_idx q = in.xlindx0[s - 1]; q < in.xlindx0[s]; ++q) {
        const zx_idx r = in.lindx0[q - 1];
        if (r >= fst && marker[r - 1] != k) {
          marker[r - 1] = k;
          ++cnt;
        }
      }
  }
  return cnt;
}

// The reassembly as first described, own columns found by a scan to the end.
result plain_reassemble(const tree_input& in) {
  // Works in four steps that depend on each other: reverse the child lists, merge the row lists in
  // ascending supernode order, lay out the factor from their lengths, and finally rewrite the
  // links as a binary tree.
  result r;
  const zx_idx n = in.n, ns = in.nsuper;
  r.parent = in.parent;
  r.fson = in.fson;
  r.brothr = in.brothr;
  r.nchild.assign(static_cast<std::size_t>(ns), 0);
  r.lastch.assign(static_cast<std::size_t>(ns), 0);
  r.xlindx.assign(static_cast<std::size_t>(ns) + 1, 0);
  r.colpos.assign(static_cast<std::size_t>(n), 0);
  r.xlnz.assign(static_cast<std::size_t>(n) + 1, 0);
  ivec marker(static_cast<std::size_t>(n), 0);
  auto& fson = r.fson;
  auto& brothr = r.brothr;
  for (zx_idx k = 1; k <= ns; ++k) {
    // Only lists hanging from a parent are reversed. The chain of roots has no parent and stays as
    // it is; the later steps need it to run from a higher root to the next lower one already.
    if (fson[k - 1] == 0) continue;
    zx_idx c = fson[k - 1], prev = 0;
    while (c != 0) {
      // The successor is read before the link is overwritten, otherwise the rest of the list would
      // be lost. Afterwards brothr points to the next lower sibling.
      zx_idx nx = brothr[c - 1];
      brothr[c - 1] = prev;
      prev = c;
      c = nx;
    }
    // The last node visited is the highest child: for supernode 4 of the worked example, children
    // 1, 3 become 3, 1 and the stored value is 3.
    r.lastch[k - 1] = prev;
  }
  ivec& lindx = r.lindx;
  zx_idx pos = 1;
  for (zx_idx k = 1; k <= ns; ++k) {
    const zx_idx fst = in.xsuper[k - 1], w = in.xsuper[k] - fst;
    // This start has to be set before any merge: if the lower sibling or child is k-1, the same
    // entry also serves as the end of that supernode's list.
    r.xlindx[k - 1] = pos;
    // Appends the rows from fst on that k does not have yet, in the order met. That order matters
    // because the result is compared entry by entry.
    auto take = [&](const ivec& src, zx_idx a, zx_idx b) {
      for (zx_idx q = a; q < b; ++q) {
        // The source may be lindx itself, which can be moved by the push_back below. Copying the
        // value first and indexing anew each time keeps this valid, where a held iterator would
        // not be.
        zx_idx v = src[q - 1];
        if (v >= fst && marker[v - 1] != k) {
          lindx.push_back(v);
          ++pos;
          marker[v - 1] = k;
        }
      }
    };
    // The next lower sibling's new list already contains what it took from the siblings below it,
    // so one merge stands in for walking them all.
    if (zx_idx s = brothr[k - 1]) take(lindx, r.xlindx[s - 1], r.xlindx[s]);
    // The highest child's rows should already belong to k; taking them before the own old list
    // affects the order, not the set.
    if (zx_idx h = r.lastch[k - 1]) take(lindx, r.xlindx[h - 1], r.xlindx[h]);
    take(in.lindx0, in.xlindx0[k - 1], in.xlindx0[k]);
    const zx_idx base = r.xlindx[k - 1];
    for (zx_idx j = 0; j < w; ++j) {
      const zx_idx c = fst + j;
      // The first j places already hold earlier own columns, so the search starts at place j+1.
      // Since each swap moves another entry, the columns must be handled in ascending order.
      for (zx_idx q = j + 1; q <= pos - base; ++q)
        if (lindx[base + q - 2] == c) {
          std::swap(lindx[base + j - 1], lindx[base + q - 2]);
          // Records the 1-based place where the column stood before its swap. In the worked
          // example supernode 3 collects 4, 5, 3, so column 3 gets 3 and the list becomes 3, 5, 4.
          r.colpos[c - 1] = q;
          break;
        }
    }
  }
  if (ns == 0) r.xlindx[0] = 1;
  r.xlindx[ns] = pos;
  r.cnt = pos - 1;
  zx_i64 next = 1;
  for (zx_idx k = 1; k <= ns; ++k) {
    zx_i64 L = r.xlindx[k] - r.xlindx[k - 1];
    // Each column of a supernode gets as many places as its list is long. Lengths 3, 2, 3, 2 with
    // widths 1, 1, 1, 2 give the starts 1, 4, 6, 9, 11 and the end 13.
    for (zx_idx c = in.xsuper[k - 1]; c < in.xsuper[k]; ++c)
      r.xlnz[c - 1] = next + static_cast<zx_i64>(c - in.xsuper[k - 1]) * L;
    next += L * (in.xsuper[k] - in.xsuper[k - 1]);
  }
  r.xlnz[n] = next;
  r.lnzsize = next - 1;
  for (zx_idx k = 1; k <= ns; ++k) {
    fson[k - 1] = 0;
    zx_idx s = brothr[k - 1];
    if (s != 0) {
      // The next lower sibling moves from the common parent to k. The highest child is claimed by
      // no sibling and so keeps its old parent.
      r.parent[s - 1] = k;
      fson[k - 1] = s;
      brothr[k - 1] = 0;
    }
  }
  for (zx_idx k = 1; k <= ns; ++k) {
    // The old highest child follows the sibling if there is one, otherwise it becomes the first
    // child. Supernode 3 of the worked example ends with children 1, 2 and supernode 4 with 3
    // alone.
    if (fson[k - 1] != 0) brothr[fson[k - 1] - 1] = r.lastch[k - 1];
    else fson[k - 1] = r.lastch[k - 1];
  }
  for (zx_idx k = 1; k <= ns; ++k)
    for (zx_idx c = fson[k - 1]; c != 0; c = brothr[c - 1]) ++r.nchild[k - 1];
  return r;
}

// Cost of one supernode in integers.
zx_i64 int_cost(zx_i64 w, zx_i64 len) {
  // Here m is the number of rows below the diagonal block. Width 1 and length 3 give m = 2 and a
  // cost of 8 + 0 + 1 + 4 = 13; with m = 0 the cost is simply w.
  const zx_i64 m = len - w;
  return 2 * w * m * m + (w - 1) * 2 * w * m + w + m * m;
}

// Invariants of the result, from the input alone.
void expect_invariants(const tree_input& in, const result& r, double factor) {
  // Needs at least one supernode, since the last one is read as the root. A failed assertion
  // leaves only this function, so callers that go on must test HasFatalFailure.
  const zx_idx n = in.n, ns = in.nsuper;
  ASSERT_EQ(r.xlindx[0], 1);
  ASSERT_EQ(r.cnt, static_cast<zx_i64>(r.xlindx[ns]) - 1);
  // Lists: as sets, the old list plus the rows >= fstcol of every lower
  // sibling's old list (roots are siblings of one another); own columns
  // first. The lower siblings' rows are kept per parent in an ordered set and
  // read from fstcol on.
  std::vector<std::set<zx_idx>> lower(static_cast<std::size_t>(ns) + 1);
  for (zx_idx k = 1; k <= ns; ++k) {
    const zx_idx fst = in.xsuper[k - 1], lst = in.xsuper[k] - 1;
    // Sets are indexed by the old parent, and slot 0 collects the roots, hence the ns+1 slots.
    std::set<zx_idx>& u = lower[in.parent[k - 1]];
    std::set<zx_idx> want(in.lindx0.begin() + in.xlindx0[k - 1] - 1,
                          in.lindx0.begin() + in.xlindx0[k] - 1);
    want.insert(u.lower_bound(fst), u.end());
    // The own rows enter the shared set only after want was built, so that k sees its lower
    // siblings and not itself through this set.
    u.insert(in.lindx0.begin() + in.xlindx0[k - 1] - 1, in.lindx0.begin() + in.xlindx0[k] - 1);
    ivec got(r.lindx.begin() + r.xlindx[k - 1] - 1, r.lindx.begin() + r.xlindx[k] - 1);
    // Comparing the size of the raw list first exposes repeated rows, which the set comparison
    // below would hide.
    ASSERT_EQ(got.size(), want.size()) << "supernode " << k;
    ASSERT_EQ(std::set<zx_idx>(got.begin(), got.end()), want) << "supernode " << k;
    for (zx_idx c = fst; c <= lst; ++c) {
      ASSERT_EQ(got[c - fst], c) << "supernode " << k;
      // The recorded place is the one before the swap, so it can't lie before the column's final
      // place or past the end of the list.
      ASSERT_GE(r.colpos[c - 1], c - fst + 1);
      ASSERT_LE(r.colpos[c - 1], static_cast<zx_idx>(got.size()));
    }
  }
  // Binary tree: nsuper the single root, children below parents, at most two
  // children, consistent parent links and counts.
  ASSERT_EQ(r.parent[ns - 1], 0);
  ivec kids(static_cast<std::size_t>(ns), 0);
  for (zx_idx k = 1; k < ns; ++k) {
    ASSERT_GT(r.parent[k - 1], k);
    ++kids[r.parent[k - 1] - 1];
  }
  for (zx_idx k = 1; k <= ns; ++k) {
    ASSERT_LE(r.nchild[k - 1], 2);
    ASSERT_EQ(r.nchild[k - 1], kids[k - 1]);
    for (zx_idx c = r.fson[k - 1]; c != 0; c = r.brothr[c - 1]) ASSERT_EQ(r.parent[c - 1], k);
  }
  // The children of k are its next lower sibling, then its highest child.
  ivec last(static_cast<std::size_t>(ns) + 1, 0), sib(static_cast<std::size_t>(ns), 0);
  for (zx_idx k = 1; k <= ns; ++k) {
    // Going upward, last holds the most recent supernode with the same old parent, which is the
    // next lower sibling of k. When the loop ends it holds the highest child of each parent.
    sib[k - 1] = last[in.parent[k - 1]];
    last[in.parent[k - 1]] = k;
  }
  for (zx_idx k = 1; k <= ns; ++k) {
    ivec want, got;
    if (sib[k - 1]) want.push_back(sib[k - 1]);
    if (last[k]) want.push_back(last[k]);
    // The cap of three ends the walk on a list that is too long or circular, and is still enough
    // to differ from want, which has at most two entries.
    for (zx_idx c = r.fson[k - 1]; c != 0 && got.size() < 3; c = r.brothr[c - 1]) got.push_back(c);
    ASSERT_EQ(got, want) << "supernode " << k;
  }
  // Factor layout tiles 1..lnzsize+1 column by column.
  ASSERT_EQ(r.xlnz[0], 1);
  for (zx_idx k = 1; k <= ns; ++k)
    for (zx_idx c = in.xsuper[k - 1]; c < in.xsuper[k]; ++c)
      ASSERT_EQ(r.xlnz[c] - r.xlnz[c - 1], r.xlindx[k] - r.xlindx[k - 1]);
  ASSERT_EQ(r.lnzsize, r.xlnz[n] - 1);
  // Costs: the integer formula summed over each binary subtree, the
  // subtrees walked from the root through the child lists.
  std::vector<zx_i64> sub(static_cast<std::size_t>(ns), 0);
  // An explicit stack replaces recursion because the binary tree can be a single path as long as
  // the number of supernodes, as with a diagonal matrix.
  std::vector<std::pair<zx_idx, bool>> stack{{ns, false}};
  while (!stack.empty()) {
    auto [k, done] = stack.back();
    stack.pop_back();
    if (!done) {
      // The node goes back marked as done before its children are pushed, so it is popped again
      // only after all their sums are complete.
      stack.push_back({k, true});
      for (zx_idx c = r.fson[k - 1]; c != 0; c = r.brothr[c - 1]) stack.push_back({c, false});
      continue;
    }
    sub[k - 1] = int_cost(in.xsuper[k] - in.xsuper[k - 1], r.xlindx[k] - r.xlindx[k - 1]);
    for (zx_idx c = r.fson[k - 1]; c != 0; c = r.brothr[c - 1]) sub[k - 1] += sub[c - 1];
  }
  for (zx_idx k = 1; k <= ns; ++k)
    ASSERT_EQ(r.flops[k - 1], factor * static_cast<double>(sub[k - 1])) << "supernode " << k;
}

// Requires identical arrays, including the order of rows within a list, so it is stricter than the
// set comparison of the invariants.
void expect_same_as_plain(const tree_input& in, const result& r) {
  result want = plain_reassemble(in);
  ASSERT_EQ(r.cnt, plain_count_binary(in));
  ASSERT_EQ(r.cnt, want.cnt);
  ASSERT_EQ(r.xlindx, want.xlindx);
  ASSERT_EQ(r.lindx, want.lindx);
  ASSERT_EQ(r.colpos, want.colpos);
  ASSERT_EQ(r.xlnz, want.xlnz);
  ASSERT_EQ(r.lnzsize, want.lnzsize);
  ASSERT_EQ(r.parent, want.parent);
  ASSERT_EQ(r.fson, want.fson);
  ASSERT_EQ(r.brothr, want.brothr);
  ASSERT_EQ(r.nchild, want.nchild);
  // Results copied from the full chain have no saved workspace, so there is nothing to compare in
  // that case.
  if (!r.lastch.empty()) {
    ASSERT_EQ(r.lastch, want.lastch);
  }
}

tree_input worked_example() {
  tree_input in;
  in.n = 5;
  in.nsuper = 4;
  in.xsuper = {1, 2, 3, 4, 6};
  in.xlindx0 = {1, 4, 6, 8, 10};
  in.lindx0 = {1, 4, 5, 2, 3, 3, 4, 4, 5};
  // Each parent is the supernode owning the first row below the own columns: list 1, 4, 5 leads to
  // supernode 4, and list 2, 3 to supernode 3.
  in.parent = {4, 3, 4, 0};
  in.fson.assign(4, 0);
  in.brothr.assign(4, 0);
  zx_betree(4, in.parent.data(), in.fson.data(), in.brothr.data());
  return in;
}

TEST(Binary, WorkedExampleInEveryPrecision) {
  const tree_input in = worked_example();
  ASSERT_EQ(in.fson, (ivec{0, 0, 2, 1}));
  ASSERT_EQ(in.brothr, (ivec{3, 0, 0, 0}));
  for (const members& m : all_members) {
    SCOPED_TRACE(m.name);
    result r = run_library(in, m);
    EXPECT_EQ(r.cnt, 10);
    EXPECT_EQ(r.xlindx, (ivec{1, 4, 6, 9, 11}));
    EXPECT_EQ(r.lindx, (ivec{1, 4, 5, 2, 3, 3, 5, 4, 4, 5}));
    EXPECT_EQ(r.colpos, (ivec{1, 1, 3, 2, 2}));
    EXPECT_EQ(r.xlnz, (lvec{1, 4, 6, 9, 11, 13}));
    EXPECT_EQ(r.lnzsize, 12);
    EXPECT_EQ(r.parent, (ivec{3, 3, 4, 0}));
    EXPECT_EQ(r.fson, (ivec{0, 0, 1, 3}));
    EXPECT_EQ(r.brothr, (ivec{2, 0, 0, 0}));
    EXPECT_EQ(r.nchild, (ivec{0, 0, 2, 1}));
    const double f = m.factor;
    // Own costs are 13, 4, 13 and 2. Supernode 3 adds its children, 13 + 13 + 4 = 30, and the root
    // adds that to its 2 for 32.
    EXPECT_EQ(r.flops, (std::vector<double>{13 * f, 4 * f, 30 * f, 32 * f}));
  }
}

// Diagonal matrix of order 6 (every column a root) and one supernode of width 6
// or 50000.
TEST(Binary, DiagonalAndSingleSupernode) {
  const zx_idx n = 6;
  tree_input diag;
  diag.n = n;
  diag.nsuper = n;
  for (zx_idx k = 1; k <= n + 1; ++k) diag.xsuper.push_back(k);
  // With one row per supernode, the list starts are the same numbers as the column starts.
  diag.xlindx0 = diag.xsuper;
  for (zx_idx k = 1; k <= n; ++k) diag.lindx0.push_back(k);
  diag.parent.assign(n, 0);
  diag.fson.assign(n, 0);
  diag.brothr.assign(n, 0);
  zx_betree(n, diag.parent.data(), diag.fson.data(), diag.brothr.data());
  for (const members& m : all_members) {
    SCOPED_TRACE(m.name);
    result r = run_library(diag, m);
    EXPECT_EQ(r.cnt, n);
    EXPECT_EQ(r.lindx, diag.lindx0);
    EXPECT_EQ(r.colpos, ivec(n, 1));
    for (zx_idx c = 1; c <= n + 1; ++c) EXPECT_EQ(r.xlnz[c - 1], c);
    EXPECT_EQ(r.lnzsize, n);
    for (zx_idx k = 1; k <= n; ++k) {
      EXPECT_EQ(r.parent[k - 1], k < n ? k + 1 : 0);
      EXPECT_EQ(r.nchild[k - 1], k == 1 ? 0 : 1);
      // Each supernode costs 1 on its own, and the roots form one path, so the subtree below and
      // including k sums to k.
      EXPECT_EQ(r.flops[k - 1], m.factor * k);
    }
  }
  // One supernode, also wide enough that its panel of w*w entries passes 2^31:
  // the layout is 64-bit in every build.
  for (const zx_idx w : {n, static_cast<zx_idx>(50000)}) {
    SCOPED_TRACE(w);
    tree_input one;
    one.n = w;
    one.nsuper = 1;
    one.xsuper = {1, w + 1};
    one.xlindx0 = {1, w + 1};
    for (zx_idx k = 1; k <= w; ++k) one.lindx0.push_back(k);
    one.parent = one.fson = one.brothr = {0};
    // Widening here makes the products below 64-bit; 50000 times 50000 is 2500000000, beyond a
    // signed 32-bit integer.
    const zx_i64 w64 = w;
    for (const members& m : all_members) {
      SCOPED_TRACE(m.name);
      result r = run_library(one, m);
      EXPECT_EQ(r.cnt, w64);
      EXPECT_EQ(r.lindx, one.lindx0);
      ivec cols(static_cast<std::size_t>(w));
      lvec starts(static_cast<std::size_t>(w) + 1);
      for (zx_idx c = 1; c <= w + 1; ++c) {
        if (c <= w) cols[c - 1] = c;
        starts[c - 1] = 1 + (c - 1) * w64;
      }
      EXPECT_EQ(r.colpos, cols);
      EXPECT_EQ(r.xlnz, starts);
      EXPECT_EQ(r.lnzsize, w64 * w64);
      EXPECT_EQ(r.parent, ivec{0});
      EXPECT_EQ(r.fson, ivec{0});
      EXPECT_EQ(r.brothr, ivec{0});
      EXPECT_EQ(r.nchild, ivec{0});
      EXPECT_EQ(r.flops, std::vector<double>{m.factor * static_cast<double>(w)});
    }
  }
}

// Order 0: the count is 0, the reassembly writes its empty layout, the cost
// routine writes nothing.
TEST(Binary, OrderZero) {
  tree_input in;
  in.xsuper = {1};
  in.xlindx0 = {1};
  for (const members& m : all_members) {
    // Even with no supernodes the list starts and the column starts have one entry, the end marker
    // 1.
    result r = run_library(in, m);
    EXPECT_EQ(r.cnt, 0);
    EXPECT_EQ(r.xlindx, ivec{1});
    EXPECT_EQ(r.xlnz, lvec{1});
    EXPECT_EQ(r.lnzsize, 0);
    double f = -7.0;
    const zx_idx ns = 0, esize = 8;
    zx_rowstruct rs{};
    zx_sntree t{};
    m.flop(&ns, &rs, &t, &esize, &f);
    EXPECT_EQ(f, -7.0);
  }
}

// A forest of three trees 1 -> 2, 3 -> 4, 5 -> 6 (six supernodes of one
// column): every lower root hangs below the next higher root, and nsuper
// gets both its lower root and its own highest child.
TEST(Binary, ForestHangsRootsBelowTheNextRoot) {
  tree_input in;
  in.n = 6;
  in.nsuper = 6;
  in.xsuper = {1, 2, 3, 4, 5, 6, 7};
  in.xlindx0 = {1, 3, 4, 6, 7, 9, 10};
  in.lindx0 = {1, 2, 2, 3, 4, 4, 5, 6, 6};
  in.parent = {2, 0, 4, 0, 6, 0};
  in.fson.assign(6, 0);
  in.brothr.assign(6, 0);
  zx_betree(6, in.parent.data(), in.fson.data(), in.brothr.data());
  result r = run_library(in);
  // Roots 2 and 4 now hang from 4 and 6, while 1, 3 and 5 keep their parents. No list gains a row,
  // so the count stays at the 9 input entries.
  EXPECT_EQ(r.parent, (ivec{2, 4, 4, 6, 6, 0}));
  EXPECT_EQ(r.nchild, (ivec{0, 1, 0, 2, 0, 2}));
  EXPECT_EQ(r.fson[5], 4);   // the next lower root first
  EXPECT_EQ(r.brothr[3], 5); // then the own highest child
  EXPECT_EQ(r.cnt, 9);
  expect_invariants(in, r, 1.0);
  expect_same_as_plain(in, r);
}

TEST(Binary, RandomInputsAgreeWithPlainMethodsAndInvariants) {
  std::mt19937_64 rng(77);
  for (int trial = 0; trial < 3000; ++trial) {
    // Most trials stay at orders up to 40, which keeps many shapes cheap; the last hundred use
    // orders from 100 to 299.
    const zx_idx n = trial < 2900 ? 1 + static_cast<zx_idx>(rng() % 40)
                                  : 100 + static_cast<zx_idx>(rng() % 200);
    const double deg = static_cast<double>(rng() % 50) / 10.0;
    zxs::graph g = zxs::random_graph(rng, n, deg, trial % 4 == 0);
    // Every third trial caps the supernode width at 1 to 4. The value n+1 elsewhere is above any
    // possible width and so sets no limit.
    const zx_idx maxw = trial % 3 == 0 ? 1 + static_cast<zx_idx>(rng() % 4) : n + 1;
    zxs::partition s = zxs::make_partition(rng, g, maxw);
    tree_input in = from_partition(s, zxs::run_symbfc(s));
    const members& m = all_members[trial % 4];
    result r = run_library(in, m);
    expect_invariants(in, r, m.factor);
    // An ASSERT inside a helper returns from the helper alone, so the loop has to stop by itself
    // after a failure.
    if (HasFatalFailure()) return;
    expect_same_as_plain(in, r);
    if (HasFatalFailure()) return;
  }
}

// The chain on the matrices of the collection, ordered by the identity and by
// its reverse: the provisional segments against the column counts, then the
// invariants of the reassembly.
TEST(Binary, RealMatricesThroughTheChain) {
  const std::vector<std::string> names = zxt::matrix_names();
  if (names.empty()) GTEST_SKIP() << "no matrices under " << zxt::matrix_dir();
  for (const std::string& name : names) {
    zxt::mtx_file m = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
    // Unreadable, non-square and empty matrices are passed over rather than failed.
    if (!m.ok || m.nrows != m.ncols || m.nrows < 1) continue;
    const zx_idx n = static_cast<zx_idx>(m.nrows);
    std::vector<std::pair<zx_idx, zx_idx>> edges;
    for (const zxt::mtx_entry& e : zxt::full_entries(m))
      edges.push_back({static_cast<zx_idx>(e.row), static_cast<zx_idx>(e.col)});
    const zxs::graph g = zxs::graph_from_edges(n, edges);
    for (int reverse = 0; reverse < 2; ++reverse) {
      SCOPED_TRACE(name + (reverse ? " reversed" : " natural"));
      ivec perm(static_cast<std::size_t>(n));
      for (zx_idx j = 1; j <= n; ++j) perm[j - 1] = reverse ? n + 1 - j : j;
      zxc::chain c;
      if (!zxc::run_chain(n, g.xadj.data(), g.adjncy.data(), perm.data(), 96, c, true,
                          1500000))
        continue;  // too much fill for this ordering
      tree_input in;
      in.n = n;
      in.nsuper = c.nsuper;
      in.xsuper.assign(c.xsuper.begin(), c.xsuper.begin() + c.nsuper + 1);
      in.xlindx0.assign(c.xlindx0(), c.xlindx0() + c.nsuper + 1);
      in.lindx0.assign(c.lindx0(), c.lindx0() + c.nofsub);
      in.parent = c.parent0;
      in.fson = c.fson0;
      in.brothr = c.brothr0;
      for (zx_idx k = 1; k <= c.nsuper; ++k) {
        const zx_idx a = in.xlindx0[k - 1], b = in.xlindx0[k], w = in.xsuper[k] - in.xsuper[k - 1];
        // Checks the input of the reassembly before trusting its output: segment length against
        // the column count, own columns first, then strictly ascending rows.
        ASSERT_EQ(b - a, c.colcnt[k - 1]) << "supernode " << k;
        for (zx_idx q = a; q < b; ++q) {
          const zx_idx v = in.lindx0[q - 1];
          if (q - a < w) ASSERT_EQ(v, in.xsuper[k - 1] + (q - a));
          else ASSERT_GT(v, in.lindx0[q - 2]);
        }
        const zx_idx p = in.parent[k - 1];
        // The parent owns the first row below the own columns. A segment with no such row must be
        // a root, and the lookup is then not evaluated.
        ASSERT_EQ(p, b - a > w ? c.snode[in.lindx0[a + w - 1] - 1] : 0);
      }
      result r;
      r.cnt = c.cnt;
      r.xlindx = c.xlindx;
      r.lindx = c.lindx;
      r.colpos = c.colpos;
      // These accessors give the rewritten binary tree, whereas parent0, fson0 and brothr0 above
      // gave the tree before the reassembly. Both are needed, since the invariants derive the new
      // tree from the old.
      r.parent.assign(c.parent(), c.parent() + c.nsuper);
      r.fson.assign(c.fson(), c.fson() + c.nsuper);
      r.brothr.assign(c.brothr(), c.brothr() + c.nsuper);
      r.nchild.assign(c.nchild(), c.nchild() + c.nsuper);
      r.xlnz = c.xlnz;
      r.lnzsize = c.lnzsize;
      r.flops = c.flops;
      expect_invariants(in, r, 1.0);
      if (HasFatalFailure()) return;
      if (c.nsuper <= 5000) expect_same_as_plain(in, r);  // the plain count is quadratic
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
