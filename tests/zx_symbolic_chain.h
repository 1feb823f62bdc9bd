// Test and benchmark support: the symbolic chain of the analysis drivers from
// a graph and an ordering (symbolic initialisation, splitting, symbolic
// factorization, supernodal tree, size count, binary reassembly, costs), with
// the driver's use of the scratch array, through the library's rd members.
// Header-only.
#ifndef ZX_SYMBOLIC_CHAIN_H
#define ZX_SYMBOLIC_CHAIN_H

#include <chrono>
#include <cstdint>
#include <vector>

#include "../kernels/zx_binary.h"
#include "../kernels/zx_sfinit.h"
#include "../kernels/zx_symbfc.h"
#include "zx_build.h"
#include "zx_records.h"

namespace zxc {

typedef std::vector<zx_idx> ivec;

// Everything the chain leaves; the supernodal tree before reassembly is kept
// only when asked for.
struct chain {
  zx_idx n = 0, nsuper = 0;
  zx_i64 nofsub = 0;  // sum of the counts, before reassembly
  zx_i64 cnt = 0;     // length of the reassembled lists
  ivec perm, iperm, xsuper, snode, colcnt;
  ivec rowstore;      // xlindx0 (nsuper+1), then lindx0 (nofsub)
  ivec parent0, fson0, brothr0;
  ivec tree;          // parent, fson, brothr, nchild (nsuper each)
  ivec xlindx, lindx, colpos;
  std::vector<zx_i64> xlnz;
  zx_i64 lnzsize = 0;
  std::vector<double> flops;
  const zx_idx* xlindx0() const { return rowstore.data(); }
  const zx_idx* lindx0() const { return rowstore.data() + nsuper + 1; }
  const zx_idx* parent() const { return tree.data(); }
  const zx_idx* fson() const { return tree.data() + nsuper; }
  const zx_idx* brothr() const { return tree.data() + 2 * nsuper; }
  const zx_idx* nchild() const { return tree.data() + 3 * nsuper; }
};

// xadj/adjncy: 1-based adjacency (n+1 pointers); perm: 1-based ordering
// (new -> input), n entries. Requires n >= 1. Stops after the splitting and
// returns false when the row lists would exceed max_nofsub entries.
//
// times, when given, receives the seconds spent in each of eight stages:
// initialisation, splitting with its copy-back, symbolic factorization,
// supernodal tree, size count, reassembly, costs, allocations.
inline bool run_chain(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, const zx_idx* perm,
                      zx_idx maxw, chain& c, bool keep_tree, zx_i64 max_nofsub,
                      double* times = nullptr) {
  auto clock = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  double mark = clock();
  auto stage = [&](int i) {
    const double t = clock();
    if (times) times[i] += t - mark;
    mark = t;
  };
  const std::size_t un = static_cast<std::size_t>(n);
  c.n = n;
  c.perm.assign(perm, perm + un);
  c.perm.push_back(0);
  c.iperm.assign(un + 1, 0);
  for (zx_idx j = 1; j <= n; ++j) c.iperm[c.perm[j - 1] - 1] = j;
  ivec tmpw(8 * un + 4);
  zx_idx* colcnt = tmpw.data() + 7 * un + 4;
  c.xsuper.assign(un + 1, 0);
  c.snode.assign(un, 0);
  zx_ldu_t<double> ldu{};
  ldu.ldulen = xadj[n] - xadj[0];
  ldu.lduptr = const_cast<zx_idx*>(xadj);
  ldu.lduind = const_cast<zx_idx*>(adjncy);
  zx_ordering ord{c.perm.data(), c.iperm.data(), nullptr, nullptr};
  zx_sntree t{};
  t.xsuper = c.xsuper.data();
  t.snode = c.snode.data();
  stage(7);
  ZX_LNAME(sfinit, rd)(&n, &ldu, &ord, colcnt, &t, tmpw.data());
  stage(0);
  for (zx_idx s = 1; s <= t.nsuper; ++s) colcnt[s - 1] = colcnt[c.xsuper[s - 1] - 1];
  ZX_LNAME(snpart, rd)(&n, colcnt, &maxw, &t, tmpw.data(), tmpw.data() + un);
  const zx_idx ns = t.nsuper;
  for (zx_idx s = 1; s <= ns; ++s) {
    c.xsuper[s - 1] = tmpw[s - 1];
    colcnt[s - 1] = tmpw[un + s - 1];
  }
  c.xsuper[ns] = n + 1;
  for (zx_idx s = 1; s <= ns; ++s)
    for (zx_idx j = c.xsuper[s - 1]; j < c.xsuper[s]; ++j) c.snode[j - 1] = s;
  c.nsuper = ns;
  c.nofsub = t.nofsub;
  c.colcnt.assign(colcnt, colcnt + ns);
  stage(1);
  if (t.nofsub > max_nofsub) return false;
  // Step 8: provisional structure, supernodal tree, size count.
  c.rowstore.assign(static_cast<std::size_t>(ns) + 1 + static_cast<std::size_t>(t.nofsub), 0);
  zx_idx* xlindx0 = c.rowstore.data();
  zx_idx* lindx0 = xlindx0 + ns + 1;
  c.tree.assign(4 * static_cast<std::size_t>(ns), 0);
  t.parent = c.tree.data();
  t.fson = t.parent + ns;
  t.brothr = t.fson + ns;
  t.nchild = t.brothr + ns;
  zx_lnzlayout lnz{};
  stage(7);
  ZX_LNAME(symbfc, rd)(&n, &ldu, &t, &ord, colcnt, &lnz, xlindx0, lindx0, tmpw.data());
  stage(2);
  ZX_LNAME(sndtree, rd)(xlindx0, lindx0, &t, tmpw.data());
  stage(3);
  if (keep_tree) {
    c.parent0.assign(t.parent, t.parent + ns);
    c.fson0.assign(t.fson, t.fson + ns);
    c.brothr0.assign(t.brothr, t.brothr + ns);
  }
  stage(7);
  ZX_LNAME(count_binary, rd)(&n, xlindx0, lindx0, &t, &c.cnt, tmpw.data());
  stage(4);
  // Step 9: reassembly.
  c.xlindx.assign(static_cast<std::size_t>(ns) + 1, 0);
  c.lindx.assign(static_cast<std::size_t>(c.cnt), 0);
  c.colpos.assign(un, 0);
  c.xlnz.assign(un + 1, 0);
  zx_rowstruct rs{c.xlindx.data(), c.lindx.data(), c.colpos.data()};
  lnz.xlnz = c.xlnz.data();
  zx_panels pn{};
  stage(7);
  ZX_LNAME(binary_reassemble, rd)(&n, xlindx0, lindx0, &t, &rs, &pn, &lnz, tmpw.data(),
                                  tmpw.data() + un);
  stage(5);
  c.lnzsize = lnz.lnzsize;
  // Step 10: costs.
  c.flops.assign(static_cast<std::size_t>(ns), 0.0);
  const zx_idx esize = 8;
  zx_idx nsc = ns;
  stage(7);
  ZX_LNAME(count_flop, rd)(&nsc, &rs, &t, &esize, c.flops.data());
  stage(6);
  return true;
}

}  // namespace zxc

#endif  // ZX_SYMBOLIC_CHAIN_H
