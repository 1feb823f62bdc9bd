// Minimum degree ordering against SuiteSparse amd_order (default Control) on
// the 2-D 5-point grid 1000 x 1000, the 3-D 7-point grid 100^3 and every
// matrix under the matrix folder. Ours is timed as graph build (zx_iapat_rd_,
// pattern + transpose) plus the ordering, with the allocation of its arrays
// (the graph build alone is shown as well); SuiteSparse as amd_order on the
// same pattern. Per input: median
// times of several runs in one process, the time ratio ours / SuiteSparse,
// nnz(L) of both orderings and the fill ratio, and the number of allocations
// made inside the kernel call (counted by replacing malloc).
//
// Usage: bench_amd [name-filter] [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <amd.h>

#include "zx_build.h"
#include "zx_fill.h"
#include "zx_mtx.h"

// The graph builder and the ordering of the library under test
// (single-process, 32-bit indices).
extern "C" void zx_iapat_rd_(const zx_idx* n, const zx_idx* nnz, const zx_idx* ptr, const zx_idx* ind,
                             zx_idx* xadj, zx_idx* adjncy, zx_idx* work);
extern "C" void zx_amd_rd_(const zx_idx* n, zx_idx* xadj, zx_idx* adjncy, zx_idx* perm,
                           zx_idx* iperm, zx_idx* work, zx_idx* amd_flag);

// ---------------------------------------------------------------------------
// Allocation counter: malloc and friends forward to the C library and count.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
static long g_allocs = 0;
extern "C" void* malloc(std::size_t s) {
  ++g_allocs;
  return __libc_malloc(s);
}
extern "C" void* calloc(std::size_t a, std::size_t b) {
  ++g_allocs;
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, std::size_t s) {
  ++g_allocs;
  return __libc_realloc(p, s);
}

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A square pattern, 1-based compressed rows, as the drivers hand it.
struct pattern {
  std::string name;
  zx_idx n = 0;
  std::vector<zx_idx> ptr, ind;
};

pattern from_csr(const std::string& name, const zxt::csr& c) {
  pattern p;
  p.name = name;
  p.n = static_cast<zx_idx>(c.n);
  for (std::int64_t x : c.ptr) p.ptr.push_back(static_cast<zx_idx>(x + 1));
  for (std::int64_t x : c.ind) p.ind.push_back(static_cast<zx_idx>(x + 1));
  return p;
}

struct our_run {
  std::vector<zx_idx> perm, iperm;
  zxt::graph g;  // the graph as built, for the fill count
  long allocs_in_kernel = 0;
};

// Graph build plus ordering, with the arrays a driver would allocate; returns
// the time. With keep, the graph, the ordering and the number of allocations
// made inside the kernel call are kept (outside the timed part).
double run_ours(const pattern& a, our_run* keep, double* build_s) {
  const zx_idx n = a.n;
  const zx_idx nnz = a.ptr[n] - 1;
  const double t0 = now();
  zx_idx* xadj = static_cast<zx_idx*>(std::malloc(sizeof(zx_idx) * (n + 1)));
  zx_idx* adj = static_cast<zx_idx*>(std::malloc(sizeof(zx_idx) * (2 * static_cast<std::size_t>(nnz) + n + 1)));
  const std::size_t wlen = std::max<std::size_t>(11 * static_cast<std::size_t>(n) + 12, 2 * n + 1 + nnz);
  zx_idx* work = static_cast<zx_idx*>(std::malloc(sizeof(zx_idx) * wlen));
  zx_idx* perm = static_cast<zx_idx*>(std::malloc(sizeof(zx_idx) * (n + 1)));
  zx_idx* iperm = static_cast<zx_idx*>(std::malloc(sizeof(zx_idx) * (n + 1)));
  zx_iapat_rd_(&n, &nnz, a.ptr.data(), a.ind.data(), xadj, adj, work);
  *build_s = now() - t0;
  if (keep) {
    keep->g.n = n;
    keep->g.xadj.assign(xadj, xadj + n + 1);
    keep->g.adj.assign(adj, adj + xadj[n] - 1);
  }
  zx_idx flag = 0;
  const long before = g_allocs;
  zx_amd_rd_(&n, xadj, adj, perm, iperm, work, &flag);
  const long allocs = g_allocs - before;
  const double t1 = now();
  if (keep) {
    keep->allocs_in_kernel = allocs;
    keep->perm.assign(perm, perm + n + 1);
    keep->iperm.assign(iperm, iperm + n + 1);
  }
  std::free(xadj);
  std::free(adj);
  std::free(work);
  std::free(perm);
  std::free(iperm);
  return t1 - t0;
}

// SuiteSparse on the same pattern, 0-based (read as compressed columns: the
// pattern of the transpose, whose A + A' is the same).
struct ss_input {
  std::vector<int> p, i;
};
ss_input ss_of(const pattern& a) {
  ss_input s;
  for (zx_idx x : a.ptr) s.p.push_back(x - 1);
  for (zx_idx x : a.ind) s.i.push_back(x - 1);
  return s;
}

double time_ss(const pattern& a, const ss_input& s, std::vector<int>& P) {
  P.resize(static_cast<std::size_t>(a.n));
  double info[AMD_INFO];
  const double t0 = now();
  amd_order(a.n, s.p.data(), s.i.data(), P.data(), nullptr, info);
  return now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string filter = argc > 1 ? argv[1] : "";
  const int runs_arg = argc > 2 ? std::atoi(argv[2]) : 0;
  std::vector<pattern> inputs;
  auto want = [&](const std::string& nm) { return filter.empty() || nm.find(filter) != std::string::npos; };
  if (want("grid2d_1000")) inputs.push_back(from_csr("grid2d_1000", zxt::grid_pattern(1000, 1000)));
  if (want("grid3d_100")) inputs.push_back(from_csr("grid3d_100", zxt::grid_pattern(100, 100, 100)));
  for (const std::string& nm : zxt::matrix_names()) {
    if (!want(nm)) continue;
    zxt::mtx_file m = zxt::read_mtx(zxt::matrix_dir() + "/" + nm);
    if (!m.ok) continue;
    inputs.push_back(from_csr(nm, zxt::to_csr(m.nrows, zxt::full_entries(m))));
  }
  std::printf("%-18s %9s %10s %11s %11s %11s %7s %14s %14s %7s %7s\n", "input", "n", "nnz",
              "build_s", "ours_s", "ss_s", "time_r", "nnzL_ours", "nnzL_ss", "fill_r", "allocs");
  double logt = 0, logf = 0;
  int count = 0;
  for (const pattern& a : inputs) {
    const int runs = runs_arg > 0 ? runs_arg : (a.n >= 100000 ? 5 : 21);
    our_run o;
    double tb0 = 0;
    run_ours(a, &o, &tb0);
    ss_input s = ss_of(a);
    std::vector<int> P;
    std::vector<double> to, ts, tb;
    for (int r = 0; r < runs; ++r) {  // interleaved, so drifts hit both
      double b = 0;
      to.push_back(run_ours(a, nullptr, &b));
      tb.push_back(b);
      ts.push_back(time_ss(a, s, P));
    }
    std::vector<zx_idx> sp(static_cast<std::size_t>(a.n) + 1), sip(static_cast<std::size_t>(a.n) + 1);
    for (zx_idx k = 0; k < a.n; ++k) {
      sp[k] = P[k] + 1;
      sip[P[k]] = k + 1;
    }
    sp[a.n] = sip[a.n] = a.n + 1;
    const std::int64_t lo = zxt::factor_nnz(o.g, o.perm, o.iperm);
    const std::int64_t ls = zxt::factor_nnz(o.g, sp, sip);
    const double mo = median(to), ms = median(ts);
    const double tr = mo / ms, fr = static_cast<double>(lo) / static_cast<double>(ls);
    logt += std::log(tr);
    logf += std::log(fr);
    ++count;
    std::printf("%-18s %9lld %10lld %11.6f %11.6f %11.6f %7.3f %14lld %14lld %7.4f %7ld\n",
                a.name.c_str(), static_cast<long long>(a.n), static_cast<long long>(a.ptr[a.n] - 1),
                median(tb), mo, ms, tr,
                static_cast<long long>(lo), static_cast<long long>(ls), fr, o.allocs_in_kernel);
    std::fflush(stdout);
  }
  if (count)
    std::printf("geometric mean over %d inputs: time ratio %.3f, fill ratio %.4f\n", count,
                std::exp(logt / count), std::exp(logf / count));
  return 0;
}
