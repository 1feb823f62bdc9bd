// METIS binding: the helpers on small tables (repeated neighbours removed in
// place, the check of the returned pair, the status map); the binding against
// stand-in libraries of every behaviour, with the close succeeding and
// failing, and without a library; the real library on a grid, on graphs with
// repeated neighbours and from two threads; and whole analyses with and
// without a library.
//
// A test that needs a given loader search path runs in a child process: the
// loader reads LD_LIBRARY_PATH once, at process start.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zx_analysis_fixture.h"
#include "zx_fill.h"
#include "zx_metis.h"

extern char** environ;

namespace {

// When set, dlclose still closes but reports a failure.
std::atomic<bool> g_close_fails{false};

}  // namespace

// The test executable's own dlclose comes first in the loader's lookup, so
// the binding's close (in the test and in the library) lands here; it closes
// through the next definition and reports what the test asks for.
extern "C" int dlclose(void* handle) noexcept {
  typedef int (*close_fn)(void*);
  static const close_fn next = reinterpret_cast<close_fn>(dlsym(RTLD_NEXT, "dlclose"));
  const int r = next(handle);
  return g_close_fails.load() ? 1 : r;
}

namespace {

// ---------------------------------------------------------------------------
// Child processes.
//
// The parent starts the test binary again with only the current test
// selected, the chosen directory as LD_LIBRARY_PATH (none when empty) and
// ZX_METIS_CHILD = "case:fd". The child confirms on fd that it runs the test,
// then runs the case; its failures are printed by its own GoogleTest and its
// exit status carries them back.

const char kChildVar[] = "ZX_METIS_CHILD";

// The case this process runs as a child, or -1 in the parent.
int child_case() {
  const char* v = std::getenv(kChildVar);
  int c = -1, fd = -1;
  if (v == nullptr || std::sscanf(v, "%d:%d", &c, &fd) != 2) return -1;
  const char ok = 1;
  if (write(fd, &ok, 1) != 1) std::abort();
  // A call that never returns (METIS on a graph with a repeated edge) ends
  // the child instead of holding up the run.
  alarm(120);
  return c;
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

void run_in_child(const std::string& dir, int c) {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  int confirm[2];
  ASSERT_EQ(pipe(confirm), 0);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (!starts_with(*e, "LD_LIBRARY_PATH=") && !starts_with(*e, kChildVar) && !starts_with(*e, "GTEST_"))
      env.push_back(*e);
  if (!dir.empty()) env.push_back("LD_LIBRARY_PATH=" + dir);
  env.push_back(std::string(kChildVar) + "=" + std::to_string(c) + ":" + std::to_string(confirm[1]));
  std::vector<char*> envp, argv;
  for (std::string& s : env) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe", brief = "--gtest_brief=1";
  std::string filt = filter;
  argv = {&exe[0], &filt[0], &brief[0], nullptr};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(confirm[0]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(confirm[1]);
  ASSERT_GT(pid, 0);
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  char buf[8];
  const ssize_t got = read(confirm[0], buf, sizeof buf);
  close(confirm[0]);
  const std::string where = "case " + std::to_string(c) + ", search path '" + dir + "'";
  EXPECT_EQ(got, 1) << "the child did not run the test: " << where;
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0)
      << "child failed: " << where
      << (WIFSIGNALED(ws) ? ", killed by signal " + std::to_string(WTERMSIG(ws)) : std::string());
}

// In the parent: runs the current test in a child with dir on the search
// path and returns false. In the child: true.
bool in_child_with_path(const std::string& dir) {
  if (child_case() >= 0) return true;
  run_in_child(dir, 0);
  return false;
}

std::string fake_dir(const char* name) { return std::string(ZX_FAKE_METIS_DIR) + "/" + name; }

// The trace of a stand-in library (see tests/fake_metis/fake_metis.cpp): a
// pipe whose write end it finds in ZX_FAKE_METIS_TRACE_FD.
struct trace_pipe {
  int rd = -1, wr = -1;
};

trace_pipe open_trace() {
  trace_pipe t;
  int p[2];
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) return t;
  t.rd = p[0];
  t.wr = p[1];
  setenv("ZX_FAKE_METIS_TRACE_FD", std::to_string(t.wr).c_str(), 1);
  return t;
}

std::string close_trace(trace_pipe& t) {
  std::string s;
  char buf[64];
  ssize_t got;
  while ((got = read(t.rd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(got));
  unsetenv("ZX_FAKE_METIS_TRACE_FD");
  close(t.rd);
  close(t.wr);
  return s;
}

// ---------------------------------------------------------------------------
// Graphs and orderings.

// The lists of g with each neighbour kept at its first occurrence, in list
// order: a plain oracle for the removal of repeats.
zxt::graph first_occurrences(const zxt::graph& g) {
  std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(g.n));
  for (zx_idx v = 0; v < g.n; ++v)
    for (zx_idx p = g.xadj[v] - 1; p < g.xadj[v + 1] - 1; ++p) {
      std::vector<zx_idx>& l = lists[static_cast<std::size_t>(v)];
      if (std::find(l.begin(), l.end(), g.adj[p]) == l.end()) l.push_back(g.adj[p]);
    }
  return zxt::from_lists(lists);
}

// g with repeated neighbours: every list followed by its first neighbour
// once more, and every second list stored twice over; its first occurrences
// are g.
zxt::graph with_repeats(const zxt::graph& g) {
  std::vector<std::vector<zx_idx>> lists;
  for (zx_idx v = 0; v < g.n; ++v) {
    std::vector<zx_idx> l(g.adj.begin() + (g.xadj[v] - 1), g.adj.begin() + (g.xadj[v + 1] - 1));
    const std::vector<zx_idx> once = l;
    if (v % 2 == 1) l.insert(l.end(), once.begin(), once.end());
    if (!once.empty()) l.push_back(once[0]);
    lists.push_back(l);
  }
  return zxt::from_lists(lists);
}

// perm(1..n) and iperm(1..n) are permutations of 1..n and inverse to each
// other, checked by sorting: the oracle of the binding's own check.
bool inverse_pair(zx_idx n, const zx_idx* perm, const zx_idx* iperm) {
  std::vector<zx_idx> p(perm, perm + n), q(iperm, iperm + n);
  std::sort(p.begin(), p.end());
  std::sort(q.begin(), q.end());
  for (zx_idx k = 0; k < n; ++k)
    if (p[k] != k + 1 || q[k] != k + 1) return false;
  for (zx_idx k = 0; k < n; ++k)
    if (iperm[perm[k] - 1] != k + 1) return false;
  return true;
}

struct ordered {
  zx_idx status = -1;
  std::vector<zx_idx> perm, iperm;
  zxt::graph copies;  // the graph as the binding left it
};

const zx_idx kJunk = 0x2bad;

// One call of the binding on copies of g, with scratch that starts out dirty.
ordered metis_order(const zxt::graph& g) {
  ordered r;
  r.copies = g;
  r.perm.assign(static_cast<std::size_t>(g.n) + 1, kJunk);
  r.iperm.assign(static_cast<std::size_t>(g.n) + 1, kJunk);
  std::vector<zx_idx> work(static_cast<std::size_t>(g.n), kJunk);
  r.status = zx_metis_order(g.n, r.copies.xadj.data(), r.copies.adj.data(), r.perm.data(), r.iperm.data(),
                            work.data());
  return r;
}

// The pair of a successful call, n entries each.
std::vector<zx_idx> pair_of(const ordered& r) {
  std::vector<zx_idx> v(r.perm.begin(), r.perm.end() - 1);
  v.insert(v.end(), r.iperm.begin(), r.iperm.end() - 1);
  return v;
}

// ---------------------------------------------------------------------------
// Removal of repeated neighbours.

struct unique_case {
  const char* name;
  std::vector<std::vector<zx_idx>> lists;
};

TEST(MetisUniqueLists, KeepsFirstOccurrencesInListOrder) {
  const std::vector<unique_case> cases = {
      {"repeats at both ends and inside", {{3, 2, 3, 4, 2, 3}, {1, 1, 3}, {2, 1, 2, 1}, {1}}},
      {"one neighbour many times", {{2, 2, 2, 2, 2}, {1, 1, 1}}},
      {"repeats only in the last list", {{2}, {1, 3}, {2, 2}}},
      {"empty lists around repeats", {{}, {3, 3, 4}, {}, {2, 2}, {}}},
      {"every list empty", {{}, {}, {}}},
      {"a single vertex", {{}}},
      {"three vertices, edge 1-2 twice", {{2, 2}, {1, 1}, {}}},
  };
  std::mt19937_64 rng(91);
  std::vector<unique_case> all = cases;
  for (int t = 0; t < 40; ++t) {
    const zx_idx n = 1 + static_cast<zx_idx>(rng() % 7);
    unique_case c{"random", {}};
    for (zx_idx v = 0; v < n; ++v) {
      std::vector<zx_idx> l;
      for (int k = static_cast<int>(rng() % 9); k > 0; --k) l.push_back(1 + static_cast<zx_idx>(rng() % n));
      c.lists.push_back(l);
    }
    all.push_back(c);
  }
  for (const unique_case& c : all) {
    const zxt::graph g = zxt::from_lists(c.lists);
    const zxt::graph want = first_occurrences(g);
    zxt::graph h = g;
    h.adj.push_back(kJunk);  // room so that data() is never null
    std::vector<zx_idx> mark(static_cast<std::size_t>(g.n), kJunk);
    zx_metis_unique_lists(g.n, h.xadj.data(), h.adj.data(), mark.data());
    EXPECT_EQ(h.xadj, want.xadj) << c.name;
    const std::vector<zx_idx> kept(h.adj.begin(), h.adj.begin() + (want.xadj[g.n] - 1));
    EXPECT_EQ(kept, want.adj) << c.name;
  }
}

TEST(MetisUniqueLists, GraphWithoutRepeatsKeptByteForByte) {
  std::mt19937_64 rng(17);
  std::vector<zxt::graph> graphs = {zxt::grid_graph(5, 4), zxt::grid_graph(3, 3, 3),
                                    zxt::from_lists({{}, {3}, {2}, {}})};
  for (int t = 0; t < 20; ++t) {
    const zx_idx n = 2 + static_cast<zx_idx>(rng() % 9);
    std::vector<std::vector<zx_idx>> lists(static_cast<std::size_t>(n));
    for (auto& l : lists) {
      for (zx_idx u = 1; u <= n; ++u)
        if (rng() % 3 == 0) l.push_back(u);
      std::shuffle(l.begin(), l.end(), rng);
    }
    graphs.push_back(zxt::from_lists(lists));
  }
  for (const zxt::graph& g : graphs) {
    zxt::graph h = g;
    h.adj.insert(h.adj.end(), 5, kJunk);  // slack behind the lists
    const zxt::graph before = h;
    std::vector<zx_idx> mark(static_cast<std::size_t>(g.n), kJunk);
    zx_metis_unique_lists(g.n, h.xadj.data(), h.adj.data(), mark.data());
    EXPECT_EQ(0, std::memcmp(h.xadj.data(), before.xadj.data(), h.xadj.size() * sizeof(zx_idx)));
    EXPECT_EQ(0, std::memcmp(h.adj.data(), before.adj.data(), h.adj.size() * sizeof(zx_idx)));
  }
}

// ---------------------------------------------------------------------------
// Check of the returned pair and the status map.

// Every pair of arrays of length n <= 3 with entries from -1 to n+1 against
// the sorting oracle.
TEST(MetisInversePair, AgreesWithOracleOnEverySmallPair) {
  for (zx_idx n = 1; n <= 3; ++n) {
    const zx_idx base = n + 3;  // values -1 .. n+1
    zx_idx total = 1;
    for (zx_idx k = 0; k < 2 * n; ++k) total *= base;
    zx_idx accepted = 0;
    for (zx_idx code = 0; code < total; ++code) {
      std::vector<zx_idx> a(static_cast<std::size_t>(2 * n));
      zx_idx c = code;
      for (zx_idx& x : a) {
        x = c % base - 1;
        c /= base;
      }
      const zx_idx* perm = a.data();
      const zx_idx* iperm = a.data() + n;
      const bool want = inverse_pair(n, perm, iperm);
      ASSERT_EQ(zx_metis_inverse_pair(n, perm, iperm), want) << "n " << n << " code " << code;
      accepted += want ? 1 : 0;
    }
    EXPECT_EQ(accepted, n == 1 ? 1 : n == 2 ? 2 : 6);
  }
}

TEST(MetisInversePair, LargePairAndOneSwap) {
  const zx_idx n = 1000;
  std::vector<zx_idx> perm(static_cast<std::size_t>(n)), iperm(static_cast<std::size_t>(n));
  for (zx_idx k = 0; k < n; ++k) perm[k] = k + 1;
  std::shuffle(perm.begin(), perm.end(), std::mt19937_64(5));
  for (zx_idx k = 0; k < n; ++k) iperm[perm[k] - 1] = k + 1;
  EXPECT_TRUE(zx_metis_inverse_pair(n, perm.data(), iperm.data()));
  std::swap(iperm[10], iperm[700]);  // both still permutations, no longer inverse
  EXPECT_FALSE(zx_metis_inverse_pair(n, perm.data(), iperm.data()));
}

TEST(MetisStatus, MapsTheThreeErrorsAndNothingElse) {
  const struct {
    int r;
    zx_idx status;
  } cases[] = {{-3, ERR_NOMEM}, {-2, ERR_METIS_INPUT}, {-4, ERR_METIS}, {1, 0},       {0, 0},
               {-1, 0},         {-5, 0},              {2, 0},          {INT_MIN, 0}, {INT_MAX, 0}};
  for (const auto& c : cases) EXPECT_EQ(zx_metis_status(c.r), c.status) << c.r;
}

// ---------------------------------------------------------------------------
// The binding against stand-in libraries, and without a library.

struct fake_case {
  const char* dir;     // directory under ZX_FAKE_METIS_DIR, or null: no library
  zx_idx status;       // with a close that succeeds
  const char* trace;   // what the library saw: loaded, defaults, ordering, unloaded
  bool reverse_order;  // the library's result is returned
};

const fake_case kFakes[] = {
    {"no_defaults", ERR_METIS_LOAD, "LU", false},
    {"no_nodend", ERR_METIS_LOAD, "LDU", false},
    {"status_m2", ERR_METIS_INPUT, "LDNU", false},
    {"status_m3", ERR_NOMEM, "LDNU", false},
    {"status_m4", ERR_METIS, "LDNU", false},
    {"status_0", ERR_NONE, "LDNU", true},
    {"status_1", ERR_NONE, "LDNU", true},
    {"not_perm", ERR_METIS, "LDNU", false},
    {nullptr, ERR_METIS_LOAD, "", false},
};
const int kFakeCount = sizeof kFakes / sizeof kFakes[0];

// Case c: stand-in c % kFakeCount, with a failing close from kFakeCount on.
// The graph holds repeated neighbours, which every stand-in that orders
// reports if they reach it; the trace also shows the library unloaded on
// every path. A failing close turns only a success into 8.
TEST(MetisBinding, EveryStandInLibraryWithCloseSucceedingAndFailing) {
  const int c = child_case();
  if (c < 0) {
    for (int k = 0; k < 2 * kFakeCount; ++k) {
      const fake_case& f = kFakes[k % kFakeCount];
      run_in_child(f.dir != nullptr ? fake_dir(f.dir) : std::string(), k);
    }
    return;
  }
  const fake_case& f = kFakes[c % kFakeCount];
  const bool close_fails = c >= kFakeCount;
  const zxt::graph g = zxt::grid_graph(4, 3);
  trace_pipe t = open_trace();
  ASSERT_GE(t.rd, 0);
  g_close_fails = close_fails;
  const ordered r = metis_order(with_repeats(g));
  g_close_fails = false;
  EXPECT_EQ(close_trace(t), f.trace);
  const zx_idx want = close_fails && f.status == ERR_NONE ? zx_idx(ERR_METIS_LOAD) : f.status;
  EXPECT_EQ(r.status, want);
  if (f.reverse_order && !close_fails) {
    for (zx_idx k = 1; k <= g.n; ++k) {
      EXPECT_EQ(r.perm[k - 1], g.n + 1 - k);
      EXPECT_EQ(r.iperm[k - 1], g.n + 1 - k);
    }
  }
  EXPECT_EQ(dlopen(ZX_METIS_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// ---------------------------------------------------------------------------
// The real library of the build (from the directory the build provides).

TEST(MetisReal, OrdersGridSameOnSecondCall) {
  if (!in_child_with_path(ZX_METIS_DIR)) return;
  for (const zxt::graph& g : {zxt::grid_graph(6, 5), zxt::grid_graph(3, 4, 3)}) {
    const ordered a = metis_order(g), b = metis_order(g);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_TRUE(inverse_pair(g.n, a.perm.data(), a.iperm.data()));
    EXPECT_EQ(pair_of(a), pair_of(b));
    EXPECT_EQ(a.perm[g.n], kJunk);  // METIS writes n entries of each
    EXPECT_EQ(a.iperm[g.n], kJunk);
    EXPECT_EQ(a.copies.xadj, g.xadj);
    EXPECT_EQ(a.copies.adj, g.adj);
  }
}

// Repeated neighbours are removed from the copies before METIS sees them:
// the call finishes and orders as the graph without the repeats.
TEST(MetisReal, RepeatedNeighboursOrderedAsWithout) {
  if (!in_child_with_path(ZX_METIS_DIR)) return;
  const std::vector<zxt::graph> graphs = {zxt::from_lists({{2}, {1}, {}}), zxt::grid_graph(5, 4),
                                          zxt::grid_graph(2, 3, 4)};
  for (const zxt::graph& g : graphs) {
    const ordered plain = metis_order(g);
    const ordered rep = metis_order(with_repeats(g));
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(rep.status, 0);
    EXPECT_EQ(pair_of(rep), pair_of(plain));
    EXPECT_EQ(rep.copies.xadj, g.xadj);
    const std::vector<zx_idx> kept(rep.copies.adj.begin(), rep.copies.adj.begin() + (g.xadj[g.n] - 1));
    EXPECT_EQ(kept, g.adj);
  }
}

// Two threads order different graphs at the same time, each call opening and
// closing its own handle; every call succeeds with an inverse pair. (The
// orders may differ from those of calls made alone: METIS 5.1 keeps its
// random generator in process-wide state, which calls running at the same
// time share.)
TEST(MetisReal, TwoThreadsOnDifferentGraphs) {
  if (!in_child_with_path(ZX_METIS_DIR)) return;
  const zxt::graph g[2] = {zxt::grid_graph(6, 5), zxt::grid_graph(4, 4, 3)};
  const int rounds = 20;
  int failures[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < rounds; ++k) {
        const ordered r = metis_order(g[i]);
        if (r.status != 0 || !inverse_pair(g[i].n, r.perm.data(), r.iperm.data())) ++failures[i];
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
}

// ---------------------------------------------------------------------------
// Whole analyses.

// The star on n vertices, centre 1. At n = 40 the centre's list of 39
// entries lets the minimum degree kernel order it, and no vertex is dense.
zxt::kmat<double> star(zx_idx n) {
  std::vector<std::vector<zxt::kentry>> rows(static_cast<std::size_t>(n));
  rows[0].push_back({1, double(n), 0});
  for (zx_idx i = 2; i <= n; ++i) {
    rows[0].push_back({i, 1, 0});
    rows[static_cast<std::size_t>(i - 1)] = {{1, 1, 0}, {i, 4, 0}};
  }
  return zxt::make_kmat<double>(rows, 0);
}

enum { GRID, STAR };

struct analysis_case {
  const char* dir;  // stand-in under ZX_FAKE_METIS_DIR, or null: no library
  zx_idx ordering;  // options(3)
  int matrix;
  zx_i64 status;
};

// The grid's lists hold at most 4 entries, so the automatic choice (0)
// declines the minimum degree kernel and needs METIS.
const analysis_case kAnalyses[] = {
    {nullptr, ORDER_METIS, GRID, ERR_METIS_LOAD},
    {nullptr, ORDER_AMD, GRID, 0},
    {nullptr, ORDER_NATURAL, GRID, 0},
    {nullptr, 0, GRID, ERR_METIS_LOAD},
    {nullptr, 0, STAR, 0},
    {"no_nodend", ORDER_METIS, GRID, ERR_METIS_LOAD},
    {"status_0", ORDER_METIS, GRID, 0},
    {"status_0", 0, GRID, 0},
    {"status_m4", ORDER_METIS, GRID, ERR_METIS},
    {"status_m3", 0, GRID, ERR_NOMEM},
    {"status_m2", ORDER_METIS, GRID, ERR_METIS_INPUT},
    {"not_perm", 0, GRID, ERR_METIS},
};

// Every case in lu and ll: the status as the accelerator side receives it
// (a 64-bit value); after a failure the handle holds no work or scratch
// array, after a success the pulled order is an inverse pair.
TEST(MetisAnalysis, StatusesWithAndWithoutLibrary) {
  const int c = child_case();
  if (c < 0) {
    for (int k = 0; k < int(sizeof kAnalyses / sizeof kAnalyses[0]); ++k)
      run_in_child(kAnalyses[k].dir != nullptr ? fake_dir(kAnalyses[k].dir) : std::string(), k);
    return;
  }
  const analysis_case& a = kAnalyses[c];
  const zxt::kmat<double> full = a.matrix == GRID ? zxt::kmat_from_csr<double>(zxt::grid_pattern(7, 6), 0) : star(40);
  for (zxt::kind_t k : {zxt::KIND_LU, zxt::KIND_LL}) {
    const zxt::kmat<double> m = k == zxt::KIND_LU ? full : zxt::lower_triangle(full, 0);
    std::vector<zx_idx> opts = zxt::analysis_options(m.n, 0);
    opts[OPT_ORDERING - 1] = a.ordering;
    std::uint64_t h = 0;
    const zxt::analysis_result r = zxt::run_analysis<double>(k, m, opts, false, &h);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(r.status, a.status) << zxt::kind_name(k);
    const hnd_solver* s = zxt::record(h);
    if (a.status != 0) {
      const zx_wk* w = s->wk;
      EXPECT_TRUE(!w->wk_i1 && !w->wk_i2 && !w->wk_i3 && !w->wk_i4 && !w->wk_i5 && !w->wk_l1 && !w->wk_l2 &&
                  !w->wk_r1 && !w->wk_d1 && !w->wk_tmp->tmpw && !w->wk_tmp->tmpd)
          << zxt::kind_name(k);
      for (int q = 0; q < ZX_WK_COUNT; ++q) EXPECT_EQ(w->bytes[q], 0) << zxt::kind_name(k);
    } else {
      EXPECT_GE(r.params.nsuper(), 1);
      zxt::expect_inverse_pair(r, k, m.n);
    }
    zxt::free_memory(h);
    zxt::finalize(h);
  }
}

}  // namespace
