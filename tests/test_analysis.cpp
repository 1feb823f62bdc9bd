// Whole analyses through the host calls: every kind and precision on a small
// grid, and the statuses of the entry points.
#include <gtest/gtest.h>

#include <algorithm>

#include "zx_analysis_fixture.h"

namespace {

template <class V> class AnalysisSmoke : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisSmoke, zxt::all_precs);

TYPED_TEST(AnalysisSmoke, GridInEveryKind) {
  typedef TypeParam V;
  zxt::csr g = zxt::grid_pattern(7, 6);
  for (zx_idx base : {0, 1}) {
    zxt::kmat<V> full = zxt::kmat_from_csr<V>(g, base);
    zxt::kmat<V> low = zxt::lower_triangle(full, base);
    for (zxt::kind_t k : {zxt::KIND_LU, zxt::KIND_LL, zxt::KIND_LC}) {
      const bool real = !zx_is_complex<V>::value;
      const zxt::kmat<V>& m = k == zxt::KIND_LU ? full : low;
      zxt::analysis_result r = zxt::run_analysis<V>(k, m, zxt::analysis_options(m.n, base));
      if (k == zxt::KIND_LC && real) {
        EXPECT_EQ(r.status, ERR_UNSUPPORTED);
        continue;
      }
      ASSERT_EQ(r.status, 0) << zxt::kind_name(k) << " base " << base;
      EXPECT_EQ(r.params.nnz(), zx_i64(m.ind.size()));
      EXPECT_GE(r.params.nsuper(), 1);
      zxt::expect_inverse_pair(r, k, m.n);
    }
  }
}

}  // namespace
