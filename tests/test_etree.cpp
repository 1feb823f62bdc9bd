// Elimination tree, son/brother lists, postorders and child reordering.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zx_chol_ref.h"
#include "zx_etree.h"

namespace {

using zxt::iv;
using zxt::ivec;

// Children of node p (1-based) in list order, and the root chain from n.
ivec children(const ivec& fson, const ivec& brothr, zx_idx p) {
  ivec out;
  for (zx_idx c = fson[p - 1]; c > 0; c = brothr[c - 1]) out.push_back(c);
  return out;
}
ivec root_chain(const ivec& brothr, zx_idx n) {
  ivec out;
  for (zx_idx c = n; c > 0; c = brothr[c - 1]) out.push_back(c);
  return out;
}

// Postorder of a forest given each node's children in visiting order and the
// roots in visiting order: invpos(old) = new. A plain depth-first search.
void post_visit(zx_idx v, const std::vector<ivec>& kids, ivec& invpos, zx_idx& num) {
  for (zx_idx c : kids[v - 1]) post_visit(c, kids, invpos, num);
  invpos[v - 1] = ++num;
}
ivec postorder_ref(const std::vector<ivec>& kids, const ivec& roots) {
  ivec invpos(kids.size(), 0);
  zx_idx num = 0;
  for (zx_idx r : roots) post_visit(r, kids, invpos, num);
  return invpos;
}

// Roots of a parent vector in the order of the root chain: n, then the other
// roots decreasing.
ivec roots_desc(const ivec& parent) {
  ivec r;
  const zx_idx n = static_cast<zx_idx>(parent.size());
  for (zx_idx j = n; j >= 1; --j)
    if (j == n || parent[j - 1] <= 0 || parent[j - 1] == j) r.push_back(j);
  return r;
}

// Random forest with parent(j) > j or 0.
ivec random_forest(zx_idx n, std::mt19937_64& rng, int root_pct) {
  ivec parent(n, 0);
  for (zx_idx j = 1; j < n; ++j) {
    if (static_cast<int>(rng() % 100) < root_pct) continue;
    // bias towards near parents so that chains and bushes both occur
    zx_idx span = n - j;
    zx_idx d = (rng() % 2) ? 1 + static_cast<zx_idx>(rng() % std::min<zx_idx>(span, 3))
                           : 1 + static_cast<zx_idx>(rng() % span);
    parent[j - 1] = j + d;
  }
  return parent;
}

TEST(Etree, ForestWithRootsFiveAndTwo) {
  const zx_idx n = 5;
  ivec parent = iv({2, 0, 5, 5, 0}), fson(n), brothr(n), invpos(n), stack(n);
  ZX_LNAME(betree, rd)(&n, parent.data(), fson.data(), brothr.data());
  EXPECT_EQ(fson, iv({0, 1, 0, 0, 3}));
  EXPECT_EQ(brothr, iv({0, 0, 4, 0, 2}));
  EXPECT_EQ(children(fson, brothr, 5), iv({3, 4}));
  EXPECT_EQ(root_chain(brothr, n), iv({5, 2}));
  ZX_LNAME(etpost, rd)(&n, fson.data(), brothr.data(), invpos.data(), parent.data(), stack.data());
  EXPECT_EQ(invpos, iv({4, 5, 1, 2, 3}));
  EXPECT_EQ(parent, iv({3, 3, 0, 5, 0}));
  EXPECT_EQ(brothr, parent);                 // holds a copy of the new parent vector
  EXPECT_EQ(fson, iv({0, 1, 0, 0, 3}));      // only read

  // The same with counts: they follow the renumbering.
  ivec parent2 = iv({2, 0, 5, 5, 0}), cnt = iv({10, 20, 30, 40, 50});
  ZX_LNAME(betree, cs)(&n, parent2.data(), fson.data(), brothr.data());
  ZX_LNAME(etpost2, cs)(&n, fson.data(), brothr.data(), invpos.data(), parent2.data(), cnt.data(),
                        stack.data());
  EXPECT_EQ(parent2, iv({3, 3, 0, 5, 0}));
  EXPECT_EQ(cnt, iv({30, 40, 50, 10, 20}));
  EXPECT_EQ(stack, cnt);
}

TEST(Etree, SingleNode) {
  const zx_idx n = 1;
  ivec parent = iv({0}), fson = iv({7}), brothr = iv({7}), lson = iv({7}), cnt = iv({3}), invpos(1),
       stack(1);
  ZX_LNAME(betree, rs)(&n, parent.data(), fson.data(), brothr.data());
  EXPECT_EQ(fson, iv({0}));
  EXPECT_EQ(brothr, iv({0}));
  fson = brothr = iv({7});
  ZX_LNAME(btree2, cd)(&n, parent.data(), cnt.data(), fson.data(), brothr.data(), lson.data());
  EXPECT_EQ(fson, iv({0}));
  EXPECT_EQ(brothr, iv({0}));
  EXPECT_EQ(lson, iv({0}));
  ZX_LNAME(etpost, rd)(&n, fson.data(), brothr.data(), invpos.data(), parent.data(), stack.data());
  EXPECT_EQ(invpos, iv({1}));
  EXPECT_EQ(parent, iv({0}));
}

// Node 7 with children 6, 5, 4, 3 (nodes 1 and 2 are roots): the child
// order for the counts of 6, 5, 4, 3.
TEST(Etree, Btree2ChildOrder) {
  struct Case {
    ivec counts6543, order;
  } cases[] = {
      {iv({2, 4, 1, 4}), iv({4, 6, 5, 3})},  // 3 last: largest count, tied with 5, lower number
      {iv({5, 5, 5, 5}), iv({6, 5, 4, 3})},  // ties: decreasing number
      {iv({1, 2, 3, 4}), iv({6, 5, 4, 3})},
      {iv({4, 3, 2, 1}), iv({3, 4, 5, 6})},
      {iv({3, 1, 9, 2}), iv({3, 5, 6, 4})},
  };
  const zx_idx n = 7;
  for (const Case& c : cases) {
    ivec parent = iv({0, 0, 7, 7, 7, 7, 0});
    ivec cnt = iv({1, 1, c.counts6543[3], c.counts6543[2], c.counts6543[1], c.counts6543[0], 9});
    ivec fson(n, -1), brothr(n, -1), lson(n, -1);
    ZX_LNAME(btree2, rd)(&n, parent.data(), cnt.data(), fson.data(), brothr.data(), lson.data());
    EXPECT_EQ(children(fson, brothr, 7), c.order);
    EXPECT_EQ(root_chain(brothr, n), iv({7, 2, 1}));
    ZX_LNAME(betree, rd)(&n, parent.data(), fson.data(), brothr.data());
    EXPECT_EQ(children(fson, brothr, 7), iv({3, 4, 5, 6}));
  }
}

// Negative entries and self-references are roots for both list builders.
TEST(Etree, ListBuildersTakeOddRoots) {
  const zx_idx n = 5;
  ivec parent = iv({-1, 2, 5, 0, 0}), cnt = iv({1, 1, 1, 1, 1}), fson(n), brothr(n), lson(n);
  ZX_LNAME(betree, rd)(&n, parent.data(), fson.data(), brothr.data());
  EXPECT_EQ(root_chain(brothr, n), iv({5, 4, 2, 1}));
  EXPECT_EQ(children(fson, brothr, 5), iv({3}));
  ZX_LNAME(btree2, rd)(&n, parent.data(), cnt.data(), fson.data(), brothr.data(), lson.data());
  EXPECT_EQ(root_chain(brothr, n), iv({5, 4, 2, 1}));
  EXPECT_EQ(children(fson, brothr, 5), iv({3}));
}

// Random forests: the lists and postorders against a plain depth-first
// search over the child orders the lists are meant to have.
TEST(Etree, ListsAndPostordersOnRandomForests) {
  std::mt19937_64 rng(11);
  for (int trial = 0; trial < 1500; ++trial) {
    const zx_idx n = 1 + static_cast<zx_idx>(rng() % 60);
    ivec parent = random_forest(n, rng, static_cast<int>(rng() % 40));
    ivec cnt(n);
    const zx_idx spread = 1 + static_cast<zx_idx>(rng() % 5);  // many ties
    for (auto& x : cnt) x = 1 + static_cast<zx_idx>(rng() % spread);

    // Children in increasing number for betree; for btree2, scanning the
    // children from the highest number down, the ones whose count reaches
    // the largest count seen so far go to the end (decreasing number), the
    // others to the front (increasing number).
    std::vector<ivec> inc(n), big(n);
    for (zx_idx j = 1; j <= n; ++j)
      if (parent[j - 1] > 0) inc[parent[j - 1] - 1].push_back(j);
    for (zx_idx p = 0; p < n; ++p) {
      ivec front, back;
      zx_idx mx = 0;
      for (auto it = inc[p].rbegin(); it != inc[p].rend(); ++it) {
        if (it == inc[p].rbegin() || cnt[*it - 1] >= mx) {
          back.push_back(*it);
          mx = cnt[*it - 1];
        } else {
          front.insert(front.begin(), *it);
        }
      }
      big[p] = front;
      big[p].insert(big[p].end(), back.begin(), back.end());
    }
    const ivec roots = roots_desc(parent);

    ivec fson(n), brothr(n), lson(n), invpos(n), stack(n);
    ZX_LNAME(betree, rd)(&n, parent.data(), fson.data(), brothr.data());
    ASSERT_EQ(root_chain(brothr, n), roots);
    for (zx_idx p = 1; p <= n; ++p) ASSERT_EQ(children(fson, brothr, p), inc[p - 1]);
    ivec par1 = parent;
    ZX_LNAME(etpost, rd)(&n, fson.data(), brothr.data(), invpos.data(), par1.data(), stack.data());
    ivec want = postorder_ref(inc, roots);
    ASSERT_EQ(invpos, want);
    for (zx_idx j = 1; j <= n; ++j) {
      zx_idx q = parent[j - 1];
      ASSERT_EQ(par1[invpos[j - 1] - 1], q > 0 ? invpos[q - 1] : 0);
    }

    ZX_LNAME(btree2, rd)(&n, parent.data(), cnt.data(), fson.data(), brothr.data(), lson.data());
    ASSERT_EQ(root_chain(brothr, n), roots);
    for (zx_idx p = 1; p <= n; ++p) ASSERT_EQ(children(fson, brothr, p), big[p - 1]);
    ivec par2 = parent, cnt2 = cnt;
    ZX_LNAME(etpost2, rd)(&n, fson.data(), brothr.data(), invpos.data(), par2.data(), cnt2.data(),
                          stack.data());
    want = postorder_ref(big, roots);
    ASSERT_EQ(invpos, want);
    for (zx_idx j = 1; j <= n; ++j) {
      zx_idx q = parent[j - 1];
      ASSERT_EQ(par2[invpos[j - 1] - 1], q > 0 ? invpos[q - 1] : 0);
      ASSERT_EQ(cnt2[invpos[j - 1] - 1], cnt[j - 1]);
    }
  }
}

// The elimination tree against the dense symbolic factorization, with a
// random ordering (flag 0) and with the identity read directly (flag 1);
// repeated neighbours and self-entries give the same tree.
TEST(Etree, EliminationTreeMatchesDenseFactorization) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 400; ++trial) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 200);
    const std::int64_t m = static_cast<std::int64_t>(rng() % (3 * n + 1));
    auto pairs = zxt::random_pairs(n, m, rng, true);
    zxt::adj_graph clean = zxt::graph_from_pairs(n, pairs, false);
    zxt::adj_graph noisy = zxt::graph_from_pairs(n, pairs, true);
    ivec perm = zxt::random_perm(n, rng), iperm = zxt::inverse_perm(perm);
    zxt::chol_ref ref = zxt::dense_cholesky(clean, perm);
    const zx_idx nn = static_cast<zx_idx>(n), f0 = 0, f1 = 1;
    for (const zxt::adj_graph* g : {&clean, &noisy}) {
      ivec parent(n, -5), ancstr(n, -5);
      ZX_LNAME(etree, rd)(&nn, g->xadj.data(), g->adjncy.data(), perm.data(), iperm.data(),
                          parent.data(), ancstr.data(), &f0);
      ASSERT_EQ(parent, ref.parent);
    }
    ivec ident(n);
    for (zx_idx i = 0; i < nn; ++i) ident[i] = i + 1;
    zxt::chol_ref refi = zxt::dense_cholesky(noisy, ident);
    ivec parent(n), ancstr(n);
    ZX_LNAME(etree, cs)(&nn, noisy.xadj.data(), noisy.adjncy.data(), nullptr, nullptr,
                        parent.data(), ancstr.data(), &f1);
    ASSERT_EQ(parent, refi.parent);
  }
}

// etordr: the tree in a postorder that visits children lowest-numbered
// first, composed into the ordering; chordr then puts the child with the
// largest count last and composes the second postorder. Both against the
// dense factorization and a plain depth-first search.
TEST(Etree, CompositeRoutinesOnRandomGraphs) {
  std::mt19937_64 rng(17);
  for (int trial = 0; trial < 300; ++trial) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 150);
    auto pairs = zxt::random_pairs(n, static_cast<std::int64_t>(rng() % (2 * n + 1)), rng, true);
    zxt::adj_graph g = zxt::graph_from_pairs(n, pairs, true);
    ivec perm0 = zxt::random_perm(n, rng);
    zxt::chol_ref r0 = zxt::dense_cholesky(g, perm0);
    const zx_idx nn = static_cast<zx_idx>(n);

    ivec perm = perm0, iperm = zxt::inverse_perm(perm0);
    perm.push_back(-9);
    iperm.push_back(-9);  // entry n+1 is not touched
    ivec parent(n), fson(n), brothr(n), invpos(n);
    ZX_LNAME(etordr, rd)(&nn, g.xadj.data(), g.adjncy.data(), perm.data(), iperm.data(),
                         parent.data(), fson.data(), brothr.data(), invpos.data());
    std::vector<ivec> kids(n);
    for (zx_idx j = 1; j <= nn; ++j)
      if (r0.parent[j - 1] > 0) kids[r0.parent[j - 1] - 1].push_back(j);
    ivec want = postorder_ref(kids, roots_desc(r0.parent));
    ASSERT_EQ(invpos, want);
    for (zx_idx j = 1; j <= nn; ++j) ASSERT_EQ(perm[want[j - 1] - 1], perm0[j - 1]);
    ASSERT_EQ(perm[n], -9);
    ASSERT_EQ(iperm[n], -9);
    ivec p1(perm.begin(), perm.end() - 1);
    ASSERT_EQ(ivec(iperm.begin(), iperm.end() - 1), zxt::inverse_perm(p1));
    zxt::chol_ref r1 = zxt::dense_cholesky(g, p1);
    ASSERT_EQ(parent, r1.parent);

    // Counts of the postordered tree; chordr reads them only for the order.
    ivec cnt = r1.colcnt;
    ivec perm2 = perm, iperm2 = iperm, parent2 = parent;
    ZX_LNAME(chordr, rd)(&nn, nullptr, nullptr, perm2.data(), iperm2.data(), cnt.data(),
                         parent2.data(), fson.data(), brothr.data(), invpos.data());
    ivec p2(perm2.begin(), perm2.end() - 1);
    ASSERT_EQ(ivec(iperm2.begin(), iperm2.end() - 1), zxt::inverse_perm(p2));
    zxt::chol_ref r2 = zxt::dense_cholesky(g, p2);
    ASSERT_EQ(parent2, r2.parent);
    ASSERT_EQ(cnt, r2.colcnt);
    for (zx_idx j = 1; j <= nn; ++j) ASSERT_EQ(perm2[invpos[j - 1] - 1], p1[j - 1]);
    // The child numbered right below each parent has the largest count of
    // its siblings; among equals it was the lowest-numbered before.
    for (zx_idx p = 1; p <= nn; ++p) {
      zx_idx last = 0, best = 0;
      for (zx_idx c = 1; c < p; ++c) {
        if (parent2[c - 1] != p) continue;
        last = c;
        best = std::max(best, cnt[c - 1]);
      }
      if (last == 0) continue;
      ASSERT_EQ(last, p - 1);
      ASSERT_EQ(cnt[last - 1], best);
    }
    // Before the reordering: the lowest-numbered child of the largest count
    // is the one that ends up last.
    for (zx_idx p = 1; p <= nn; ++p) {
      zx_idx mx = 0, lowest = 0;
      for (zx_idx c = 1; c < p; ++c)
        if (parent[c - 1] == p && r1.colcnt[c - 1] > mx) mx = r1.colcnt[c - 1];
      for (zx_idx c = p - 1; c >= 1; --c)
        if (parent[c - 1] == p && r1.colcnt[c - 1] == mx) lowest = c;
      if (lowest != 0) {
        ASSERT_EQ(invpos[lowest - 1], invpos[p - 1] - 1);
      }
    }
  }
}

// A chain of a million nodes: no recursion anywhere.
TEST(Etree, LongChain) {
  const zx_idx n = 1000000;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::int64_t i = 0; i + 1 < n; ++i) pairs.push_back({i, i + 1});
  zxt::adj_graph g = zxt::graph_from_pairs(n, pairs, false);
  ivec perm(n + 1), iperm(n + 1), parent(n), fson(n), brothr(n), invpos(n), cnt(n);
  for (zx_idx i = 0; i < n; ++i) perm[i] = iperm[i] = i + 1;
  ZX_LNAME(etordr, rd)(&n, g.xadj.data(), g.adjncy.data(), perm.data(), iperm.data(),
                       parent.data(), fson.data(), brothr.data(), invpos.data());
  for (zx_idx i = 0; i < n; ++i) {
    ASSERT_EQ(parent[i], i + 1 < n ? i + 2 : 0);
    ASSERT_EQ(perm[i], i + 1);
    cnt[i] = 2;
  }
  cnt[n - 1] = 1;
  ZX_LNAME(chordr, rd)(&n, nullptr, nullptr, perm.data(), iperm.data(), cnt.data(),
                       parent.data(), fson.data(), brothr.data(), invpos.data());
  for (zx_idx i = 0; i < n; ++i) ASSERT_EQ(perm[i], i + 1);
}

// An empty tree: the postorders and the composite routines write nothing.
TEST(Etree, EmptyTreeWritesNothing) {
  const zx_idx zero = 0, neg = -3;
  ivec sentinel = iv({-7, -7}), a = sentinel, b = sentinel, c = sentinel, d = sentinel,
       e = sentinel, f = sentinel, g = sentinel;
  ivec xadj = iv({1}), adjncy = iv({0});
  ZX_LNAME(etpost, rd)(&zero, a.data(), b.data(), c.data(), d.data(), e.data());
  ZX_LNAME(etpost2, rd)(&neg, a.data(), b.data(), c.data(), d.data(), e.data(), f.data());
  ZX_LNAME(etordr, rd)(&zero, xadj.data(), adjncy.data(), a.data(), b.data(), c.data(), d.data(),
                       e.data(), f.data());
  ZX_LNAME(chordr, rd)(&zero, nullptr, nullptr, a.data(), b.data(), c.data(), d.data(), e.data(),
                       f.data(), g.data());
  for (const ivec* v : {&a, &b, &c, &d, &e, &f, &g}) EXPECT_EQ(*v, sentinel);
}

}  // namespace
