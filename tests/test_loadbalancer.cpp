// Load balancer and subtree lister: hand-checked schedules, a plain
// transcription of the mapping as the oracle on random trees, and invariants
// that hold whatever the tie rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "zx_build.h"
#include "zx_codes.h"
#include "zx_loadbalancer.h"
#include "zx_records.h"
#include "zx_symbolic_fixture.h"
#include "zx_tree_fixture.h"

namespace {

using ivec = std::vector<zx_idx>;
using lvec = std::vector<zx_i64>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const zx_idx kSentinel = -77;

// A binary assembly tree with its costs and row-list lengths; vectors are
// 0-based stores of the 1-based arrays.
struct lb_tree {
  zx_idx ns = 0;
  ivec parent, fson, brothr, nchild, xsuper, xlindx;
  std::vector<double> flops;
};

// Children in increasing order (the lower one first, as the reassembly
// leaves them); own costs summed over the subtrees.
lb_tree from_parents(const ivec& parent, const std::vector<double>& own, const ivec& width = {},
                     const ivec& rows = {}) {
  lb_tree t;
  t.ns = static_cast<zx_idx>(parent.size());
  t.parent = parent;
  t.fson.assign(t.ns, 0);
  t.brothr.assign(t.ns, 0);
  t.nchild.assign(t.ns, 0);
  for (zx_idx s = t.ns; s >= 1; --s) {
    zx_idx p = parent[s - 1];
    if (p == 0) continue;
    t.brothr[s - 1] = t.fson[p - 1];
    t.fson[p - 1] = s;
    ++t.nchild[p - 1];
  }
  t.flops = own;
  for (zx_idx s = 1; s <= t.ns; ++s)
    if (parent[s - 1] > 0) t.flops[parent[s - 1] - 1] += t.flops[s - 1];
  t.xsuper.assign(t.ns + 1, 1);
  t.xlindx.assign(t.ns + 1, 1);
  for (zx_idx s = 1; s <= t.ns; ++s) {
    zx_idx w = width.empty() ? 1 : width[s - 1];
    zx_idx r = rows.empty() ? w + 1 : rows[s - 1];
    t.xsuper[s] = t.xsuper[s - 1] + w;
    t.xlindx[s] = t.xlindx[s - 1] + r;
  }
  return t;
}

struct lb_out {
  ivec parthead, rootnext, xpart, schedord, xlevel, sntype, snowner;
  zx_idx lvldist = 0, nlevel = 0;
  lvec ldsn, lensn;
};

// Calls the exported balancer of the given kind and precision. The outputs
// and work arrays have exactly their specified sizes (plus two sentinel
// entries on parthead and xpart, whose capacity is maxpart), so the
// sanitizers see any write past them; the work arrays start out as garbage.
lb_out run_lb(const lb_tree& t, zx_idx npart, double ratio, bool lu, const std::string& prec) {
  const zx_idx ns = t.ns;
  ivec parent = t.parent, fson = t.fson, brothr = t.brothr, nchild = t.nchild,
       xsuper = t.xsuper, xlindx = t.xlindx;
  ivec sntype(ns, kSentinel), snowner(ns, kSentinel);
  ivec parthead(npart + 2, kSentinel), rootnext(ns, kSentinel), xpart(npart + 3, kSentinel),
      schedord(ns, kSentinel), xlevel(ns + 1, kSentinel);
  lvec pnlspare(ns, 99), ldsn(ns, -1), lensn(ns, -1);
  ivec iwork(2 * ns + npart, 12345);
  std::vector<double> dwork(2 * ns + npart, kNaN);
  zx_rowstruct rs{};
  rs.xlindx = xlindx.data();
  zx_sntree st{};
  st.nsuper = ns;
  st.xsuper = xsuper.data();
  st.parent = parent.data();
  st.fson = fson.data();
  st.brothr = brothr.data();
  st.nchild = nchild.data();
  st.sntype = sntype.data();
  st.snowner = snowner.data();
  zx_lbsched lb{};
  lb.parthead = parthead.data();
  lb.rootnext = rootnext.data();
  lb.xpart = xpart.data();
  lb.schedord = schedord.data();
  lb.xlevel = xlevel.data();
  lb.lvldist = kSentinel;
  lb.nlevel = kSentinel;
  zx_panels pn{pnlspare.data(), ldsn.data(), lensn.data()};
  bool called = false;
#define ZXT_CALL_LB(p, V)                                                                       \
  if (prec == #p) {                                                                             \
    const zx_real_t<V> r = static_cast<zx_real_t<V>>(ratio);                                    \
    if (lu)                                                                                     \
      ZX_UNAME(loadbalancer_lu, p)(npart, t.flops.data(), &rs, &st, &lb, &pn, iwork.data(),    \
                                   dwork.data(), r);                                            \
    else                                                                                        \
      ZX_UNAME(loadbalancer_ll, p)(npart, t.flops.data(), &rs, &st, &lb, &pn, iwork.data(),    \
                                   dwork.data(), r);                                            \
    called = true;                                                                              \
  }
  ZX_FOR_EACH_PREC(ZXT_CALL_LB)
#undef ZXT_CALL_LB
  EXPECT_TRUE(called) << prec;
  // The tree and the row structure are read only; pnlspare is not touched.
  EXPECT_EQ(parent, t.parent);
  EXPECT_EQ(fson, t.fson);
  EXPECT_EQ(brothr, t.brothr);
  EXPECT_EQ(nchild, t.nchild);
  EXPECT_EQ(xlindx, t.xlindx);
  EXPECT_EQ(pnlspare, lvec(ns, 99));
  // Entries beyond the written ones keep what they held.
  EXPECT_EQ(parthead[npart], kSentinel);
  EXPECT_EQ(xpart[npart + 1], kSentinel);
  lb_out o;
  o.parthead.assign(parthead.begin(), parthead.begin() + npart);
  o.xpart.assign(xpart.begin(), xpart.begin() + npart + 1);
  o.rootnext = rootnext;
  o.schedord = schedord;
  o.sntype = sntype;
  o.snowner = snowner;
  o.lvldist = lb.lvldist;
  o.nlevel = lb.nlevel;
  zx_idx nx = (npart == 1) ? 2 : lb.nlevel + 1;
  EXPECT_TRUE(nx >= 1 && nx <= ns + 1) << nx;
  nx = std::max<zx_idx>(1, std::min<zx_idx>(nx, ns + 1));
  o.xlevel.assign(xlevel.begin(), xlevel.begin() + nx);
  for (zx_idx k = nx; k <= ns; ++k) EXPECT_EQ(xlevel[k], kSentinel) << "xlevel " << k;
  o.ldsn = ldsn;
  o.lensn = lensn;
  return o;
}

// ---------------------------------------------------------------------------
// Plain transcription of the mapping: literal heaps with swaps, the part heap
// set up afresh and summed over every slot in each trial, the subtree lists
// by a recursive postorder.
struct plain_heap {
  ivec node{0};
  std::vector<double> key{0.0};
  zx_idx size() const { return static_cast<zx_idx>(node.size()) - 1; }
  void insert(zx_idx s, double f) {
    node.push_back(s);
    key.push_back(f);
    zx_idx i = size();
    while (i > 1 && key[i] > key[i / 2]) {
      std::swap(node[i], node[i / 2]);
      std::swap(key[i], key[i / 2]);
      i /= 2;
    }
  }
  void remove_top() {
    zx_idx m = size();
    node[1] = node[m];
    key[1] = key[m];
    node.pop_back();
    key.pop_back();
    --m;
    zx_idx i = 1;
    while (2 * i <= m) {
      zx_idx j = 2 * i;
      if (j + 1 <= m && key[j + 1] > key[j]) j = j + 1;
      if (key[j] > key[i]) {
        std::swap(node[i], node[j]);
        std::swap(key[i], key[j]);
      }
      i = j;
    }
  }
};

// Part heap (1-based vectors) after a load was added to slot 1.
void plain_part_sift(ivec& part, std::vector<double>& load, zx_idx np) {
  zx_idx i = 1;
  while (2 * i <= np) {
    zx_idx j = 2 * i;
    if (j + 1 <= np && load[j] > load[j + 1]) j = j + 1;
    if (load[i] > load[j]) {
      std::swap(part[i], part[j]);
      std::swap(load[i], load[j]);
    }
    i = j;
  }
}

void postorder_rec(const lb_tree& t, zx_idx s, ivec& out) {
  for (zx_idx c = t.fson[s - 1]; c > 0; c = t.brothr[c - 1]) postorder_rec(t, c, out);
  out.push_back(s);
}

// cvs, when given, receives the cv of every trial in pass order.
lb_out plain_lb(const lb_tree& t, zx_idx npart, double ratio, bool lu, bool mp,
                std::vector<double>* cvs = nullptr) {
  const zx_idx ns = t.ns;
  lb_out o;
  o.sntype.assign(ns, SNTYPE_PLAIN);
  for (zx_idx s = 1; s <= ns; ++s)
    if (lu && t.nchild[s - 1] == 1) o.sntype[s - 1] = SNTYPE_CHAIN;
  o.parthead.assign(npart, 0);
  o.parthead[0] = ns;
  o.rootnext.assign(ns, 0);
  o.snowner.assign(ns, 0);
  if (npart == 1) {
    o.xpart = {1, ns + 1};
    o.xlevel = {1, 0};
    for (zx_idx s = 1; s <= ns; ++s) o.schedord.push_back(s);
    o.lvldist = 1;
    o.nlevel = 0;
  } else {
    o.snowner.assign(ns, -1);
    plain_heap cand;
    zx_idx cur = ns;
    for (;;) {
      if (t.nchild[cur - 1] == 0) break;
      for (zx_idx c = t.fson[cur - 1]; c > 0; c = t.brothr[c - 1]) cand.insert(c, t.flops[c - 1]);
      if (cand.size() == 0) break;  // a child count without children
      plain_heap trial = cand;
      ivec ppart(npart + 1);
      std::vector<double> pload(npart + 1);
      for (zx_idx q = 0; q < npart; ++q) {
        pload[q + 1] = 0.0;
        o.parthead[q] = 0;
        ppart[q + 1] = q;
      }
      while (trial.size() > 0) {
        zx_idx r = trial.node[1];
        double f = trial.key[1];
        zx_idx p = ppart[1];
        o.rootnext[r - 1] = o.parthead[p];
        o.parthead[p] = r;
        pload[1] += f;
        plain_part_sift(ppart, pload, npart);
        trial.remove_top();
      }
      double S = 0.0, Q = 0.0;
      for (zx_idx i = 1; i <= npart; ++i) {
        S += pload[i];
        Q += pload[i] * pload[i];
      }
      double mean = S / npart;
      double var = Q / npart - mean * mean;
      if (var < 0) var = 0;
      double cv = std::sqrt(var) / mean;
      if (cvs) cvs->push_back(cv);
      if (ratio > cv) break;
      cur = cand.node[1];
      cand.remove_top();
    }
    for (zx_idx q = 0; q < npart; ++q) {
      o.xpart.push_back(static_cast<zx_idx>(o.schedord.size()) + 1);
      for (zx_idx r = o.parthead[q]; r > 0; r = o.rootnext[r - 1]) {
        ivec sub;
        postorder_rec(t, r, sub);
        for (zx_idx s : sub) {
          o.schedord.push_back(s);
          o.snowner[s - 1] = q;
        }
      }
    }
    o.xpart.push_back(static_cast<zx_idx>(o.schedord.size()) + 1);
    o.xlevel.push_back(static_cast<zx_idx>(o.schedord.size()) + 1);
    ivec countdown = t.nchild;
    ivec level;
    for (zx_idx q = 0; q < npart; ++q)
      for (zx_idx r = o.parthead[q]; r > 0; r = o.rootnext[r - 1]) {
        zx_idx p = t.parent[r - 1];
        if (p != 0 && --countdown[p - 1] == 0) level.push_back(p);
      }
    ivec levels_sizes;
    while (!level.empty()) {
      for (zx_idx s : level) o.schedord.push_back(s);
      o.xlevel.push_back(static_cast<zx_idx>(o.schedord.size()) + 1);
      levels_sizes.push_back(static_cast<zx_idx>(level.size()));
      ivec next;
      for (zx_idx s : level) {
        zx_idx p = t.parent[s - 1];
        if (p != 0 && --countdown[p - 1] == 0) next.push_back(p);
      }
      level.swap(next);
    }
    o.nlevel = static_cast<zx_idx>(levels_sizes.size());
    if (o.nlevel == 0) {
      o.nlevel = 1;
      o.xlevel = {ns + 1, ns + 1};
      levels_sizes.push_back(0);
    }
    zx_idx first_upper = o.xlevel[0];
    if (mp) {
      o.lvldist = 0;
      for (zx_idx k = 0; k < o.nlevel && o.lvldist == 0; ++k)
        if (levels_sizes[k] < 4 * npart) o.lvldist = k + 1;
      zx_idx deal = 0;
      for (zx_idx k = 0; k < o.nlevel; ++k)
        for (zx_idx pos = o.xlevel[k]; pos < o.xlevel[k + 1]; ++pos) {
          zx_idx s = o.schedord[pos - 1];
          o.rootnext[s - 1] = -1;
          if (k + 1 < o.lvldist) {
            double v = 0.0;
            for (zx_idx u = t.fson[s - 1]; u > 0; u = t.brothr[u - 1]) {
              if (t.flops[u - 1] > v || v == 0.0) o.snowner[s - 1] = o.snowner[u - 1];
              v = t.flops[u - 1];
            }
          } else {
            o.sntype[s - 1] = SNTYPE_DIST;
            o.snowner[s - 1] = deal % npart;
            ++deal;
          }
        }
    } else {
      o.lvldist = o.nlevel + 1;
      for (zx_idx pos = first_upper; pos <= ns; ++pos) {
        o.rootnext[o.schedord[pos - 1] - 1] = -1;
        o.snowner[o.schedord[pos - 1] - 1] = 0;
      }
    }
  }
  o.ldsn.assign(ns, 0);
  o.lensn.assign(ns, 0);
  for (zx_idx s = 1; s <= ns; ++s) o.ldsn[s - 1] = o.lensn[s - 1] = t.xlindx[s] - t.xlindx[s - 1];
  if (lu) {
    for (zx_idx s = ns; s >= 1; --s)
      if (o.sntype[s - 1] == SNTYPE_CHAIN) {
        zx_idx u = t.fson[s - 1];
        o.ldsn[u - 1] = o.lensn[u - 1] = (t.xsuper[u] - t.xsuper[u - 1]) + o.ldsn[s - 1];
      }
    for (zx_idx s = 1; s <= ns; ++s)
      if (o.sntype[s - 1] == SNTYPE_CHAIN) o.ldsn[s - 1] = o.ldsn[t.fson[s - 1] - 1];
  }
  return o;
}

void expect_same(const lb_out& a, const lb_out& b, const std::string& what) {
  EXPECT_EQ(a.parthead, b.parthead) << what;
  EXPECT_EQ(a.rootnext, b.rootnext) << what;
  EXPECT_EQ(a.xpart, b.xpart) << what;
  EXPECT_EQ(a.schedord, b.schedord) << what;
  EXPECT_EQ(a.xlevel, b.xlevel) << what;
  EXPECT_EQ(a.sntype, b.sntype) << what;
  EXPECT_EQ(a.snowner, b.snowner) << what;
  EXPECT_EQ(a.lvldist, b.lvldist) << what;
  EXPECT_EQ(a.nlevel, b.nlevel) << what;
  EXPECT_EQ(a.ldsn, b.ldsn) << what;
  EXPECT_EQ(a.lensn, b.lensn) << what;
}

// ---------------------------------------------------------------------------
// Invariants of a schedule, checked from the outputs alone.
void check_invariants(const lb_tree& t, const lb_out& o, zx_idx npart, double ratio,
                      const std::string& what) {
  SCOPED_TRACE(what);
  const zx_idx ns = t.ns;
  // schedord is a permutation of 1..ns.
  ivec pos(ns + 1, 0);
  for (zx_idx i = 0; i < ns; ++i) {
    zx_idx s = o.schedord[i];
    ASSERT_TRUE(s >= 1 && s <= ns) << s;
    ASSERT_EQ(pos[s], 0) << "twice " << s;
    pos[s] = i + 1;
  }
  for (zx_idx s = 1; s <= ns; ++s) {
    EXPECT_TRUE(o.snowner[s - 1] >= 0 && o.snowner[s - 1] < npart) << s;
    EXPECT_TRUE(o.sntype[s - 1] == SNTYPE_PLAIN || o.sntype[s - 1] == SNTYPE_CHAIN ||
                o.sntype[s - 1] == SNTYPE_DIST);
  }
  ASSERT_EQ(o.xpart[0], 1);
  for (zx_idx q = 0; q < npart; ++q) ASSERT_LE(o.xpart[q], o.xpart[q + 1]);
  const zx_idx first_upper = o.xpart[npart];
  // Subtree sizes and the lowest position inside each subtree.
  ivec size(ns + 1, 1), lo(ns + 1);
  for (zx_idx s = 1; s <= ns; ++s) lo[s] = pos[s];
  for (zx_idx s = 1; s <= ns; ++s) {
    zx_idx p = t.parent[s - 1];
    if (p > 0) {
      size[p] += size[s];
      lo[p] = std::min(lo[p], lo[s]);
    }
  }
  // Each part's segment: owned by the part, closed downward, in postorder
  // (every subtree a contiguous range ending at its root).
  for (zx_idx q = 0; q < npart; ++q)
    for (zx_idx i = o.xpart[q]; i < o.xpart[q + 1]; ++i) {
      zx_idx s = o.schedord[i - 1];
      EXPECT_EQ(o.snowner[s - 1], q) << s;
      EXPECT_NE(o.sntype[s - 1], SNTYPE_DIST) << s;
      for (zx_idx c = t.fson[s - 1]; c > 0; c = t.brothr[c - 1]) {
        EXPECT_TRUE(pos[c] >= o.xpart[q] && pos[c] < pos[s]) << "child " << c << " of " << s;
      }
      EXPECT_EQ(pos[s] - lo[s] + 1, size[s]) << "subtree of " << s << " not contiguous";
    }
  // The roots of the part lists: exactly the part supernodes whose parent is
  // an upper-level supernode; each list enumerates its part's roots.
  ivec listed(ns + 1, 0);
  for (zx_idx q = 0; q < npart; ++q) {
    zx_idx steps = 0;
    for (zx_idx r = o.parthead[q]; r > 0; r = o.rootnext[r - 1]) {
      ASSERT_LE(++steps, ns);
      EXPECT_EQ(o.snowner[r - 1], q);
      EXPECT_LT(pos[r], first_upper);
      listed[r] = 1;
    }
  }
  for (zx_idx s = 1; s <= ns; ++s) {
    bool upper = pos[s] >= first_upper;
    bool root = !upper && (t.parent[s - 1] == 0 || pos[t.parent[s - 1]] >= first_upper);
    EXPECT_EQ(listed[s] == 1, root) << s;
    // rootnext is -1 exactly on the upper-level supernodes.
    EXPECT_EQ(o.rootnext[s - 1] == -1, upper) << s;
    if (!upper && !root) {
      EXPECT_EQ(o.rootnext[s - 1], 0) << s;
    }
  }
  if (npart == 1) {
    EXPECT_EQ(o.nlevel, 0);
    return;
  }
  // Upper levels: start after the parts, end at ns+1, never grow going up,
  // the last holds only the root, parents lie in higher levels.
  ASSERT_GE(o.nlevel, 1);
  ASSERT_EQ(static_cast<zx_idx>(o.xlevel.size()), o.nlevel + 1);
  EXPECT_EQ(o.xlevel[0], first_upper);
  EXPECT_EQ(o.xlevel[o.nlevel], ns + 1);
  ivec level(ns + 1, -1);
  for (zx_idx k = 0; k < o.nlevel; ++k) {
    if (k + 1 < o.nlevel) {
      EXPECT_LE(o.xlevel[k + 2] - o.xlevel[k + 1], o.xlevel[k + 1] - o.xlevel[k]) << k;
      EXPECT_LT(o.xlevel[k], o.xlevel[k + 1]) << k;
    }
    for (zx_idx i = o.xlevel[k]; i < o.xlevel[k + 1]; ++i) level[o.schedord[i - 1]] = k;
  }
  if (ns > 1) {
    EXPECT_EQ(o.xlevel[o.nlevel] - o.xlevel[o.nlevel - 1], 1);
    EXPECT_EQ(o.schedord[ns - 1], ns);
  }
  for (zx_idx s = 1; s <= ns; ++s)
    if (level[s] >= 0 && t.parent[s - 1] > 0) {
      EXPECT_GT(level[t.parent[s - 1]], level[s]) << s;
    }
  // Owners of the upper levels.
  if (ZX_MULTI_PROCESS) {
    ASSERT_TRUE(o.lvldist >= 1 && o.lvldist <= o.nlevel) << o.lvldist;
    for (zx_idx k = 0; k < o.nlevel; ++k) {
      bool narrow = o.xlevel[k + 1] - o.xlevel[k] < 4 * npart;
      EXPECT_EQ(narrow, k + 1 >= o.lvldist) << k;
    }
    zx_idx deal = 0;
    for (zx_idx i = first_upper; i <= ns; ++i) {
      zx_idx s = o.schedord[i - 1];
      if (level[s] + 1 >= o.lvldist) {
        EXPECT_EQ(o.sntype[s - 1], SNTYPE_DIST);
        EXPECT_EQ(o.snowner[s - 1], deal++ % npart);
      } else {
        EXPECT_NE(o.sntype[s - 1], SNTYPE_DIST);
        zx_idx a = t.fson[s - 1], b = a > 0 ? t.brothr[a - 1] : 0;
        zx_idx heavy = (b > 0 && t.flops[b - 1] > t.flops[a - 1]) ? b : a;
        EXPECT_EQ(o.snowner[s - 1], o.snowner[heavy - 1]) << s;
      }
    }
  } else {
    EXPECT_EQ(o.lvldist, o.nlevel + 1);
    for (zx_idx i = first_upper; i <= ns; ++i) EXPECT_EQ(o.snowner[o.schedord[i - 1] - 1], 0);
  }
  // At exit the loads are balanced, or the costliest candidate is a leaf.
  // Loads accumulate in the order of receipt (the lists run the other way).
  if (ns == 1) return;
  std::vector<double> load(npart, 0.0);
  double top = -1.0;
  bool leaf_on_top = false;
  for (zx_idx q = 0; q < npart; ++q) {
    ivec roots;
    for (zx_idx r = o.parthead[q]; r > 0; r = o.rootnext[r - 1]) roots.push_back(r);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) load[q] += t.flops[*it - 1];
    for (zx_idx r : roots) top = std::max(top, t.flops[r - 1]);
  }
  for (zx_idx q = 0; q < npart; ++q)
    for (zx_idx r = o.parthead[q]; r > 0; r = o.rootnext[r - 1])
      if (t.flops[r - 1] == top && t.nchild[r - 1] == 0) leaf_on_top = true;
  double S = 0.0, Q = 0.0;
  for (double l : load) {
    S += l;
    Q += l * l;
  }
  double mean = S / npart, var = std::max(0.0, Q / npart - mean * mean);
  double cv = std::sqrt(var) / mean;
  bool balanced = cv < ratio * (1.0 + 1e-9) + 1e-15;
  EXPECT_TRUE(balanced || leaf_on_top) << "cv " << cv << " ratio " << ratio;
}

// ---------------------------------------------------------------------------
// Hand-checked schedules.
struct lb_expect {
  const char* name;
  ivec parent;
  std::vector<double> own;
  zx_idx npart;
  double ratio;
  bool lu;
  ivec parthead, rootnext, xpart, schedord, xlevel;
  zx_idx nlevel;
  zx_idx lvldist_mp, lvldist_sp;
  ivec sntype_mp, sntype_sp, owner_mp, owner_sp;
};

const std::vector<lb_expect>& expect_table() {
  static const std::vector<lb_expect> cases = {
      // One part: everything in part 0, schedord the identity, no upper level.
      {"one part ll", {2, 4, 4, 0}, {1, 1, 1, 1}, 1, 0.01, false,
       {4}, {0, 0, 0, 0}, {1, 5}, {1, 2, 3, 4}, {1, 0}, 0, 1, 1,
       {2, 2, 2, 2}, {2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"one part lu", {2, 4, 4, 0}, {1, 1, 1, 1}, 1, 0.01, true,
       {4}, {0, 0, 0, 0}, {1, 5}, {1, 2, 3, 4}, {1, 0}, 0, 1, 1,
       {2, 1, 2, 2}, {2, 1, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // One supernode, several parts: part 0 holds it, level 0 is empty.
      {"one supernode", {0}, {3}, 3, 0.01, false,
       {1, 0, 0}, {0}, {1, 2, 2, 2}, {1}, {2, 2}, 1, 1, 2,
       {2}, {2}, {0}, {0}},
      // Two equal children on two parts: one trial, cv = 0.
      {"two equal children", {3, 3, 0}, {2, 2, 1}, 2, 0.01, false,
       {1, 2}, {0, 0, -1}, {1, 2, 3}, {1, 2, 3}, {3, 4}, 1, 1, 2,
       {2, 2, 4}, {2, 2, 2}, {0, 1, 0}, {0, 1, 0}},
      // Part 1 receives 1 then 2: its list is 2, 1 and its subtrees come in
      // that order.
      {"r1 then r2", {3, 3, 5, 5, 0}, {6, 4, 1, 10, 1}, 2, 0.01, false,
       {4, 2}, {0, 1, -1, 0, -1}, {1, 2, 4}, {4, 2, 1, 3, 5}, {4, 5, 6}, 2, 1, 3,
       {2, 2, 4, 2, 4}, {2, 2, 2, 2, 2}, {1, 1, 0, 0, 1}, {1, 1, 0, 0, 0}},
      // Three narrow supernodes on two parts: dealt 0, 1, 0 across levels.
      {"narrow three", {3, 3, 7, 6, 6, 7, 0}, {5, 5, 1, 5, 5, 2, 1}, 2, 0.01, false,
       {4, 1}, {2, 0, -1, 5, 0, -1, -1}, {1, 3, 5}, {4, 5, 1, 2, 6, 3, 7}, {5, 7, 8}, 2, 1, 3,
       {2, 2, 4, 2, 2, 4, 4}, {2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 0, 0, 0, 0},
       {1, 1, 0, 0, 0, 0, 0}},
      // All costs zero: cv is NaN, the loop runs until a leaf is on top; no
      // part load ever exceeds another, so part 0 receives everything.
      {"zero costs", {3, 3, 7, 6, 6, 7, 0}, {0, 0, 0, 0, 0, 0, 0}, 2, 0.3, false,
       {1, 0}, {4, 0, -1, 5, 2, -1, -1}, {1, 5, 5}, {1, 4, 5, 2, 6, 3, 7}, {5, 7, 8}, 2, 1, 3,
       {2, 2, 4, 2, 2, 4, 4}, {2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 0, 0, 0, 0},
       {0, 0, 0, 0, 0, 0, 0}},
      // More parts than subtrees: two loads stay 0, the loop ends when the
      // leaf on top is taken; the last trial stands.
      {"more parts than subtrees", {3, 3, 0}, {2, 2, 1}, 4, 0.01, false,
       {1, 2, 0, 0}, {0, 0, -1}, {1, 2, 3, 3, 3}, {1, 2, 3}, {3, 4}, 1, 1, 2,
       {2, 2, 4}, {2, 2, 2}, {0, 1, 0}, {0, 1, 0}},
      // Costs so small that the squares of the loads and of the mean
      // underflow to 0: the variance is 0 and the first trial passes,
      // although one of two parts stays empty.
      {"tiny costs", {2, 3, 0}, {1e-200, 1e-200, 1.0}, 2, 0.01, false,
       {2, 0}, {0, 0, -1}, {1, 3, 3}, {1, 2, 3}, {3, 4}, 1, 1, 2,
       {2, 2, 4}, {2, 2, 2}, {0, 0, 0}, {0, 0, 0}},
      {"denormal costs", {2, 3, 0}, {5e-324, 5e-324, 1.0}, 2, 0.01, false,
       {2, 0}, {0, 0, -1}, {1, 3, 3}, {1, 2, 3}, {3, 4}, 1, 1, 2,
       {2, 2, 4}, {2, 2, 2}, {0, 0, 0}, {0, 0, 0}},
  };
  return cases;
}

const char* const kPrecs[] = {"rd", "rs", "cd", "cs"};

TEST(LoadBalancer, HandCheckedSchedules) {
  for (const lb_expect& c : expect_table()) {
    lb_tree t = from_parents(c.parent, c.own);
    for (const char* prec : kPrecs) {
      SCOPED_TRACE(std::string(c.name) + " " + prec);
      lb_out o = run_lb(t, c.npart, c.ratio, c.lu, prec);
      EXPECT_EQ(o.parthead, c.parthead);
      EXPECT_EQ(o.rootnext, c.rootnext);
      EXPECT_EQ(o.xpart, c.xpart);
      EXPECT_EQ(o.schedord, c.schedord);
      EXPECT_EQ(o.xlevel, c.xlevel);
      EXPECT_EQ(o.nlevel, c.nlevel);
#if ZX_MULTI_PROCESS
      EXPECT_EQ(o.lvldist, c.lvldist_mp);
      EXPECT_EQ(o.sntype, c.sntype_mp);
      EXPECT_EQ(o.snowner, c.owner_mp);
#else
      EXPECT_EQ(o.lvldist, c.lvldist_sp);
      EXPECT_EQ(o.sntype, c.sntype_sp);
      EXPECT_EQ(o.snowner, c.owner_sp);
#endif
      // Panel rows without chains are the row-list lengths.
      if (!c.lu) {
        for (zx_idx s = 1; s <= t.ns; ++s) {
          EXPECT_EQ(o.ldsn[s - 1], t.xlindx[s] - t.xlindx[s - 1]);
          EXPECT_EQ(o.lensn[s - 1], t.xlindx[s] - t.xlindx[s - 1]);
        }
      }
    }
  }
}

// A NaN threshold never passes the test: the same schedule as threshold 0
// (cv is never below 0), ending with a leaf on top.
TEST(LoadBalancer, NaNThresholdRunsToALeaf) {
  lb_tree t = from_parents({3, 3, 7, 6, 6, 7, 0}, {5, 5, 1, 5, 5, 2, 1});
  for (const char* prec : kPrecs) {
    lb_out a = run_lb(t, 2, kNaN, false, prec);
    lb_out b = run_lb(t, 2, 0.0, false, prec);
    expect_same(a, b, prec);
    check_invariants(t, a, 2, kNaN, prec);
    // The loop went down to the leaves: no supernode with children in a part.
    for (zx_idx i = 1; i < a.xpart[2]; ++i) EXPECT_EQ(t.nchild[a.schedord[i - 1] - 1], 0);
  }
}

// A child count that the child lists do not back (a corrupted tree) leaves
// the refinement loop with an empty candidate heap instead of taking the top
// of it. The last trial stands: none on the first pass (the start values, as
// for a single supernode); with supernode 1 of the chain 1 -> 2 claiming two
// children, the trial that gave 1 to part 0, even though its test could not
// pass.
TEST(LoadBalancer, ChildCountWithoutChildrenEndsTheLoop) {
  struct corrupt_case {
    ivec parent, nchild;
    ivec parthead, xpart, schedord, xlevel, snowner, rootnext;
  };
  const corrupt_case cases[] = {
      {{0}, {2}, {1, 0}, {1, 2, 2}, {1}, {2, 2}, {0}, {0}},
      {{2, 0}, {2, 1}, {1, 0}, {1, 2, 2}, {1, 2}, {2, 3}, {0, 0}, {0, -1}},
  };
  for (const corrupt_case& c : cases) {
    lb_tree t = from_parents(c.parent, std::vector<double>(c.parent.size(), 5.0));
    t.nchild = c.nchild;
    for (const char* prec : kPrecs) {
      SCOPED_TRACE(std::string(prec) + " ns " + std::to_string(t.ns));
      lb_out o = run_lb(t, 2, 0.01, false, prec);
      EXPECT_EQ(o.parthead, c.parthead);
      EXPECT_EQ(o.xpart, c.xpart);
      EXPECT_EQ(o.schedord, c.schedord);
      EXPECT_EQ(o.xlevel, c.xlevel);
      EXPECT_EQ(o.nlevel, 1);
      EXPECT_EQ(o.snowner, c.snowner);
      EXPECT_EQ(o.rootnext, c.rootnext);
      if (prec[1] == 'd') expect_same(o, plain_lb(t, 2, 0.01, false, ZX_MULTI_PROCESS), prec);
    }
  }
}

// Loads 13 and 7 give cv = 0.3 exactly: the double threshold 0.3 is not above
// it, the float threshold 0.3f widened to double is.
TEST(LoadBalancer, SinglePrecisionThresholdIsWidenedFloat) {
  lb_tree t = from_parents({3, 3, 5, 5, 0}, {5, 4, 4, 7, 1});
  for (const char* prec : kPrecs) {
    SCOPED_TRACE(prec);
    bool single = prec[1] == 's';
    lb_out o = run_lb(t, 2, 0.3, false, prec);
    if (single) {
      EXPECT_EQ(o.parthead, (ivec{3, 4}));
      EXPECT_EQ(o.schedord, (ivec{1, 2, 3, 4, 5}));
      EXPECT_EQ(o.xpart, (ivec{1, 4, 5}));
      EXPECT_EQ(o.xlevel, (ivec{5, 6}));
      EXPECT_EQ(o.nlevel, 1);
    } else {
      EXPECT_EQ(o.parthead, (ivec{4, 2}));
      EXPECT_EQ(o.rootnext[1], 1);
      EXPECT_EQ(o.schedord, (ivec{4, 2, 1, 3, 5}));
      EXPECT_EQ(o.xpart, (ivec{1, 2, 4}));
      EXPECT_EQ(o.xlevel, (ivec{4, 5, 6}));
      EXPECT_EQ(o.nlevel, 2);
    }
  }
}

// lu chain t2 <- t1 <- b: b = 3 has two children, t1 = 4 and t2 = 5 one each,
// t2's parent 7 has two. The three share one panel.
TEST(LoadBalancer, LuChainSharesOnePanel) {
  const ivec width = {1, 1, 2, 3, 1, 1, 2}, rows = {3, 3, 6, 5, 4, 2, 2};
  lb_tree t = from_parents({3, 3, 4, 5, 7, 7, 0}, {1, 1, 1, 1, 1, 1, 1}, width, rows);
  for (zx_idx npart : {1, 2}) {
    for (const char* prec : kPrecs) {
      SCOPED_TRACE(std::string(prec) + " npart " + std::to_string(npart));
      lb_out lu = run_lb(t, npart, 0.3, true, prec);
      lb_out ll = run_lb(t, npart, 0.3, false, prec);
      if (npart == 1) {
        EXPECT_EQ(lu.sntype, (ivec{2, 2, 2, 1, 1, 2, 2}));
        EXPECT_EQ(ll.sntype, (ivec{2, 2, 2, 2, 2, 2, 2}));
      }
      if (lu.sntype[3] != SNTYPE_CHAIN || lu.sntype[4] != SNTYPE_CHAIN) continue;
      const zx_i64 panel = 2 + 3 + 4;  // width(b) + width(t1) + rows(t2)
      EXPECT_EQ(lu.ldsn, (lvec{3, 3, panel, panel, panel, 2, 2}));
      EXPECT_EQ(lu.lensn, (lvec{3, 3, panel, 3 + 4, 4, 2, 2}));
      EXPECT_EQ(ll.ldsn, (lvec{3, 3, 6, 5, 4, 2, 2}));
      EXPECT_EQ(ll.lensn, ll.ldsn);
    }
  }
}

// Wide levels in the multi-process build follow the heavier child, the first
// on a tie. A complete tree with equal costs per level and a NaN threshold
// splits every supernode with children; 32 leaves on 2 parts leave two wide
// levels (16 and 8 supernodes) below three narrow ones.
TEST(LoadBalancer, WideLevelsFollowTheHeavierChild) {
  // Complete binary tree of 63 supernodes in postorder: the subtree of a
  // supernode at depth d is a range of 2^(6-d) - 1 numbers ending at it.
  const zx_idx ns = 63;
  ivec parent(ns, 0);
  std::vector<double> own(ns, 1.0);
  std::vector<std::pair<zx_idx, zx_idx>> ranges{{1, ns}};
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    if (lo == hi) continue;
    zx_idx half = (hi - lo) / 2;
    zx_idx c1 = lo + half - 1, c2 = hi - 1;
    parent[c1 - 1] = hi;
    parent[c2 - 1] = hi;
    ranges.push_back({lo, c1});
    ranges.push_back({c1 + 1, c2});
  }
  // The second child of every supernode of level 0 (parents of leaves) is
  // made heavier in half of them.
  lb_tree t0 = from_parents(parent, own);
  for (zx_idx s = 1; s <= ns; ++s) {
    if (t0.nchild[s - 1] == 2 && t0.nchild[t0.fson[s - 1] - 1] == 0 && (s % 3 == 0))
      own[t0.brothr[t0.fson[s - 1] - 1] - 1] = 1.5;
  }
  lb_tree t = from_parents(parent, own);
  for (const char* prec : kPrecs) {
    lb_out o = run_lb(t, 2, kNaN, false, prec);
    check_invariants(t, o, 2, kNaN, prec);
    EXPECT_EQ(o.nlevel, 5);
    EXPECT_EQ(o.xpart[2], 33);
#if ZX_MULTI_PROCESS
    EXPECT_EQ(o.lvldist, 3);
#else
    EXPECT_EQ(o.lvldist, 6);
#endif
    expect_same(o, plain_lb(t, 2, kNaN, false, ZX_MULTI_PROCESS), prec);
  }
}

// ---------------------------------------------------------------------------
// Random trees: the balancer agrees with the plain transcription in every
// output, and the invariants hold.

// Own costs: random reals, small integers (many ties), or the cost formula
// on random widths and list lengths.
lb_tree random_lb_tree(std::mt19937_64& rng, zx_idx ns, double chain, int costs) {
  zxt::tree z = zxt::random_tree(rng, ns, 3, chain);
  ivec width(ns), rows(ns);
  std::vector<double> own(ns);
  std::uniform_real_distribution<double> u(0.5, 100.0);
  for (zx_idx s = 1; s <= ns; ++s) {
    width[s - 1] = z.xsuper[s] - z.xsuper[s - 1];
    rows[s - 1] = width[s - 1] + static_cast<zx_idx>(rng() % 6);
    double w = width[s - 1], m = rows[s - 1] - width[s - 1];
    switch (costs) {
      case 0: own[s - 1] = u(rng); break;
      case 1: own[s - 1] = 1.0 + static_cast<double>(rng() % 2); break;
      case 2: own[s - 1] = ((2 * w * m * m + (w - 1) * 2 * w * m) + w) + m * m; break;
      // Costs outside the contract of positive costs: they only disable
      // the balance test or make it pass early, and the loop still ends.
      case 3: own[s - 1] = (rng() % 17 == 0) ? kNaN : u(rng); break;
      case 4: own[s - 1] = (rng() % 5 == 0) ? -u(rng) : u(rng); break;
      default: own[s - 1] = (rng() % 23 == 0) ? std::numeric_limits<double>::infinity() : 0.0; break;
    }
  }
  lb_tree t = from_parents(z.parent, own, width, rows);
  // The fixture's child order is the one from_parents builds (lower first).
  EXPECT_EQ(t.fson, z.fson);
  EXPECT_EQ(t.brothr, z.brothr);
  return t;
}

// A caterpillar: a spine whose every supernode has a leaf as second child.
lb_tree caterpillar(zx_idx spine) {
  ivec parent;
  std::vector<double> own;
  // Numbering in postorder: leaf 1 is the bottom of the spine; then for each
  // spine step a leaf and the spine supernode above both.
  parent.push_back(0);
  own.push_back(1.0);
  zx_idx below = 1;
  for (zx_idx k = 1; k < spine; ++k) {
    zx_idx leaf = static_cast<zx_idx>(parent.size()) + 1;
    parent.push_back(0);
    own.push_back(2.0);
    zx_idx top = leaf + 1;
    parent.push_back(0);
    own.push_back(3.0);
    parent[below - 1] = top;
    parent[leaf - 1] = top;
    below = top;
  }
  return from_parents(parent, own);
}

TEST(LoadBalancer, RandomTreesAgreeWithPlainTranscription) {
  std::mt19937_64 rng(20261227);
  const zx_idx nparts[] = {1, 2, 3, 4, 7, 16, 64};
  const double ratios[] = {0.01, 0.08, 0.3, kNaN, 0.0};
  int trees = 0;
  for (int it = 0; it < 120; ++it) {
    zx_idx ns = 1 + static_cast<zx_idx>(rng() % (it < 20 ? 8 : 160));
    double chain = (it % 4 == 0) ? 0.85 : 0.3;
    const int costs = (it % 10 < 7) ? it % 3 : 3 + it % 3;
    lb_tree t = random_lb_tree(rng, ns, chain, costs);
    ++trees;
    for (zx_idx npart : nparts) {
      double ratio = ratios[rng() % 5];
      for (bool lu : {false, true}) {
        // rd against the oracle with the double threshold, rs with the float
        // one widened; cd and cs repeat rd and rs.
        for (const char* prec : {"rd", "rs"}) {
          std::string what = "tree " + std::to_string(it) + " ns " + std::to_string(ns) +
                             " npart " + std::to_string(npart) + " ratio " +
                             std::to_string(ratio) + (lu ? " lu " : " ll ") + prec;
          double eff = prec[1] == 's' ? static_cast<double>(static_cast<float>(ratio)) : ratio;
          lb_out o = run_lb(t, npart, ratio, lu, prec);
          expect_same(o, plain_lb(t, npart, eff, lu, ZX_MULTI_PROCESS), what);
          if (costs < 3) check_invariants(t, o, npart, eff, what);
          std::string twin = prec[1] == 's' ? "cs" : "cd";
          expect_same(o, run_lb(t, npart, ratio, lu, twin), what + " twin");
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  EXPECT_EQ(trees, 120);
}

// Thresholds just above and at the cv of each trial, so that one trial
// passes by the least margin or fails by none: a pass that skips its trial
// must never skip one of these. Costs of every scale, down to loads whose
// squares underflow, and many equal costs.
TEST(LoadBalancer, ThresholdsAtTheTrialsCvAgreeWithPlainTranscription) {
  std::mt19937_64 rng(314159);
  for (int it = 0; it < 60; ++it) {
    const zx_idx ns = 2 + static_cast<zx_idx>(rng() % 120);
    zxt::tree z = zxt::random_tree(rng, ns, 3, (it % 3 == 0) ? 0.8 : 0.3);
    std::vector<double> own(ns);
    const int scale = it % 4;
    for (double& v : own) {
      const double frac = 1.0 + static_cast<double>(rng() % 1000) / 1000.0;
      switch (scale) {
        case 0: v = std::ldexp(frac, static_cast<int>(rng() % 600) - 300); break;
        case 1: v = 1.0 + static_cast<double>(rng() % 3); break;
        case 2: v = frac * 1e-165; break;
        default: v = std::ldexp(1.0, -1074 + static_cast<int>(rng() % 60)); break;
      }
    }
    lb_tree t = from_parents(z.parent, own);
    for (zx_idx npart : {2, 3, 5, 16}) {
      std::vector<double> cvs;
      plain_lb(t, npart, 0.0, false, ZX_MULTI_PROCESS, &cvs);
      std::vector<double> ratios;
      for (std::size_t k = 0; k < cvs.size() && ratios.size() < 12; k += 1 + rng() % 3) {
        if (cvs[k] != cvs[k]) continue;
        ratios.push_back(std::nextafter(cvs[k], std::numeric_limits<double>::infinity()));
        ratios.push_back(cvs[k]);
      }
      for (double ratio : ratios) {
        std::string what = "tree " + std::to_string(it) + " npart " + std::to_string(npart) +
                           " ratio " + std::to_string(ratio);
        lb_out o = run_lb(t, npart, ratio, false, "rd");
        expect_same(o, plain_lb(t, npart, ratio, false, ZX_MULTI_PROCESS), what);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(LoadBalancer, CaterpillarsAndChainsAgreeWithPlainTranscription) {
  std::vector<lb_tree> trees;
  trees.push_back(caterpillar(60));
  trees.push_back(caterpillar(1500));
  {
    ivec parent(300);
    for (zx_idx s = 1; s <= 300; ++s) parent[s - 1] = s < 300 ? s + 1 : 0;
    trees.push_back(from_parents(parent, std::vector<double>(300, 1.0)));
  }
  for (const lb_tree& t : trees)
    for (zx_idx npart : {2, 5, 64})
      for (double ratio : {0.01, 0.3})
        for (bool lu : {false, true}) {
          std::string what = "ns " + std::to_string(t.ns) + " npart " + std::to_string(npart);
          lb_out o = run_lb(t, npart, ratio, lu, "rd");
          expect_same(o, plain_lb(t, npart, ratio, lu, ZX_MULTI_PROCESS), what);
          check_invariants(t, o, npart, ratio, what);
        }
}

// Binary assembly trees and costs from the library's own symbolic kernels
// (random graphs in random orderings, narrow supernodes): the shapes and the
// child order the balancer meets in an analysis.
TEST(LoadBalancer, TreesOfTheSymbolicKernels) {
  std::mt19937_64 rng(99);
  for (int it = 0; it < 12; ++it) {
    const zx_idx n = 40 + static_cast<zx_idx>(rng() % 120);
    zxs::graph g = zxs::random_graph(rng, n, 1.0 + static_cast<double>(rng() % 4), it % 3 == 0);
    zxs::partition part = zxs::make_partition(rng, g, 1 + static_cast<zx_idx>(rng() % 3));
    zxs::provisional prov = zxs::run_symbfc(part);
    zxs::sn_tree sn = zxs::run_sndtree(part, prov);
    lb_tree t;
    t.ns = part.nsuper;
    t.parent = sn.parent;
    t.fson = sn.fson;
    t.brothr = sn.brothr;
    t.nchild.assign(t.ns, 0);
    t.xsuper.assign(part.xsuper.begin(), part.xsuper.begin() + t.ns + 1);
    zx_sntree st{};
    st.nsuper = t.ns;
    st.xsuper = t.xsuper.data();
    st.parent = t.parent.data();
    st.fson = t.fson.data();
    st.brothr = t.brothr.data();
    st.nchild = t.nchild.data();
    zx_i64 cnt = 0;
    ivec tmpw(2 * static_cast<std::size_t>(n) + 1);
    ZX_LNAME(count_binary, rd)(&n, prov.xlindx0.data(), prov.lindx0.data(), &st, &cnt, tmpw.data());
    t.xlindx.assign(t.ns + 1, 0);
    ivec lindx(static_cast<std::size_t>(cnt)), colpos(n);
    lvec xlnz(n + 1);
    zx_rowstruct rs{t.xlindx.data(), lindx.data(), colpos.data()};
    zx_lnzlayout lnz{0, xlnz.data(), nullptr};
    zx_panels pn{};
    ZX_LNAME(binary_reassemble, rd)(&n, prov.xlindx0.data(), prov.lindx0.data(), &st, &rs, &pn,
                                    &lnz, tmpw.data(), tmpw.data() + n);
    t.flops.assign(t.ns, 0.0);
    const zx_idx esize = 8;
    ZX_LNAME(count_flop, rd)(&t.ns, &rs, &st, &esize, t.flops.data());
    ASSERT_EQ(t.parent[t.ns - 1], 0);
    for (zx_idx npart : {2, 3, 8})
      for (double ratio : {0.01, 0.3})
        for (bool lu : {false, true}) {
          std::string what = "graph " + std::to_string(it) + " ns " + std::to_string(t.ns) +
                             " npart " + std::to_string(npart) + (lu ? " lu" : " ll");
          lb_out o = run_lb(t, npart, ratio, lu, "rd");
          expect_same(o, plain_lb(t, npart, ratio, lu, ZX_MULTI_PROCESS), what);
          check_invariants(t, o, npart, ratio, what);
        }
  }
}

// ---------------------------------------------------------------------------
// The heaps against the plain ones on random operation sequences, NaN keys
// included: the walk may stop early only while no NaN key has been seen.
bool same_key(double a, double b) { return (a != a && b != b) || a == b; }

TEST(LoadBalancerHeaps, CandidateHeapMatchesPlainHeap) {
  std::mt19937_64 rng(7);
  for (int seq = 0; seq < 400; ++seq) {
    const bool with_nan = seq % 2 == 1;
    plain_heap ref;
    ivec node(64);
    std::vector<double> key(64);
    zx_idx m = 0;
    bool ordered = true;
    for (int op = 0; op < 200; ++op) {
      if (m < 64 && (m == 0 || rng() % 3 != 0)) {
        double f = static_cast<double>(rng() % 4);
        if (with_nan && rng() % 5 == 0) f = kNaN;
        if (f != f) ordered = false;
        zx_idx s = op + 1;
        ref.insert(s, f);
        zx_lb_cand_insert(node.data(), key.data(), m, s, f);
      } else {
        ref.remove_top();
        zx_lb_heap_remove_top(node.data(), key.data(), m, ordered);
      }
      ASSERT_EQ(m, ref.size());
      for (zx_idx i = 0; i < m; ++i) {
        ASSERT_EQ(node[i], ref.node[i + 1]) << "seq " << seq << " op " << op << " slot " << i + 1;
        ASSERT_TRUE(same_key(key[i], ref.key[i + 1]));
      }
    }
  }
}

TEST(LoadBalancerHeaps, PartHeapMatchesPlainHeap) {
  std::mt19937_64 rng(11);
  for (int seq = 0; seq < 300; ++seq) {
    const zx_idx np = 1 + static_cast<zx_idx>(rng() % 40);
    const bool with_nan = seq % 2 == 1;
    ivec ref_part(np + 1), pp(np);
    std::vector<double> ref_load(np + 1, 0.0), pl(np, 0.0);
    for (zx_idx q = 0; q < np; ++q) {
      ref_part[q + 1] = q;
      pp[q] = q;
    }
    bool ordered = true;
    for (int op = 0; op < 150; ++op) {
      double f = static_cast<double>(rng() % 3);
      if (with_nan && rng() % 7 == 0) f = kNaN;
      if (f != f) ordered = false;
      ref_load[1] += f;
      plain_part_sift(ref_part, ref_load, np);
      pl[0] += f;
      zx_lb_part_sift(pp.data(), pl.data(), np, ordered);
      for (zx_idx i = 1; i <= np; ++i) {
        ASSERT_EQ(zx_lb_part_of(pp[i - 1]), ref_part[i]) << "seq " << seq << " op " << op;
        ASSERT_TRUE(same_key(pl[i - 1], ref_load[i]));
      }
    }
    // The touched slots are closed towards slot 1 and restoring them gives
    // back the fresh heap.
    zx_idx seen = 0;
    zx_lb_each_touched(pp.data(), np, [&](zx_idx s) {
      ++seen;
      if (s > 1) {
        EXPECT_LT(pp[s / 2 - 1], 0) << "parent of touched slot " << s;
      }
    });
    zx_lb_each_touched(pp.data(), np, [&](zx_idx s) {
      pp[s - 1] = s - 1;
      pl[s - 1] = 0.0;
    });
    for (zx_idx q = 0; q < np; ++q) {
      EXPECT_EQ(pp[q], q);
      EXPECT_EQ(pl[q], 0.0);
    }
    EXPECT_GE(seen, 1);
  }
}

// ---------------------------------------------------------------------------
// The subtree lister.
struct subtree_case {
  zx_idx root;
  ivec list;
};

TEST(GetSubtree, PostorderWithoutTheRootsBrothers) {
  // 1, 2 -> 3; 4, 5 -> 6; 3, 6 -> 7.
  lb_tree t = from_parents({3, 3, 7, 6, 6, 7, 0}, {1, 1, 1, 1, 1, 1, 1});
  const std::vector<subtree_case> cases = {
      {7, {1, 2, 3, 4, 5, 6, 7}}, {3, {1, 2, 3}}, {6, {4, 5, 6}}, {4, {4}}, {1, {1}}};
  // Heights + 1: 3, 2, 2, 1, 1.
  const ivec stack_size = {3, 2, 2, 1, 1};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const subtree_case& c = cases[i];
#define ZXT_SUBTREE(p, V)                                                                     \
  {                                                                                           \
    ivec list(c.list.size(), kSentinel), stack(stack_size[i], kSentinel);                     \
    zx_idx count = -1;                                                                        \
    ZX_LNAME(get_subtree, p)(&c.root, t.fson.data(), t.brothr.data(), list.data(), &count,   \
                             stack.data());                                                   \
    EXPECT_EQ(count, static_cast<zx_idx>(c.list.size())) << #p << " root " << c.root;        \
    EXPECT_EQ(list, c.list) << #p << " root " << c.root;                                     \
  }
    ZX_FOR_EACH_PREC(ZXT_SUBTREE)
#undef ZXT_SUBTREE
  }
}

// A deep chain is listed without recursion, with a stack of ns entries.
TEST(GetSubtree, DeepChain) {
  const zx_idx ns = 200000;
  ivec fson(ns, 0), brothr(ns, 0);
  for (zx_idx s = 2; s <= ns; ++s) fson[s - 1] = s - 1;
  ivec list(ns), stack(ns);
  zx_idx count = 0;
  zx_get_subtree(ns, fson.data(), brothr.data(), list.data(), count, stack.data());
  ASSERT_EQ(count, ns);
  for (zx_idx i = 0; i < ns; ++i) ASSERT_EQ(list[i], i + 1);
}

}  // namespace
