// Boundary marking and send blocks (multi-process build).
//
// The narrow upper levels hold the SNTYPE_DIST supernodes, which the parts
// share. Every child of one that is not narrow itself is a boundary supernode:
// it gets SNTYPE_BOUNDARY and its 0-based number goes to bndlist. The rows of
// every SNTYPE_DIST supernode below its own columns are cut into send blocks,
// runs of rows of one target supernode.
//
// The driver runs, at the step after the load balancing: the capacity count
// (zx_send_capacity), the allocation and carving of wk_i5 with the capacity it
// reports, the marking (zx_mark_boundary), the row-list sort, and
// MZX_set_sndblk_*.
#ifndef ZX_SNDBLK_H
#define ZX_SNDBLK_H

#include "zx_build.h"
#include "zx_codes.h"
#include "zx_records.h"

#if ZX_MULTI_PROCESS

// schedord positions first..last of the narrow-level supernodes: levels
// lvldist-1 .. nlevel-1. Empty (last < first) with one part or without an
// upper level.
inline void zx_narrow_range(const zx_lbsched& lbsched, zx_idx& first, zx_idx& last) {
  first = lbsched.xlevel[lbsched.lvldist - 1];
  last = lbsched.xlevel[lbsched.nlevel] - 1;
}

// The marking walk: visit(c) for every child c of a narrow supernode that is
// not narrow itself, the narrow supernodes in schedord order, the children of
// one in fson/brothr order. mark (nsuper entries) is cleared for the narrow
// supernodes and their children; a narrow supernode then marks itself and its
// ancestors. The levels come bottom-up, so a narrow child is marked when its
// parent comes. Ancestors of narrow supernodes are narrow, and a marked
// supernode has all its ancestors marked, so the upward walk stops at the
// first marked one: every supernode is marked once, in linear time.
template <class Visit>
inline void zx_boundary_walk(const zx_sntree& sntree, const zx_lbsched& lbsched, zx_idx* mark,
                             Visit visit) {
  const zx_idx* schedord = lbsched.schedord;
  const zx_idx* fson = sntree.fson;
  const zx_idx* brothr = sntree.brothr;
  const zx_idx* parent = sntree.parent;
  zx_idx first, last;
  zx_narrow_range(lbsched, first, last);
  for (zx_idx pos = first; pos <= last; ++pos) {
    zx_idx s = schedord[pos - 1];
    mark[s - 1] = 0;
    for (zx_idx c = fson[s - 1]; c > 0; c = brothr[c - 1]) mark[c - 1] = 0;
  }
  for (zx_idx pos = first; pos <= last; ++pos) {
    zx_idx s = schedord[pos - 1];
    for (zx_idx c = fson[s - 1]; c > 0; c = brothr[c - 1])
      if (mark[c - 1] == 0) visit(c);
    for (zx_idx a = s; a > 0 && mark[a - 1] != 1; a = parent[a - 1]) mark[a - 1] = 1;
  }
}

// Largest element count of wk_i5 (3*sndcap + nsuper + 1 int32): below 2^31.
enum : zx_i64 { ZX_WK_I5_LIMIT = (zx_i64(1) << 31) - 1 };

// Capacity of bndlist, sndsup and sndlen: the larger of the number of
// boundary supernodes and the sum, over the narrow-level supernodes, of the
// supernodes on the path up to the root (both ends counted). The path sum
// grows quadratically on chains, so it is formed in 64 bits, from the depth of
// every supernode (children are numbered below their parents, so one pass
// from the root down gives them). mark (nsuper entries) is scratch.
// Sets wk_i5_count, the element count of wk_i5, in 64 bits. When it stays
// below 2^31, writes sntree.sndcap and returns true; otherwise returns false
// and the driver fails with ERR_NOMEM.
inline bool zx_send_capacity(zx_sntree& sntree, const zx_lbsched& lbsched, zx_idx* mark,
                             zx_i64& wk_i5_count) {
  const zx_idx ns = sntree.nsuper;
  const zx_idx* parent = sntree.parent;
  for (zx_idx s = ns; s >= 1; --s) {
    zx_idx p = parent[s - 1];
    mark[s - 1] = 1 + (p > 0 ? mark[p - 1] : 0);
  }
  zx_idx first, last;
  zx_narrow_range(lbsched, first, last);
  zx_i64 paths = 0;
  for (zx_idx pos = first; pos <= last; ++pos) paths += mark[lbsched.schedord[pos - 1] - 1];
  zx_i64 nbnd = 0;
  zx_boundary_walk(sntree, lbsched, mark, [&](zx_idx) { ++nbnd; });
  const zx_i64 cap = paths > nbnd ? paths : nbnd;
  wk_i5_count = 3 * cap + static_cast<zx_i64>(ns) + 1;
  if (wk_i5_count > ZX_WK_I5_LIMIT) return false;
  sntree.sndcap = static_cast<zx_i32>(cap);
  return true;
}

// Boundary marking into the carved wk_i5: bndlist and nbnd of dist, and
// SNTYPE_BOUNDARY for every listed supernode. mark (nsuper entries) is scratch.
inline void zx_mark_boundary(zx_sntree& sntree, const zx_lbsched& lbsched, zx_dist& dist,
                             zx_idx* mark) {
  zx_i32 nbnd = 0;
  zx_boundary_walk(sntree, lbsched, mark, [&](zx_idx c) {
    dist.bndlist[nbnd++] = static_cast<zx_i32>(c - 1);
    sntree.sntype[c - 1] = SNTYPE_BOUNDARY;
  });
  dist.nbnd = nbnd;
}

// Send blocks from the sorted row lists: for every SNTYPE_DIST supernode s,
// its rows below its own columns, cut into runs of one target supernode
// (snode of the row); a supernode's first row always opens a block.
// xsndblk(s) is the first block of s and xsndblk(nsuper+1) the number of
// blocks.
inline void zx_set_sndblk(const zx_rowstruct& rowstruct, zx_sntree& sntree) {
  const zx_idx* xlindx = rowstruct.xlindx;
  const zx_idx* lindx = rowstruct.lindx;
  const zx_idx* xsuper = sntree.xsuper;
  const zx_idx* snode = sntree.snode;
  zx_i32* xsndblk = sntree.xsndblk;
  zx_i32* sndsup = sntree.sndsup;
  zx_i32* sndlen = sntree.sndlen;
  zx_i32 k = 1;
  for (zx_idx s = 1; s <= sntree.nsuper; ++s) {
    xsndblk[s - 1] = k;
    if (sntree.sntype[s - 1] != SNTYPE_DIST) continue;
    zx_idx prev = 0;
    for (zx_idx p = xlindx[s - 1] + (xsuper[s] - xsuper[s - 1]); p < xlindx[s]; ++p) {
      zx_idx t = snode[lindx[p - 1] - 1];
      if (t != prev) {
        sndsup[k - 1] = static_cast<zx_i32>(t);
        sndlen[k - 1] = 1;
        ++k;
        prev = t;
      } else {
        ++sndlen[k - 2];
      }
    }
  }
  xsndblk[sntree.nsuper] = k - 1;
}

#define ZX_DECLARE_SET_SNDBLK(p, V) \
  ZX_EXPORT void ZX_UNAME(set_sndblk, p)(zx_rowstruct* rowstruct, zx_sntree* sntree);
ZX_FOR_EACH_PREC(ZX_DECLARE_SET_SNDBLK)

#endif  // ZX_MULTI_PROCESS

#endif  // ZX_SNDBLK_H
