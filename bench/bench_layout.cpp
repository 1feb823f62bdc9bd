// Steps after the load balancing on 3-D 7-point and 2-D 5-point grids ordered
// by AMD: row-list sorting (against std::sort of every list), factor layout by
// part, and the split storage of the ll and lu kinds (against CHOLMOD's
// row-permuted pattern transpose of the same matrix, a pass of comparable
// memory traffic).
// Prints figures, asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

#include "../pipeline/zx_loadbalancer.h"
#include "../pipeline/zx_order_sfind.h"
#include "../pipeline/zx_renumber_luptr.h"
#include "../pipeline/zx_split.h"
#include "amd.h"
#include "cholmod.h"
#include "zx_mtx.h"
#include "zx_symbolic_chain.h"

namespace {

// Reads the monotonic clock, so a wall-clock adjustment cannot distort an interval. The value has
// an arbitrary zero point, and only differences between two calls mean anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Keeps the minimum over reps, because interference from other load only adds time. f runs reps
// times in a row, so a callable that changes its own input must restore it first. With reps below
// 1 the result stays 1e30.
template <class F> double best_of(int reps, F f) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

void run(int nx, int ny, int nz, zx_idx npart, int reps) {
  const zxt::csr a = zxt::grid_pattern(nx, ny, nz);
  const zx_idx n = static_cast<zx_idx>(a.n);
  std::vector<int> ap(a.ptr.begin(), a.ptr.end()), ai(a.ind.begin(), a.ind.end());
  // The chain takes 1-based adjacency without diagonal entries. Filling xadj with 1 already sets
  // the first list's start; a corner vertex with 3 neighbours as row 0 then gives xadj[1] = 3 + 1
  // = 4.
  std::vector<zx_idx> xadj(static_cast<std::size_t>(n) + 1, 1), adjncy;
  for (zx_idx i = 0; i < n; ++i) {
    for (std::int64_t q = a.ptr[i]; q < a.ptr[i + 1]; ++q)
      if (a.ind[q] != i) adjncy.push_back(static_cast<zx_idx>(a.ind[q] + 1));
    xadj[i + 1] = static_cast<zx_idx>(adjncy.size()) + 1;
  }
  std::vector<int> p(static_cast<std::size_t>(n));
  amd_order(static_cast<int>(n), ap.data(), ai.data(), p.data(), nullptr, nullptr);
  std::vector<zx_idx> perm0(static_cast<std::size_t>(n));
  // AMD returns 0-based vertices, while the chain's permutation is 1-based.
  for (zx_idx j = 0; j < n; ++j) perm0[j] = p[j] + 1;
  zxc::chain c;
  zxc::run_chain(n, xadj.data(), adjncy.data(), perm0.data(), 96, c, false, INT64_MAX);
  const zx_idx ns = c.nsuper;

  // Schedule.
  std::vector<zx_idx> sntype(ns), snowner(ns), parthead(npart), rootnext(ns), xpart(npart + 1),
      schedord(ns), xlevel(ns + 1);
  std::vector<zx_i64> ldsn(ns), lensn(ns);
  // st, lb, rs and pn own nothing: they point into c and the local vectors, so none of those may
  // be resized while the views are in use.
  zx_sntree st{};
  st.nsuper = ns;
  st.xsuper = c.xsuper.data();
  st.snode = c.snode.data();
  st.parent = const_cast<zx_idx*>(c.parent());
  st.fson = const_cast<zx_idx*>(c.fson());
  st.brothr = const_cast<zx_idx*>(c.brothr());
  st.nchild = const_cast<zx_idx*>(c.nchild());
  st.sntype = sntype.data();
  st.snowner = snowner.data();
  zx_lbsched lb{parthead.data(), rootnext.data(), xpart.data(), schedord.data(), xlevel.data(), 0, 0};
  zx_rowstruct rs{c.xlindx.data(), c.lindx.data(), c.colpos.data()};
  zx_panels pn{nullptr, ldsn.data(), lensn.data()};
  // One scratch array serves the zx routines timed below. For n = 216000 and npart = 16 it holds
  // 2376000 + 16 + 22 = 2376038 entries.
  std::vector<zx_idx> tmpw(11 * static_cast<std::size_t>(n) + npart + 22);
  std::vector<double> tmpd(2 * static_cast<std::size_t>(n) + npart);
  const double t_lb = best_of(1, [&] {
    ZX_UNAME(loadbalancer_ll, rd)(npart, c.flops.data(), &rs, &st, &lb, &pn, tmpw.data(), tmpd.data(), 0.01);
  });

  // Row-list sorting, against std::sort of every list.
  std::vector<zx_idx> lindx_copy = c.lindx;
  const double t_sort = best_of(reps, [&] {
    // Restores the unsorted lists, otherwise the second repetition would time already sorted
    // input. The copy is therefore part of t_sort, t_std and t_heap.
    std::copy(lindx_copy.begin(), lindx_copy.end(), c.lindx.begin());
    ZX_LNAME(order_sfind_ll, rd)(&n, &st, &rs, tmpw.data());
  });
  const double t_std = best_of(reps, [&] {
    std::copy(lindx_copy.begin(), lindx_copy.end(), c.lindx.begin());
    // xlindx holds 1-based starts, and the next start ends a list. With xlindx = {1, 4, ...}, s =
    // 1 sorts offsets 0 to 2.
    for (zx_idx s = 1; s <= ns; ++s)
      std::sort(c.lindx.begin() + (c.xlindx[s - 1] - 1), c.lindx.begin() + (c.xlindx[s] - 1));
  });
  const double t_heap = best_of(1, [&] {
    std::copy(lindx_copy.begin(), lindx_copy.end(), c.lindx.begin());
    for (zx_idx s = 1; s <= ns; ++s) {
      zx_idx count = 0;
      for (zx_idx q = c.xlindx[s - 1]; q < c.xlindx[s]; ++q)
        ZX_LNAME(register_indx, rd)(tmpw.data(), &count, &c.lindx[q - 1]);
      for (zx_idx q = c.xlindx[s - 1]; q < c.xlindx[s]; ++q) {
        // The front entry must be read before extract_indx removes it.
        c.lindx[q - 1] = tmpw[0];
        ZX_LNAME(extract_indx, rd)(tmpw.data(), &count);
      }
    }
  });
  // Times the restoring copy alone, so it can be subtracted from the sort figures. It leaves
  // c.lindx unsorted, which is harmless because only its size is read afterwards.
  const double t_copy = best_of(reps, [&] { std::copy(lindx_copy.begin(), lindx_copy.end(), c.lindx.begin()); });

  // Factor layout by part.
  std::vector<zx_i64> xlnz_copy = c.xlnz, lnzpart(npart + 1);
  zx_idx np = npart;
  const double t_layout = best_of(reps, [&] {
    // The layout rewrites xlnz in place, so each repetition starts from the chain's values; this
    // copy is included in t_layout.
    std::copy(xlnz_copy.begin(), xlnz_copy.end(), c.xlnz.begin());
    ZX_LNAME(renumber_luptr, rd)(&n, &np, &st, &lb, c.xlnz.data(), lnzpart.data(), tmpw.data());
  });

  // Split storage on the full pattern, 0-based, not scaled.
  const zx_idx nnz = static_cast<zx_idx>(a.ind.size());
  std::vector<zx_idx> a_ptr(a.ptr.begin(), a.ptr.end()), a_ind(a.ind.begin(), a.ind.end());
  // Takes the permutation from the chain's result instead of reusing perm0, and the CHOLMOD run
  // below uses this same one.
  std::vector<zx_idx> perm(c.perm.begin(), c.perm.begin() + n), iperm(c.iperm.begin(), c.iperm.begin() + n),
      imperm(static_cast<std::size_t>(n));
  // The identity 1..n, so no row exchange from a matching enters the split.
  std::iota(imperm.begin(), imperm.end(), 1);
  zx_a_matrix_t<double> am{n, nnz, nullptr, a_ptr.data(), a_ind.data()};
  zx_ordering ord{perm.data(), iperm.data(), nullptr, imperm.data()};
  zx_scaling_t<double> scl{};
  std::vector<zx_idx> lduptr(n + 1), lduind(nnz), ldupos(nnz), diagpos(n);
  std::vector<double> lduscl(nnz), diagscl(n);
  zx_ldu_t<double> ldu{};
  ldu.lduptr = lduptr.data();
  ldu.lduind = lduind.data();
  ldu.ldupos = ldupos.data();
  ldu.lduscl = lduscl.data();
  ldu.diagpos = diagpos.data();
  ldu.diagscl = diagscl.data();
  // Both splits write into the same ldu arrays, so the lu run overwrites the ll result.
  const double t_ll = best_of(reps, [&] {
    ZX_UNAME(split_ll, rd)(&am, 0, &ord, &scl, nullptr, nullptr, 1, &ldu, tmpw.data());
  });
  const double t_lu = best_of(reps, [&] {
    ZX_UNAME(split_lu, rd)(&am, 0, &ord, &scl, nullptr, nullptr, 1, &ldu, tmpw.data());
  });

  cholmod_common cm;
  cholmod_start(&cm);
  // With stype 0 CHOLMOD treats the matrix as unsymmetric with both triangles stored. The
  // compressed rows can be copied in as columns because the grid pattern is symmetric.
  cholmod_sparse* A = cholmod_allocate_sparse(n, n, nnz, 1, 1, 0, CHOLMOD_PATTERN, &cm);
  std::copy(a.ptr.begin(), a.ptr.end(), static_cast<int*>(A->p));
  std::copy(a.ind.begin(), a.ind.end(), static_cast<int*>(A->i));
  std::vector<int> prow(static_cast<std::size_t>(n));
  // CHOLMOD expects a 0-based permutation, hence the shift.
  for (zx_idx j = 0; j < n; ++j) prow[j] = static_cast<int>(perm[j] - 1);
  const double t_tr = best_of(reps, [&] {
    // The second argument 0 transposes the pattern without values. T is allocated and freed inside
    // the timed region, whereas the split writes to arrays allocated beforehand.
    cholmod_sparse* T = cholmod_ptranspose(A, 0, prow.data(), nullptr, 0, &cm);
    cholmod_free_sparse(&T, &cm);
  });
  cholmod_free_sparse(&A, &cm);
  cholmod_finish(&cm);

  std::printf("grid %4d x %4d x %3d  n %8lld  entries %9lld  nsuper %7lld  lindx %9zu  npart %lld\n",
              nx, ny, nz, static_cast<long long>(n), static_cast<long long>(nnz),
              static_cast<long long>(ns), c.lindx.size(), static_cast<long long>(npart));
  std::printf("  load balancer %.4fs\n", t_lb);
  std::printf("  row-list sort %.4fs (incl. copy %.4fs)   std::sort per list %.4fs   heap sort per list %.4fs\n", t_sort, t_copy,
              t_std, t_heap);
  std::printf("  factor layout by part %.5fs\n", t_layout);
  // A ratio below 1 means the ll split was faster: 0.02 s against 0.04 s prints 0.50.
  std::printf("  split ll %.4fs  lu %.4fs   cholmod_ptranspose %.4fs   ratio ll/ptranspose %.2f\n",
              t_ll, t_lu, t_tr, t_ll / t_tr);
}

}  // namespace

int main() {
  run(60, 60, 60, 16, 5);
  // This grid and the next both have 10^6 vertices and 64 parts, so their figures compare 3-D with
  // 2-D structure at equal order.
  run(100, 100, 100, 64, 3);
  run(1000, 1000, 1, 64, 3);
  return 0;
}
