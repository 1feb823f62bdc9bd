// A plain transcription of the minimum degree ordering, one array per work
// part and every step written out as it is defined, kept as the oracle for
// the library's kernel, which stores the per-vertex state as records and
// schedules its memory accesses differently but must give the same ordering.
// Test use only.
#ifndef ZX_TEST_AMD_PLAIN_H
#define ZX_TEST_AMD_PLAIN_H

#include <cassert>
#include <cstdint>
#include <limits>

#include "zx_amd.h"
#include "zx_build.h"

namespace zxt {

// Minimum degree ordering. xadj (n+1), adjncy (room xadj(n+1)-1+n), perm and
// iperm (n+1 each), work (11n+12), amd_flag in/out. With amd_flag = 1 on entry
// the routine declines (amd_flag stays 1, only work is written) when n < 1,
// when a vertex is dense, or when no list is longer than 23; otherwise it
// orders and returns amd_flag = 0.
// The mark counter is never restarted (the tests stay far below its limit).
inline void amd_plain(zx_idx n, zx_idx* xadj_in, zx_idx* adjncy_in, zx_idx* perm, zx_idx* iperm,
                      zx_idx* work, zx_idx& amd_flag) {
  if (n < 0) {
    // Nothing to order and no room to carve: only the answer is given.
    if (amd_flag != 1) amd_flag = 0;
    return;
  }
  zx_idx* xadj = xadj_in - 1;
  zx_idx* adj = adjncy_in - 1;

  // Parts of the work array, in this order: degree, len, elen, w (n each, 1..n), head,
  // next, last, hhead, nv (n+2 each, from 0), nodestat, asmpar (n+1, 1..n+1).
  zx_idx* degree = work - 1;
  zx_idx* len = work + n - 1;
  zx_idx* elen = work + 2 * n - 1;
  zx_idx* w = work + 3 * n - 1;
  zx_idx* head = work + 4 * n;
  zx_idx* next = work + 5 * n + 2;
  zx_idx* last = work + 6 * n + 4;
  zx_idx* hhead = work + 7 * n + 6;
  zx_idx* nv = work + 8 * n + 8;
  zx_idx* nodestat = work + 9 * n + 10 - 1;
  zx_idx* asmpar = work + 10 * n + 11 - 1;

  const zx_idx np1 = n + 1;
  const zx_idx adjend = xadj[np1];  // xadj(n+1), read only

  for (zx_idx v = 1; v <= n; ++v) {
    const zx_idx d = xadj[v + 1] - xadj[v];
    len[v] = d;
    degree[v] = d;
    elen[v] = 0;
    nv[v] = 1;
    asmpar[v] = 0;
    nodestat[v] = 1;
    w[v] = 0;
  }
  nv[np1] = 0;
  nodestat[np1] = -2;
  asmpar[np1] = 0;
  for (zx_idx x = 0; x <= np1; ++x) {
    head[x] = 0;
    next[x] = 0;
    last[x] = 0;
    hhead[x] = 0;
  }

  zx_idx nelim = 0;
  if (n < 1) {
    if (amd_flag == 1) return;
  } else {
    const zx_idx dense = zx_amd_dense(n);
    zx_idx longest = 0;
    for (zx_idx v = n; v >= 1; --v) {
      const zx_idx d = degree[v];
      if (d > longest) longest = d;
      if (d == 0) {
        nodestat[v] = -2;
        ++nelim;
      } else if (d <= dense) {
        const zx_idx h = head[d];
        next[v] = h;
        if (h != 0) last[h] = v;
        head[d] = v;
      } else {
        if (amd_flag == 1) return;
        asmpar[v] = np1;
        nodestat[v] = -2;
        ++nelim;
      }
    }
    if (amd_flag == 1 && longest <= 23) return;
  }

  amd_flag = 0;
  // Marks: wflg only rises; a mark below it counts as unset.
  zx_idx wflg = 0;
  zx_idx mindeg = 0;
  zx_idx maxedeg = 0;
  zx_idx freepos = adjend;

  while (nelim < n) {
    // Pivot: head of the lowest non-empty degree list from mindeg.
    zx_idx d = mindeg;
    while (d <= n && head[d] == 0) ++d;
    if (d > n) break;  // only on a graph that breaks the preconditions
    mindeg = d;
    const zx_idx piv = head[d];
    {
      const zx_idx nx = next[piv];
      head[d] = nx;
      if (nx != 0) last[nx] = 0;
    }

    // Element construction.
    zx_idx edeg = 0;
    const zx_idx elenp = elen[piv];
    zx_idx pstart;
    zx_idx wpos;
    auto take = [&](zx_idx u) {
      if (nodestat[u] > 0) {
        nodestat[u] = 0;
        adj[wpos++] = u;
        edeg += nv[u];
        const zx_idx nx = next[u];
        const zx_idx pv = last[u];
        if (nx != 0) last[nx] = pv;
        if (pv != 0)
          next[pv] = nx;
        else
          head[degree[u]] = nx;
      }
    };
    if (elenp == 0) {
      nodestat[piv] = 0;
      pstart = xadj[piv];
      wpos = pstart;
      const zx_idx pe = pstart + len[piv];
      for (zx_idx p = pstart; p < pe; ++p) take(adj[p]);
    } else {
      if (freepos + mindeg >= adjend) {
        // Compaction: every live list moves to the front, in position order.
        for (zx_idx x = 1; x <= n; ++x) {
          if (nodestat[x] > 0) {
            const zx_idx q = xadj[x];
            xadj[x] = adj[q];
            adj[q] = -x;
          }
        }
        zx_idx src = 1;
        zx_idx dst = 1;
        while (src < freepos) {
          const zx_idx a = adj[src];
          if (a >= 0) {
            ++src;
            continue;
          }
          const zx_idx x = -a;
          adj[dst] = xadj[x];
          xadj[x] = dst;
          const zx_idx lx = len[x];
          for (zx_idx t = 1; t < lx; ++t) adj[dst + t] = adj[src + t];
          src += lx;
          dst += lx;
        }
        freepos = dst;
      }
      nodestat[piv] = 0;
      pstart = freepos;
      wpos = pstart;
      const zx_idx pp = xadj[piv];
      const zx_idx pel = pp + elenp;
      const zx_idx pe = pp + len[piv];
      for (zx_idx p = pp; p < pel; ++p) {
        const zx_idx e = adj[p];
        if (nodestat[e] == -2) continue;
        const zx_idx q0 = xadj[e];
        const zx_idx q1 = q0 + len[e];
        for (zx_idx q = q0; q < q1; ++q) take(adj[q]);
        asmpar[e] = piv;
        nodestat[e] = -2;
      }
      for (zx_idx p = pel; p < pe; ++p) take(adj[p]);
    }

    // Close the construction.
    if (elenp > 0) freepos = wpos;
    ++wflg;
    const zx_idx m = wflg;
    degree[piv] = edeg;
    xadj[piv] = pstart;
    len[piv] = wpos - pstart;
    elen[piv] = 0;
    if (wpos == pstart) {
      nelim += nv[piv];
      wflg += maxedeg;
      asmpar[piv] = 0;
      next[piv] = 0;
      nodestat[piv] = -2;
      continue;
    }

    // External degrees of the old elements: w(e) - m = size of e outside Lp.
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      const zx_idx nvv = nv[v];
      const zx_idx q0 = xadj[v];
      const zx_idx q1 = q0 + elen[v];
      for (zx_idx q = q0; q < q1; ++q) {
        const zx_idx e = adj[q];
        if (nodestat[e] < 0) continue;
        zx_idx we = w[e];
        if (we < m) we = degree[e] + m;
        w[e] = we - nvv;
      }
    }

    // Degree update, aggressive absorption, mass elimination and hashing.
    const std::uint64_t un = static_cast<std::uint64_t>(n);
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      const zx_idx p1 = xadj[v];
      const zx_idx qel = p1 + elen[v];
      const zx_idx qend = p1 + len[v];
      zx_idx dst = p1;
      zx_i64 s = 0;
      std::uint64_t h = 0;
      for (zx_idx q = p1; q < qel; ++q) {
        const zx_idx e = adj[q];
        if (nodestat[e] < 0) continue;
        const zx_idx we = w[e];
        if (we > m) {
          adj[dst++] = e;
          s += we - m;
          h += static_cast<std::uint64_t>(e);
        } else {
          // we == m: e lies inside Lp and is absorbed. we < m cannot happen
          // on a symmetric graph; it is absorbed too so that no element is
          // left outside the assembly tree.
          assert(we == m);
          asmpar[e] = piv;
          nodestat[e] = -2;
        }
      }
      const zx_idx pe = dst;
      elen[v] = pe - p1 + 1;
      for (zx_idx q = qel; q < qend; ++q) {
        const zx_idx u = adj[q];
        if (nodestat[u] > 0) {
          adj[dst++] = u;
          s += nv[u];
          h += static_cast<std::uint64_t>(u);
        }
      }
      const zx_idx pn = dst;
      if (s == 0) {
        asmpar[v] = piv;
        nodestat[v] = -1;
        edeg -= nv[v];
        nv[piv] += nv[v];
        nv[v] = 0;
      } else {
        if (s < degree[v]) degree[v] = static_cast<zx_idx>(s);
        adj[pn] = adj[pe];
        adj[pe] = adj[p1];
        adj[p1] = piv;
        len[v] = pn - p1 + 1;
        const zx_idx k = static_cast<zx_idx>(h % un) + 1;
        next[v] = hhead[k];
        hhead[k] = v;
        last[v] = k;
      }
    }

    degree[piv] = edeg;
    nelim += nv[piv];
    if (edeg > maxedeg) maxedeg = edeg;
    wflg += maxedeg;

    // Indistinguishable variables, bucket by bucket.
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      if (nodestat[v] < 0) continue;
      const zx_idx k = last[v];
      zx_idx i = hhead[k];
      hhead[k] = 0;
      while (i != 0 && next[i] != 0) {
        const zx_idx li0 = xadj[i];
        const zx_idx leni = len[i];
        const zx_idx eleni = elen[i];
        for (zx_idx q = li0 + 1; q < li0 + leni; ++q) w[adj[q]] = wflg;
        zx_idx jprev = i;
        zx_idx j = next[i];
        while (j != 0) {
          bool same = len[j] == leni && elen[j] == eleni;
          if (same) {
            const zx_idx lj0 = xadj[j];
            for (zx_idx q = lj0 + 1; q < lj0 + leni; ++q) {
              if (w[adj[q]] != wflg) {
                same = false;
                break;
              }
            }
          }
          const zx_idx jn = next[j];
          if (same) {
            asmpar[j] = i;
            nodestat[j] = -1;
            nv[i] += nv[j];
            nv[j] = 0;
            next[jprev] = jn;
          } else {
            jprev = j;
          }
          j = jn;
        }
        ++wflg;
        i = next[i];
      }
    }

    // Finalise the element: survivors back into the degree lists.
    zx_idx wp = pstart;
    const zx_i64 rest = static_cast<zx_i64>(n) - nelim;
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      if (nodestat[v] < 0) continue;
      nodestat[v] = 1;
      const zx_idx nvv = nv[v];
      zx_i64 dd = static_cast<zx_i64>(edeg) + degree[v] - nvv;
      if (rest - nvv < dd) dd = rest - nvv;
      const zx_idx dv = static_cast<zx_idx>(dd);
      const zx_idx h = head[dv];
      next[v] = h;
      if (h != 0) last[h] = v;
      last[v] = 0;
      head[dv] = v;
      degree[v] = dv;
      if (dv < mindeg) mindeg = dv;
      adj[wp++] = v;
    }
    nodestat[piv] = 2;
    len[piv] = wp - pstart;
    if (wp == pstart) {
      asmpar[piv] = 0;
      next[piv] = 0;
      nodestat[piv] = -2;
    }
    if (elenp > 0) freepos = wp;
  }

  // Assembly tree: children with state -2 first, then those with state -1,
  // each group in increasing number.
  for (zx_idx x = 1; x <= np1; ++x) head[x] = 0;
  for (zx_idx v = n; v >= 1; --v) {
    if (nodestat[v] == -1) {
      const zx_idx a = asmpar[v];
      next[v] = head[a];
      head[a] = v;
    }
  }
  for (zx_idx x = np1; x >= 1; --x) {
    if (nodestat[x] == -2 && asmpar[x] != 0) {
      const zx_idx a = asmpar[x];
      next[x] = head[a];
      head[a] = x;
    }
  }
  // The stack lies in w; for n = 0 w is empty and the one entry goes to last.
  zx_idx* stack = n > 0 ? w + 1 : last;
  ::zx_postord(np1, head + 1, next + 1, asmpar + 1, perm, iperm, stack);
}

}  // namespace zxt

#endif  // ZX_TEST_AMD_PLAIN_H
