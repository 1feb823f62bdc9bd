// Test support for the supernodal symbolic kernels: random graphs, a dense
// boolean symbolic Cholesky as the independent oracle, and the supernode
// partition built from it the way the symbolic initialisation does (postordered
// elimination tree, column counts, fundamental supernodes, width splitting).
// Header-only, test use only.
#ifndef ZX_SYMBOLIC_FIXTURE_H
#define ZX_SYMBOLIC_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "zx_build.h"
#include "zx_records.h"
#include "zx_symbfc.h"
#include "zx_binary.h"

namespace zxs {

typedef std::vector<zx_idx> ivec;

// Adjacency graph over vertices 1..n, 1-based xadj/adjncy (xadj has n+1 entries).
struct graph {
  zx_idx n = 0;
  ivec xadj, adjncy;
};

// Symmetric graph from undirected edges (0-based pairs); every edge is stored
// in both lists. Self entries and repeats are kept as given.
inline graph graph_from_edges(zx_idx n, const std::vector<std::pair<zx_idx, zx_idx>>& edges) {
  graph g;
  g.n = n;
  std::vector<ivec> lists(static_cast<std::size_t>(n));
  for (auto e : edges) {
    lists[e.first].push_back(e.second + 1);
    if (e.first != e.second) lists[e.second].push_back(e.first + 1);
  }
  g.xadj.assign(static_cast<std::size_t>(n) + 1, 1);
  for (zx_idx i = 0; i < n; ++i) {
    g.xadj[i + 1] = g.xadj[i] + static_cast<zx_idx>(lists[i].size());
    for (zx_idx v : lists[i]) g.adjncy.push_back(v);
  }
  return g;
}

// Random graph: about deg edges per vertex, with some self entries and
// repeated edges, and optionally a few dense vertices.
inline graph random_graph(std::mt19937_64& rng, zx_idx n, double deg, bool dense_rows) {
  std::vector<std::pair<zx_idx, zx_idx>> edges;
  std::uniform_int_distribution<zx_idx> pick(0, n - 1);
  const zx_idx m = static_cast<zx_idx>(deg * static_cast<double>(n) / 2.0);
  for (zx_idx e = 0; e < m; ++e) {
    zx_idx a = pick(rng), b = pick(rng);
    edges.push_back({a, b});
    if (rng() % 7 == 0) edges.push_back({b, a});  // repeat
  }
  for (zx_idx i = 0; i < n; ++i)
    if (rng() % 5 == 0) edges.push_back({i, i});  // self entry
  if (dense_rows && n > 2) {
    const zx_idx d = 1 + static_cast<zx_idx>(rng() % 2);
    for (zx_idx t = 0; t < d; ++t) {
      zx_idx v = pick(rng);
      for (zx_idx i = 0; i < n; ++i)
        if (i != v && rng() % 3 != 0) edges.push_back({v, i});
    }
  }
  // Shuffle each list order by shuffling the edges.
  std::shuffle(edges.begin(), edges.end(), rng);
  return graph_from_edges(n, edges);
}

// Dense boolean lower factor pattern under the ordering perm (new -> input,
// 1-based, n entries): L[j][i] for i > j, columns in the new numbering.
struct dense_factor {
  zx_idx n = 0;
  std::vector<std::vector<char>> col;  // col[j][i], 0-based
  ivec etpar;                          // 1-based parent, 0 = root
  ivec colcnt;                         // diagonal included
};

inline dense_factor dense_symbolic(const graph& g, const ivec& perm) {
  const zx_idx n = g.n;
  ivec iperm(static_cast<std::size_t>(n));
  for (zx_idx j = 0; j < n; ++j) iperm[perm[j] - 1] = j + 1;
  dense_factor f;
  f.n = n;
  f.col.assign(static_cast<std::size_t>(n), std::vector<char>(static_cast<std::size_t>(n), 0));
  for (zx_idx j = 0; j < n; ++j) {
    const zx_idx u = perm[j];
    for (zx_idx q = g.xadj[u - 1]; q < g.xadj[u]; ++q) {
      const zx_idx i = iperm[g.adjncy[q - 1] - 1] - 1;
      if (i > j) f.col[j][i] = 1;
    }
  }
  f.etpar.assign(static_cast<std::size_t>(n), 0);
  f.colcnt.assign(static_cast<std::size_t>(n), 0);
  for (zx_idx j = 0; j < n; ++j) {
    zx_idx p = 0, c = 1;
    for (zx_idx i = j + 1; i < n; ++i)
      if (f.col[j][i]) {
        if (p == 0) p = i + 1;
        ++c;
      }
    f.etpar[j] = p;
    f.colcnt[j] = c;
    if (p != 0)
      for (zx_idx i = p; i < n; ++i)
        if (f.col[j][i]) f.col[p - 1][i] = 1;
  }
  return f;
}

// A postorder of the forest etpar (1-based), children visited in a random
// order; returns invpos (old -> new, 1-based).
inline ivec random_postorder(std::mt19937_64& rng, const ivec& etpar) {
  const zx_idx n = static_cast<zx_idx>(etpar.size());
  std::vector<ivec> kids(static_cast<std::size_t>(n) + 1);
  for (zx_idx j = 0; j < n; ++j) kids[etpar[j]].push_back(j + 1);
  for (auto& k : kids) std::shuffle(k.begin(), k.end(), rng);
  ivec invpos(static_cast<std::size_t>(n));
  zx_idx num = 0;
  // Iterative: stack of (node, next child index); node 0 is the virtual root.
  std::vector<std::pair<zx_idx, std::size_t>> st;
  st.push_back({0, 0});
  while (!st.empty()) {
    auto& top = st.back();
    if (top.second < kids[top.first].size()) {
      zx_idx c = kids[top.first][top.second++];
      st.push_back({c, 0});
    } else {
      if (top.first != 0) invpos[top.first - 1] = ++num;
      st.pop_back();
    }
  }
  return invpos;
}

// Everything the symbolic factorization consumes, in the final ordering.
struct partition {
  graph g;
  ivec perm, iperm;   // n+1 entries each, 1-based values
  dense_factor f;     // in the final ordering
  zx_idx nsuper = 0;
  ivec xsuper, snode; // xsuper has n+1 entries (nsuper+1 used)
  ivec colcnt;        // per supernode: count of its first column
  zx_i64 nofsub = 0;
};

// Fundamental supernodes (column j joins j-1 exactly when j is the parent of
// j-1 and the counts differ by one), then every supernode wider than maxw cut
// into full runs of maxw columns and a narrow remainder.
inline void supernodes(partition& s, zx_idx maxw) {
  const zx_idx n = s.g.n;
  ivec fx;  // fundamental first columns
  for (zx_idx j = 1; j <= n; ++j) {
    bool join = j > 1 && s.f.etpar[j - 2] == j && s.f.colcnt[j - 2] == s.f.colcnt[j - 1] + 1;
    if (!join) fx.push_back(j);
  }
  fx.push_back(n + 1);
  s.xsuper.assign(static_cast<std::size_t>(n) + 1, 0);
  s.snode.assign(static_cast<std::size_t>(n), 0);
  s.colcnt.clear();
  s.nsuper = 0;
  s.nofsub = 0;
  for (std::size_t t = 0; t + 1 < fx.size(); ++t) {
    for (zx_idx a = fx[t]; a < fx[t + 1]; a += maxw) {
      s.xsuper[s.nsuper++] = a;
      s.colcnt.push_back(s.f.colcnt[a - 1]);
      s.nofsub += s.f.colcnt[a - 1];
    }
  }
  s.xsuper[s.nsuper] = n + 1;
  for (zx_idx k = 1; k <= s.nsuper; ++k)
    for (zx_idx c = s.xsuper[k - 1]; c < s.xsuper[k]; ++c) s.snode[c - 1] = k;
}

// Random ordering, postordered elimination tree composed into it, supernodes.
inline partition make_partition(std::mt19937_64& rng, const graph& g, zx_idx maxw) {
  partition s;
  s.g = g;
  const zx_idx n = g.n;
  ivec perm0(static_cast<std::size_t>(n));
  for (zx_idx j = 0; j < n; ++j) perm0[j] = j + 1;
  std::shuffle(perm0.begin(), perm0.end(), rng);
  dense_factor f0 = dense_symbolic(g, perm0);
  ivec invpos = random_postorder(rng, f0.etpar);
  s.perm.assign(static_cast<std::size_t>(n) + 1, 0);
  s.iperm.assign(static_cast<std::size_t>(n) + 1, 0);
  for (zx_idx j = 0; j < n; ++j) s.perm[invpos[j] - 1] = perm0[j];
  for (zx_idx j = 0; j < n; ++j) s.iperm[s.perm[j] - 1] = j + 1;
  s.f = dense_symbolic(g, s.perm);
  supernodes(s, maxw);
  return s;
}

// Provisional structure in one array, as the driver holds it.
struct provisional {
  ivec xlindx0, lindx0;
};

// The provisional structure through the library's symbolic factorization
// (the rd member); work is returned for inspection.
inline provisional run_symbfc(const partition& s, ivec* work_out = nullptr) {
  provisional p;
  const zx_idx n = s.g.n;
  p.xlindx0.assign(static_cast<std::size_t>(s.nsuper) + 1, -7);
  p.lindx0.assign(static_cast<std::size_t>(s.nofsub) + 1, -7);
  ivec work(3 * static_cast<std::size_t>(n) + 1, -7);
  zx_ldu_t<double> ldu{};
  ldu.lduptr = const_cast<zx_idx*>(s.g.xadj.data());
  ldu.lduind = const_cast<zx_idx*>(s.g.adjncy.data());
  ldu.ldulen = static_cast<zx_idx>(s.g.adjncy.size());
  zx_ordering o{};
  o.perm = const_cast<zx_idx*>(s.perm.data());
  o.iperm = const_cast<zx_idx*>(s.iperm.data());
  zx_sntree t{};
  t.nsuper = s.nsuper;
  t.nofsub = s.nofsub;
  t.xsuper = const_cast<zx_idx*>(s.xsuper.data());
  t.snode = const_cast<zx_idx*>(s.snode.data());
  zx_lnzlayout lnz{};
  ZX_LNAME(symbfc, rd)(&n, &ldu, &t, &o, s.colcnt.data(), &lnz, p.xlindx0.data(),
                       p.lindx0.data(), work.data());
  p.lindx0.resize(static_cast<std::size_t>(s.nofsub));
  if (work_out) *work_out = work;
  return p;
}

// Supernodal elimination tree.
struct sn_tree {
  ivec parent, fson, brothr;
};

// The supernodal tree through the library (the rd member unless told).
inline sn_tree run_sndtree(const zxs::partition& s, const zxs::provisional& p,
                    decltype(&ZX_LNAME(sndtree, rd)) fn = ZX_LNAME(sndtree, rd)) {
  sn_tree r;
  r.parent.assign(static_cast<std::size_t>(s.nsuper), -7);
  r.fson = r.brothr = r.parent;
  zx_sntree t{};
  t.nsuper = s.nsuper;
  t.xsuper = const_cast<zx_idx*>(s.xsuper.data());
  t.snode = const_cast<zx_idx*>(s.snode.data());
  t.parent = r.parent.data();
  t.fson = r.fson.data();
  t.brothr = r.brothr.data();
  fn(p.xlindx0.data(), p.lindx0.data(), &t, nullptr);
  return r;
}

}  // namespace zxs

#endif  // ZX_SYMBOLIC_FIXTURE_H
