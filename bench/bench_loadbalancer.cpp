// Load balancer on the trees that make its refinement loop longest: a chain
// (every pass splits one supernode, one candidate at a time), a caterpillar
// (a spine whose every supernode has a leaf child, so the candidates pile up)
// and a complete binary tree (many equal candidates before the loads balance).
// Prints the best of three runs; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../pipeline/zx_loadbalancer.h"
#include "zx_tree_fixture.h"

namespace {

struct bench_tree {
  zx_idx ns = 0;
  std::vector<zx_idx> parent, fson, brothr, nchild, xsuper, xlindx;
  std::vector<double> flops;
};

// Children in increasing order, costs of the cost formula for a supernode of
// width 1 and m rows below it, summed over the subtrees.
bench_tree finish(std::vector<zx_idx> parent, const std::vector<zx_idx>& below) {
  bench_tree t;
  t.ns = static_cast<zx_idx>(parent.size());
  t.parent = std::move(parent);
  t.fson.assign(t.ns, 0);
  t.brothr.assign(t.ns, 0);
  t.nchild.assign(t.ns, 0);
  for (zx_idx s = t.ns; s >= 1; --s) {
    zx_idx p = t.parent[s - 1];
    if (p == 0) continue;
    t.brothr[s - 1] = t.fson[p - 1];
    t.fson[p - 1] = s;
    ++t.nchild[p - 1];
  }
  t.xsuper.resize(t.ns + 1);
  t.xlindx.resize(t.ns + 1);
  t.flops.resize(t.ns);
  t.xsuper[0] = t.xlindx[0] = 1;
  for (zx_idx s = 1; s <= t.ns; ++s) {
    double w = 1.0, m = static_cast<double>(below[s - 1]);
    t.flops[s - 1] = ((2 * w * m * m + (w - 1) * 2 * w * m) + w) + m * m;
    t.xsuper[s] = t.xsuper[s - 1] + 1;
    t.xlindx[s] = t.xlindx[s - 1] + 1 + below[s - 1];
  }
  for (zx_idx s = 1; s <= t.ns; ++s)
    if (t.parent[s - 1] > 0) t.flops[t.parent[s - 1] - 1] += t.flops[s - 1];
  return t;
}

// Tridiagonal pattern: supernode k's parent is k+1, one row below each.
bench_tree chain(zx_idx ns) {
  std::vector<zx_idx> parent(ns), below(ns, 1);
  for (zx_idx s = 1; s <= ns; ++s) parent[s - 1] = s < ns ? s + 1 : 0;
  below[ns - 1] = 0;
  return finish(parent, below);
}

// ns supernodes: leaf 1 at the bottom of the spine, then pairs (leaf, spine).
bench_tree caterpillar(zx_idx ns) {
  std::vector<zx_idx> parent(1, 0), below(1, 2);
  zx_idx spine = 1;
  while (static_cast<zx_idx>(parent.size()) + 2 <= ns) {
    zx_idx leaf = static_cast<zx_idx>(parent.size()) + 1, top = leaf + 1;
    parent.push_back(0);
    below.push_back(2);
    parent.push_back(0);
    below.push_back(2);
    parent[spine - 1] = top;
    parent[leaf - 1] = top;
    spine = top;
  }
  if (static_cast<zx_idx>(parent.size()) < ns) {  // one more on top, with the spine as only child
    parent.push_back(0);
    below.push_back(2);
    parent[spine - 1] = static_cast<zx_idx>(parent.size());
    spine = static_cast<zx_idx>(parent.size());
  }
  below[spine - 1] = 0;
  return finish(parent, below);
}

// Complete binary tree in postorder, ns = 2^levels - 1: the candidates grow
// level by level until the loads balance.
bench_tree complete(int levels) {
  const zx_idx ns = (static_cast<zx_idx>(1) << levels) - 1;
  std::vector<zx_idx> parent(ns, 0), below(ns, 0);
  std::vector<std::pair<zx_idx, zx_idx>> ranges{{1, ns}};
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    below[hi - 1] = 4;
    if (lo == hi) continue;
    zx_idx c1 = lo + (hi - lo) / 2 - 1, c2 = hi - 1;
    parent[c1 - 1] = parent[c2 - 1] = hi;
    ranges.push_back({lo, c1});
    ranges.push_back({c1 + 1, c2});
  }
  below[ns - 1] = 0;
  return finish(parent, below);
}

// Random postordered binary tree with random list lengths.
bench_tree random_shape(zx_idx ns, double chain, unsigned seed) {
  std::mt19937_64 rng(seed);
  zxt::tree z = zxt::random_tree(rng, ns, 1, chain);
  std::vector<zx_idx> below(ns);
  for (zx_idx s = 0; s < ns; ++s) below[s] = 1 + static_cast<zx_idx>(rng() % 40);
  below[ns - 1] = 0;
  return finish(z.parent, below);
}

double run(const bench_tree& t, zx_idx npart, bool lu, zx_idx& nlevel, zx_idx& upper) {
  const zx_idx ns = t.ns;
  std::vector<zx_idx> sntype(ns), snowner(ns), parthead(npart), rootnext(ns), xpart(npart + 1),
      schedord(ns), xlevel(ns + 1), iwork(2 * ns + npart);
  std::vector<zx_i64> pnlspare(ns), ldsn(ns), lensn(ns);
  std::vector<double> dwork(2 * ns + npart);
  zx_rowstruct rs{};
  rs.xlindx = const_cast<zx_idx*>(t.xlindx.data());
  zx_sntree st{};
  st.nsuper = ns;
  st.xsuper = const_cast<zx_idx*>(t.xsuper.data());
  st.parent = const_cast<zx_idx*>(t.parent.data());
  st.fson = const_cast<zx_idx*>(t.fson.data());
  st.brothr = const_cast<zx_idx*>(t.brothr.data());
  st.nchild = const_cast<zx_idx*>(t.nchild.data());
  st.sntype = sntype.data();
  st.snowner = snowner.data();
  zx_lbsched lb{parthead.data(), rootnext.data(), xpart.data(), schedord.data(), xlevel.data(), 0, 0};
  zx_panels pn{pnlspare.data(), ldsn.data(), lensn.data()};
  double best = 1e300;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    if (lu)
      ZX_loadbalancer_lu_rd(npart, t.flops.data(), &rs, &st, &lb, &pn, iwork.data(), dwork.data(), 0.01);
    else
      ZX_loadbalancer_ll_rd(npart, t.flops.data(), &rs, &st, &lb, &pn, iwork.data(), dwork.data(), 0.01);
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  nlevel = lb.nlevel;
  upper = ns + 1 - xpart[npart];
  return best;
}

void report(const char* name, const bench_tree& t, zx_idx npart, bool lu) {
  zx_idx nlevel = 0, upper = 0;
  double sec = run(t, npart, lu, nlevel, upper);
  std::printf("%-12s %-2s ns %9ld  npart %5ld  upper-level supernodes %9ld  levels %9ld  %10.3f ms\n",
              name, lu ? "lu" : "ll", static_cast<long>(t.ns), static_cast<long>(npart),
              static_cast<long>(upper), static_cast<long>(nlevel), sec * 1e3);
}

}  // namespace

int main() {
  std::printf("load balancer, lb_ratio 0.01, best of 3\n");
  const bench_tree c5 = chain(100000);
  report("chain", c5, 64, false);
  report("chain", c5, 64, true);
  report("chain", c5, 1024, false);
  report("chain", chain(1000000), 64, false);
  const bench_tree k = caterpillar(20000);
  report("caterpillar", k, 64, false);
  report("caterpillar", k, 64, true);
  report("caterpillar", caterpillar(40000), 64, false);
  report("caterpillar", caterpillar(1000000), 64, false);
  const bench_tree b = complete(20);
  report("complete", b, 64, false);
  report("complete", b, 1024, false);
  const bench_tree r = random_shape(1000000, 0.3, 1);
  report("random", r, 64, false);
  report("random", r, 1024, false);
  report("random", random_shape(1000000, 0.9, 2), 64, false);
  return 0;
}
