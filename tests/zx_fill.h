// Test support for orderings: adjacency graphs of pattern + transpose built
// plainly (sorted lists), grids and real matrices as such graphs, and the
// Cholesky factor of a graph under an ordering (its number of entries, its
// elimination tree and its column pattern) by row subtrees.
// Header-only, for tests and benchmarks.
#ifndef ZX_TEST_FILL_H
#define ZX_TEST_FILL_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zx_build.h"
#include "zx_mtx.h"

namespace zxt {

// An adjacency graph, 1-based values: xadj has n+1 entries, list j is
// adj[xadj[j-1]-1 .. xadj[j]-2].
struct graph {
  zx_idx n = 0;
  std::vector<zx_idx> xadj, adj;
};

inline graph from_lists(const std::vector<std::vector<zx_idx>>& lists) {
  graph g;
  g.n = static_cast<zx_idx>(lists.size());
  g.xadj.push_back(1);
  for (const auto& l : lists) {
    for (zx_idx v : l) g.adj.push_back(v);
    g.xadj.push_back(static_cast<zx_idx>(g.adj.size()) + 1);
  }
  return g;
}

// Graph of pattern + transpose without the diagonal, each neighbour once,
// lists in increasing order. Entries are 0-based (row, col) pairs.
inline graph symmetric_graph(zx_idx n, const std::vector<std::pair<std::int64_t, std::int64_t>>& es) {
  std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
  for (const auto& e : es) {
    if (e.first == e.second) continue;
    lists[static_cast<std::size_t>(e.first)].push_back(static_cast<zx_idx>(e.second + 1));
    lists[static_cast<std::size_t>(e.second)].push_back(static_cast<zx_idx>(e.first + 1));
  }
  for (auto& l : lists) {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
  }
  return from_lists(lists);
}

inline graph grid_graph(zx_idx nx, zx_idx ny, zx_idx nz = 1) {
  zxt::csr c = zxt::grid_pattern(nx, ny, nz);
  std::vector<std::pair<std::int64_t, std::int64_t>> es;
  for (std::int64_t i = 0; i < c.n; ++i)
    for (std::int64_t p = c.ptr[i]; p < c.ptr[i + 1]; ++p) es.push_back({i, c.ind[p]});
  return symmetric_graph(static_cast<zx_idx>(c.n), es);
}

// Elimination tree of the graph permuted by perm/iperm (new position -> vertex
// and back, 1-based), by path compression: 0-based parents, -1 for a root.
inline std::vector<zx_idx> elimination_parents(const graph& g, const std::vector<zx_idx>& perm,
                                               const std::vector<zx_idx>& iperm) {
  const zx_idx n = g.n;
  std::vector<zx_idx> parent(n, -1), anc(n, -1);
  for (zx_idx k = 0; k < n; ++k) {
    const zx_idx v = perm[k] - 1;
    for (zx_idx p = g.xadj[v] - 1; p < g.xadj[v + 1] - 1; ++p) {
      zx_idx i = iperm[g.adj[p] - 1] - 1;
      while (i != -1 && i < k) {
        const zx_idx nx = anc[i];
        anc[i] = k;
        if (nx == -1) parent[i] = k;
        i = nx;
      }
    }
  }
  return parent;
}

// Calls visit(i, k) for every entry L(k, i), i < k, of the factor, 0-based in
// the new numbering, rows k in increasing order: the union of the tree paths
// from the lower neighbours of row k, walked with one mark per row.
template <class F>
inline void for_each_factor_entry(const graph& g, const std::vector<zx_idx>& perm,
                                  const std::vector<zx_idx>& iperm,
                                  const std::vector<zx_idx>& parent, F visit) {
  const zx_idx n = g.n;
  std::vector<zx_idx> mark(n, -1);
  for (zx_idx k = 0; k < n; ++k) {
    mark[k] = k;
    const zx_idx v = perm[k] - 1;
    for (zx_idx p = g.xadj[v] - 1; p < g.xadj[v + 1] - 1; ++p) {
      for (zx_idx i = iperm[g.adj[p] - 1] - 1; i < k && mark[i] != k; i = parent[i]) {
        mark[i] = k;
        visit(i, k);
      }
    }
  }
}

// nnz(L), diagonal included, of the graph permuted by perm/iperm.
inline std::int64_t factor_nnz(const graph& g, const std::vector<zx_idx>& perm, const std::vector<zx_idx>& iperm) {
  std::int64_t nnz = g.n;
  for_each_factor_entry(g, perm, iperm, elimination_parents(g, perm, iperm),
                        [&](zx_idx, zx_idx) { ++nnz; });
  return nnz;
}

// The factor of the graph permuted by perm/iperm, 0-based in the new
// numbering: the elimination tree, the column counts (diagonal included) and,
// for the columns asked for in keep (every column when keep is empty), the
// rows below the diagonal in increasing order.
struct factor_pattern {
  std::vector<zx_idx> parent, colcnt;
  std::vector<std::vector<zx_idx>> below;
};

inline factor_pattern factor_counts(const graph& g, const std::vector<zx_idx>& perm,
                                    const std::vector<zx_idx>& iperm) {
  factor_pattern f;
  f.parent = elimination_parents(g, perm, iperm);
  f.colcnt.assign(static_cast<std::size_t>(g.n), 1);
  for_each_factor_entry(g, perm, iperm, f.parent, [&](zx_idx i, zx_idx) { ++f.colcnt[i]; });
  return f;
}

inline void factor_rows(const graph& g, const std::vector<zx_idx>& perm, const std::vector<zx_idx>& iperm,
                        factor_pattern& f, const std::vector<char>& keep = std::vector<char>()) {
  f.below.assign(static_cast<std::size_t>(g.n), std::vector<zx_idx>());
  for (zx_idx j = 0; j < g.n; ++j)
    if (keep.empty() || keep[j]) f.below[j].reserve(static_cast<std::size_t>(f.colcnt[j]) - 1);
  for_each_factor_entry(g, perm, iperm, f.parent, [&](zx_idx i, zx_idx k) {
    if (keep.empty() || keep[i]) f.below[i].push_back(k);
  });
}

inline graph matrix_graph(const std::string& name) {
  zxt::mtx_file m = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
  std::vector<std::pair<std::int64_t, std::int64_t>> es;
  for (const zxt::mtx_entry& e : zxt::full_entries(m)) es.push_back({e.row, e.col});
  return symmetric_graph(static_cast<zx_idx>(m.nrows), es);
}

}  // namespace zxt

#endif  // ZX_TEST_FILL_H
