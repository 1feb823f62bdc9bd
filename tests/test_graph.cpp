// Adjacency-graph builders and the ordering composition: list vectors with
// their exact orders, the sound counting on rows that break the triangle's
// rule, and set/multiset oracles on random and real patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "zx_graph.h"
#include "zx_invinv.h"
#include "zx_mtx.h"

namespace {

struct graph_fns {
  const char* prec;
  decltype(&ZX_LNAME(iapat, rd)) iapat;
  decltype(&ZX_LNAME(ilohi, rd)) ilohi;
  decltype(&ZX_LNAME(invinv, rd)) invinv;
};
#define ZX_T_GRAPH_FNS(p, V) {#p, &ZX_LNAME(iapat, p), &ZX_LNAME(ilohi, p), &ZX_LNAME(invinv, p)},
const graph_fns kFns[] = {ZX_FOR_EACH_PREC(ZX_T_GRAPH_FNS)};

typedef std::vector<zx_idx> ivec;
typedef std::vector<std::vector<zx_idx>> lists;

// 1-based pattern from rows of 1-based column lists.
struct pat {
  zx_idx n;
  ivec ptr, ind;
};
pat make_pat(const lists& rows) {
  pat p;
  p.n = static_cast<zx_idx>(rows.size());
  p.ptr.push_back(1);
  for (const auto& r : rows) {
    for (zx_idx j : r) p.ind.push_back(j);
    p.ptr.push_back(static_cast<zx_idx>(p.ind.size()) + 1);
  }
  return p;
}

lists split_lists(zx_idx n, const ivec& xadj, const ivec& adj) {
  lists out(static_cast<std::size_t>(n));
  for (zx_idx j = 0; j < n; ++j)
    for (zx_idx k = xadj[j]; k < xadj[j + 1]; ++k) out[j].push_back(adj[k - 1]);
  return out;
}

// Runs a builder with output and work arrays of exactly the room the callers
// give (2 nnz for adjncy), so the sanitizers see any write beyond it.
struct graph_out {
  ivec xadj, adj;
  zx_idx adjlen = -1;
};
graph_out run_iapat(const graph_fns& f, const pat& p) {
  zx_idx nnz = static_cast<zx_idx>(p.ind.size());
  graph_out g;
  g.xadj.assign(p.n + 1, -5);
  g.adj.assign(std::max<zx_idx>(2 * nnz, 1), -5);
  ivec work(2 * p.n + 1 + nnz, -5);
  f.iapat(&p.n, &nnz, p.ptr.data(), p.ind.data(), g.xadj.data(), g.adj.data(), work.data());
  g.adjlen = g.xadj[p.n] - g.xadj[0];
  return g;
}
graph_out run_ilohi(const graph_fns& f, const pat& p) {
  zx_idx nnz = static_cast<zx_idx>(p.ind.size());
  graph_out g;
  g.xadj.assign(p.n + 1, -5);
  g.adj.assign(std::max<zx_idx>(2 * nnz, 1), -5);
  ivec work(std::max<zx_idx>(p.n, 1), -5);
  f.ilohi(&p.n, p.ptr.data(), p.ind.data(), g.xadj.data(), g.adj.data(), &g.adjlen, work.data());
  return g;
}

struct list_case {
  const char* name;
  bool ilohi;
  lists rows;
  ivec xadj;
  lists expect;
};

const list_case kListCases[] = {
    {"iapat diagonal", false, {{1}, {2}, {3}}, {1, 1, 1, 1}, {{}, {}, {}}},
    {"iapat stored order then transposed", false, {{3, 1}, {1}, {2, 3}}, {1, 3, 5, 7}, {{3, 2}, {1, 3}, {2, 1}}},
    {"iapat repeats and both triangles", false, {{2, 2, 1, 3}, {1, 3}, {1}}, {1, 3, 5, 7}, {{2, 3}, {1, 3}, {1, 2}}},
    {"iapat empty rows", false, {{}, {4, 1}, {}, {}}, {1, 2, 4, 4, 5}, {{2}, {4, 1}, {}, {2}}},
    {"iapat no diagonal", false, {{2}, {3}, {1}}, {1, 3, 5, 7}, {{2, 3}, {3, 1}, {1, 2}}},
    {"ilohi diagonal", true, {{1}, {2}}, {1, 1, 1}, {{}, {}}},
    {"ilohi upper", true, {{1, 2, 3}, {2, 3}, {3}}, {1, 3, 5, 7}, {{2, 3}, {1, 3}, {1, 2}}},
    {"ilohi lower", true, {{1}, {1, 2}, {1, 2, 3}}, {1, 3, 5, 7}, {{2, 3}, {3, 1}, {1, 2}}},
    {"ilohi repeated entry", true, {{1, 2, 2}, {2}}, {1, 3, 5}, {{2, 2}, {1, 1}}},
    {"ilohi empty row", true, {{1}, {}, {1, 2, 3}}, {1, 2, 3, 5}, {{3}, {3}, {1, 2}}},
    {"ilohi mixed triangles", true, {{3, 1}, {2, 1}, {3}}, {1, 3, 4, 5}, {{2, 3}, {1}, {1}}},
    // Rows that break the one-diagonal rule: the lists are still counted exactly.
    {"ilohi row without diagonal", true, {{2}, {2}}, {1, 2, 3}, {{2}, {1}}},
    {"ilohi diagonal twice", true, {{1, 1, 2}, {2}}, {1, 2, 3}, {{2}, {1}}},
    {"ilohi only off-diagonal rows", true, {{2, 3}, {3}, {}}, {1, 3, 5, 7}, {{2, 3}, {1, 3}, {1, 2}}},
};

TEST(Graph, ListVectors) {
  for (const graph_fns& f : kFns)
    for (const list_case& c : kListCases) {
      SCOPED_TRACE(std::string(f.prec) + " " + c.name);
      pat p = make_pat(c.rows);
      graph_out g = c.ilohi ? run_ilohi(f, p) : run_iapat(f, p);
      EXPECT_EQ(g.xadj, c.xadj);
      EXPECT_EQ(split_lists(p.n, g.xadj, g.adj), c.expect);
      EXPECT_EQ(g.adjlen, c.xadj.back() - 1);
      // Nothing written beyond the graph.
      for (std::size_t k = static_cast<std::size_t>(g.adjlen); k < g.adj.size(); ++k) EXPECT_EQ(g.adj[k], -5);
    }
}

TEST(Graph, EmptyOrder) {
  for (const graph_fns& f : kFns) {
    SCOPED_TRACE(f.prec);
    zx_idx n = 0, nnz = 0, ptr[1] = {1}, ind[1] = {0};
    zx_idx xadj[2] = {-5, -5}, adj[1] = {-5}, work[2] = {-5, -5}, adjlen = -5;
    f.iapat(&n, &nnz, ptr, ind, xadj, adj, work);
    EXPECT_EQ(xadj[0], 1);
    EXPECT_EQ(work[0], 1);
    EXPECT_EQ(xadj[1], -5);
    EXPECT_EQ(adj[0], -5);
    xadj[0] = -5;
    f.ilohi(&n, ptr, ind, xadj, adj, &adjlen, work);
    EXPECT_EQ(xadj[0], 1);
    EXPECT_EQ(adjlen, 0);
    EXPECT_EQ(xadj[1], -5);
  }
}

// A negative order: no entry of xadj or work exists, so nothing is written
// there; ilohi reports an empty graph.
TEST(Graph, NegativeOrderWritesNoArray) {
  for (const graph_fns& f : kFns) {
    SCOPED_TRACE(f.prec);
    zx_idx n = -1, nnz = 0, ptr[1] = {1}, ind[1] = {1};
    zx_idx xadj[1] = {-5}, adj[1] = {-5}, work[1] = {-5}, adjlen = -5;
    f.iapat(&n, &nnz, ptr, ind, xadj, adj, work);
    EXPECT_EQ(xadj[0], -5);
    EXPECT_EQ(work[0], -5);
    f.ilohi(&n, ptr, ind, xadj, adj, &adjlen, work);
    EXPECT_EQ(adjlen, 0);
    EXPECT_EQ(xadj[0], -5);
    EXPECT_EQ(work[0], -5);
  }
}

// Row pointers that do not start at 1: the transposed lists come from the
// same row ranges as the placed entries, so the graph stays symmetric.
TEST(Graph, IapatPointersNotFromOne) {
  for (const graph_fns& f : kFns) {
    SCOPED_TRACE(f.prec);
    // Positions 1 and 2 of ind lie outside every row.
    zx_idx n = 2, nnz = 2;
    ivec ptr = {3, 4, 5}, ind = {1, 1, 2, 1};
    ivec xadj(3, -5), adj(4, -5), work(2 * n + 1 + 4, -5);
    f.iapat(&n, &nnz, ptr.data(), ind.data(), xadj.data(), adj.data(), work.data());
    EXPECT_EQ(xadj, (ivec{1, 2, 3}));
    EXPECT_EQ(adj[0], 2);
    EXPECT_EQ(adj[1], 1);
  }
}

// Oracle for iapat: list j is row j's distinct off-diagonal entries in stored
// order, then the remaining neighbours of pattern + transpose ascending.
lists iapat_oracle(const lists& rows) {
  std::size_t n = rows.size();
  std::vector<std::set<zx_idx>> nb(n);
  for (std::size_t r = 0; r < n; ++r)
    for (zx_idx i : rows[r])
      if (i != zx_idx(r + 1)) {
        nb[r].insert(i);
        nb[i - 1].insert(zx_idx(r + 1));
      }
  lists out(n);
  for (std::size_t j = 0; j < n; ++j) {
    std::set<zx_idx> seen;
    for (zx_idx i : rows[j])
      if (i != zx_idx(j + 1) && seen.insert(i).second) out[j].push_back(i);
    for (zx_idx i : nb[j])
      if (!seen.count(i)) out[j].push_back(i);
  }
  return out;
}

// Oracle for ilohi: mirrored entries by increasing row, once per occurrence,
// then the row's own off-diagonal entries in stored order.
lists ilohi_oracle(const lists& rows) {
  std::size_t n = rows.size();
  lists out(n);
  for (std::size_t r = 0; r < n; ++r)
    for (zx_idx i : rows[r])
      if (i != zx_idx(r + 1)) out[i - 1].push_back(zx_idx(r + 1));
  for (std::size_t j = 0; j < n; ++j)
    for (zx_idx i : rows[j])
      if (i != zx_idx(j + 1)) out[j].push_back(i);
  return out;
}

lists random_rows(std::mt19937_64& rng, zx_idx n, int kind) {
  // kind 0: general with repeats; 1: lower triangle; 2: upper; 3: mixed
  // triangle entries; the triangle kinds hold the diagonal once per
  // non-empty row.
  lists rows(static_cast<std::size_t>(n));
  std::uniform_int_distribution<int> cnt(0, 5);
  std::uniform_int_distribution<zx_idx> col(1, n);
  for (zx_idx r = 1; r <= n; ++r) {
    auto& row = rows[r - 1];
    int c = cnt(rng);
    for (int k = 0; k < c; ++k) {
      zx_idx j = col(rng);
      if (kind == 1 && j > r) j = r - (j - r) % r;
      if (kind == 2 && j < r) j = r + (r - j) % (n - r + 1);
      if (kind != 0 && j == r) continue;
      row.push_back(j);
    }
    if (kind != 0 && !row.empty()) row.insert(row.begin() + (rng() % (row.size() + 1)), r);
  }
  return rows;
}

TEST(Graph, RandomAgainstOracles) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 120; ++trial) {
    zx_idx n = 1 + static_cast<zx_idx>(rng() % 60);
    const graph_fns& f = kFns[trial % 4];
    int kind = trial % 4;
    SCOPED_TRACE(testing::Message() << f.prec << " trial " << trial << " n " << n << " kind " << kind);
    lists rows = random_rows(rng, n, kind);
    pat p = make_pat(rows);
    graph_out a = run_iapat(f, p);
    EXPECT_EQ(split_lists(n, a.xadj, a.adj), iapat_oracle(rows));
    if (kind != 0) {
      graph_out b = run_ilohi(f, p);
      EXPECT_EQ(split_lists(n, b.xadj, b.adj), ilohi_oracle(rows));
      EXPECT_EQ(b.adjlen, b.xadj[n] - 1);
    }
  }
}

std::vector<std::multiset<zx_idx>> as_multisets(const lists& l) {
  std::vector<std::multiset<zx_idx>> out;
  for (const auto& x : l) out.emplace_back(x.begin(), x.end());
  return out;
}

// Real matrices: iapat on the full pattern equals pattern + transpose without
// the diagonal as sets, each neighbour once; ilohi on the stored lower
// triangle holds every mirrored entry, also on rows without their diagonal.
TEST(Graph, RealMatrices) {
  std::vector<std::string> names = zxt::matrix_names();
  if (names.empty()) GTEST_SKIP() << "matrix folder absent";
  const graph_fns& f = kFns[0];
  for (const std::string& name : names) {
    zxt::mtx_file m = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
    ASSERT_TRUE(m.ok) << name;
    SCOPED_TRACE(name);
    zx_idx n = static_cast<zx_idx>(m.nrows);
    auto to_rows = [&](const std::vector<zxt::mtx_entry>& es) {
      lists rows(static_cast<std::size_t>(n));
      zxt::csr c = zxt::to_csr(n, es);
      for (zx_idx r = 0; r < n; ++r)
        for (std::int64_t k = c.ptr[r]; k < c.ptr[r + 1]; ++k) rows[r].push_back(static_cast<zx_idx>(c.ind[k] + 1));
      return rows;
    };
    lists full = to_rows(zxt::full_entries(m));
    std::vector<std::set<zx_idx>> expect(static_cast<std::size_t>(n));
    for (zx_idx r = 0; r < n; ++r)
      for (zx_idx i : full[r])
        if (i != r + 1) {
          expect[r].insert(i);
          expect[i - 1].insert(r + 1);
        }
    graph_out a = run_iapat(f, make_pat(full));
    lists la = split_lists(n, a.xadj, a.adj);
    for (zx_idx j = 0; j < n; ++j) {
      std::set<zx_idx> s(la[j].begin(), la[j].end());
      ASSERT_EQ(s.size(), la[j].size()) << "repeat in list " << j + 1;
      ASSERT_EQ(s, expect[j]) << "list " << j + 1;
    }
    if (zxt::is_symmetric_kind(m)) {
      lists low = to_rows(zxt::lower_entries(m));
      graph_out b = run_ilohi(f, make_pat(low));
      EXPECT_EQ(as_multisets(split_lists(n, b.xadj, b.adj)), as_multisets(ilohi_oracle(low)));
      std::int64_t offdiag = 0;
      for (const auto& e : m.entries) offdiag += e.row != e.col;
      EXPECT_EQ(b.adjlen, 2 * offdiag);
    }
  }
}

// Composition: iperm := invpos o iperm, perm its inverse; entry n+1 untouched.
TEST(Invinv, ComposesAndInverts) {
  std::mt19937_64 rng(11);
  for (const graph_fns& f : kFns)
    for (zx_idx n : {1, 2, 5, 40}) {
      SCOPED_TRACE(testing::Message() << f.prec << " n " << n);
      ivec perm(n + 1), iperm(n + 1), invpos(n);
      std::iota(perm.begin(), perm.end() - 1, 1);
      std::shuffle(perm.begin(), perm.end() - 1, rng);
      for (zx_idx k = 0; k < n; ++k) iperm[perm[k] - 1] = k + 1;
      perm[n] = -9;
      iperm[n] = -8;
      std::iota(invpos.begin(), invpos.end(), 1);
      // Identity invpos leaves the ordering unchanged.
      ivec p0 = perm, q0 = iperm;
      f.invinv(&n, iperm.data(), invpos.data(), perm.data());
      EXPECT_EQ(perm, p0);
      EXPECT_EQ(iperm, q0);
      std::shuffle(invpos.begin(), invpos.end(), rng);
      f.invinv(&n, iperm.data(), invpos.data(), perm.data());
      for (zx_idx i = 0; i < n; ++i) {
        EXPECT_EQ(iperm[i], invpos[q0[i] - 1]);
        EXPECT_EQ(perm[iperm[i] - 1], i + 1);
      }
      EXPECT_EQ(perm[n], -9);
      EXPECT_EQ(iperm[n], -8);
    }
}

TEST(Invinv, EmptyWritesNothing) {
  for (const graph_fns& f : kFns) {
    zx_idx n = 0, perm[1] = {-3}, iperm[1] = {-4}, invpos[1] = {-5};
    f.invinv(&n, iperm, invpos, perm);
    EXPECT_EQ(perm[0], -3);
    EXPECT_EQ(iperm[0], -4);
  }
}

}  // namespace
