// Column counts, supernodes, symbolic initialisation and splitting.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zx_chol_ref.h"
#include "zx_mtx.h"
#include "zx_sfinit.h"
#include "zx_sfinit_plain.h"

namespace {

using zxt::iv;
using zxt::ivec;

// Arrays of a symbolic initialisation, laid out as the drivers do: colcnt
// directly after the 7n+4 work entries.
struct sf_run {
  zx_idx n = 0;
  ivec perm, iperm, tmpw, xsuper, snode;
  zx_sntree sn{};
  zx_ordering ord{};
  ivec etpar() const { return ivec(tmpw.begin(), tmpw.begin() + n); }
  ivec colcnt() const { return ivec(tmpw.begin() + 7 * n + 4, tmpw.begin() + 8 * n + 4); }
  ivec xsup() const { return ivec(xsuper.begin(), xsuper.begin() + sn.nsuper + 1); }
  ivec p() const { return ivec(perm.begin(), perm.begin() + n); }
  ivec ip() const { return ivec(iperm.begin(), iperm.begin() + n); }
};

typedef void (*sfinit_fn)(const zx_idx*, const zx_ldu_t<void>*, zx_ordering*, zx_idx*, zx_sntree*,
                          zx_idx*);

// The four precision members; the blocks are the same records in all four.
template <class V> void call_sfinit(const zx_idx* n, const zx_ldu_t<void>* ldu, zx_ordering* o,
                                    zx_idx* c, zx_sntree* s, zx_idx* w);
#define ZX_TEST_SFINIT(p, V)                                                                   \
  template <> void call_sfinit<V>(const zx_idx* n, const zx_ldu_t<void>* ldu, zx_ordering* o, \
                                  zx_idx* c, zx_sntree* s, zx_idx* w) {                      \
    ZX_LNAME(sfinit, p)(n, reinterpret_cast<const zx_ldu_t<V>*>(ldu), o, c, s, w);            \
  }
ZX_FOR_EACH_PREC(ZX_TEST_SFINIT)
const sfinit_fn sfinit_members[4] = {call_sfinit<double>, call_sfinit<float>, call_sfinit<zx_cd>,
                                     call_sfinit<zx_cs>};

sf_run run_sfinit(const zxt::adj_graph& g, const ivec& perm0, sfinit_fn fn = sfinit_members[0]) {
  sf_run r;
  r.n = g.n;
  const std::size_t n = static_cast<std::size_t>(g.n);
  r.perm = perm0;
  r.perm.push_back(-9);
  r.iperm = zxt::inverse_perm(perm0);
  r.iperm.push_back(-9);
  r.tmpw.assign(8 * n + 4 + 3, -1);  // three guard entries after colcnt
  r.xsuper.assign(n + 2, -1);
  r.snode.assign(n + 1, -1);
  r.sn.xsuper = r.xsuper.data();
  r.sn.snode = r.snode.data();
  r.sn.nsuper = -1;
  r.sn.nofsub = -1;
  r.ord.perm = r.perm.data();
  r.ord.iperm = r.iperm.data();
  zx_ldu_t<void> ldu{};
  ldu.ldulen = static_cast<zx_idx>(g.xadj[n] - 1);
  ldu.lduptr = const_cast<zx_idx*>(g.xadj.data());
  ldu.lduind = const_cast<zx_idx*>(g.adjncy.data());
  fn(&r.n, &ldu, &r.ord, r.tmpw.data() + 7 * n + 4, &r.sn, r.tmpw.data());
  return r;
}

// The supernode rule on a tree and counts: column j joins j-1 exactly when
// j is the parent of j-1 and the counts differ by one.
void expect_partition(const sf_run& r, const ivec& parent, const ivec& cnt) {
  const zx_idx n = r.n;
  ivec xs = iv({1});
  std::int64_t sub = cnt[0];
  for (zx_idx j = 2; j <= n; ++j)
    if (!(parent[j - 2] == j && cnt[j - 2] == cnt[j - 1] + 1)) {
      xs.push_back(j);
      sub += cnt[j - 1];
    }
  xs.push_back(n + 1);
  ASSERT_EQ(r.sn.nsuper, static_cast<zx_idx>(xs.size() - 1));
  ASSERT_EQ(r.xsup(), xs);
  ASSERT_EQ(r.sn.nofsub, sub);
  for (zx_idx s = 1; s <= r.sn.nsuper; ++s)
    for (zx_idx j = xs[s - 1]; j < xs[s]; ++j) ASSERT_EQ(r.snode[j - 1], s);
  ASSERT_EQ(r.snode[n], -1);
}

// Two runs wrote the same bytes everywhere: work, colcnt and guards, the
// ordering with its entry n+1, the partition arrays with their guards.
void expect_same_run(const sf_run& r, const sf_run& q) {
  ASSERT_EQ(r.tmpw, q.tmpw);
  ASSERT_EQ(r.perm, q.perm);
  ASSERT_EQ(r.iperm, q.iperm);
  ASSERT_EQ(r.xsuper, q.xsuper);
  ASSERT_EQ(r.snode, q.snode);
  ASSERT_EQ(r.sn.nsuper, q.sn.nsuper);
  ASSERT_EQ(r.sn.nofsub, q.sn.nofsub);
}

// The arrow of order 4: off-diagonal (1,4), (2,4), (3,4).
zxt::adj_graph arrow4() { return zxt::graph_from_pairs(4, {{0, 3}, {1, 3}, {2, 3}}); }

TEST(Sfinit, CountsOfTheArrow) {
  zxt::adj_graph g = arrow4();
  const zx_idx n = 4, adjlen = 6;
  ivec perm = iv({1, 2, 3, 4}), etpar = iv({4, 4, 4, 0}), rowcnt(4), colcnt(4), dset(4), prvlf(4),
       prvnbr(4), level(5), weight(5), fdesc(5), nson(5);
  zx_i64 nlnz = -1;
  ZX_LNAME(fcnthn, rd)(&n, &adjlen, g.xadj.data(), g.adjncy.data(), perm.data(), perm.data(),
                       etpar.data(), rowcnt.data(), colcnt.data(), &nlnz, dset.data(), prvlf.data(),
                       level.data(), weight.data(), fdesc.data(), nson.data(), prvnbr.data());
  EXPECT_EQ(colcnt, iv({2, 2, 2, 1}));
  EXPECT_EQ(rowcnt, iv({1, 1, 1, 4}));
  EXPECT_EQ(nlnz, 7);

  zx_i64 nofsub = -1;
  zx_idx nsuper = -1;
  ivec snode(4), xsuper(5, -1);
  ZX_LNAME(fsup, rd)(&n, etpar.data(), colcnt.data(), &nofsub, &nsuper, snode.data(), xsuper.data());
  EXPECT_EQ(nsuper, 3);
  EXPECT_EQ(xsuper, iv({1, 2, 3, 5, -1}));
  EXPECT_EQ(snode, iv({1, 2, 3, 3}));
  EXPECT_EQ(nofsub, 6);
}

TEST(Sfinit, ArrowThroughEveryPrecision) {
  for (sfinit_fn fn : sfinit_members) {
    sf_run r = run_sfinit(arrow4(), iv({1, 2, 3, 4}), fn);
    EXPECT_EQ(r.p(), iv({3, 2, 1, 4}));
    EXPECT_EQ(r.ip(), iv({3, 2, 1, 4}));
    EXPECT_EQ(r.perm[4], -9);
    EXPECT_EQ(r.colcnt(), iv({2, 2, 2, 1}));
    EXPECT_EQ(r.etpar(), iv({4, 4, 4, 0}));
    EXPECT_EQ(r.sn.nsuper, 3);
    EXPECT_EQ(r.xsup(), iv({1, 2, 3, 5}));
    EXPECT_EQ(ivec(r.snode.begin(), r.snode.begin() + 4), iv({1, 2, 3, 3}));
    EXPECT_EQ(r.sn.nofsub, 6);
    EXPECT_EQ(ivec(r.tmpw.end() - 3, r.tmpw.end()), iv({-1, -1, -1}));
  }
}

TEST(Sfinit, SupernodeTable) {
  struct Case {
    const char* what;
    ivec etpar, colcnt, xsuper;
    long long nofsub;
  } cases[] = {
      {"one column", iv({0}), iv({1}), iv({1, 2}), 1},
      {"two children, counts 2 2 1", iv({3, 3, 0}), iv({2, 2, 1}), iv({1, 2, 4}), 4},
      {"path, counts 3 3 2 1", iv({2, 3, 4, 0}), iv({3, 3, 2, 1}), iv({1, 2, 5}), 6},
      {"counts differ by two", iv({2, 3, 0}), iv({4, 2, 1}), iv({1, 2, 4}), 6},
      {"roots", iv({0, 0, 0}), iv({1, 1, 1}), iv({1, 2, 3, 4}), 3},
      {"counts match but no parent", iv({3, 3, 0}), iv({3, 2, 1}), iv({1, 2, 4}), 5},
      {"sum beyond 32 bits", iv({0, 0, 0}), iv({2000000000, 2000000000, 2000000000}),
       iv({1, 2, 3, 4}), 6000000000LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const zx_idx n = static_cast<zx_idx>(c.etpar.size());
    zx_i64 nofsub = -1;
    zx_idx nsuper = -1;
    ivec snode(n), xsuper(n + 1, -1);
    ZX_LNAME(fsup, rs)(&n, c.etpar.data(), c.colcnt.data(), &nofsub, &nsuper, snode.data(),
                       xsuper.data());
    EXPECT_EQ(nsuper, static_cast<zx_idx>(c.xsuper.size() - 1));
    EXPECT_EQ(ivec(xsuper.begin(), xsuper.begin() + nsuper + 1), c.xsuper);
    EXPECT_EQ(nofsub, c.nofsub);
    for (zx_idx s = 1; s <= nsuper; ++s)
      for (zx_idx j = c.xsuper[s - 1]; j < c.xsuper[s]; ++j) EXPECT_EQ(snode[j - 1], s);
  }
}

TEST(Sfinit, DenseAndDiagonal) {
  for (zx_idx n : {1, 2, 7, 64, 65, 130}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<std::int64_t, std::int64_t>> all;
    for (zx_idx i = 0; i < n; ++i)
      for (zx_idx j = 0; j < i; ++j) all.push_back({i, j});
    std::mt19937_64 rng(n);
    ivec perm0 = zxt::random_perm(n, rng);

    sf_run d = run_sfinit(zxt::graph_from_pairs(n, all), perm0);
    ivec cnt(n), chain(n);
    for (zx_idx j = 1; j <= n; ++j) {
      cnt[j - 1] = n - j + 1;
      chain[j - 1] = j < n ? j + 1 : 0;
    }
    EXPECT_EQ(d.colcnt(), cnt);
    EXPECT_EQ(d.etpar(), chain);
    EXPECT_EQ(d.sn.nsuper, 1);
    EXPECT_EQ(d.xsup(), iv({1, n + 1}));
    EXPECT_EQ(d.sn.nofsub, n);
    EXPECT_EQ(d.p(), perm0);  // a path is already in postorder

    // Dense through the counts directly: nlnz = n(n+1)/2.
    zxt::adj_graph g = zxt::graph_from_pairs(n, all);
    ivec id(n), rowcnt(n), colcnt(n), w1(n), w2(n), w3(n), l(n + 1), w(n + 1), f(n + 1), s(n + 1);
    for (zx_idx j = 0; j < n; ++j) id[j] = j + 1;
    zx_i64 nlnz = 0;
    const zx_idx adjlen = 0;
    ZX_LNAME(fcnthn, cd)(&n, &adjlen, g.xadj.data(), g.adjncy.data(), id.data(), id.data(),
                         chain.data(), rowcnt.data(), colcnt.data(), &nlnz, w1.data(), w2.data(),
                         l.data(), w.data(), f.data(), s.data(), w3.data());
    EXPECT_EQ(nlnz, static_cast<zx_i64>(n) * (n + 1) / 2);
    EXPECT_EQ(colcnt, cnt);

    sf_run e = run_sfinit(zxt::graph_from_pairs(n, {}), perm0);
    EXPECT_EQ(e.colcnt(), ivec(n, 1));
    EXPECT_EQ(e.etpar(), ivec(n, 0));
    EXPECT_EQ(e.sn.nsuper, n);
    EXPECT_EQ(e.sn.nofsub, n);
    EXPECT_EQ(e.p(), perm0);  // reversed by each postorder, so back in place
  }
}

// n < 1: only the empty partition is written.
TEST(Sfinit, EmptyMatrix) {
  const zx_idx zero = 0;
  ivec xadj = iv({1}), adjncy = iv({0}), perm = iv({-3, -3}), iperm = perm, work(8, -3),
       xsuper(3, -3), snode(2, -3);
  zx_sntree sn{};
  sn.nsuper = -1;
  sn.nofsub = -1;
  sn.xsuper = xsuper.data();
  sn.snode = snode.data();
  zx_ordering ord{};
  ord.perm = perm.data();
  ord.iperm = iperm.data();
  zx_ldu_t<double> ldu{};
  ldu.lduptr = xadj.data();
  ldu.lduind = adjncy.data();
  ZX_LNAME(sfinit, rd)(&zero, &ldu, &ord, work.data() + 4, &sn, work.data());
  EXPECT_EQ(sn.nsuper, 0);
  EXPECT_EQ(sn.nofsub, 0);
  EXPECT_EQ(xsuper, iv({1, -3, -3}));
  EXPECT_EQ(work, ivec(8, -3));
  EXPECT_EQ(perm, iv({-3, -3}));
  EXPECT_EQ(iperm, iv({-3, -3}));
  EXPECT_EQ(snode, iv({-3, -3}));

  zx_i64 nofsub = -1;
  zx_idx nsuper = -1;
  xsuper.assign(3, -3);
  ZX_LNAME(fsup, rd)(&zero, work.data(), work.data(), &nofsub, &nsuper, snode.data(), xsuper.data());
  EXPECT_EQ(nsuper, 0);
  EXPECT_EQ(nofsub, 0);
  EXPECT_EQ(xsuper, iv({1, -3, -3}));
  EXPECT_EQ(snode, iv({-3, -3}));

  zx_i64 nlnz = -1;
  ivec l(1, -3), f(1, -3), s(1, -3);
  ZX_LNAME(fcnthn, rd)(&zero, &zero, xadj.data(), adjncy.data(), perm.data(), iperm.data(),
                       work.data(), work.data(), work.data(), &nlnz, work.data(), work.data(),
                       l.data(), work.data(), f.data(), s.data(), work.data());
  EXPECT_EQ(nlnz, 0);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(s[0], 0);
}

// Splitting: per case the partition, counts and width limit before, and the
// blocks after.
TEST(Sfinit, SplittingTable) {
  struct Case {
    const char* what;
    zx_idx n, maxw;
    ivec xsuper, colcnt, newxsup, newlen;
    long long nofsub;
  } cases[] = {
      {"200 columns", 200, 96, iv({1, 201}), iv({200}), iv({1, 97, 193, 201}), iv({200, 104, 8}), 312},
      {"192 columns", 192, 96, iv({1, 193}), iv({192}), iv({1, 97, 193}), iv({192, 96}), 288},
      {"exactly maxw", 96, 96, iv({1, 97}), iv({100}), iv({1, 97}), iv({100}), 100},
      {"nothing wide", 10, 4, iv({1, 3, 7, 8, 11}), iv({5, 6, 2, 3}), iv({1, 3, 7, 8, 11}),
       iv({5, 6, 2, 3}), 16},
      {"sum beyond 32 bits", 200, 96, iv({1, 2, 201}), iv({2000000000, 1999999999}),
       iv({1, 2, 98, 194, 201}), iv({2000000000, 1999999999, 1999999903, 1999999807}),
       7999999709LL},
      {"mixed", 12, 3, iv({1, 2, 9, 13}), iv({9, 10, 4}), iv({1, 2, 5, 8, 9, 12, 13}),
       iv({9, 10, 7, 4, 4, 1}), 35},
      {"width one", 5, 1, iv({1, 4, 6}), iv({4, 2}), iv({1, 2, 3, 4, 5, 6}), iv({4, 3, 2, 2, 1}), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ivec xsuper = c.xsuper;
    zx_sntree sn{};
    sn.nsuper = static_cast<zx_idx>(c.xsuper.size() - 1);
    sn.nofsub = -1;
    sn.xsuper = xsuper.data();
    ivec newxsup(c.n + 1, -1), newlen(c.n, -1);
    ZX_LNAME(snpart, rd)(&c.n, c.colcnt.data(), &c.maxw, &sn, newxsup.data(), newlen.data());
    EXPECT_EQ(sn.nsuper, static_cast<zx_idx>(c.newlen.size()));
    EXPECT_EQ(sn.nofsub, c.nofsub);
    EXPECT_EQ(ivec(newxsup.begin(), newxsup.begin() + sn.nsuper + 1), c.newxsup);
    EXPECT_EQ(ivec(newlen.begin(), newlen.begin() + sn.nsuper), c.newlen);
    EXPECT_EQ(xsuper, c.xsuper);  // not written
  }
}

TEST(Sfinit, SplittingEdges) {
  // No supernode: newxsup(1) = n+1.
  const zx_idx n = 6, maxw = 2;
  ivec xsuper = iv({1}), colcnt = iv({0}), newxsup(n + 1, -1), newlen(n, -1);
  zx_sntree sn{};
  sn.nsuper = 0;
  sn.nofsub = 99;
  sn.xsuper = xsuper.data();
  ZX_LNAME(snpart, rd)(&n, colcnt.data(), &maxw, &sn, newxsup.data(), newlen.data());
  EXPECT_EQ(sn.nsuper, 0);
  EXPECT_EQ(sn.nofsub, 0);
  EXPECT_EQ(newxsup[0], n + 1);
  EXPECT_EQ(newlen, ivec(n, -1));

  // The drivers' placement: lengths from entry n+1 of the same array. When
  // every block is one column wide the last start (n+1) is written last,
  // over the first length.
  const zx_idx one = 1;
  ivec xs = iv({1, 4, 7}), cnt = iv({5, 3}), tmpw(2 * n + 1, -1);
  sn.nsuper = 2;
  sn.xsuper = xs.data();
  ZX_LNAME(snpart, cs)(&n, cnt.data(), &one, &sn, tmpw.data(), tmpw.data() + n);
  EXPECT_EQ(sn.nsuper, 6);
  EXPECT_EQ(sn.nofsub, 5 + 4 + 3 + 3 + 2 + 1);
  EXPECT_EQ(tmpw, iv({1, 2, 3, 4, 5, 6, 7, 4, 3, 3, 2, 1, -1}));
}

// Random graphs against the dense symbolic factorization: the tree and every
// count in the final ordering, the two postorders, the supernode rule, and
// nothing changed by repeated neighbours or self-entries.
TEST(Sfinit, MatchesDenseFactorization) {
  std::mt19937_64 rng(2026);
  for (int trial = 0; trial < 2000; ++trial) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % (trial < 1900 ? 60 : 300));
    const std::int64_t m = static_cast<std::int64_t>(rng() % (4 * n + 1));
    auto pairs = zxt::random_pairs(n, m, rng, true);
    zxt::adj_graph clean = zxt::graph_from_pairs(n, pairs, false);
    zxt::adj_graph noisy = zxt::graph_from_pairs(n, pairs, true);
    ivec perm0 = zxt::random_perm(n, rng);
    sf_run r = run_sfinit(clean, perm0, sfinit_members[trial % 4]);

    ASSERT_EQ(r.ip(), zxt::inverse_perm(r.p()));
    ASSERT_EQ(r.perm[n], -9);
    ASSERT_EQ(r.iperm[n], -9);
    zxt::chol_ref ref = zxt::dense_cholesky(clean, r.p());
    ASSERT_EQ(r.etpar(), ref.parent);
    ASSERT_EQ(r.colcnt(), ref.colcnt);
    ASSERT_EQ(zxt::dense_cholesky(clean, perm0).nlnz, ref.nlnz);  // an equivalent ordering
    // postordered: every subtree a consecutive range ending at its root,
    // and each node's last child has the largest count of its siblings
    ivec first(n);
    for (zx_idx j = 1; j <= n; ++j) first[j - 1] = j;
    for (zx_idx j = 1; j <= n; ++j) {
      zx_idx p = ref.parent[j - 1];
      if (p == 0) continue;
      ASSERT_GT(p, j);
      first[p - 1] = std::min(first[p - 1], first[j - 1]);
    }
    for (zx_idx j = 1; j <= n; ++j)
      for (zx_idx k = first[j - 1]; k < j; ++k) {
        zx_idx a = k;
        while (a != 0 && a < j) a = ref.parent[a - 1];
        ASSERT_EQ(a, j);
      }
    for (zx_idx p = 2; p <= n; ++p) {
      zx_idx best = 0;
      bool any = false;
      for (zx_idx c = 1; c < p; ++c)
        if (ref.parent[c - 1] == p) {
          best = std::max(best, ref.colcnt[c - 1]);
          any = true;
        }
      if (any) {
        ASSERT_EQ(ref.colcnt[p - 2], best);
      }
    }
    expect_partition(r, ref.parent, ref.colcnt);
    ASSERT_EQ(ivec(r.tmpw.end() - 3, r.tmpw.end()), iv({-1, -1, -1}));

    ASSERT_NO_FATAL_FAILURE(
        expect_same_run(run_sfinit(noisy, perm0, sfinit_members[(trial + 1) % 4]), r));
  }
}

void plain_sfinit(const zx_idx* n, const zx_ldu_t<void>* ldu, zx_ordering* o, zx_idx* c,
                  zx_sntree* s, zx_idx* w) {
  zxt_plain::sfinit<void>(*n, ldu, o, c, s, w);
}

zxt::adj_graph graph_of(const zxt::csr& a) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::int64_t i = 0; i < a.n; ++i)
    for (std::int64_t q = a.ptr[i]; q < a.ptr[i + 1]; ++q)
      if (a.ind[q] > i) pairs.push_back({i, a.ind[q]});
  return zxt::graph_from_pairs(a.n, pairs, false);
}

// The complete graph on the first k of n vertices, without the edges listed.
zxt::adj_graph clique(std::int64_t n, std::int64_t k, std::int64_t dropped) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (std::int64_t a = 0; a < k; ++a)
    for (std::int64_t b = a + 1; b < k; ++b)
      if (static_cast<std::int64_t>(pairs.size()) < k * (k - 1) / 2 - dropped)
        pairs.push_back({a, b});
  return zxt::graph_from_pairs(n, pairs, false);
}

// Every array the symbolic initialisation writes, byte for byte against the
// plain transcription: the whole work array with colcnt and its guards, the
// ordering with its entry n+1, both partition arrays with their guards. The
// graphs range from those whose lower and higher lists fit into the spare
// entries to those read in place (a clique whose lower entries are 3n+3,
// then 3n+4).
TEST(Sfinit, MatchesPlainTranscription) {
  std::mt19937_64 rng(77);
  int calls = 0;
  auto check = [&](const zxt::adj_graph& g, const ivec& perm0) {
    expect_same_run(run_sfinit(g, perm0, sfinit_members[calls++ % 4]),
                    run_sfinit(g, perm0, plain_sfinit));
  };
  auto natural = [](zx_idx n) {
    ivec p(static_cast<std::size_t>(n));
    for (zx_idx i = 0; i < n; ++i) p[i] = i + 1;
    return p;
  };
  for (int trial = 0; trial < 1500; ++trial) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % (trial < 1400 ? 80 : 400));
    const std::int64_t m = static_cast<std::int64_t>(rng() % (8 * n + 1));
    zxt::adj_graph g = zxt::graph_from_pairs(n, zxt::random_pairs(n, m, rng, trial % 2), trial % 2);
    ASSERT_NO_FATAL_FAILURE(check(g, zxt::random_perm(n, rng)));
  }
  const zxt::adj_graph grids[] = {graph_of(zxt::grid_pattern(30, 30)),
                                  graph_of(zxt::grid_pattern(10, 10, 10)),
                                  graph_of(zxt::grid_pattern(12, 9, 7))};
  for (const zxt::adj_graph& g : grids) {
    ASSERT_NO_FATAL_FAILURE(check(g, natural(g.n)));
    ASSERT_NO_FATAL_FAILURE(check(g, zxt::random_perm(g.n, rng)));
  }
  for (std::int64_t dropped : {0, 1}) {
    ASSERT_NO_FATAL_FAILURE(check(clique(11, 9, dropped), zxt::random_perm(11, rng)));
    ASSERT_NO_FATAL_FAILURE(check(clique(8, 8, dropped), zxt::random_perm(8, rng)));
  }
  ASSERT_NO_FATAL_FAILURE(check(clique(60, 60, 0), natural(60)));
  // A repeated neighbour listed six or seven times by the first of five
  // vertices: its higher list fits only the last block, then none.
  for (int reps : {6, 7}) {
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs(static_cast<std::size_t>(reps),
                                                             {0, 1});
    pairs.push_back({2, 3});
    pairs.push_back({3, 4});
    ASSERT_NO_FATAL_FAILURE(check(zxt::graph_from_pairs(5, pairs, true), natural(5)));
  }
}

// The counts alone, on a postordered tree, against the dense factorization
// (row counts and nlnz included).
TEST(Sfinit, RowAndColumnCountsMatchDenseFactorization) {
  std::mt19937_64 rng(99);
  for (int trial = 0; trial < 400; ++trial) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(rng() % 120);
    auto pairs = zxt::random_pairs(n, static_cast<std::int64_t>(rng() % (3 * n + 1)), rng, true);
    zxt::adj_graph g = zxt::graph_from_pairs(n, pairs, true);
    const zx_idx nn = static_cast<zx_idx>(n);
    ivec perm = zxt::random_perm(n, rng), iperm = zxt::inverse_perm(perm);
    ivec etpar(n), fson(n), brothr(n), invpos(n);
    ZX_LNAME(etordr, rs)(&nn, g.xadj.data(), g.adjncy.data(), perm.data(), iperm.data(),
                         etpar.data(), fson.data(), brothr.data(), invpos.data());
    zxt::chol_ref ref = zxt::dense_cholesky(g, perm);
    ASSERT_EQ(etpar, ref.parent);
    ivec rowcnt(n), colcnt(n), dset(n), prvlf(n), prvnbr(n), level(n + 1), weight(n + 1),
        fdesc(n + 1), nson(n + 1);
    zx_i64 nlnz = -1;
    const zx_idx adjlen = -1;
    ZX_LNAME(fcnthn, cs)(&nn, &adjlen, g.xadj.data(), g.adjncy.data(), perm.data(), iperm.data(),
                         etpar.data(), rowcnt.data(), colcnt.data(), &nlnz, dset.data(),
                         prvlf.data(), level.data(), weight.data(), fdesc.data(), nson.data(),
                         prvnbr.data());
    ASSERT_EQ(colcnt, ref.colcnt);
    ASSERT_EQ(rowcnt, ref.rowcnt);
    ASSERT_EQ(nlnz, ref.nlnz);
  }
}

// Matrices of the shared collection with the identity ordering: checked
// against the dense factorization where the order allows, otherwise by the
// structural relations of trees and counts.
TEST(Sfinit, RealMatrices) {
  std::vector<std::string> names = zxt::matrix_names();
  if (names.empty()) GTEST_SKIP() << "no matrix folder";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    zxt::mtx_file m = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
    ASSERT_TRUE(m.ok);
    const std::int64_t n = m.nrows;
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    for (const zxt::mtx_entry& e : zxt::full_entries(m)) pairs.push_back({e.row, e.col});
    zxt::adj_graph g = zxt::graph_from_pairs(n, pairs, false);
    ivec ident(n);
    for (std::int64_t i = 0; i < n; ++i) ident[i] = static_cast<zx_idx>(i + 1);
    sf_run r = run_sfinit(g, ident);
    ASSERT_EQ(r.ip(), zxt::inverse_perm(r.p()));
    ivec par = r.etpar(), cnt = r.colcnt();
    if (n <= 3000) {
      zxt::chol_ref ref = zxt::dense_cholesky(g, r.p());
      ASSERT_EQ(par, ref.parent);
      ASSERT_EQ(cnt, ref.colcnt);
    } else {
      // struct(L_j) minus j lies in struct(L_parent(j)); a root's column
      // has no row below it.
      for (std::int64_t j = 1; j <= n; ++j) {
        zx_idx p = par[j - 1];
        ASSERT_GE(cnt[j - 1], 1);
        if (p == 0) {
          ASSERT_EQ(cnt[j - 1], 1);
          continue;
        }
        ASSERT_GT(p, j);
        ASSERT_LE(cnt[j - 1] - 1, cnt[p - 1]);
      }
      std::int64_t nlnz = 0;
      for (zx_idx c : cnt) nlnz += c;
      if (nlnz <= 50000000) {
        // Row by row: row i of the factor is the union of the tree paths
        // from its lower neighbours up to i. Every neighbour must reach i
        // (i is its ancestor), every parent must be reached from its own
        // row (it is a row of the child's column), and the rows found per
        // column must equal the counts.
        ivec found(n, 1), mark(n, 0);
        std::vector<char> parent_seen(n, 0);
        const ivec ip = r.ip();
        for (std::int64_t i = 1; i <= n; ++i) {
          const zx_idx u = r.perm[i - 1];
          mark[i - 1] = static_cast<zx_idx>(i);
          for (zx_idx k = g.xadj[u - 1]; k < g.xadj[u]; ++k) {
            zx_idx j = ip[g.adjncy[k - 1] - 1];
            if (j >= i) continue;
            while (mark[j - 1] != i) {
              mark[j - 1] = static_cast<zx_idx>(i);
              found[j - 1] += 1;
              if (par[j - 1] == i) parent_seen[j - 1] = 1;
              j = par[j - 1];
              ASSERT_TRUE(j != 0 && j <= i) << "row " << i << " is no ancestor";
            }
          }
        }
        ASSERT_EQ(found, cnt);
        for (std::int64_t j = 1; j <= n; ++j) {
          if (par[j - 1] == 0) continue;
          ASSERT_TRUE(parent_seen[j - 1]) << j;
        }
      }
    }
    expect_partition(r, par, cnt);
  }
}

}  // namespace
