// Test support for orderings: adjacency graphs of pattern + transpose built
// plainly (sorted lists), grids and real matrices as such graphs, and the
// number of entries of the Cholesky factor of a graph under an ordering.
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

// nnz(L), diagonal included, of the graph permuted by perm/iperm: elimination
// tree with path compression, then for every row the union of the tree paths
// from its lower neighbours, walked with one mark per row.
inline std::int64_t factor_nnz(const graph& g, const std::vector<zx_idx>& perm, const std::vector<zx_idx>& iperm) {
  const zx_idx n = g.n;
  std::vector<zx_idx> parent(n, -1), anc(n, -1), mark(n, -1);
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
  std::int64_t nnz = n;
  for (zx_idx k = 0; k < n; ++k) {
    mark[k] = k;
    const zx_idx v = perm[k] - 1;
    for (zx_idx p = g.xadj[v] - 1; p < g.xadj[v + 1] - 1; ++p) {
      for (zx_idx i = iperm[g.adj[p] - 1] - 1; i < k && mark[i] != k; i = parent[i]) {
        mark[i] = k;
        ++nnz;
      }
    }
  }
  return nnz;
}

inline graph matrix_graph(const std::string& name) {
  zxt::mtx_file m = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
  std::vector<std::pair<std::int64_t, std::int64_t>> es;
  for (const zxt::mtx_entry& e : zxt::full_entries(m)) es.push_back({e.row, e.col});
  return symmetric_graph(static_cast<zx_idx>(m.nrows), es);
}

}  // namespace zxt

#endif  // ZX_TEST_FILL_H
