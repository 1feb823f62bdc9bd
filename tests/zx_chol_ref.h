// Test support for the symbolic analysis: a plain builder of adjacency
// graphs, random graphs, and a dense boolean symbolic Cholesky factorization
// used as the reference for trees and counts. Header-only, test use only.
#ifndef ZX_TEST_CHOL_REF_H
#define ZX_TEST_CHOL_REF_H

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "zx_build.h"

namespace zxt {

typedef std::vector<zx_idx> ivec;

inline ivec iv(std::initializer_list<long long> l) {
  ivec v;
  for (long long x : l) v.push_back(static_cast<zx_idx>(x));
  return v;
}

// Adjacency graph with 1-based xadj/adjncy as the kernels read it.
struct adj_graph {
  zx_idx n = 0;
  std::vector<zx_idx> xadj, adjncy;
};

// Graph from undirected 0-based vertex pairs. A pair (a, b) with a != b puts
// b into a's list and a into b's; with keep_noise a repeated pair is listed
// again and a pair (a, a) puts a into its own list, otherwise every list is
// sorted and holds no repeat and not its own vertex.
inline adj_graph graph_from_pairs(std::int64_t n, const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs,
                                  bool keep_noise = false) {
  std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
  for (const auto& e : pairs) {
    if (e.first == e.second) {
      if (keep_noise) lists[e.first].push_back(static_cast<zx_idx>(e.first + 1));
      continue;
    }
    lists[e.first].push_back(static_cast<zx_idx>(e.second + 1));
    lists[e.second].push_back(static_cast<zx_idx>(e.first + 1));
  }
  adj_graph g;
  g.n = static_cast<zx_idx>(n);
  g.xadj.push_back(1);
  for (auto& l : lists) {
    if (!keep_noise) {
      std::sort(l.begin(), l.end());
      l.erase(std::unique(l.begin(), l.end()), l.end());
    }
    g.adjncy.insert(g.adjncy.end(), l.begin(), l.end());
    g.xadj.push_back(static_cast<zx_idx>(g.adjncy.size() + 1));
  }
  if (g.adjncy.empty()) g.adjncy.push_back(0);  // keep data() valid
  return g;
}

// Random undirected pairs on n vertices: about m distinct-ish pairs, and with
// noise also repeats of earlier pairs (listed the other way round too) and
// self-pairs.
inline std::vector<std::pair<std::int64_t, std::int64_t>> random_pairs(std::int64_t n, std::int64_t m,
                                                                       std::mt19937_64& rng, bool noise) {
  std::vector<std::pair<std::int64_t, std::int64_t>> p;
  if (n < 2) return p;
  std::uniform_int_distribution<std::int64_t> v(0, n - 1);
  for (std::int64_t k = 0; k < m; ++k) {
    std::int64_t a = v(rng), b = v(rng);
    if (a != b) p.push_back({a, b});
  }
  if (noise) {
    std::size_t base = p.size();
    for (std::size_t k = 0; k < base; k += 3) p.push_back({p[k].second, p[k].first});
    for (std::int64_t k = 0; k < n; k += 2) p.push_back({k, k});
  }
  return p;
}

// Random permutation of 1..n (new position -> vertex).
inline std::vector<zx_idx> random_perm(std::int64_t n, std::mt19937_64& rng) {
  std::vector<zx_idx> p(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) p[i] = static_cast<zx_idx>(i + 1);
  std::shuffle(p.begin(), p.end(), rng);
  return p;
}

inline std::vector<zx_idx> inverse_perm(const std::vector<zx_idx>& perm) {
  std::vector<zx_idx> ip(perm.size());
  for (std::size_t i = 0; i < perm.size(); ++i) ip[perm[i] - 1] = static_cast<zx_idx>(i + 1);
  return ip;
}

// Result of the dense symbolic factorization, in the ordered numbering,
// 1-based values (parent 0 = root).
struct chol_ref {
  std::vector<zx_idx> parent, colcnt, rowcnt;
  std::int64_t nlnz = 0;
  std::vector<std::vector<std::uint64_t>> below;  // rows > j of column j, as bits
};

inline bool ref_bit(const chol_ref& r, std::int64_t col, std::int64_t row) {
  return (r.below[col][row >> 6] >> (row & 63)) & 1u;
}

// Dense boolean elimination: node i of the ordered matrix is vertex perm(i).
// Every column j adds its rows below each of its rows i into column i.
inline chol_ref dense_cholesky(const adj_graph& g, const std::vector<zx_idx>& perm) {
  const std::int64_t n = g.n;
  const std::int64_t words = (n + 63) / 64;
  std::vector<zx_idx> iperm = inverse_perm(perm);
  chol_ref r;
  r.below.assign(static_cast<std::size_t>(n), std::vector<std::uint64_t>(static_cast<std::size_t>(words), 0));
  for (std::int64_t u = 1; u <= n; ++u)
    for (zx_idx k = g.xadj[u - 1]; k < g.xadj[u]; ++k) {
      std::int64_t i = iperm[u - 1] - 1, j = iperm[g.adjncy[k - 1] - 1] - 1;
      if (i == j) continue;
      if (i < j) std::swap(i, j);
      r.below[j][i >> 6] |= std::uint64_t(1) << (i & 63);
    }
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = j + 1; i < n; ++i) {
      if (!ref_bit(r, j, i)) continue;
      for (std::int64_t w = i >> 6; w < words; ++w) {
        std::uint64_t x = r.below[j][w];
        if (w == (i >> 6)) x &= ~((std::uint64_t(2) << (i & 63)) - 1);
        r.below[i][w] |= x;
      }
    }
  r.parent.assign(static_cast<std::size_t>(n), 0);
  r.colcnt.assign(static_cast<std::size_t>(n), 1);
  r.rowcnt.assign(static_cast<std::size_t>(n), 1);
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = j + 1; i < n; ++i)
      if (ref_bit(r, j, i)) {
        if (r.parent[j] == 0) r.parent[j] = static_cast<zx_idx>(i + 1);
        r.colcnt[j] += 1;
        r.rowcnt[i] += 1;
      }
  for (std::int64_t j = 0; j < n; ++j) r.nlnz += r.colcnt[j];
  return r;
}

}  // namespace zxt

#endif  // ZX_TEST_CHOL_REF_H
