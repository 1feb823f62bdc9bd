// A bounded fuzz of the analysis through the host calls: small random
// patterns (repeated entries, rows without a diagonal, empty rows, zero, NaN,
// infinite and subnormal values), random option values (the codes and
// others) and inputs that break the calling contract. Every case ends with a
// status of the lists, the handle holding work arrays only after status 0,
// and every invariant of the end-to-end checks on status 0. Fixed seeds and
// a fixed number of cases; leaks are LeakSanitizer's under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zx_analysis_check.h"

namespace {

typedef std::mt19937_64 rng_t;

zx_i64 pick(rng_t& rng, zx_i64 lo, zx_i64 hi) {
  return std::uniform_int_distribution<zx_i64>(lo, hi)(rng);
}
bool chance(rng_t& rng, double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

// A real of every kind that matters: zeros of both signs, NaN, infinities,
// subnormals, the extremes, and ordinary values over many orders.
template <class R> R draw_real(rng_t& rng) {
  typedef std::numeric_limits<R> L;
  switch (pick(rng, 0, 15)) {
    case 0: return R(0);
    case 1: return -R(0);
    case 2: return L::quiet_NaN();
    case 3: return L::infinity();
    case 4: return -L::infinity();
    case 5: return L::denorm_min() * R(pick(rng, 1, 9));
    case 6: return -L::min() / R(8);
    case 7: return L::max();
    case 8: return L::lowest() / R(3);
    default:
      return R(std::uniform_real_distribution<double>(-1.0, 1.0)(rng) * std::pow(10.0, double(pick(rng, -8, 8))));
  }
}

template <class V> V draw_value(rng_t& rng) {
  typedef zx_real_t<V> R;
  if constexpr (zx_is_complex<V>::value) return V(draw_real<R>(rng), chance(rng, 0.4) ? R(0) : draw_real<R>(rng));
  else return draw_real<R>(rng);
}

// A random pattern of order n: empty rows, rows without (or with a repeated)
// diagonal, repeated entries; a lower triangle when asked.
template <class V> zxt::kmat<V> draw_matrix(rng_t& rng, zx_idx n, zx_idx base, bool lower) {
  std::vector<std::vector<zxt::kentry>> rows(static_cast<std::size_t>(n));
  const bool diagonal_only = chance(rng, 0.08);
  const double with_diagonal = diagonal_only ? 0.9 : std::vector<double>{0.0, 0.3, 0.6, 0.95}[pick(rng, 0, 3)];
  for (zx_idx i = 0; i < n; ++i) {
    std::vector<zxt::kentry>& r = rows[i];
    const zx_idx hi = lower ? i + 1 : n;
    if (!diagonal_only && !chance(rng, 0.12))
      for (zx_i64 e = pick(rng, 0, 4); e > 0; --e) r.push_back({pick(rng, 1, hi), 0, 0});
    if (chance(rng, with_diagonal)) r.insert(r.begin() + pick(rng, 0, zx_i64(r.size())), {i + 1, 0, 0});
    if (!r.empty() && chance(rng, 0.15)) r.push_back(r[static_cast<std::size_t>(pick(rng, 0, zx_i64(r.size()) - 1))]);
  }
  zxt::kmat<V> m = zxt::make_kmat<V>(rows, base);
  for (V& x : m.val) x = draw_value<V>(rng);
  return m;
}

// A code or something else for each option the analysis reads; the options
// it does not read get noise.
std::vector<zx_idx> draw_options(rng_t& rng, zx_idx n, zx_idx base) {
  auto one_of = [&](std::initializer_list<zx_i64> codes, zx_i64 lo, zx_i64 hi) {
    const std::vector<zx_i64> c(codes);
    const zx_i64 k = pick(rng, 0, zx_i64(c.size()));
    return static_cast<zx_idx>(k < zx_i64(c.size()) ? c[k] : pick(rng, lo, hi));
  };
  std::vector<zx_idx> o(ZX_NOPTIONS);
  for (zx_idx& x : o) x = static_cast<zx_idx>(pick(rng, -3, 2000));
  o[OPT_BASE - 1] = base == 0 ? zx_idx(BASE_ZERO) : one_of({0, 1, 1011, 1013}, -5, 5);
  o[OPT_N - 1] = n;
  o[OPT_ORDERING - 1] = one_of({ORDER_AMD, ORDER_METIS, ORDER_NATURAL, 0}, -2, 1100);
  o[OPT_MATCHING - 1] = one_of({0, MATCH_AUTO, MATCH_ON}, -2, 1100);
  o[OPT_SCALING - 1] = one_of({0, SCALE_ON, SCALE_OFF}, -2, 1100);
  o[OPT_SNWIDTH - 1] = one_of({0, 1, 2, 96, 200}, -3, 12);
  o[OPT_LBRATIO - 1] = one_of({0, 1, 2, 3}, -2, 9);
  o[OPT_NPART - 1] = static_cast<zx_idx>(pick(rng, 1, 9));
  o[OPT_NPART_MP - 1] = static_cast<zx_idx>(pick(rng, 1, 9));
  o[OPT_NOSPLIT - 1] = one_of({0, 0, 1}, -3, 3);
  return o;
}

// The ways a case breaks the calling contract; each must answer 64.
enum fault : int {
  SOUND = 0,
  N_CHANGED,       // options sent again with another n after the matrix
  N_ZERO,          // options(63) = 0
  N_NEGATIVE,      // options(63) < 0: the row pointers cannot be taken
  NO_PARTS,        // npart < 1
  PTR_OFF_BASE,    // a_ptr(0) is not the base
  PTR_DECREASING,  // a row pointer below the one before it
  PTR_BACKWARDS,   // a_ptr(n) < a_ptr(0): no indices can be taken
  IND_OUTSIDE,     // a column index outside base .. base + n - 1
  NOT_SENT,        // an input array (or the options) never sent
  FAULTS
};

template <class V> struct fuzz_case {
  zxt::kind_t kind = zxt::KIND_LU;
  zxt::kmat<V> m;
  std::vector<zx_idx> opts, late_opts;
  int broken = SOUND;
  unsigned skip = 0;
  bool packed = false;
  bool again = false;  // a second analysis before the release of the first's arrays
};

template <class V> void break_contract(rng_t& rng, fuzz_case<V>& c) {
  zxt::kmat<V>& m = c.m;
  const zx_idx base = c.opts[OPT_BASE - 1] == BASE_ZERO ? 0 : 1;
  c.broken = static_cast<int>(pick(rng, 1, FAULTS - 1));
  if ((c.broken == PTR_DECREASING && m.n < 2) || (c.broken == IND_OUTSIDE && m.ind.empty())) c.broken = N_CHANGED;
  switch (c.broken) {
    case N_CHANGED:
      c.late_opts = c.opts;
      c.late_opts[OPT_N - 1] = m.n + (chance(rng, 0.5) || m.n == 1 ? 1 : -1);
      break;
    case N_ZERO:
      m = zxt::kmat<V>();
      m.ptr.push_back(base);
      c.opts[OPT_N - 1] = 0;
      break;
    case N_NEGATIVE: c.opts[OPT_N - 1] = static_cast<zx_idx>(-pick(rng, 1, 3)); break;
    case NO_PARTS: c.opts[(ZX_MULTI_PROCESS ? OPT_NPART_MP : OPT_NPART) - 1] = static_cast<zx_idx>(-pick(rng, 0, 2)); break;
    case PTR_OFF_BASE: {
      const zx_idx shift = chance(rng, 0.5) ? 1 : -1;
      for (zx_idx& p : m.ptr) p += shift;
      break;
    }
    case PTR_DECREASING: {
      const zx_idx i = static_cast<zx_idx>(pick(rng, 1, m.n - 1));
      m.ptr[i] = m.ptr[i + 1] + 1;
      break;
    }
    case PTR_BACKWARDS: m.ptr[m.n] = m.ptr[0] - static_cast<zx_idx>(pick(rng, 1, 3)); break;
    case IND_OUTSIDE:
      m.ind[static_cast<std::size_t>(pick(rng, 0, zx_i64(m.ind.size()) - 1))] = chance(rng, 0.5) ? base - 1 : base + m.n;
      break;
    default: c.skip = 1u << pick(rng, 0, 3); break;
  }
}

template <class V> fuzz_case<V> draw_case(rng_t& rng) {
  fuzz_case<V> c;
  // lc in the real precisions only answers 128: a few such cases suffice.
  c.kind = static_cast<zxt::kind_t>(pick(rng, 0, 2));
  if (c.kind == zxt::KIND_LC && !zx_is_complex<V>::value && !chance(rng, 0.1)) c.kind = zxt::KIND_LL;
  const zx_idx n = static_cast<zx_idx>(chance(rng, 0.85) ? pick(rng, 1, 10) : pick(rng, 11, 60));
  const zx_idx base = static_cast<zx_idx>(pick(rng, 0, 1));
  c.m = draw_matrix<V>(rng, n, base, c.kind != zxt::KIND_LU && chance(rng, 0.85));
  c.opts = draw_options(rng, n, base);
  c.packed = chance(rng, 0.3);
  c.again = chance(rng, 0.1);
  if (chance(rng, 0.2)) break_contract(rng, c);
  if (c.skip != 0 || !c.late_opts.empty()) c.packed = false;
  return c;
}

// The statuses a sound case may answer.
bool status_of_the_lists(zxt::kind_t k, zx_i64 st, const std::vector<zx_idx>& o) {
  const zx_idx o3 = o[OPT_ORDERING - 1];
  const bool metis = o3 != ORDER_AMD && o3 != ORDER_NATURAL;
  switch (st) {
    case ERR_NONE: return true;
    case ERR_SCALING: return o[OPT_SCALING - 1] == SCALE_ON;
    case ERR_MATCHING: return zxt::asked_of(k, o).matching;
    case ERR_METIS_LOAD:
    case ERR_NOMEM:
    case ERR_METIS_INPUT:
    case ERR_METIS: return metis;
    default: return false;
  }
}

std::string held_arrays(std::uint64_t h) {
  const zx_wk* w = zxt::record(h)->wk;
  std::string s;
  const void* f[] = {w->wk_i1, w->wk_i2, w->wk_i3, w->wk_i4, w->wk_i5, w->wk_l1, w->wk_l2, w->wk_r1, w->wk_d1};
  for (int a = 0; a < ZX_WK_COUNT; ++a)
    if (f[a] != nullptr) s += zxt::say(" wk", a);
  if (w->wk_tmp->tmpw != nullptr || w->wk_tmp->tmpd != nullptr) s += " scratch";
  return s;
}

template <class V> std::string describe(const fuzz_case<V>& c, int index) {
  std::string s = zxt::say("case ", index, " ", zxt::kind_name(c.kind), " n ", c.m.n, " nnz ", c.m.ind.size(),
                           " fault ", c.broken, c.packed ? " packed" : "", c.again ? " again" : "", " options");
  for (int k : {OPT_BASE, OPT_ORDERING, OPT_MATCHING, OPT_SCALING, OPT_SNWIDTH, OPT_LBRATIO, OPT_NPART, OPT_NOSPLIT,
                OPT_NPART_MP, OPT_N})
    s += zxt::say(" ", k, ":", c.opts[k - 1]);
  return s;
}

template <class V> class AnalysisFuzz : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisFuzz, zxt::all_precs);

TYPED_TEST(AnalysisFuzz, StatusesOfTheListsAndInvariantsOnSuccess) {
  typedef TypeParam V;
  const bool complex = zx_is_complex<V>::value;
  const int cases = 1200;
  rng_t rng(0x5eed0000u + sizeof(V) * 7 + (complex ? 1 : 0));
  std::map<zx_i64, int> seen;
  for (int index = 0; index < cases; ++index) {
    const fuzz_case<V> c = draw_case<V>(rng);
    const std::string what = describe(c, index);
    std::uint64_t h = zxt::new_handle();
    ASSERT_NE(h, 0u);
    const zx_i64 sent = zxt::send_input(h, c.m, c.opts, c.packed, c.skip);
    if (!c.late_opts.empty()) zxt::send_input(h, c.m, c.late_opts, false, ~unsigned(zxt::SKIP_OPTIONS));
    const bool lost_array = c.broken == N_NEGATIVE || c.broken == PTR_BACKWARDS;
    EXPECT_EQ(sent, lost_array ? ERR_NOMEM : 0) << what;
    zxt::analysis_result r = zxt::analyse_loaded<V>(c.kind, h, c.m.n, c.opts);
    ++seen[r.status];
    if (c.kind == zxt::KIND_LC && !complex) {
      EXPECT_EQ(r.status, ERR_UNSUPPORTED) << what;
    } else if (c.broken != SOUND) {
      EXPECT_EQ(r.status, ERR_INPUT) << what;
    } else {
      EXPECT_TRUE(status_of_the_lists(c.kind, r.status, c.opts)) << "status " << r.status << ", " << what;
    }
    if (r.status != 0) {
      EXPECT_EQ(held_arrays(h), "") << "status " << r.status << ", " << what;
    } else {
      EXPECT_EQ(zxt::record(h)->wk->wk_tmp->tmpw, nullptr) << what;
      EXPECT_EQ(zxt::check_analysis<V>(c.kind, c.m, c.opts, r), "") << what;
      if (c.again) {
        const zxt::analysis_result r2 = zxt::analyse_loaded<V>(c.kind, h, c.m.n, c.opts);
        EXPECT_EQ(r2.status, 0) << what;
        for (int a = 0; a < ZX_WK_COUNT; ++a) EXPECT_TRUE(r2.wk[a] == r.wk[a]) << "work array " << a << ", " << what;
      }
    }
    zxt::free_memory(h);
    zxt::finalize(h);
    if (::testing::Test::HasFailure()) break;  // one case in full is enough to go on
  }
  // The fuzz reaches success (some orderings need METIS), the input check
  // and the scaling and matching failures.
  EXPECT_GT(seen[0], cases / 8);
  EXPECT_GT(seen[ERR_INPUT], 0);
  EXPECT_GT(seen[ERR_SCALING], 0);
  EXPECT_GT(seen[ERR_MATCHING], 0);
  if (!complex) {
    EXPECT_GT(seen[ERR_UNSUPPORTED], 0);
  }
}

}  // namespace
