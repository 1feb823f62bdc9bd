// Bottleneck matching against SuperLU's MC64-based dldperm with job 2
// (maximise the smallest diagonal entry): time per matrix, the time ratio and
// both bottleneck values. Unsymmetric matrices of the matrix folder and a
// generated unsymmetric matrix of 10^6 rows.
//
// Some SuperLU builds leave MC64 out and abort in dldperm; a forked probe
// finds out first. Either way the bottleneck is also found by a threshold
// search over the sorted magnitudes with SuiteSparse's btf_maxtrans
// (structural maximum matching) as a second reference, timed as well.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "../kernels/zx_gesp_bm.h"
#include "zx_mtx.h"
#include "btf.h"

extern "C" int dldperm(int job, int n, int nnz, int colptr[], int adjncy[], double nzval[], int* perm, double u[],
                       double v[]);

namespace {

struct csr32 {
  int n = 0;
  std::vector<int> ptr, ind;
  std::vector<double> val;
};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Smallest magnitude of a matching given as column -> row (or row -> column)
// for list-major storage; -1 when it is not a matching of stored entries.
double bottleneck_of(const csr32& a, const std::vector<int>& match_of_list) {
  double low = INFINITY;
  for (int i = 0; i < a.n; ++i) {
    int j = match_of_list[i];
    double best = -1;
    for (int p = a.ptr[i]; p < a.ptr[i + 1]; ++p)
      if (a.ind[p] == j) best = std::max(best, std::fabs(a.val[p]));
    if (best < 0) return -1;
    low = std::min(low, best);
  }
  return low;
}

// Does dldperm run here? A child process calls it on a 2 x 2 matrix.
bool dldperm_available() {
  pid_t pid = fork();
  if (pid == 0) {
    int ptr[3] = {0, 1, 2}, ind[2] = {0, 1}, perm[2];
    double val[2] = {1, 2}, u[2], v[2];
    dup2(open("/dev/null", 1), 2);
    dldperm(2, 2, 2, ptr, ind, val, perm, u, v);
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Bottleneck value by threshold search: the largest magnitude t such that the
// entries of magnitude >= t hold a perfect matching (btf_maxtrans).
double threshold_btf(const csr32& a, double& seconds) {
  double t0 = now();
  int n = a.n;
  std::vector<double> mags;
  for (double v : a.val)
    if (std::fabs(v) > 0) mags.push_back(std::fabs(v));
  std::sort(mags.begin(), mags.end());
  mags.erase(std::unique(mags.begin(), mags.end()), mags.end());
  std::vector<int> ptr(n + 1), ind, match(n), work(5 * std::size_t(n));
  ind.reserve(a.ind.size());
  auto feasible = [&](double t) {
    ind.clear();
    ptr[0] = 0;
    for (int i = 0; i < n; ++i) {
      for (int p = a.ptr[i]; p < a.ptr[i + 1]; ++p)
        if (std::fabs(a.val[p]) >= t) ind.push_back(a.ind[p]);
      ptr[i + 1] = int(ind.size());
    }
    double w;
    return btf_maxtrans(n, n, ptr.data(), ind.data(), 0, &w, match.data(), work.data()) == n;
  };
  double result = -1;
  if (!mags.empty() && feasible(mags[0])) {
    std::size_t lo = 0, hi = mags.size();
    while (hi - lo > 1) {
      std::size_t mid = (lo + hi) / 2;
      if (feasible(mags[mid])) lo = mid;
      else hi = mid;
    }
    result = mags[lo];
  }
  seconds = now() - t0;
  return result;
}

bool g_have_dldperm = false;

void run(const std::string& name, const csr32& a, int reps) {
  int n = a.n, nnz = a.ptr[n];
  // zarnex: lists = rows, indices = columns, base 0.
  std::vector<zx_idx> mperm(n), imperm(n), iwork(4 * std::size_t(n));
  std::vector<double> rwork(2 * std::size_t(n));
  zx_idx zn = n, base = 0, info = 0;
  double tz = INFINITY;
  for (int r = 0; r < reps; ++r) {
    double t0 = now();
    zx_gesp_bm_rd_(&zn, a.ptr.data(), a.ind.data(), a.val.data(), &base, mperm.data(), imperm.data(), iwork.data(),
                   rwork.data(), &info);
    tz = std::min(tz, now() - t0);
  }
  double bz = -1;
  if (info == 0) {
    std::vector<int> m(n);
    for (int i = 0; i < n; ++i) m[i] = int(mperm[i]) - 1;
    bz = bottleneck_of(a, m);
  }
  // SuperLU: the same arrays read as compressed columns (the transpose, whose
  // bottleneck value is the same). perm maps each stored "row" (our column
  // index) to its new position, i.e. to the list it is matched with.
  std::vector<int> perm(n, -1);
  std::vector<double> u(n), v(n);
  double ts = NAN;
  int rc = -1;
  for (int r = 0; r < reps && g_have_dldperm; ++r) {
    std::vector<int> cp(a.ptr), ci(a.ind);
    std::vector<double> cv(a.val);
    double t0 = now();
    rc = dldperm(2, n, nnz, cp.data(), ci.data(), cv.data(), perm.data(), u.data(), v.data());
    ts = r == 0 ? now() - t0 : std::min(ts, now() - t0);
  }
  double bs = -1;
  {
    // perm[c] = list matched to index c: invert into list -> index.
    std::vector<int> m(n, -1);
    bool ok = true;
    for (int c = 0; c < n; ++c) {
      if (perm[c] < 0 || perm[c] >= n) { ok = false; break; }
      m[perm[c]] = c;
    }
    if (ok) bs = bottleneck_of(a, m);
  }
  double tb = 0;
  double bb = threshold_btf(a, tb);
  std::printf("%-16s n=%8d nnz=%9d | zarnex %10.3f ms info %-5d bottleneck %.17g\n", name.c_str(), n, nnz, tz * 1e3,
              int(info), bz);
  if (g_have_dldperm)
    std::printf("%-16s %24s | dldperm %9.3f ms rc %-7d bottleneck %.17g  time ratio zarnex/dldperm %.3f%s\n", "", "",
                ts * 1e3, rc, bs, tz / ts, bz == bs ? "" : "  VALUES DIFFER");
  std::printf("%-16s %24s | btf thr. %8.3f ms %13s bottleneck %.17g  time ratio zarnex/threshold %.3f%s\n", "", "",
              tb * 1e3, "", bb, tz / tb, bz == bb ? "" : "  VALUES DIFFER");
}

csr32 from_file(const zxt::mtx_file& f) {
  zxt::csr c = zxt::to_csr(f.nrows, zxt::full_entries(f));
  csr32 a;
  a.n = int(c.n);
  for (auto p : c.ptr) a.ptr.push_back(int(p));
  for (auto j : c.ind) a.ind.push_back(int(j));
  a.val = c.re;
  return a;
}

// Unsymmetric random matrix: per row a diagonal entry, two band neighbours
// and three random columns, magnitudes spread over six orders (dominant:
// the diagonal magnitude is raised above the row's other entries).
csr32 generated(int n, std::uint64_t seed, bool dominant) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> col(0, n - 1);
  std::uniform_real_distribution<double> ex(-3, 3), sg(-1, 1);
  csr32 a;
  a.n = n;
  a.ptr.push_back(0);
  for (int i = 0; i < n; ++i) {
    int cols[6] = {i, (i + 1) % n, (i + n - 7) % n, col(rng), col(rng), col(rng)};
    for (int c : cols) {
      a.ind.push_back(c);
      double e = dominant ? (c == i ? 4 + ex(rng) / 3 : ex(rng) / 2) : ex(rng);
      a.val.push_back((sg(rng) < 0 ? -1 : 1) * std::pow(10.0, e));
    }
    a.ptr.push_back(int(a.ind.size()));
  }
  return a;
}

}  // namespace

int main() {
  g_have_dldperm = dldperm_available();
  std::printf("bottleneck matching: zx_gesp_bm_rd_ vs SuperLU dldperm job 2 (best of runs)%s\n",
              g_have_dldperm ? "" : "\n  dldperm aborts in this SuperLU build (MC64 left out); reference: threshold search");
  for (const std::string& name : zxt::matrix_names()) {
    zxt::mtx_file f = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
    if (!f.ok || zxt::is_symmetric_kind(f) || f.field == "complex") continue;
    csr32 a = from_file(f);
    run(name, a, a.n > 20000 ? 1 : 5);
  }
  run("gen. dominant", generated(1000000, 42, true), 1);
  // Widely spread magnitudes with no dominant entry make most searches run
  // a full widest-path search: the time grows about quadratically with n.
  run("gen. spread", generated(30000, 42, false), 1);
  run("gen. spread", generated(100000, 42, false), 1);
  return 0;
}
