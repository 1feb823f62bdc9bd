// Test support for the value-typed kernels: the four value types as a
// GoogleTest type list, values from (re, im), and small random matrices.
#ifndef ZX_PREC_TEST_H
#define ZX_PREC_TEST_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zx_build.h"
#include "zx_mtx.h"

namespace zxt {

typedef ::testing::Types<double, float, zx_cd, zx_cs> all_precs;

template <class V> inline V make_val(double re, double im = 0.0) {
  if constexpr (zx_is_complex<V>::value) {
    typedef zx_real_t<V> R;
    return V(static_cast<R>(re), static_cast<R>(im));
  } else {
    return static_cast<V>(re);
  }
}

// A compressed-row matrix in the build's index integer, in a chosen base.
template <class V> struct kmat {
  zx_idx n = 0;
  std::vector<zx_idx> ptr, ind;
  std::vector<V> val;
};

// Rows given as lists of (1-based column, re, im).
struct kentry {
  std::int64_t col;
  double re, im;
};

template <class V> inline kmat<V> make_kmat(const std::vector<std::vector<kentry>>& rows, zx_idx base) {
  kmat<V> m;
  m.n = static_cast<zx_idx>(rows.size());
  m.ptr.push_back(base);
  for (const auto& r : rows) {
    for (const kentry& e : r) {
      m.ind.push_back(static_cast<zx_idx>(e.col - 1 + base));
      m.val.push_back(make_val<V>(e.re, e.im));
    }
    m.ptr.push_back(static_cast<zx_idx>(m.ind.size()) + base);
  }
  return m;
}

template <class V> inline kmat<V> kmat_from_csr(const csr& c, zx_idx base) {
  kmat<V> m;
  m.n = static_cast<zx_idx>(c.n);
  for (std::int64_t p : c.ptr) m.ptr.push_back(static_cast<zx_idx>(p + base));
  for (std::int64_t j : c.ind) m.ind.push_back(static_cast<zx_idx>(j + base));
  for (std::size_t k = 0; k < c.re.size(); ++k) m.val.push_back(make_val<V>(c.re[k], c.im[k]));
  return m;
}

// Random square matrix: each row gets a random number of entries (possibly
// repeated columns) with values whose magnitudes spread over several orders;
// a fraction of them zero, and a nonzero diagonal entry appended when asked.
template <class V>
inline kmat<V> random_kmat(std::mt19937_64& rng, zx_idx n, int max_per_row, zx_idx base, double zero_frac = 0.0,
                           bool diag = false) {
  std::vector<std::vector<kentry>> rows(static_cast<std::size_t>(n));
  std::uniform_int_distribution<int> cnt(0, max_per_row);
  std::uniform_int_distribution<std::int64_t> col(1, n);
  std::uniform_real_distribution<double> u(-1.0, 1.0), ex(-6.0, 6.0), z(0.0, 1.0);
  for (auto& r : rows) {
    int c = cnt(rng);
    for (int k = 0; k < c; ++k) {
      double sc = std::pow(10.0, ex(rng));
      double re = u(rng) * sc, im = u(rng) * sc;
      if (z(rng) < zero_frac) re = im = 0.0;
      r.push_back({col(rng), re, im});
    }
  }
  if (diag)
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].push_back({std::int64_t(i + 1), 1e-3 * double(i + 1), 0.5});
  return make_kmat<V>(rows, base);
}

}  // namespace zxt

#endif  // ZX_PREC_TEST_H
