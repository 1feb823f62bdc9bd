// Elimination tree, first-son/brother lists, postorders and child
// reordering. Shared by the symbolic initialisation and the supernodal tree,
// which call the inline forms directly.
//
// Trees over nodes 1..k are parent vectors (0 = root, parent(j) > j). The
// list builders also take a negative entry, or an entry equal to the node, as
// a root. Roots form one chain through brothr that starts at node k and runs
// through the other roots in decreasing order. Arrays are 1-based in their
// logic: entry i lies at offset i-1. Nothing here allocates or recurses.
#ifndef ZX_ETREE_H
#define ZX_ETREE_H

#include "zx_build.h"
#include "zx_invinv.h"

// One neighbour r < i of node i in the elimination tree: climb from r to the
// root of its current subtree, pointing every ancestor link on the way at i,
// and make i the parent of that root. A link already at i stops the climb,
// so a repeated neighbour costs one step.
inline void zx_etree_climb(zx_idx r, zx_idx i, zx_idx* parent, zx_idx* ancstr) {
  for (;;) {
    const zx_idx t = ancstr[r - 1];
    if (t == i) return;
    ancstr[r - 1] = i;
    if (t <= 0) {
      parent[r - 1] = i;
      return;
    }
    r = t;
  }
}

// Elimination tree of the graph (xadj, adjncy) under the ordering: node i is
// input vertex perm(i) and a neighbour v counts as node iperm(v); with
// flag != 0 node i is vertex i and perm, iperm are not read. Liu's method with
// path compression through ancstr. Self-entries and repeated neighbours change
// nothing: only lower-numbered neighbours climb, a repeat stops at once.
inline void zx_etree(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, const zx_idx* perm,
                     const zx_idx* iperm, zx_idx* parent, zx_idx* ancstr, zx_idx flag) {
  for (zx_idx i = 1; i <= n; ++i) {
    parent[i - 1] = 0;
    ancstr[i - 1] = 0;
    const zx_idx u = flag != 0 ? i : perm[i - 1];
    const zx_idx kend = xadj[u] - 1;
    for (zx_idx k = xadj[u - 1] - 1; k < kend; ++k) {
      const zx_idx r = flag != 0 ? adjncy[k] : iperm[adjncy[k] - 1];
      if (r < i) zx_etree_climb(r, i, parent, ancstr);
    }
  }
}

// The lower-numbered neighbours of every node of the ordered graph, gathered
// row by row into caller space: row i (node i = vertex perm(i)) holds the
// nodes iperm(v) < i of the neighbours v of perm(i), in list order, at
// rows[rowptr[i-1] .. rowptr[i]-1] (0-based positions; rowptr has n+1
// entries). The vertices are taken in their input order, so the graph and
// iperm are read with the locality of the input numbering and each row is
// written in one piece. Returns false, with rows untouched, when more than
// cap entries would be needed.
inline bool zx_lower_rows(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy,
                          const zx_idx* iperm, zx_idx* rowptr, zx_idx* rows, zx_idx cap) {
  rowptr[0] = 0;
  for (zx_idx u = 1; u <= n; ++u) {
    const zx_idx i = iperm[u - 1];
    const zx_idx kend = xadj[u] - 1;
    zx_idx c = 0;
    for (zx_idx k = xadj[u - 1] - 1; k < kend; ++k) c += iperm[adjncy[k] - 1] < i;
    rowptr[i] = c;
  }
  zx_i64 total = 0;
  for (zx_idx i = 1; i <= n; ++i) {
    total += rowptr[i];
    if (total > cap) return false;
    rowptr[i] = static_cast<zx_idx>(total);
  }
  for (zx_idx u = 1; u <= n; ++u) {
    const zx_idx i = iperm[u - 1];
    const zx_idx kend = xadj[u] - 1;
    zx_idx* out = rows + rowptr[i - 1];
    for (zx_idx k = xadj[u - 1] - 1; k < kend; ++k) {
      const zx_idx r = iperm[adjncy[k] - 1];
      if (r < i) *out++ = r;
    }
  }
  return true;
}

// The elimination tree from the rows of zx_lower_rows: the same climbs as
// zx_etree, in the same order, on lists that are read in sequence.
inline void zx_etree_rows(zx_idx n, const zx_idx* rowptr, const zx_idx* rows, zx_idx* parent,
                          zx_idx* ancstr) {
  for (zx_idx i = 1; i <= n; ++i) {
    parent[i - 1] = 0;
    ancstr[i - 1] = 0;
    const zx_idx kend = rowptr[i];
    for (zx_idx k = rowptr[i - 1]; k < kend; ++k) zx_etree_climb(rows[k], i, parent, ancstr);
  }
}

// First-son/brother lists of a forest, roots chained from n downwards. With
// colcnt null every node's children come in increasing order (each node is
// put in front, the nodes taken in decreasing order). With counts, a child
// with a smaller count than the current last one goes to the front, any
// other to the end, so the last child has the largest count and among equal
// largest counts the lowest-numbered child is last; lson holds each node's
// current last child.
inline void zx_son_lists(zx_idx n, const zx_idx* parent, const zx_idx* colcnt, zx_idx* fson,
                         zx_idx* brothr, zx_idx* lson) {
  if (n < 1) return;
  for (zx_idx i = 0; i < n; ++i) {
    fson[i] = 0;
    brothr[i] = 0;
  }
  if (colcnt)
    for (zx_idx i = 0; i < n; ++i) lson[i] = 0;
  if (n == 1) return;
  zx_idx lroot = n;
  for (zx_idx node = n - 1; node >= 1; --node) {
    const zx_idx p = parent[node - 1];
    if (p <= 0 || p == node) {
      brothr[lroot - 1] = node;
      lroot = node;
      continue;
    }
    if (!colcnt) {
      brothr[node - 1] = fson[p - 1];
      fson[p - 1] = node;
      continue;
    }
    const zx_idx l = lson[p - 1];
    if (l == 0) {
      fson[p - 1] = node;
      lson[p - 1] = node;
    } else if (colcnt[node - 1] < colcnt[l - 1]) {
      brothr[node - 1] = fson[p - 1];
      fson[p - 1] = node;
    } else {
      brothr[l - 1] = node;
      lson[p - 1] = node;
    }
  }
  brothr[lroot - 1] = 0;
}

// Children in increasing order.
inline void zx_betree(zx_idx n, const zx_idx* parent, zx_idx* fson, zx_idx* brothr) {
  zx_son_lists(n, parent, nullptr, fson, brothr, nullptr);
}

// Every node's last child has the largest count.
inline void zx_btree2(zx_idx n, const zx_idx* parent, const zx_idx* colcnt, zx_idx* fson,
                      zx_idx* brothr, zx_idx* lson) {
  zx_son_lists(n, parent, colcnt, fson, brothr, lson);
}

// Depth-first postorder from root through the son/brother lists with an
// explicit stack; writes invpos (old number -> new number), renumbers parent
// in place and leaves the new parent vector in brothr too. fson is only
// read. Returns the number of nodes visited. A root below 1 (an empty tree)
// visits nothing and writes nothing.
inline zx_idx zx_etpost(zx_idx root, const zx_idx* fson, zx_idx* brothr, zx_idx* invpos,
                        zx_idx* parent, zx_idx* stack) {
  if (root < 1) return 0;
  zx_idx num = 0, top = 0, node = root;
  for (;;) {
    do {  // descend
      stack[top++] = node;
      node = fson[node - 1];
    } while (node > 0);
    for (;;) {  // climb
      node = stack[--top];
      invpos[node - 1] = ++num;
      const zx_idx b = brothr[node - 1];
      if (b > 0) {
        node = b;
        break;
      }
      if (top == 0) goto renumber;
    }
  }
renumber:
  for (zx_idx k = 1; k <= num; ++k) {
    zx_idx q = parent[k - 1];
    if (q > 0) q = invpos[q - 1];
    brothr[invpos[k - 1] - 1] = q;
  }
  for (zx_idx k = 0; k < num; ++k) parent[k] = brothr[k];
  return num;
}

// The postorder above, and colcnt permuted to the new numbering (stack ends
// up holding a copy of the permuted counts).
inline void zx_etpost2(zx_idx root, const zx_idx* fson, zx_idx* brothr, zx_idx* invpos,
                       zx_idx* parent, zx_idx* colcnt, zx_idx* stack) {
  const zx_idx num = zx_etpost(root, fson, brothr, invpos, parent, stack);
  for (zx_idx k = 0; k < num; ++k) stack[invpos[k] - 1] = colcnt[k];
  for (zx_idx k = 0; k < num; ++k) colcnt[k] = stack[k];
}

// The postorder of the elimination tree in parent, composed into the
// ordering, and the tree renumbered: the steps of zx_etordr after the tree.
inline void zx_etordr_post(zx_idx n, zx_idx* perm, zx_idx* iperm, zx_idx* parent, zx_idx* fson,
                           zx_idx* brothr, zx_idx* invpos) {
  zx_betree(n, parent, fson, brothr);
  zx_etpost(n, fson, brothr, invpos, parent, perm);
  zx_invinv(n, iperm, invpos, perm);
}

// Elimination tree and its postorder, composed into the ordering. invpos
// serves as the ancestor links and perm as the traversal stack; perm is
// rebuilt by the composition.
inline void zx_etordr(zx_idx n, const zx_idx* xadj, const zx_idx* adjncy, zx_idx* perm,
                      zx_idx* iperm, zx_idx* parent, zx_idx* fson, zx_idx* brothr,
                      zx_idx* invpos) {
  zx_etree(n, xadj, adjncy, perm, iperm, parent, invpos, 0);
  zx_etordr_post(n, perm, iperm, parent, fson, brothr, invpos);
}

// Child reordering by count (largest count last) with the second postorder,
// composed into the ordering; parent and colcnt follow the new numbering.
// The graph is not needed.
inline void zx_chordr(zx_idx n, zx_idx* perm, zx_idx* iperm, zx_idx* colcnt, zx_idx* parent,
                      zx_idx* fson, zx_idx* brothr, zx_idx* invpos) {
  zx_btree2(n, parent, colcnt, fson, brothr, invpos);
  zx_etpost2(n, fson, brothr, invpos, parent, colcnt, perm);
  zx_invinv(n, iperm, invpos, perm);
}

#define ZX_DECLARE_ETREE(p, V)                                                                   \
  ZX_EXPORT void ZX_LNAME(etree, p)(const zx_idx* n, const zx_idx* xadj, const zx_idx* adjncy,  \
                                    const zx_idx* perm, const zx_idx* iperm, zx_idx* parent,     \
                                    zx_idx* ancstr, const zx_idx* flag);                         \
  ZX_EXPORT void ZX_LNAME(betree, p)(const zx_idx* n, const zx_idx* parent, zx_idx* fson,       \
                                     zx_idx* brothr);                                            \
  ZX_EXPORT void ZX_LNAME(btree2, p)(const zx_idx* n, const zx_idx* parent,                     \
                                     const zx_idx* colcnt, zx_idx* fson, zx_idx* brothr,         \
                                     zx_idx* lson);                                              \
  ZX_EXPORT void ZX_LNAME(etpost, p)(const zx_idx* root, const zx_idx* fson, zx_idx* brothr,    \
                                     zx_idx* invpos, zx_idx* parent, zx_idx* stack);             \
  ZX_EXPORT void ZX_LNAME(etpost2, p)(const zx_idx* root, const zx_idx* fson, zx_idx* brothr,   \
                                      zx_idx* invpos, zx_idx* parent, zx_idx* colcnt,            \
                                      zx_idx* stack);                                            \
  ZX_EXPORT void ZX_LNAME(etordr, p)(const zx_idx* n, const zx_idx* xadj, const zx_idx* adjncy, \
                                     zx_idx* perm, zx_idx* iperm, zx_idx* parent, zx_idx* fson,  \
                                     zx_idx* brothr, zx_idx* invpos);                            \
  ZX_EXPORT void ZX_LNAME(chordr, p)(const zx_idx* n, const zx_idx* xadj, const zx_idx* adjncy, \
                                     zx_idx* perm, zx_idx* iperm, zx_idx* colcnt,                \
                                     zx_idx* parent, zx_idx* fson, zx_idx* brothr,               \
                                     zx_idx* invpos);
ZX_FOR_EACH_PREC(ZX_DECLARE_ETREE)

#endif  // ZX_ETREE_H
