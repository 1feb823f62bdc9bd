// Minimum degree ordering and the forest postorder: the worked examples as a
// table checked exactly in every precision name, properties on random graphs
// (permutation, dense vertices last, no write beyond the stated room, declined
// calls leave every input as it was), restarts of the mark counter, and the
// fill of the ordering on grids and real matrices against reference figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zx_amd.h"
#include "zx_amd_plain.h"
#include "zx_fill.h"
#include "zx_mtx.h"

namespace {

typedef void (*amd_fn)(const zx_idx*, zx_idx*, zx_idx*, zx_idx*, zx_idx*, zx_idx*, zx_idx*);
typedef void (*postord_fn)(const zx_idx*, const zx_idx*, const zx_idx*, const zx_idx*, zx_idx*,
                           zx_idx*, zx_idx*);
struct prec_fns {
  const char* name;
  amd_fn amd;
  postord_fn postord;
};
#define ZXT_AMD_PREC(p, V) prec_fns{#p, ZX_LNAME(amd, p), ZX_LNAME(postord, p)},
const prec_fns kPrecs[] = {ZX_FOR_EACH_PREC(ZXT_AMD_PREC)};

using zxt::from_lists;
using zxt::graph;
using zxt::grid_graph;

const zx_idx kSentinel = std::numeric_limits<zx_idx>::min() + 12345;
const std::size_t kGuard = 41;

bool guard_intact(const std::vector<zx_idx>& buf, std::size_t used) {
  for (std::size_t i = used; i < buf.size(); ++i)
    if (buf[i] != kSentinel) return false;
  return true;
}

struct amd_result {
  zx_idx flag = -7;
  std::vector<zx_idx> perm, iperm;  // n+1 entries each
  zx_idx max_write = 0;             // highest position of adjncy written
  bool guards = false;              // xadj(n+1) kept, nothing written behind any array
  bool inputs_kept = false;         // xadj, adjncy, perm, iperm as passed
};

// Calls one exported member (or, with a mark limit, the inline kernel) on a
// copy of the graph: adjncy gets exactly the stated room, every array a guard
// region behind it, and the room behind the graph and perm, iperm start out
// as the sentinel.
// fn null and mark_limit 0: the plain transcription. extra > 0: the inline
// kernel given that much room beyond the stated one, as the drivers give it.
amd_result run_amd(amd_fn fn, const graph& g, zx_idx flag_in, zx_i64 mark_limit = 0,
                   zx_idx extra = 0) {
  const zx_idx n = g.n;
  const std::size_t graph_len = g.adj.size();
  const std::size_t room = graph_len + static_cast<std::size_t>(n) + static_cast<std::size_t>(extra);
  std::vector<zx_idx> xadj(static_cast<std::size_t>(n) + 1 + kGuard, kSentinel);
  std::vector<zx_idx> adj(room + kGuard, kSentinel);
  std::vector<zx_idx> perm(static_cast<std::size_t>(n) + 1 + kGuard, kSentinel);
  std::vector<zx_idx> iperm(perm.size(), kSentinel);
  std::vector<zx_idx> work(11 * static_cast<std::size_t>(n) + 12 + kGuard, kSentinel);
  std::copy(g.xadj.begin(), g.xadj.end(), xadj.begin());
  std::copy(g.adj.begin(), g.adj.end(), adj.begin());
  const std::vector<zx_idx> xadj0 = xadj, adj0 = adj, perm0 = perm;
  amd_result r;
  r.flag = flag_in;
  if (extra > 0)
    zx_amd(n, xadj.data(), adj.data(), perm.data(), iperm.data(), work.data(), r.flag,
           std::numeric_limits<zx_idx>::max(), extra);
  else if (mark_limit > 0)
    zx_amd(n, xadj.data(), adj.data(), perm.data(), iperm.data(), work.data(), r.flag, mark_limit);
  else if (!fn)
    zxt::amd_plain(n, xadj.data(), adj.data(), perm.data(), iperm.data(), work.data(), r.flag);
  else
    fn(&n, xadj.data(), adj.data(), perm.data(), iperm.data(), work.data(), &r.flag);
  r.guards = xadj[static_cast<std::size_t>(n)] == xadj0[static_cast<std::size_t>(n)] &&
             guard_intact(xadj, static_cast<std::size_t>(n) + 1) && guard_intact(adj, room) &&
             guard_intact(perm, static_cast<std::size_t>(n) + 1) &&
             guard_intact(iperm, static_cast<std::size_t>(n) + 1) &&
             guard_intact(work, 11 * static_cast<std::size_t>(n) + 12);
  r.inputs_kept = xadj == xadj0 && adj == adj0 && perm == perm0 && iperm == perm0;
  r.max_write = static_cast<zx_idx>(graph_len);
  for (std::size_t p = graph_len; p < room; ++p)
    if (adj[p] != kSentinel) r.max_write = static_cast<zx_idx>(p + 1);
  r.perm.assign(perm.begin(), perm.begin() + n + 1);
  r.iperm.assign(iperm.begin(), iperm.begin() + n + 1);
  return r;
}

// perm is a permutation of 1..n with perm(n+1) = n+1 and iperm its inverse.
::testing::AssertionResult is_ordering(const amd_result& r, zx_idx n) {
  if (r.perm.size() != static_cast<std::size_t>(n) + 1) return ::testing::AssertionFailure() << "size";
  std::vector<char> seen(static_cast<std::size_t>(n) + 2, 0);
  for (zx_idx k = 1; k <= n + 1; ++k) {
    const zx_idx v = r.perm[k - 1];
    if (v < 1 || v > n + 1 || seen[v]) return ::testing::AssertionFailure() << "perm(" << k << ") = " << v;
    seen[v] = 1;
    if (r.iperm[v - 1] != k) return ::testing::AssertionFailure() << "iperm(" << v << ") != " << k;
  }
  if (r.perm[n] != n + 1 || r.iperm[n] != n + 1) return ::testing::AssertionFailure() << "entry n+1";
  return ::testing::AssertionSuccess();
}

std::vector<zx_idx> iota1(zx_idx from, zx_idx to) {
  std::vector<zx_idx> v;
  for (zx_idx i = from; i <= to; ++i) v.push_back(i);
  return v;
}

graph star(zx_idx n) {
  std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
  lists[0] = iota1(2, n);
  for (zx_idx i = 2; i <= n; ++i) lists[static_cast<std::size_t>(i - 1)] = {1};
  return from_lists(lists);
}

graph grid_lists(zx_idx nx, zx_idx ny) { return grid_graph(nx, ny); }

// n vertices, vertex 1 adjacent to 2..k+1, no other edge.
graph hub(zx_idx n, zx_idx k) {
  std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
  lists[0] = iota1(2, k + 1);
  for (zx_idx i = 2; i <= k + 1; ++i) lists[static_cast<std::size_t>(i - 1)] = {1};
  return from_lists(lists);
}

struct amd_case {
  const char* name;
  graph g;
  zx_idx flag_in;
  zx_idx flag_out;
  std::vector<zx_idx> perm;   // empty: not checked (declined calls: must not be written)
  std::vector<zx_idx> iperm;  // empty: not checked
  zx_idx max_write;           // 0: not checked
};

std::vector<amd_case> worked_examples() {
  std::vector<zx_idx> star300 = iota1(2, 300);
  star300.push_back(1);
  star300.push_back(301);
  return {
      {"path", from_lists({{2}, {1, 3}, {2, 4}, {3}}), 0, 0, {1, 2, 4, 3, 5}, {1, 2, 4, 3, 5}, 0},
      {"star", star(5), 0, 0, {2, 3, 4, 5, 1, 6}, {5, 1, 2, 3, 4, 6}, 0},
      {"four_cycle", from_lists({{2, 3}, {1, 4}, {1, 4}, {2, 3}}), 0, 0, {1, 2, 4, 3, 5}, {}, 0},
      {"k4", from_lists({{2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}}), 0, 0, {2, 3, 4, 1, 5},
       {4, 1, 2, 3, 5}, 0},
      {"grid3x3", grid_lists(3, 3), 0, 0, {1, 3, 7, 9, 8, 2, 4, 6, 5, 10},
       {1, 6, 2, 7, 9, 8, 3, 5, 4, 10}, 27},
      {"grid5x5", grid_lists(5, 5), 0, 0, {}, {}, 83},
      {"single_edge", from_lists({{3}, {}, {1}}), 0, 0, {3, 1, 2, 4}, {2, 3, 1, 4}, 0},
      {"star300", star(300), 0, 0, star300, {}, 0},
      {"star300_test_first", star(300), 1, 1, {}, {}, 0},
      {"hub24_test_first", hub(100, 24), 1, 0, {}, {}, 0},
      {"hub23_test_first", hub(100, 23), 1, 1, {}, {}, 0},
      {"empty", graph{0, {1}, {}}, 0, 0, {1}, {1}, 0},
      {"empty_test_first", graph{0, {1}, {}}, 1, 1, {}, {}, 0},
      // any value other than 1 orders
      {"path_flag_7", from_lists({{2}, {1, 3}, {2, 4}, {3}}), 7, 0, {1, 2, 4, 3, 5}, {}, 0},
  };
}

}  // namespace

// Every exported member, and the plain transcription (the oracle of the
// property tests) as well.
TEST(Amd, WorkedExamples) {
  std::vector<std::pair<std::string, amd_fn>> runs;
  for (const prec_fns& pf : kPrecs) runs.push_back({pf.name, pf.amd});
  runs.push_back({"plain", nullptr});
  for (const auto& pf : runs) {
    for (const amd_case& c : worked_examples()) {
      SCOPED_TRACE(pf.first + " " + c.name);
      amd_result r = run_amd(pf.second, c.g, c.flag_in);
      EXPECT_EQ(r.flag, c.flag_out);
      EXPECT_TRUE(r.guards);
      if (r.flag == 1) {
        EXPECT_TRUE(r.inputs_kept);
        continue;
      }
      EXPECT_TRUE(is_ordering(r, c.g.n));
      if (!c.perm.empty()) {
        EXPECT_EQ(r.perm, c.perm);
      }
      if (!c.iperm.empty()) {
        EXPECT_EQ(r.iperm, c.iperm);
      }
      if (c.max_write) {
        EXPECT_EQ(r.max_write, c.max_write);
      }
    }
  }
}

TEST(Amd, DenseThreshold) {
  const std::pair<zx_idx, zx_idx> table[] = {{1, 0},     {10, 9},     {211, 210},  {212, 210},
                                             {256, 240}, {300, 255},  {1000, 465}, {10000, 1500}};
  for (const auto& t : table) EXPECT_EQ(zx_amd_dense(t.first), t.second) << t.first;
  for (zx_idx n = 1; n <= 211; ++n) EXPECT_EQ(zx_amd_dense(n), n - 1) << n;
  EXPECT_EQ(zx_amd_dense(225), 224);
  EXPECT_EQ(zx_amd_dense(226), 225);
  EXPECT_EQ(zx_amd_dense(227), 225);
}

// Below n = 212 only repeated entries make a vertex dense: n = 30, vertex 1
// with 30 entries (dense = 29) is set aside under the virtual root (and test
// first declines); with 29 entries it is ordered.
TEST(Amd, RepeatedEntriesMakeADenseVertex) {
  for (const zx_idx k : {29, 30}) {
    std::vector<std::vector<zx_idx>> lists(30);
    for (zx_idx t = 0; t < k; ++t) {
      const zx_idx v = 2 + t % 29;
      lists[0].push_back(v);
      lists[static_cast<std::size_t>(v - 1)].push_back(1);
    }
    graph g = from_lists(lists);
    amd_result declined = run_amd(kPrecs[0].amd, g, 1);
    amd_result r = run_amd(kPrecs[0].amd, g, 0);
    ASSERT_TRUE(is_ordering(r, 30));
    // Either way the leaves come first, in increasing order, then vertex 1.
    std::vector<zx_idx> want = iota1(2, 30);
    want.push_back(1);
    want.push_back(31);
    EXPECT_EQ(r.perm, want);
    if (k == 30) {
      EXPECT_EQ(declined.flag, 1);
      EXPECT_TRUE(declined.inputs_kept);
    } else {
      EXPECT_EQ(declined.flag, 0);  // 29 entries: longest list above 23, none dense
      EXPECT_EQ(declined.perm, r.perm);
    }
  }
}

namespace {

// Random symmetric graph: m edge draws between distinct vertices; with
// repeats, a drawn edge may come again (both lists get it once more per
// draw); lists are shuffled or left in draw order. A few hub vertices get
// many draws so that dense vertices occur.
graph random_graph(std::mt19937& rng, zx_idx n, zx_idx m, bool repeats, bool shuffle, zx_idx hubs) {
  std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
  std::set<std::pair<zx_idx, zx_idx>> seen;
  std::uniform_int_distribution<zx_idx> pick(1, n);
  auto add = [&](zx_idx a, zx_idx b) {
    if (a == b) return;
    std::pair<zx_idx, zx_idx> key(std::min(a, b), std::max(a, b));
    if (!repeats && !seen.insert(key).second) return;
    lists[static_cast<std::size_t>(a - 1)].push_back(b);
    lists[static_cast<std::size_t>(b - 1)].push_back(a);
  };
  if (n >= 2) {
    for (zx_idx t = 0; t < m; ++t) add(pick(rng), pick(rng));
    for (zx_idx h = 0; h < hubs; ++h) {
      const zx_idx c = pick(rng);
      const zx_idx k = static_cast<zx_idx>(rng() % static_cast<unsigned>(2 * n));
      for (zx_idx t = 0; t < k; ++t) add(c, pick(rng));
    }
  }
  if (shuffle)
    for (auto& l : lists) std::shuffle(l.begin(), l.end(), rng);
  return from_lists(lists);
}

// Vertices set aside as dense: list longer than the threshold (n >= 1).
std::vector<zx_idx> dense_vertices(const graph& g) {
  std::vector<zx_idx> d;
  const zx_idx t = zx_amd_dense(g.n);
  for (zx_idx v = 1; v <= g.n; ++v)
    if (g.xadj[v] - g.xadj[v - 1] > t) d.push_back(v);
  return d;
}

// More room than stated (fewer or no compactions) gives the ordering of the
// plain transcription with the stated room, and writes inside the room.
void expect_same_with_more_room(const graph& g, const amd_result& plain) {
  const zx_idx len = static_cast<zx_idx>(g.adj.size());
  for (zx_idx extra : {zx_idx(1), len / 5 + 1, len + g.n}) {
    amd_result m = run_amd(nullptr, g, 0, 0, extra);
    ASSERT_TRUE(m.guards) << "extra " << extra;
    ASSERT_EQ(m.perm, plain.perm) << "extra " << extra;
    ASSERT_EQ(m.iperm, plain.iperm) << "extra " << extra;
  }
}

void check_random_graph(const graph& g, amd_fn fn) {
  const zx_idx n = g.n;
  amd_result r = run_amd(fn, g, 0);
  ASSERT_EQ(r.flag, 0);
  ASSERT_TRUE(r.guards);
  ASSERT_TRUE(is_ordering(r, n));
  // The kernel gives the ordering of the plain transcription.
  amd_result plain = run_amd(nullptr, g, 0);
  ASSERT_TRUE(plain.guards);
  ASSERT_EQ(r.perm, plain.perm);
  ASSERT_EQ(r.iperm, plain.iperm);
  ASSERT_EQ(r.max_write, plain.max_write);
  // Dense vertices take the positions just before n+1, in increasing order.
  std::vector<zx_idx> d = dense_vertices(g);
  for (std::size_t t = 0; t < d.size(); ++t)
    ASSERT_EQ(r.perm[static_cast<std::size_t>(n) - d.size() + t], d[t]);
  // Test first: declined with every input as it was, or the same ordering.
  amd_result f = run_amd(fn, g, 1);
  ASSERT_TRUE(f.guards);
  zx_idx longest = 0;
  for (zx_idx v = 1; v <= n; ++v) longest = std::max(longest, g.xadj[v] - g.xadj[v - 1]);
  const bool declines = n < 1 || !d.empty() || longest <= 23;
  if (declines) {
    ASSERT_EQ(f.flag, 1);
    ASSERT_TRUE(f.inputs_kept);
  } else {
    ASSERT_EQ(f.flag, 0);
    ASSERT_EQ(f.perm, r.perm);
    ASSERT_EQ(f.iperm, r.iperm);
  }
  // A mark counter restarted often gives the same ordering.
  for (zx_i64 limit : {zx_i64(3), zx_i64(2 * n + 40)}) {
    amd_result s = run_amd(fn, g, 0, limit);
    ASSERT_EQ(s.perm, r.perm) << "mark limit " << limit;
  }
  expect_same_with_more_room(g, plain);
}

}  // namespace

TEST(Amd, RandomGraphs) {
  std::mt19937 rng(20261227);
  int count = 0;
  for (int t = 0; t < 3000; ++t) {
    const zx_idx n = static_cast<zx_idx>(rng() % 70);
    const zx_idx m = n ? static_cast<zx_idx>(rng() % static_cast<unsigned>(4 * n + 1)) : 0;
    const bool repeats = t % 2 == 1;
    const bool shuffle = t % 3 != 0;
    const zx_idx hubs = static_cast<zx_idx>(t % 5 == 0 ? 1 + rng() % 3 : 0);
    graph g = random_graph(rng, n, m, repeats, shuffle, hubs);
    SCOPED_TRACE("graph " + std::to_string(t) + " n " + std::to_string(n));
    check_random_graph(g, kPrecs[static_cast<std::size_t>(t) % 4].amd);
    if (::testing::Test::HasFatalFailure()) return;
    ++count;
  }
  // Larger graphs, where the dense rule applies without repeats.
  for (int t = 0; t < 120; ++t) {
    const zx_idx n = static_cast<zx_idx>(212 + rng() % 700);
    const zx_idx m = static_cast<zx_idx>(n * (1 + rng() % 6));
    graph g = random_graph(rng, n, m, t % 2 == 1, true, static_cast<zx_idx>(rng() % 4));
    SCOPED_TRACE("large graph " + std::to_string(t) + " n " + std::to_string(n));
    check_random_graph(g, kPrecs[static_cast<std::size_t>(t) % 4].amd);
    if (::testing::Test::HasFatalFailure()) return;
    ++count;
  }
  EXPECT_EQ(count, 3120);
}

// A hub whose list sums to more than 2^31 - 1 (2100 neighbours numbered
// above 10^6): the bucket number must still lie in 1..n. Leaves are taken
// in increasing order; the hub, the first root, comes after them, then the
// isolated vertices.
TEST(Amd, BucketSumBeyondThirtyTwoBits) {
  const zx_idx n = 1050000, k = 2100;
  std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
  for (zx_idx v = n - k + 1; v <= n; ++v) {
    lists[0].push_back(v);
    lists[static_cast<std::size_t>(v - 1)].push_back(1);
  }
  graph g = from_lists(lists);
  amd_result r = run_amd(kPrecs[0].amd, g, 0);
  ASSERT_TRUE(r.guards);
  ASSERT_TRUE(is_ordering(r, n));
  std::vector<zx_idx> want = iota1(n - k + 1, n);
  want.push_back(1);
  for (zx_idx v = 2; v <= n - k; ++v) want.push_back(v);
  want.push_back(n + 1);
  EXPECT_TRUE(r.perm == want);
}

// Grids with shuffled numbering and shuffled lists, some with a few long
// rows added: many compactions, on every precision name; the kernel must
// match the plain transcription, including the highest position written.
TEST(Amd, ShuffledGridsMatchThePlainTranscription) {
  std::mt19937 rng(99);
  for (int t = 0; t < 24; ++t) {
    const zx_idx nx = static_cast<zx_idx>(10 + rng() % 30), ny = static_cast<zx_idx>(5 + rng() % 30);
    const zx_idx nz = t % 3 == 0 ? static_cast<zx_idx>(2 + rng() % 6) : 1;
    graph g0 = grid_graph(nx, ny, nz);
    const zx_idx n = g0.n;
    std::vector<zx_idx> relabel = iota1(1, n);
    std::shuffle(relabel.begin(), relabel.end(), rng);
    std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
    for (zx_idx v = 1; v <= n; ++v)
      for (zx_idx p = g0.xadj[v - 1]; p < g0.xadj[v]; ++p)
        lists[static_cast<std::size_t>(relabel[v - 1] - 1)].push_back(relabel[g0.adj[p - 1] - 1]);
    for (int h = 0; h < t % 4; ++h) {  // a long row (dense once over the threshold)
      const zx_idx c = 1 + static_cast<zx_idx>(rng() % n);
      const zx_idx k = static_cast<zx_idx>(rng() % static_cast<unsigned>(n));
      for (zx_idx q = 0; q < k; ++q) {
        const zx_idx u = 1 + static_cast<zx_idx>(rng() % n);
        if (u == c) continue;
        lists[static_cast<std::size_t>(c - 1)].push_back(u);
        lists[static_cast<std::size_t>(u - 1)].push_back(c);
      }
    }
    for (auto& l : lists) std::shuffle(l.begin(), l.end(), rng);
    graph g = from_lists(lists);
    SCOPED_TRACE("grid " + std::to_string(t));
    amd_result r = run_amd(kPrecs[static_cast<std::size_t>(t) % 4].amd, g, 0);
    amd_result plain = run_amd(nullptr, g, 0);
    ASSERT_TRUE(r.guards);
    ASSERT_TRUE(is_ordering(r, n));
    EXPECT_EQ(r.perm, plain.perm);
    EXPECT_EQ(r.max_write, plain.max_write);
    expect_same_with_more_room(g, plain);
  }
}

TEST(Amd, MarkRestartsOnGrids) {
  for (const graph& g : {grid_graph(30, 30), grid_graph(8, 8, 8)}) {
    amd_result r = run_amd(kPrecs[1].amd, g, 0);
    ASSERT_TRUE(is_ordering(r, g.n));
    for (zx_i64 limit : {zx_i64(1), zx_i64(100), zx_i64(4 * g.n)})
      EXPECT_EQ(run_amd(nullptr, g, 0, limit).perm, r.perm) << limit;
  }
}

// ---------------------------------------------------------------------------
// Postorder of a forest.

namespace {

// Plain recursive postorder, the oracle for small forests.
void post_rec(zx_idx x, const std::vector<zx_idx>& fc, const std::vector<zx_idx>& sb,
              std::vector<zx_idx>& out) {
  for (zx_idx c = fc[x - 1]; c > 0; c = sb[c - 1]) post_rec(c, fc, sb, out);
  out.push_back(x);
}

}  // namespace

TEST(Postord, SmallForest) {
  // Roots 3, 4, 7; children of 3: 5 then 1; children of 7: 6; child of 5: 2.
  // "None" is 0 or negative.
  const std::vector<zx_idx> fc = {0, -1, 5, 0, 2, 0, 6};
  const std::vector<zx_idx> sb = {-3, 0, 0, 0, 1, 0, 0};
  const std::vector<zx_idx> par = {3, 5, 0, 0, 3, 7, 0};
  for (const prec_fns& pf : kPrecs) {
    const zx_idx n = 7;
    std::vector<zx_idx> list(n), ilist(n), stack(3);
    pf.postord(&n, fc.data(), sb.data(), par.data(), list.data(), ilist.data(), stack.data());
    EXPECT_EQ(list, (std::vector<zx_idx>{2, 5, 1, 3, 4, 6, 7})) << pf.name;
    for (zx_idx k = 1; k <= n; ++k) EXPECT_EQ(ilist[list[k - 1] - 1], k);
  }
}

TEST(Postord, RandomForestsAndADeepChain) {
  std::mt19937 rng(7);
  for (int t = 0; t < 500; ++t) {
    const zx_idx n = static_cast<zx_idx>(1 + rng() % 60);
    std::vector<zx_idx> par(n), fc(n, 0), sb(n, 0);
    for (zx_idx v = 1; v <= n; ++v) par[v - 1] = (rng() % 4 == 0 || v == n) ? 0 : v + 1 + static_cast<zx_idx>(rng() % (n - v));
    for (zx_idx v = n; v >= 1; --v)  // children in increasing order
      if (par[v - 1]) {
        sb[v - 1] = fc[par[v - 1] - 1];
        fc[par[v - 1] - 1] = v;
      }
    std::vector<zx_idx> want;
    for (zx_idx r = 1; r <= n; ++r)
      if (!par[r - 1]) post_rec(r, fc, sb, want);
    std::vector<zx_idx> list(n), ilist(n), stack(n);
    kPrecs[t % 4].postord(&n, fc.data(), sb.data(), par.data(), list.data(), ilist.data(), stack.data());
    ASSERT_EQ(list, want);
  }
  // A chain of 10^6 nodes: 1 child of 2 child of 3 ...; no recursion.
  const zx_idx n = 1000000;
  std::vector<zx_idx> par(n), fc(n), sb(n, 0), list(n), ilist(n), stack(n);
  for (zx_idx v = 1; v <= n; ++v) {
    par[v - 1] = v < n ? v + 1 : 0;
    fc[v - 1] = v - 1;
  }
  kPrecs[0].postord(&n, fc.data(), sb.data(), par.data(), list.data(), ilist.data(), stack.data());
  for (zx_idx k = 1; k <= n; ++k) ASSERT_EQ(list[k - 1], k);
}

// ---------------------------------------------------------------------------
// Fill of the ordering.

namespace {

// nnz(L), diagonal included and counted as factor_nnz counts it, of two
// orderings of the same graph (sorted lists of pattern + transpose):
// - suitesparse_nnz: SuiteSparse AMD 2.4.6 (Debian libamd2 1:5.12.0+dfsg-2),
//   amd_order with default Control (dense 10, aggressive absorption on),
//   computed once offline; the count matched its Info[AMD_LNZ] + n on every
//   input without dense rows. Ours must stay within 15% of it.
// - own_nnz: this ordering when the figures were recorded. The ordering is
//   fully determined, so any change of it (a faster loop that alters the
//   output, a difference between the builds) shows here.
struct fill_ref {
  const char* name;  // matrix file, or grid
  zx_idx nx, ny, nz;
  std::int64_t suitesparse_nnz;
  std::int64_t own_nnz;
};
const fill_ref kFillRefs[] = {
    {"grid_2d_120", 120, 120, 1, 321309, 310258},
    {"grid_3d_20", 20, 20, 20, 842282, 829141},
    {"west0479.mtx", 0, 0, 0, 15293, 15080},
    {"arc130.mtx", 0, 0, 0, 875, 873},
    {"bcsstk13.mtx", 0, 0, 0, 265942, 262713},
    {"1138_bus.mtx", 0, 0, 0, 3265, 3260},
    {"young1c.mtx", 0, 0, 0, 9198, 9180},
    {"qc324.mtx", 0, 0, 0, 23247, 23247},
    {"mhd1280b.mtx", 0, 0, 0, 12029, 12029},
    {"dwg961a.mtx", 0, 0, 0, 6322, 6051},
    {"GD98_a.mtx", 0, 0, 0, 89, 89},
    {"Tina_AskCal.mtx", 0, 0, 0, 40, 40},
    {"zenios.mtx", 0, 0, 0, 16887, 16811},
    {"hangGlider_2.mtx", 0, 0, 0, 14847, 15105},
    {"bayer10.mtx", 0, 0, 0, 14394323, 14586846},
    {"arrow.mtx", 0, 0, 0, 92999, 92999},
};

}  // namespace

TEST(Amd, FillAgainstReference) {
  std::size_t t = 0;
  for (const fill_ref& f : kFillRefs) {
    SCOPED_TRACE(f.name);
    graph g;
    if (f.nx) {
      g = grid_graph(f.nx, f.ny, f.nz);
    } else {
      if (!zxt::file_exists(zxt::matrix_dir() + "/" + f.name)) GTEST_SKIP() << "no matrix folder";
      g = zxt::matrix_graph(f.name);
    }
    amd_result r = run_amd(kPrecs[t++ % 4].amd, g, 0);
    ASSERT_TRUE(r.guards);
    ASSERT_TRUE(is_ordering(r, g.n));
    const amd_result plain = run_amd(nullptr, g, 0);
    EXPECT_EQ(r.perm, plain.perm);
    expect_same_with_more_room(g, plain);
    const std::int64_t nnz = zxt::factor_nnz(g, r.perm, r.iperm);
    const double ratio = static_cast<double>(nnz) / static_cast<double>(f.suitesparse_nnz);
    EXPECT_LE(ratio, 1.15);
    EXPECT_GE(ratio, 0.85);
    EXPECT_EQ(nnz, f.own_nnz);
  }
}
