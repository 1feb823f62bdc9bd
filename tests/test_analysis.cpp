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

// The splitting step's copy-back, run through the driver's own steps on a
// handle: when every supernode is one column wide (a diagonal matrix), the new
// first columns fill n+1 entries of the scratch array, and the counts must
// still come back as they were, 1 each. Nothing after the step reads the
// counts, so only the step itself shows this.
#include "zx_preprocess.h"

namespace {

TEST(AnalysisSteps, SplittingOfADiagonalMatrixKeepsEveryCount) {
  for (zx_idx n : {1, 2, 7, 64}) {
    std::vector<std::vector<zxt::kentry>> rows(static_cast<std::size_t>(n));
    for (zx_idx i = 0; i < n; ++i) rows[i].push_back({i + 1, 2.0 + i, 0.0});
    zxt::kmat<double> m = zxt::make_kmat<double>(rows, 0);
    std::vector<zx_idx> opts = zxt::analysis_options(n, 0);
    std::uint64_t h = zxt::new_handle();
    ASSERT_EQ(zxt::send_input<double>(h, m, opts), 0);
    zx_run<double> r{};
    zx_step0_options(zxt::record(h), r);
    ASSERT_EQ(zx_step1_scratch<ZX_ANALYSIS_LL>(r), 0);
    ASSERT_EQ(zx_step2_scaling<ZX_ANALYSIS_LL>(r), 0);
    ASSERT_EQ(zx_step3_copies<ZX_ANALYSIS_LL>(r), 0);
    zx_step4_adjacency<ZX_ANALYSIS_LL>(r);
    ASSERT_EQ(zx_step5_ordering(r), 0);
    ASSERT_EQ(zx_step6_sfinit<ZX_ANALYSIS_LL>(r), 0);
    zx_step7_snpart(r);
    ASSERT_EQ(r.t->nsuper, n);
    for (zx_idx s = 1; s <= n; ++s) {
      EXPECT_EQ(r.colcnt[s - 1], 1) << "supernode " << s << " of " << n;
      EXPECT_EQ(r.t->xsuper[s - 1], s);
      EXPECT_EQ(r.t->snode[s - 1], s);
    }
    EXPECT_EQ(r.t->xsuper[n], n + 1);
    EXPECT_EQ(zx_step16_release(r, ERR_NOMEM), ERR_NOMEM);
    zxt::free_memory(h);
    zxt::finalize(h);
  }
}

}  // namespace
