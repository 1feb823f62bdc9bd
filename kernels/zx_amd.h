// Approximate minimum degree ordering of a symmetric adjacency graph, with
// aggressive element absorption, mass elimination, supervariable detection by
// hashing and a dense-vertex rule, and the iterative postorder of a forest
// that numbers the vertices from the assembly tree at the end.
//
// Everything works 1-based, as the callers hand the arrays: positions in
// adjncy, node numbers, degree numbers and bucket numbers all count from 1.
// The arrays are reached through pointers moved back by one entry (or indexed
// from 0 where the array has an entry 0), so a[x] is entry x of the caller's
// 1-based array.
#ifndef ZX_AMD_H
#define ZX_AMD_H

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "zx_build.h"

// Postorder of the forest on nodes 1..n given by first child, next sibling
// (0 or negative: none) and parent (0: root). Roots are taken in increasing
// order; the next sibling of a root is followed like any other. list(k) is the
// node in position k, ilist(x) the position of node x. The stack needs as many
// entries as the deepest root-to-leaf path has nodes.
inline void zx_postord(zx_idx n, const zx_idx* fchild, const zx_idx* sibling, const zx_idx* parent,
                       zx_idx* list, zx_idx* ilist, zx_idx* stack) {
  const zx_idx* fc = fchild - 1;
  const zx_idx* sb = sibling - 1;
  const zx_idx* par = parent - 1;
  zx_idx* li = list - 1;
  zx_idx* il = ilist - 1;
  zx_idx* st = stack - 1;
  zx_idx k = 0;
  for (zx_idx r = 1; r <= n; ++r) {
    if (par[r] != 0) continue;
    zx_idx top = 0;
    zx_idx x = r;
    st[++top] = x;
    while (fc[x] > 0) {
      x = fc[x];
      st[++top] = x;
    }
    while (top > 0) {
      const zx_idx y = st[top--];
      ++k;
      li[k] = y;
      il[y] = k;
      if (sb[y] > 0) {
        x = sb[y];
        st[++top] = x;
        while (fc[x] > 0) {
          x = fc[x];
          st[++top] = x;
        }
      }
    }
  }
}

// The dense threshold: min(max(16, 15*floor(sqrt(n))), n - 1).
inline zx_idx zx_amd_dense(zx_idx n) {
  const zx_idx t = static_cast<zx_idx>(std::sqrt(static_cast<double>(n)));
  zx_idx d = 15 * t;
  if (d < 16) d = 16;
  if (d > n - 1) d = n - 1;
  return d;
}

// Per-vertex state of the ordering, kept together so that a visit to a node
// touches one cache line: state (below), mark w, degree (variable: the degree
// list it sits in; element: its degree when formed), nv (supervariable size;
// for an element the number of variables eliminated with it), start pe, len
// and elen of its list in adjncy, and next (degree list or hash bucket).
//   state  1: variable in its degree list   0: in the element being formed
//          2: element                      -1: merged or mass-eliminated
//         -2: absorbed element, element left empty, vertex with an empty
//             list, dense vertex
struct zx_amd_node {
  zx_idx stat, w, degree, nv, pe, len, elen, next;
};

// Minimum degree ordering. xadj (n+1), adjncy (room xadj(n+1)-1+n), perm and
// iperm (n+1 each), work (11n+12), amd_flag in/out. With amd_flag = 1 on entry
// the routine declines (amd_flag stays 1, only work is written) when n < 1,
// when a vertex is dense, or when no list is longer than 23; otherwise it
// orders and returns amd_flag = 0.
//
// The work array holds the node records (8n), last (n: previous variable of a
// degree list, or the bucket number while in a hash bucket), head (n+2:
// degree lists) and hhead (n+2: hash buckets). xadj(x) repeats the list
// start of every live node and is 0 for a dead one, so that a compaction
// finds the live lists in one sweep over xadj alone. The parent in the
// assembly tree (asmpar) of a dead node is kept in its elen, which a dead
// node no longer needs; at the end the parents are copied into the records'
// place as the parent array of the postorder, with the stack behind it, the
// next siblings go to head and the first children to hhead.
//
// mark_limit is the largest value the mark counter may take; the exported
// routine passes the largest index integer. Before a step could carry the
// counter past it, every mark is stale, so w is zeroed and the counter starts
// again from 0, which leaves the ordering unchanged. A smaller limit lets
// the tests run that restart often.
//
// extra is room in adjncy beyond the stated xadj(n+1)-1+n entries, which the
// caller may give to make compactions rarer: a compaction only moves lists
// down in their order, so when it happens does not change the ordering.
inline void zx_amd(zx_idx n, zx_idx* xadj_in, zx_idx* adjncy_in, zx_idx* perm, zx_idx* iperm,
                   zx_idx* work, zx_idx& amd_flag,
                   zx_i64 mark_limit = static_cast<zx_i64>(std::numeric_limits<zx_idx>::max()),
                   zx_idx extra = 0) {
  static_assert(sizeof(zx_amd_node) == 8 * sizeof(zx_idx), "node record is eight index integers");
  if (n < 0) {
    // Nothing to order and no room to carve: only the answer is given.
    if (amd_flag != 1) amd_flag = 0;
    return;
  }
  zx_idx* xadj = xadj_in - 1;
  zx_idx* adj = adjncy_in - 1;
  zx_amd_node* nd = reinterpret_cast<zx_amd_node*>(work) - 1;  // nd[1..n]
  zx_idx* last = work + 8 * n - 1;                             // 1..n
  zx_idx* head = work + 9 * n;                                 // 0..n+1
  zx_idx* hhead = work + 10 * n + 2;                           // 0..n+1

  const zx_idx np1 = n + 1;
  const zx_idx adjend = xadj[np1];  // xadj(n+1), read only
  const zx_idx compact_at = adjend + extra;

  for (zx_idx v = 1; v <= n; ++v) {
    const zx_idx d = xadj[v + 1] - xadj[v];
    zx_amd_node& V = nd[v];
    V.stat = 1;
    V.w = 0;
    V.degree = d;
    V.nv = 1;
    V.pe = xadj[v];
    V.len = d;
    V.elen = 0;
    V.next = 0;
    last[v] = 0;
  }
  for (zx_idx x = 0; x <= np1; ++x) {
    head[x] = 0;
    hhead[x] = 0;
  }

  zx_idx nelim = 0;
  if (n < 1) {
    if (amd_flag == 1) return;
  } else {
    const zx_idx dense = zx_amd_dense(n);
    zx_idx longest = 0;
    for (zx_idx v = n; v >= 1; --v) {
      zx_amd_node& V = nd[v];
      const zx_idx d = V.degree;
      if (d > longest) longest = d;
      if (d == 0) {
        V.stat = -2;
        ++nelim;
      } else if (d <= dense) {
        const zx_idx h = head[d];
        V.next = h;
        if (h != 0) last[h] = v;
        head[d] = v;
      } else {
        if (amd_flag == 1) return;
        V.stat = -2;  // dense: under node n+1
        ++nelim;
      }
    }
    if (amd_flag == 1 && longest <= 23) return;
  }
  // Ordering from here on: xadj(1..n) is 0 for the dead vertices (empty
  // lists, dense). Dense vertices hang under n+1, everything else starts as
  // a root.
  // No garbage lies below gmin: every list that shrinks or dies lowers it to
  // its start, and so do the lists of the dense vertices, garbage from the
  // start. Lists below it stay where they are in a compaction.
  zx_idx gmin = adjend;
  for (zx_idx v = 1; v <= n; ++v) {
    const bool dense_v = nd[v].stat == -2 && nd[v].degree > 0;
    if (nd[v].stat == -2) xadj[v] = 0;
    nd[v].elen = dense_v ? np1 : 0;
    if (dense_v && nd[v].pe < gmin) gmin = nd[v].pe;
  }

  amd_flag = 0;
  // Marks: wflg only rises; a mark below it counts as unset.
  zx_idx wflg = 0;
  zx_idx mindeg = 0;
  zx_idx maxedeg = 0;
  zx_idx freepos = adjend;
  const std::uint64_t un = static_cast<std::uint64_t>(n);

  while (nelim < n) {
    // Pivot: head of the lowest non-empty degree list from mindeg.
    zx_idx d = mindeg;
    while (d <= n && head[d] == 0) ++d;
    if (d > n) break;  // only on a graph that breaks the preconditions
    mindeg = d;
    const zx_idx piv = head[d];
    zx_amd_node& P = nd[piv];
    {
      const zx_idx nx = P.next;
      head[d] = nx;
      if (nx != 0) last[nx] = 0;
    }

    // Element construction: every live variable reached once, in order.
    zx_idx edeg = 0;
    const zx_idx elenp = P.elen;
    zx_idx pstart;
    zx_idx wpos;
    auto take = [&](zx_idx u) {
      zx_amd_node& U = nd[u];
      if (U.stat > 0) {
        U.stat = 0;
        adj[wpos++] = u;
        edeg += U.nv;
        const zx_idx nx = U.next;
        const zx_idx pv = last[u];
        if (nx != 0) last[nx] = pv;
        if (pv != 0)
          nd[pv].next = nx;
        else
          head[U.degree] = nx;
      }
    };
    if (elenp == 0) {
      P.stat = 0;
      pstart = P.pe;
      wpos = pstart;
      if (pstart < gmin) gmin = pstart;
      const zx_idx pe = pstart + P.len;
      for (zx_idx p = pstart; p < pe; ++p) take(adj[p]);
    } else {
      if (freepos + mindeg >= compact_at) {
        // Compaction: every live list moves to the front, in position order;
        // only those from gmin on have to move. The first entry of a list
        // waits in xadj.
        const zx_idx from = gmin < freepos ? gmin : freepos;
        for (zx_idx x = 1; x <= n; ++x) {
          const zx_idx q = xadj[x];
          if (q >= from) {
            xadj[x] = adj[q];
            adj[q] = -x;
          }
        }
        zx_idx src = from;
        zx_idx dst = from;
        while (src < freepos) {
          const zx_idx a = adj[src];
          if (a >= 0) {
            ++src;
            continue;
          }
          zx_amd_node& X = nd[-a];
          adj[dst] = xadj[-a];
          xadj[-a] = dst;
          X.pe = dst;
          const zx_idx lx = X.len;
          if (dst != src) {
            if (lx <= 16) {
              for (zx_idx t = 1; t < lx; ++t) adj[dst + t] = adj[src + t];
            } else {
              std::memmove(&adj[dst + 1], &adj[src + 1], sizeof(zx_idx) * static_cast<std::size_t>(lx - 1));
            }
          }
          src += lx;
          dst += lx;
        }
        freepos = dst;
        gmin = dst;
      }
      P.stat = 0;
      pstart = freepos;
      wpos = pstart;
      const zx_idx pp = P.pe;
      if (pp < gmin) gmin = pp;
      const zx_idx pel = pp + elenp;
      const zx_idx pe = pp + P.len;
      for (zx_idx p = pp; p < pel; ++p) {
        const zx_idx e = adj[p];
        zx_amd_node& E = nd[e];
        if (E.stat == -2) continue;
        const zx_idx q0 = E.pe;
        const zx_idx q1 = q0 + E.len;
        if (q0 < gmin) gmin = q0;
        for (zx_idx q = q0; q < q1; ++q) take(adj[q]);
        E.elen = piv;
        E.stat = -2;
        xadj[e] = 0;
      }
      for (zx_idx p = pel; p < pe; ++p) take(adj[p]);
    }

    // Close the construction.
    if (elenp > 0) freepos = wpos;
    {
      // Within this step the counter rises by at most 1 + max(maxedeg, edeg)
      // + |Lp| (one per comparison pass), and marks reach m + maxedeg.
      const zx_i64 rise = 1 + static_cast<zx_i64>(maxedeg > edeg ? maxedeg : edeg) +
                          static_cast<zx_i64>(wpos - pstart);
      if (static_cast<zx_i64>(wflg) > mark_limit - rise) {
        for (zx_idx x = 1; x <= n; ++x) nd[x].w = 0;
        wflg = 0;
      }
    }
    ++wflg;
    const zx_idx m = wflg;
    P.degree = edeg;
    P.pe = pstart;
    xadj[piv] = pstart;
    P.len = wpos - pstart;
    P.elen = 0;
    if (wpos == pstart) {
      nelim += P.nv;
      wflg += maxedeg;
      P.next = 0;
      P.stat = -2;
      xadj[piv] = 0;
      continue;
    }

    // External degrees of the old elements: w(e) - m = size of e outside Lp.
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      const zx_amd_node& V = nd[v];
      const zx_idx nvv = V.nv;
      const zx_idx q0 = V.pe;
      const zx_idx q1 = q0 + V.elen;
      for (zx_idx q = q0; q < q1; ++q) {
        zx_amd_node& E = nd[adj[q]];
        if (E.stat < 0) continue;
        zx_idx we = E.w;
        if (we < m) we = E.degree + m;
        E.w = we - nvv;
      }
    }

    // Degree update, aggressive absorption, mass elimination and hashing.
    // The variables go into their buckets in a second pass over Lp, in the
    // same order (so every chain is the same), after the bucket heads have
    // been fetched.
    zx_i64 seen_scan = 0;
    zx_i64 kept_scan = 0;
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      zx_amd_node& V = nd[v];
      const zx_idx p1 = V.pe;
      if (p1 < gmin) gmin = p1;
      const zx_idx qel = p1 + V.elen;
      const zx_idx qend = p1 + V.len;
      zx_idx dst = p1;
      zx_i64 s = 0;
      std::uint64_t h = 0;
      for (zx_idx q = p1; q < qel; ++q) {
        const zx_idx e = adj[q];
        zx_amd_node& E = nd[e];
        if (E.stat < 0) continue;
        const zx_idx we = E.w;
        if (we > m) {
          adj[dst++] = e;
          s += we - m;
          h += static_cast<std::uint64_t>(e);
        } else {
          // we == m: e lies inside Lp and is absorbed. we < m cannot happen
          // on a symmetric graph; it is absorbed too so that no element is
          // left outside the assembly tree.
          assert(we == m);
          E.elen = piv;
          E.stat = -2;
          xadj[e] = 0;
          if (E.pe < gmin) gmin = E.pe;
        }
      }
      const zx_idx pe = dst;
      V.elen = pe - p1 + 1;
      // Whether a variable entry is live is predictable on some graphs
      // (nearly all or nearly none kept) and not on others: the share kept
      // so far in this step picks a branching scan or a branch-free one
      // that packs the live entries first and sums them afterwards.
      if (kept_scan * 8 < seen_scan || kept_scan * 8 > 7 * seen_scan) {
        for (zx_idx q = qel; q < qend; ++q) {
          const zx_idx u = adj[q];
          const zx_amd_node& U = nd[u];
          if (U.stat > 0) {
            adj[dst++] = u;
            s += U.nv;
            h += static_cast<std::uint64_t>(u);
          }
        }
      } else {
        for (zx_idx q = qel; q < qend; ++q) {
          const zx_idx u = adj[q];
          adj[dst] = u;
          dst += nd[u].stat > 0;
        }
        for (zx_idx q = pe; q < dst; ++q) {
          const zx_idx u = adj[q];
          s += nd[u].nv;
          h += static_cast<std::uint64_t>(u);
        }
      }
      seen_scan += qend - qel;
      kept_scan += dst - pe;
      const zx_idx pn = dst;
      if (s == 0) {
        V.elen = piv;
        V.stat = -1;
        xadj[v] = 0;
        edeg -= V.nv;
        P.nv += V.nv;
        V.nv = 0;
      } else {
        if (s < V.degree) V.degree = static_cast<zx_idx>(s);
        adj[pn] = adj[pe];
        adj[pe] = adj[p1];
        adj[p1] = piv;
        V.len = pn - p1 + 1;
        zx_idx k;
        if ((h >> 32) == 0 && (un >> 32) == 0)
          k = static_cast<zx_idx>(static_cast<std::uint32_t>(h) % static_cast<std::uint32_t>(un)) + 1;
        else
          k = static_cast<zx_idx>(h % un) + 1;
        __builtin_prefetch(&hhead[k], 1);
        last[v] = k;
      }
    }
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      zx_amd_node& V = nd[v];
      if (V.stat < 0) continue;
      const zx_idx k = last[v];
      V.next = hhead[k];
      hhead[k] = v;
    }

    P.degree = edeg;
    nelim += P.nv;
    if (edeg > maxedeg) maxedeg = edeg;
    wflg += maxedeg;

    // Indistinguishable variables, bucket by bucket.
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      if (nd[v].stat < 0) continue;
      const zx_idx k = last[v];
      zx_idx i = hhead[k];
      hhead[k] = 0;
      while (i != 0 && nd[i].next != 0) {
        zx_amd_node& I = nd[i];
        const zx_idx li0 = I.pe;
        const zx_idx leni = I.len;
        const zx_idx eleni = I.elen;
        for (zx_idx q = li0 + 1; q < li0 + leni; ++q) nd[adj[q]].w = wflg;
        zx_idx jprev = i;
        zx_idx j = I.next;
        while (j != 0) {
          zx_amd_node& J = nd[j];
          bool same = J.len == leni && J.elen == eleni;
          if (same) {
            const zx_idx lj0 = J.pe;
            for (zx_idx q = lj0 + 1; q < lj0 + leni; ++q) {
              if (nd[adj[q]].w != wflg) {
                same = false;
                break;
              }
            }
          }
          const zx_idx jn = J.next;
          if (same) {
            J.elen = i;
            J.stat = -1;
            xadj[j] = 0;
            I.nv += J.nv;
            J.nv = 0;
            nd[jprev].next = jn;
          } else {
            jprev = j;
          }
          j = jn;
        }
        ++wflg;
        i = I.next;
      }
    }

    // Finalise the element: survivors back into the degree lists.
    zx_idx wp = pstart;
    const zx_i64 rest = static_cast<zx_i64>(n) - nelim;
    for (zx_idx p = pstart; p < wpos; ++p) {
      const zx_idx v = adj[p];
      zx_amd_node& V = nd[v];
      if (V.stat < 0) continue;
      V.stat = 1;
      const zx_idx nvv = V.nv;
      zx_i64 dd = static_cast<zx_i64>(edeg) + V.degree - nvv;
      if (rest - nvv < dd) dd = rest - nvv;
      const zx_idx dv = static_cast<zx_idx>(dd);
      const zx_idx h = head[dv];
      V.next = h;
      if (h != 0) last[h] = v;
      last[v] = 0;
      head[dv] = v;
      V.degree = dv;
      if (dv < mindeg) mindeg = dv;
      adj[wp++] = v;
    }
    P.stat = 2;
    P.len = wp - pstart;
    if (wp == pstart) {
      P.next = 0;
      P.stat = -2;
      xadj[piv] = 0;
    }
    if (elenp > 0) freepos = wp;
  }

  // Assembly tree: children with state -2 first, then those with state -1,
  // each group in increasing number. Node n+1 is a root, and so are the
  // vertices with empty lists and the elements left empty: none of them is
  // inserted, so their next sibling stays 0.
  zx_idx* fchild = hhead;  // 1..n+1
  zx_idx* sibling = head;  // 1..n+1
  for (zx_idx x = 1; x <= np1; ++x) {
    fchild[x] = 0;
    sibling[x] = 0;
  }
  for (zx_idx v = n; v >= 1; --v) {
    if (nd[v].stat == -1) {
      const zx_idx a = nd[v].elen;
      sibling[v] = fchild[a];
      fchild[a] = v;
    }
  }
  for (zx_idx x = n; x >= 1; --x) {
    if (nd[x].stat == -2 && nd[x].elen != 0) {
      const zx_idx a = nd[x].elen;
      sibling[x] = fchild[a];
      fchild[a] = x;
    }
  }
  // The parent array (n+1 entries, n+1 a root) and the stack take the
  // records' place; for n = 0 the single node's entries lie behind hhead.
  zx_idx* parent = n > 0 ? work : work + 11 * n + 4;
  for (zx_idx v = 1; v <= n; ++v) parent[v - 1] = nd[v].stat < 0 ? nd[v].elen : 0;
  parent[n] = 0;
  zx_postord(np1, fchild + 1, sibling + 1, parent, perm, iperm, parent + np1);
}

#define ZX_DECLARE_AMD(p, V)                                                                  \
  ZX_EXPORT void ZX_LNAME(amd, p)(const zx_idx* n, zx_idx* xadj, zx_idx* adjncy, zx_idx* perm, \
                                   zx_idx* iperm, zx_idx* work, zx_idx* amd_flag);             \
  ZX_EXPORT void ZX_LNAME(postord, p)(const zx_idx* n, const zx_idx* fchild,                   \
                                       const zx_idx* sibling, const zx_idx* parent,            \
                                       zx_idx* list, zx_idx* ilist, zx_idx* stack);
ZX_FOR_EACH_PREC(ZX_DECLARE_AMD)

#endif  // ZX_AMD_H
