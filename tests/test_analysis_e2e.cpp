// End to end: whole analyses through the host calls on the real matrices and
// on generated grids, every kind that applies in every precision, checked
// against the input and an independent symbolic oracle; a second analysis of
// the same input, sent by the packed transfer, is byte for byte the first.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "zx_analysis_check.h"

namespace {

// The options of one analysis.
struct config {
  const char* name;
  zx_idx base, ordering, matching, scaling, snwidth, lbratio, npart53, npart55, nosplit;
};

const config configs[] = {
    {"automatic ordering and matching, default scaling, one part", 0, 0, MATCH_AUTO, 0, 0, 0, 1, 1, 0},
    {"METIS, matching, scaling on, four parts", 1, ORDER_METIS, MATCH_ON, SCALE_ON, 0, 1, 4, 4, 0},
    {"minimum degree, no matching, scaling off, width 8, parts 2/3", 0, ORDER_AMD, 0, SCALE_OFF, 8, 3, 2, 3, 0},
    {"natural ordering, parts 5/2, split skipped by the multi-process build", 1, ORDER_NATURAL, MATCH_AUTO,
     SCALE_ON, 0, 7, 5, 2, 1},
};
const int nconfigs = sizeof configs / sizeof configs[0];

std::vector<zx_idx> options_of(const config& c, zx_idx n) {
  std::vector<zx_idx> o = zxt::analysis_options(n, c.base);
  o[OPT_ORDERING - 1] = c.ordering;
  o[OPT_MATCHING - 1] = c.matching;
  o[OPT_SCALING - 1] = c.scaling;
  o[OPT_SNWIDTH - 1] = c.snwidth;
  o[OPT_LBRATIO - 1] = c.lbratio;
  o[OPT_NPART - 1] = c.npart53;
  o[OPT_NPART_MP - 1] = c.npart55;
  o[OPT_NOSPLIT - 1] = c.nosplit;
  return o;
}

// The natural ordering of a large matrix fills it up: those go to the
// minimum degree ordering instead.
const zx_idx natural_limit = 2500;

// 16 and 32 are answers of the input when the scaling was forced (on a matrix
// with an empty row or column) or the matching ran (on a structurally
// singular one).
bool excused(zxt::kind_t k, zx_i64 st, const std::vector<zx_idx>& o) {
  if (st == ERR_SCALING) return o[OPT_SCALING - 1] == SCALE_ON;
  return zxt::asked_of(k, o).matching;
}

#if ZX_MULTI_PROCESS
// The send-block capacity counts, for every supernode of the narrow upper
// levels, the supernodes on its path to the root; on a deep binary tree (a
// long chain of siblings) it can pass what 32-bit counts hold, and the
// analysis answers 256. Excused only when the bound over every supernode,
// taken on the tree of the same analysis with one part, passes 2^31.
template <class V>
bool send_capacity_may_overflow(const zxt::analysis_result& one_part, zxt::kind_t k, zx_i64 n,
                                const std::vector<zx_idx>& o) {
  zxt::analysis_result r = one_part;
  const zxt::pulled_view<V> v = zxt::view_pulls<V>(k, r, n, o);
  if (!v.ok) return false;
  const zx_idx ns = v.t.nsuper;
  std::vector<zx_i64> depth(static_cast<std::size_t>(ns) + 1, 0);
  zx_i64 bound = 0;
  for (zx_idx s = ns; s >= 1; --s) {  // parents are numbered above their children
    const zx_idx p = v.t.parent[s - 1];
    depth[s] = p == 0 ? 1 : depth[p] + 1;
    bound += depth[s];
  }
  return 3 * bound + ns + 1 >= (zx_i64(1) << 31);
}
#endif

// One input analysed twice, by the separate and by the packed transfers:
// status 0 (or an excused status, after which the same input without
// matching, forced scaling and, for 256, several parts must succeed), every
// invariant, both runs identical.
template <class V>
void analyse_end_to_end(zxt::kind_t k, const zxt::kmat<V>& m, std::vector<zx_idx> o, const std::string& what) {
  SCOPED_TRACE(what + " " + zxt::kind_name(k));
  zxt::analysis_result r = zxt::run_analysis<V>(k, m, o);
  if (r.status == ERR_SCALING || r.status == ERR_MATCHING) {
    ASSERT_TRUE(excused(k, r.status, o)) << "status " << r.status;
    o[OPT_MATCHING - 1] = 0;
    o[OPT_SCALING - 1] = 0;
    r = zxt::run_analysis<V>(k, m, o);
  }
#if ZX_MULTI_PROCESS
  if (r.status == ERR_NOMEM && o[OPT_NPART_MP - 1] > 1) {
    o[OPT_NPART_MP - 1] = 1;
    r = zxt::run_analysis<V>(k, m, o);
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(send_capacity_may_overflow<V>(r, k, m.n, o)) << "status 256 with a send-block capacity that fits";
  }
#endif
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(zxt::check_analysis<V>(k, m, o, r), "");
  const zxt::analysis_result again = zxt::run_analysis<V>(k, m, o, true);
  ASSERT_EQ(again.status, 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(again.params.v[i], r.params.v[i]) << "params entry " << i;
  for (int a = 0; a < ZX_WK_COUNT; ++a) EXPECT_TRUE(again.wk[a] == r.wk[a]) << "work array " << a;
}

// Every kind that applies to the matrix `full` in precision V: lu on the
// matrix, ll and lc on its lower triangle, each with the options of one row
// of the table (rotated by `turn`).
template <class V> void analyse_kinds(const zxt::csr& full, int turn, const std::string& what) {
  const bool complex = zx_is_complex<V>::value;
  for (zxt::kind_t k : {zxt::KIND_LU, zxt::KIND_LL, zxt::KIND_LC}) {
    if (k == zxt::KIND_LC && !complex) continue;
    const config& c = configs[(turn + int(k)) % nconfigs];
    std::vector<zx_idx> o = options_of(c, static_cast<zx_idx>(full.n));
    if (c.ordering == ORDER_NATURAL && full.n > natural_limit) o[OPT_ORDERING - 1] = ORDER_AMD;
    const zxt::kmat<V> lu = zxt::kmat_from_csr<V>(full, c.base);
    const zxt::kmat<V> m = k == zxt::KIND_LU ? lu : zxt::lower_triangle(lu, c.base);
    analyse_end_to_end<V>(k, m, o, what + ", " + c.name);
  }
}

// ---------------------------------------------------------------------------
// The matrices of the shared folder, one test each (a placeholder that skips
// when the folder is absent).

std::vector<std::string> matrix_params() {
  std::vector<std::string> names = zxt::matrix_names();
  if (names.empty()) names.push_back("absent");
  return names;
}

class MatrixEndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(MatrixEndToEnd, EveryKindAndPrecision) {
  const std::string path = zxt::matrix_dir() + "/" + GetParam();
  if (!zxt::file_exists(path)) GTEST_SKIP() << "no matrix folder";
  const zxt::mtx_file f = zxt::read_mtx(path);
  ASSERT_TRUE(f.ok) << path;
  // A symmetric file goes to lu mirrored and to ll and lc as its stored
  // (lower) triangle; a general file to lu, and its lower triangle to ll and lc.
  const zxt::csr full = zxt::to_csr(f.nrows, zxt::full_entries(f));
  int turn = 0;
  for (char ch : GetParam()) turn += static_cast<unsigned char>(ch);
  analyse_kinds<double>(full, turn, GetParam() + " rd");
  analyse_kinds<float>(full, turn + 1, GetParam() + " rs");
  analyse_kinds<zx_cd>(full, turn + 2, GetParam() + " cd");
  analyse_kinds<zx_cs>(full, turn + 3, GetParam() + " cs");
}

INSTANTIATE_TEST_SUITE_P(SharedMatrices, MatrixEndToEnd, ::testing::ValuesIn(matrix_params()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string s = i.param;
                           for (char& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

// ---------------------------------------------------------------------------
// Generated grids with values spread over many orders of magnitude, so that
// the default scaling decides both ways, under every row of the table.

template <class V> class GridEndToEnd : public ::testing::Test {};
TYPED_TEST_SUITE(GridEndToEnd, zxt::all_precs);

zxt::csr spread_values(zxt::csr c, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), ex(-5.0, 5.0);
  for (std::size_t q = 0; q < c.re.size(); ++q) {
    c.re[q] = u(rng) * std::pow(10.0, ex(rng));
    c.im[q] = u(rng) * std::pow(10.0, ex(rng));
  }
  return c;
}

TYPED_TEST(GridEndToEnd, EveryKindUnderEveryConfiguration) {
  typedef TypeParam V;
  struct grid { std::int64_t nx, ny, nz; };
  const grid grids[] = {{1, 1, 1}, {17, 1, 1}, {12, 9, 1}, {30, 30, 1}, {6, 6, 6}};
  std::mt19937_64 rng(20240611);
  for (const grid& g : grids) {
    const zxt::csr full = spread_values(zxt::grid_pattern(g.nx, g.ny, g.nz), rng);
    const std::string what = "grid " + std::to_string(g.nx) + "x" + std::to_string(g.ny) + "x" + std::to_string(g.nz);
    for (int turn = 0; turn < nconfigs; ++turn) analyse_kinds<V>(full, turn, what);
  }
  // A diagonal matrix: as many supernodes as columns.
  std::vector<zxt::mtx_entry> diag;
  for (std::int64_t i = 0; i < 40; ++i) diag.push_back({i, i, 1.0, 0.0});
  const zxt::csr d = spread_values(zxt::to_csr(40, diag), rng);
  for (int turn = 0; turn < nconfigs; ++turn) analyse_kinds<V>(d, turn, "diagonal of order 40");
}

}  // namespace
