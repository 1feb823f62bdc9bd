// Equilibration and the adjacency-graph builders on generated matrices with
// 10^7 entries: best-of-runs time and nanoseconds per entry.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "../kernels/zx_equilibrate.h"
#include "../kernels/zx_graph.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The minimum rather than the mean is kept, so a run slowed by other load does not count. f is run
// reps times on the same arrays, so it has to overwrite its outputs and leave its inputs alone;
// with reps 0 the result is INFINITY.
template <class F> double best_of(int reps, F f) {
  double t = INFINITY;
  for (int r = 0; r < reps; ++r) {
    double t0 = now();
    f();
    t = std::min(t, now() - t0);
  }
  return t;
}

// ptr holds n + 1 positions: row i takes ind[ptr[i-1]-1] up to ind[ptr[i]-2], and the last
// position is the entry count plus 1. The vectors are handed to the kernels as zx_idx arrays, so
// zx_idx must be int here.
struct pattern {
  int n = 0;
  std::vector<int> ptr, ind;  // 1-based
};

// General matrix: per row the diagonal, two band neighbours and seven random
// columns (10 entries per row).
pattern general(int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> col(1, n);
  pattern p;
  p.n = n;
  p.ptr.push_back(1);
  for (int i = 1; i <= n; ++i) {
    p.ind.push_back(i);
    // Next column, wrapping: row n gets column 1.
    p.ind.push_back(i % n + 1);
    // Column i - 2, wrapping: row 5 gets 3, row 1 gets n - 1. Adding n first keeps the remainder
    // from going negative.
    p.ind.push_back((i + n - 3) % n + 1);
    // Draws may repeat a column already in the row, and nothing is sorted or merged, so the
    // kernels meet duplicates and unordered rows.
    for (int k = 0; k < 7; ++k) p.ind.push_back(col(rng));
    p.ptr.push_back(int(p.ind.size()) + 1);
  }
  return p;
}

// Lower triangle: per row its diagonal and up to nine random lower columns.
pattern lower(int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  pattern p;
  p.n = n;
  p.ptr.push_back(1);
  for (int i = 1; i <= n; ++i) {
    // The remainder lies in 0..i-2, so the column is strictly below i. Row 1 has no such column
    // and is skipped, which also avoids a remainder by zero.
    for (int k = 0; k < 9 && i > 1; ++k) p.ind.push_back(1 + int(rng() % std::uint64_t(i - 1)));
    p.ind.push_back(i);
    p.ptr.push_back(int(p.ind.size()) + 1);
  }
  return p;
}

// 7-point grid nx * ny * nz in natural order; lower_only keeps the entries
// at or left of the diagonal.
pattern grid(int nx, int ny, int nz, bool lower_only) {
  pattern p;
  p.n = nx * ny * nz;
  p.ptr.push_back(1);
  auto id = [&](int x, int y, int z) { return (z * ny + y) * nx + x + 1; };
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        // Neighbours are pushed in ascending column order (offsets -nx*ny, -nx, -1, 0, then the
        // positive ones), so rows are sorted and the diagonal ends each lower row.
        if (z > 0) p.ind.push_back(id(x, y, z - 1));
        if (y > 0) p.ind.push_back(id(x, y - 1, z));
        if (x > 0) p.ind.push_back(id(x - 1, y, z));
        p.ind.push_back(id(x, y, z));
        if (!lower_only) {
          if (x + 1 < nx) p.ind.push_back(id(x + 1, y, z));
          if (y + 1 < ny) p.ind.push_back(id(x, y + 1, z));
          if (z + 1 < nz) p.ind.push_back(id(x, y, z + 1));
        }
        p.ptr.push_back(int(p.ind.size()) + 1);
      }
  return p;
}

template <class V> std::vector<V> values(std::size_t nnz, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> ex(-4, 4), sg(-1, 1);
  std::vector<V> v(nnz);
  for (auto& x : v) {
    // b is drawn for real types as well, so every type consumes the random stream alike.
    // Magnitudes stay within 10^4 but spread over many decades, giving the equilibration uneven
    // rows.
    double a = sg(rng) * std::pow(10.0, ex(rng)), b = sg(rng) * std::pow(10.0, ex(rng));
    if constexpr (zx_is_complex<V>::value) x = V(zx_real_t<V>(a), zx_real_t<V>(b));
    else x = V(a);
  }
  return v;
}

// Maps a value type to its two precision-specific kernels, so the benchmark below can be one
// template.
template <class V> struct eq_fns;
#define ZX_B_EQ_FNS(p, V)                                     \
  template <> struct eq_fns<V> {                              \
    static constexpr auto lu = &ZX_LNAME(equilibrate_lu, p);  \
    static constexpr auto ll = &ZX_LNAME(equilibrate_ll, p);  \
  };
ZX_FOR_EACH_PREC(ZX_B_EQ_FNS)

template <class V> void bench_equilibrate(const char* prec, const pattern& g, const pattern& l) {
  typedef zx_real_t<V> R;
  // This n also serves the lower triangle, so g and l must have the same order.
  zx_idx n = g.n, base = 1, info = 0;
  std::vector<V> gv = values<V>(g.ind.size(), 1), lv = values<V>(l.ind.size(), 2);
  std::vector<R> s1(n), s2(n);
  R c1, c2;
  double tl = best_of(3, [&] {
    eq_fns<V>::lu(&n, g.ptr.data(), g.ind.data(), gv.data(), &base, s1.data(), s2.data(), &c1, &c2, &info);
  });
  // Saved now because the ll runs overwrite info.
  int info_lu = int(info);
  double ts =
      best_of(3, [&] { eq_fns<V>::ll(&n, l.ptr.data(), l.ind.data(), lv.data(), &base, s1.data(), &c1, &info); });
  std::printf("equilibrate_lu_%s: %8.1f ms  %6.2f ns/entry (info %d)   equilibrate_ll_%s: %8.1f ms  %6.2f ns/entry "
              "(info %d)\n",
              prec, tl * 1e3, tl * 1e9 / double(g.ind.size()), info_lu, prec, ts * 1e3, ts * 1e9 / double(l.ind.size()),
              int(info));
}

void bench_all(const char* what, const pattern& g, const pattern& l) {
  std::printf("%s: general n = %d, nnz = %zu; lower triangle n = %d, nnz = %zu\n", what, g.n, g.ind.size(), l.n,
              l.ind.size());
  bench_equilibrate<double>("rd", g, l);
  bench_equilibrate<float>("rs", g, l);
  bench_equilibrate<zx_cd>("cd", g, l);
  bench_equilibrate<zx_cs>("cs", g, l);
  const int n = g.n;
  zx_idx nn = n, nnz = zx_idx(g.ind.size()), adjlen = 0;
  // Allocated and zero-filled before timing, unlike a driver's fresh arrays. Each entry yields at
  // most two adjacency entries, itself and its mirror, hence twice the entry count. xadj and work
  // are reused for the lower triangle.
  std::vector<zx_idx> xadj(n + 1), adj(2 * g.ind.size()), work(2 * std::size_t(n) + 1 + g.ind.size());
  double ti =
      best_of(3, [&] { zx_iapat_rd_(&nn, &nnz, g.ptr.data(), g.ind.data(), xadj.data(), adj.data(), work.data()); });
  // xadj is 1-based, so its last element less 1 is the adjacency length.
  std::printf("iapat: %8.1f ms  %6.2f ns/entry (adjlen %d)\n", ti * 1e3, ti * 1e9 / double(nnz), xadj[n] - 1);
  zx_idx nl = l.n;
  std::vector<zx_idx> adj2(2 * l.ind.size());
  double to =
      best_of(3, [&] { zx_ilohi_rd_(&nl, l.ptr.data(), l.ind.data(), xadj.data(), adj2.data(), &adjlen, work.data()); });
  std::printf("ilohi: %8.1f ms  %6.2f ns/entry (adjlen %d)\n", to * 1e3, to * 1e9 / double(l.ind.size()), int(adjlen));
}

}  // namespace

int main() {
  // Fixed seeds make the matrices repeatable. The lower triangle has 10 * 10^6 - 9 entries, as row
  // 1 holds just its diagonal.
  bench_all("random columns", general(1000000, 7), lower(1000000, 8));
  // 7-point grid with about 10^7 entries; its lower triangle for ll.
  bench_all("7-point grid 120x120x100", grid(120, 120, 100, false), grid(120, 120, 100, true));
  return 0;
}
