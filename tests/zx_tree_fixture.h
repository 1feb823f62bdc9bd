// Test support: random binary assembly trees with supernodes of random widths
// and schedules of the form the load balancer leaves (parts' subtree lists,
// upper levels bottom-up, owners), built directly. Header-only, test use only.
#ifndef ZX_TEST_TREE_FIXTURE_H
#define ZX_TEST_TREE_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "zx_build.h"
#include "zx_codes.h"
#include "zx_records.h"

namespace zxt {

// A binary tree over supernodes 1..ns in postorder (every subtree a range of
// numbers ending at its root, root ns), with the columns of every supernode.
// Vectors are 0-based stores of the 1-based arrays.
struct tree {
  zx_idx ns = 0, n = 0;
  std::vector<zx_idx> parent, fson, brothr, nchild, xsuper, snode;
  std::vector<zx_idx> lowest;  // lowest supernode of each subtree
};

// Random postordered binary tree; maxw bounds the supernode widths. chain
// gives the probability that a supernode has a single child.
inline tree random_tree(std::mt19937_64& rng, zx_idx ns, int maxw = 3, double chain = 0.3) {
  tree t;
  t.ns = ns;
  t.parent.assign(ns, 0);
  t.fson.assign(ns, 0);
  t.brothr.assign(ns, 0);
  t.nchild.assign(ns, 0);
  t.lowest.assign(ns, 0);
  // Ranges [lo, hi] whose root is hi; split the rest into 0, 1 or 2 subtrees.
  std::vector<std::pair<zx_idx, zx_idx>> stack{{1, ns}};
  std::uniform_real_distribution<double> u(0.0, 1.0);
  while (!stack.empty()) {
    auto [lo, hi] = stack.back();
    stack.pop_back();
    t.lowest[hi - 1] = lo;
    if (lo == hi) continue;
    zx_idx rest = hi - lo;  // supernodes lo..hi-1
    if (rest == 1 || u(rng) < chain) {
      zx_idx c = hi - 1;
      t.parent[c - 1] = hi;
      t.fson[hi - 1] = c;
      t.nchild[hi - 1] = 1;
      stack.push_back({lo, c});
    } else {
      zx_idx split = lo + static_cast<zx_idx>(rng() % static_cast<std::uint64_t>(rest - 1));
      zx_idx c1 = split, c2 = hi - 1;  // left range lo..split, right split+1..hi-1
      t.parent[c1 - 1] = hi;
      t.parent[c2 - 1] = hi;
      t.fson[hi - 1] = c1;
      t.brothr[c1 - 1] = c2;
      t.nchild[hi - 1] = 2;
      stack.push_back({lo, c1});
      stack.push_back({split + 1, c2});
    }
  }
  t.xsuper.assign(ns + 1, 1);
  for (zx_idx s = 1; s <= ns; ++s)
    t.xsuper[s] = t.xsuper[s - 1] + 1 + static_cast<zx_idx>(rng() % static_cast<std::uint64_t>(maxw));
  t.n = t.xsuper[ns] - 1;
  t.snode.assign(t.n, 0);
  for (zx_idx s = 1; s <= ns; ++s)
    for (zx_idx c = t.xsuper[s - 1]; c < t.xsuper[s]; ++c) t.snode[c - 1] = s;
  return t;
}

// A schedule: per part its subtree roots, the subtree lists, the upper levels.
struct schedule {
  zx_idx npart = 1, nlevel = 0, lvldist = 1;
  std::vector<zx_idx> parthead, rootnext, xpart, schedord, xlevel, snowner, sntype;
};

// Random schedule on tree t with npart parts. With npart = 1 the one-part form
// (schedord the identity, no upper level). Otherwise a random upper set closed
// upwards holds the root; the children of upper supernodes outside it are the
// subtree roots, dealt to random parts (parts may stay empty); the upper levels
// come from the countdown of unplaced children; upper-level owners are random.
// In the multi-process form (mp) the levels from a random lvldist on are
// SNTYPE_DIST and dealt in turn, as the load balancer does.
inline schedule random_schedule(std::mt19937_64& rng, const tree& t, zx_idx npart, bool mp,
                                double pupper = 0.5) {
  const zx_idx ns = t.ns;
  schedule sc;
  sc.npart = npart;
  sc.parthead.assign(npart, 0);
  sc.rootnext.assign(ns, 0);
  sc.xpart.assign(npart + 1, 0);
  sc.xlevel.assign(ns + 1, 0);
  sc.snowner.assign(ns, 0);
  sc.sntype.assign(ns, SNTYPE_PLAIN);
  sc.schedord.clear();
  if (npart == 1) {
    sc.parthead[0] = ns;
    sc.xpart = {1, ns + 1};
    sc.xlevel[0] = 1;
    sc.xlevel[1] = 0;
    for (zx_idx s = 1; s <= ns; ++s) sc.schedord.push_back(s);
    sc.nlevel = 0;
    sc.lvldist = 1;
    return sc;
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<char> upper(ns, 0);
  if (ns > 1) {
    upper[ns - 1] = 1;
    for (zx_idx s = ns - 1; s >= 1; --s)
      if (upper[t.parent[s - 1] - 1] && t.nchild[s - 1] > 0 && u(rng) < pupper) upper[s - 1] = 1;
  }
  // Subtree roots, dealt to parts; a part lists its roots front first.
  std::vector<zx_idx> roots;
  if (ns == 1) {
    roots.push_back(1);
  } else {
    for (zx_idx s = 1; s < ns; ++s)
      if (!upper[s - 1] && upper[t.parent[s - 1] - 1]) roots.push_back(s);
  }
  std::shuffle(roots.begin(), roots.end(), rng);
  for (zx_idx r : roots) {
    zx_idx q = (ns == 1) ? 0 : static_cast<zx_idx>(rng() % static_cast<std::uint64_t>(npart));
    sc.rootnext[r - 1] = sc.parthead[q];
    sc.parthead[q] = r;
  }
  for (zx_idx q = 0; q < npart; ++q) {
    sc.xpart[q] = static_cast<zx_idx>(sc.schedord.size()) + 1;
    for (zx_idx r = sc.parthead[q]; r > 0; r = sc.rootnext[r - 1])
      for (zx_idx s = t.lowest[r - 1]; s <= r; ++s) {  // postorder range of r's subtree
        sc.schedord.push_back(s);
        sc.snowner[s - 1] = q;
      }
  }
  sc.xpart[npart] = static_cast<zx_idx>(sc.schedord.size()) + 1;
  // Upper levels through the countdown of unplaced children.
  std::vector<zx_idx> count(t.nchild);
  std::vector<zx_idx> level;
  for (zx_idx q = 0; q < npart; ++q)
    for (zx_idx r = sc.parthead[q]; r > 0; r = sc.rootnext[r - 1]) {
      zx_idx p = t.parent[r - 1];
      if (p > 0 && --count[p - 1] == 0) level.push_back(p);
    }
  zx_idx k = 0;
  sc.xlevel[0] = static_cast<zx_idx>(sc.schedord.size()) + 1;
  while (!level.empty()) {
    for (zx_idx s : level) sc.schedord.push_back(s);
    sc.xlevel[k + 1] = static_cast<zx_idx>(sc.schedord.size()) + 1;
    ++k;
    std::vector<zx_idx> next;
    for (zx_idx s : level) {
      zx_idx p = t.parent[s - 1];
      if (p > 0 && --count[p - 1] == 0) next.push_back(p);
    }
    level.swap(next);
  }
  sc.nlevel = k;
  if (k == 0) {  // a single supernode: level 0 is empty
    sc.nlevel = 1;
    sc.xlevel[1] = sc.xlevel[0];
  }
  for (zx_idx pos = sc.xlevel[0]; pos < sc.xlevel[sc.nlevel]; ++pos) {
    zx_idx s = sc.schedord[pos - 1];
    sc.rootnext[s - 1] = -1;
    sc.snowner[s - 1] = static_cast<zx_idx>(rng() % static_cast<std::uint64_t>(npart));
  }
  if (mp) {
    sc.lvldist = 1 + static_cast<zx_idx>(rng() % static_cast<std::uint64_t>(sc.nlevel));
    zx_idx deal = 0;
    for (zx_idx pos = sc.xlevel[sc.lvldist - 1]; pos < sc.xlevel[sc.nlevel]; ++pos) {
      zx_idx s = sc.schedord[pos - 1];
      sc.sntype[s - 1] = SNTYPE_DIST;
      sc.snowner[s - 1] = deal++ % npart;
    }
  } else {
    sc.lvldist = sc.nlevel + 1;
  }
  return sc;
}

// The records' views of a fixture (pointers into the vectors).
inline zx_sntree sntree_of(tree& t, schedule& sc) {
  zx_sntree st{};
  st.nsuper = t.ns;
  st.xsuper = t.xsuper.data();
  st.snode = t.snode.data();
  st.parent = t.parent.data();
  st.fson = t.fson.data();
  st.brothr = t.brothr.data();
  st.nchild = t.nchild.data();
  st.sntype = sc.sntype.data();
  st.snowner = sc.snowner.data();
  return st;
}

inline zx_lbsched lbsched_of(schedule& sc) {
  zx_lbsched lb{};
  lb.parthead = sc.parthead.data();
  lb.rootnext = sc.rootnext.data();
  lb.xpart = sc.xpart.data();
  lb.schedord = sc.schedord.data();
  lb.xlevel = sc.xlevel.data();
  lb.lvldist = sc.lvldist;
  lb.nlevel = sc.nlevel;
  return lb;
}

// The part-major order by its definition: for every part its subtree list,
// then the upper levels scanned once per part for the supernodes it owns.
inline std::vector<zx_idx> partmajor_order(const schedule& sc) {
  std::vector<zx_idx> order;
  for (zx_idx q = 0; q < sc.npart; ++q) {
    for (zx_idx pos = sc.xpart[q]; pos < sc.xpart[q + 1]; ++pos) order.push_back(sc.schedord[pos - 1]);
    for (zx_idx k = 0; k < sc.nlevel; ++k)
      for (zx_idx pos = sc.xlevel[k]; pos < sc.xlevel[k + 1]; ++pos) {
        zx_idx s = sc.schedord[pos - 1];
        if (sc.snowner[s - 1] == q) order.push_back(s);
      }
  }
  return order;
}

// Row lists of the form the binary reassembly leaves: every supernode's own
// columns, then a shuffled random subset (each column with probability 1/keep)
// of the columns of its proper ancestors. below receives those rows sorted.
inline void random_rowlists(std::mt19937_64& rng, const tree& t, int keep, std::vector<zx_idx>& xlindx,
                            std::vector<zx_idx>& lindx, std::vector<std::vector<zx_idx>>& below) {
  xlindx = {1};
  lindx.clear();
  below.assign(t.ns, {});
  for (zx_idx s = 1; s <= t.ns; ++s) {
    for (zx_idx c = t.xsuper[s - 1]; c < t.xsuper[s]; ++c) lindx.push_back(c);
    for (zx_idx a = t.parent[s - 1]; a > 0; a = t.parent[a - 1])
      for (zx_idx c = t.xsuper[a - 1]; c < t.xsuper[a]; ++c)
        if (rng() % static_cast<std::uint64_t>(keep) == 0) below[s - 1].push_back(c);
    std::vector<zx_idx> sh = below[s - 1];
    std::shuffle(sh.begin(), sh.end(), rng);
    lindx.insert(lindx.end(), sh.begin(), sh.end());
    xlindx.push_back(static_cast<zx_idx>(lindx.size()) + 1);
    std::sort(below[s - 1].begin(), below[s - 1].end());
  }
}

// The boundary list by its definition: the children that are not
// SNTYPE_DIST of the SNTYPE_DIST supernodes (types as the balancer left
// them), 0-based, by the schedord position of the parent, then fson/brothr
// order. paths: the supernodes on the paths from every SNTYPE_DIST supernode
// to the root, both ends counted, walked one by one.
inline std::vector<zx_i32> boundary_children(const tree& t, const std::vector<zx_idx>& schedord,
                                             const std::vector<zx_idx>& type, zx_i64& paths) {
  std::vector<zx_i32> out;
  paths = 0;
  for (zx_idx s : schedord) {
    if (type[s - 1] != SNTYPE_DIST) continue;
    for (zx_idx a = s; a > 0; a = t.parent[a - 1]) ++paths;
    for (zx_idx c = t.fson[s - 1]; c > 0; c = t.brothr[c - 1])
      if (type[c - 1] != SNTYPE_DIST) out.push_back(static_cast<zx_i32>(c - 1));
  }
  return out;
}

}  // namespace zxt

#endif  // ZX_TEST_TREE_FIXTURE_H
