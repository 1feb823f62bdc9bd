// Symbolic chain (symbolic initialisation, splitting, symbolic factorization,
// supernodal tree, size count, binary reassembly, costs) against CHOLMOD's
// supernodal analysis with the same permutation, on 3-D 7-point and 2-D
// 5-point grids ordered by AMD. Prints figures, asserts nothing.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "amd.h"
#include "cholmod.h"
#include "zx_mtx.h"
#include "zx_symbolic_chain.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct grid_case {
  int nx, ny, nz;
};

// Arrow pattern of order n: the first row and column full, and the diagonal.
// With the full vertex ordered last, its supernode has n-1 children.
zxt::csr arrow_pattern(std::int64_t n) {
  std::vector<zxt::mtx_entry> es;
  for (std::int64_t i = 0; i < n; ++i) {
    es.push_back({i, i, 1, 0});
    if (i > 0) {
      es.push_back({0, i, 1, 0});
      es.push_back({i, 0, 1, 0});
    }
  }
  return zxt::to_csr(n, es);
}

void run(const char* name, const zxt::csr& a, int reps) {
  const zx_idx n = static_cast<zx_idx>(a.n);
  // Full pattern for AMD (0-based), off-diagonal adjacency for the chain
  // (1-based), lower triangle for CHOLMOD.
  std::vector<int> ap(a.ptr.begin(), a.ptr.end()), ai(a.ind.begin(), a.ind.end());
  std::vector<zx_idx> xadj(static_cast<std::size_t>(n) + 1, 1), adjncy;
  adjncy.reserve(a.ind.size());
  for (zx_idx i = 0; i < n; ++i) {
    for (std::int64_t q = a.ptr[i]; q < a.ptr[i + 1]; ++q)
      if (a.ind[q] != i) adjncy.push_back(static_cast<zx_idx>(a.ind[q] + 1));
    xadj[i + 1] = static_cast<zx_idx>(adjncy.size()) + 1;
  }
  std::vector<int> p(static_cast<std::size_t>(n));
  double t0 = now();
  amd_order(static_cast<int>(n), ap.data(), ai.data(), p.data(), nullptr, nullptr);
  const double t_amd = now() - t0;
  std::vector<zx_idx> perm(static_cast<std::size_t>(n));
  for (zx_idx j = 0; j < n; ++j) perm[j] = p[j] + 1;

  cholmod_common cm;
  cholmod_start(&cm);
  cm.nmethods = 1;
  cm.method[0].ordering = CHOLMOD_GIVEN;
  cm.postorder = 1;
  cm.supernodal = CHOLMOD_SUPERNODAL;
  std::size_t lower = 0;
  for (zx_idx i = 0; i < n; ++i)
    for (std::int64_t q = a.ptr[i]; q < a.ptr[i + 1]; ++q)
      if (a.ind[q] >= i) ++lower;
  // Column j of the lower triangle holds the rows >= j; the pattern is
  // symmetric, so row i's entries >= i serve as column i.
  cholmod_sparse* A = cholmod_allocate_sparse(n, n, lower, 1, 1, -1, CHOLMOD_PATTERN, &cm);
  int* cp = static_cast<int*>(A->p);
  int* ci = static_cast<int*>(A->i);
  std::size_t k = 0;
  for (zx_idx i = 0; i < n; ++i) {
    cp[i] = static_cast<int>(k);
    for (std::int64_t q = a.ptr[i]; q < a.ptr[i + 1]; ++q)
      if (a.ind[q] >= i) ci[k++] = static_cast<int>(a.ind[q]);
  }
  cp[n] = static_cast<int>(k);

  // The two analyses alternate, so that both see the same machine load; the
  // best time of each is kept.
  double best_chain = 1e30, best_chol = 1e30;
  double stages[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  double chol_nnz = 0;
  zxc::chain c;
  for (int r = 0; r < reps; ++r) {
    double st[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    t0 = now();
    zxc::run_chain(n, xadj.data(), adjncy.data(), perm.data(), 96, c, false, INT64_MAX, st);
    const double t = now() - t0;
    if (t < best_chain) {
      best_chain = t;
      std::copy(st, st + 8, stages);
    }
    t0 = now();
    cholmod_factor* L = cholmod_analyze_p(A, p.data(), nullptr, 0, &cm);
    best_chol = std::min(best_chol, now() - t0);
    chol_nnz = cm.lnz;
    cholmod_free_factor(&L, &cm);
  }
  cholmod_free_sparse(&A, &cm);
  cholmod_finish(&cm);

  std::printf("%-22s  n %8lld  entries %9zu  amd %.3fs\n", name,
              static_cast<long long>(n), a.ind.size(), t_amd);
  std::printf("  chain   %.4fs  nsuper %lld  nofsub %lld  cnt %lld  lnzsize %lld  flops %.4g\n",
              best_chain, static_cast<long long>(c.nsuper), static_cast<long long>(c.nofsub),
              static_cast<long long>(c.cnt), static_cast<long long>(c.lnzsize),
              c.flops.empty() ? 0.0 : c.flops.back());
  std::printf("  stages  sfinit %.4f snpart %.4f symbfc %.4f sndtree %.4f count_binary %.4f "
              "reassemble %.4f count_flop %.4f alloc %.4f\n",
              stages[0], stages[1], stages[2], stages[3], stages[4], stages[5], stages[6],
              stages[7]);
  std::printf("  cholmod %.4fs  lnz %.0f\n", best_chol, chol_nnz);
  const double after = stages[2] + stages[3] + stages[4] + stages[5] + stages[6];
  std::printf("  from the symbolic factorization on %.4fs (%.3f of cholmod)\n", after,
              after / best_chol);
  std::printf("  ratio chain/cholmod %.3f   chain ns per entry %.2f   ns per nofsub %.3f\n",
              best_chain / best_chol, 1e9 * best_chain / static_cast<double>(a.ind.size()),
              1e9 * best_chain / static_cast<double>(c.nofsub));
}

}  // namespace

int main() {
  const grid_case cases[] = {{60, 60, 60}, {60, 60, 120}, {1000, 1000, 1}, {1000, 2000, 1}};
  for (const grid_case& gc : cases) {
    char name[64];
    std::snprintf(name, sizeof name, "grid %d x %d x %d", gc.nx, gc.ny, gc.nz);
    run(name, zxt::grid_pattern(gc.nx, gc.ny, gc.nz), 9);
  }
  // Many children under one supernode.
  run("arrow 1000000", arrow_pattern(1000000), 5);
  run("arrow 2000000", arrow_pattern(2000000), 5);
  return 0;
}
