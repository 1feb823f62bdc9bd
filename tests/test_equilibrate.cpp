// Equilibration kernels over the four precisions: limit constants, the
// magnitude forms, the outcome vectors with exactly what stays written, and
// scaling-result properties on random and real matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "zx_equilibrate.h"
#include "zx_prec_test.h"

namespace {

// Maps a value type to its two library kernels, so the typed tests can call the right precision
// without naming it. Only the specialisations made by the macro exist; another type fails to
// compile.
template <class V> struct eq_fns;
#define ZX_T_EQ_FNS(p, V)                                          \
  template <> struct eq_fns<V> {                                   \
    static constexpr auto lu = &ZX_LNAME(equilibrate_lu, p);       \
    static constexpr auto ll = &ZX_LNAME(equilibrate_ll, p);       \
  };
ZX_FOR_EACH_PREC(ZX_T_EQ_FNS)

template <class R> bool same_bits(R a, R b) { return std::memcmp(&a, &b, sizeof(R)) == 0; }

// Sentinel for "not written".
template <class R> R unwritten() { return R(-123.25); }

// Each output starts at a value the kernel would not produce, so a test can tell an untouched
// output from one set to 0.
template <class V> struct lu_out {
  typedef zx_real_t<V> R;
  std::vector<R> s_ind, s_ptr;
  R cnd_ind = unwritten<R>(), cnd_ptr = unwritten<R>();
  zx_idx info = -7;
};

// Runs the unsymmetric kernel on fresh outputs: s_ind receives one factor per column and s_ptr one
// per row.
template <class V> lu_out<V> run_lu(const zxt::kmat<V>& m, zx_idx base) {
  typedef zx_real_t<V> R;
  lu_out<V> o;
  // At least one slot is reserved even at order 0, which gives the kernel a valid pointer and lets
  // the test see that nothing was written there.
  o.s_ind.assign(std::max<zx_idx>(m.n, 1), unwritten<R>());
  o.s_ptr.assign(std::max<zx_idx>(m.n, 1), unwritten<R>());
  eq_fns<V>::lu(&m.n, m.ptr.data(), m.ind.data(), m.val.data(), &base, o.s_ind.data(), o.s_ptr.data(), &o.cnd_ind,
                &o.cnd_ptr, &o.info);
  return o;
}

// The symmetric kernel has a single factor per index, used for both the row and the column, and a
// single ratio.
template <class V> struct ll_out {
  typedef zx_real_t<V> R;
  std::vector<R> s;
  R scond = unwritten<R>();
  zx_idx info = -7;
};

// Counterpart of run_lu for the symmetric kernel, with the same prefilled outputs and the same
// spare slot at order 0.
template <class V> ll_out<V> run_ll(const zxt::kmat<V>& m, zx_idx base) {
  typedef zx_real_t<V> R;
  ll_out<V> o;
  o.s.assign(std::max<zx_idx>(m.n, 1), unwritten<R>());
  eq_fns<V>::ll(&m.n, m.ptr.data(), m.ind.data(), m.val.data(), &base, o.s.data(), &o.scond, &o.info);
  return o;
}

template <class V> class Equilibrate : public ::testing::Test {};
TYPED_TEST_SUITE(Equilibrate, zxt::all_precs);

// The limit constants are the exact values of their expressions.
template <class R> void check_limits() {
  typedef zx_eq_limits<R> K;
  typedef std::numeric_limits<R> N;
  // Reading through volatile makes the divisions and roots happen at run time, so the constants
  // are compared with what the machine computes and not with another folded constant.
  volatile R one = 1, l = N::min(), h = N::max();
  EXPECT_TRUE(same_bits<R>(K::tiny, N::min()));
  EXPECT_TRUE(same_bits<R>(K::huge, N::max()));
  EXPECT_TRUE(same_bits<R>(K::inv_tiny, one / l));
  EXPECT_TRUE(same_bits<R>(K::inv_huge, one / h));
  // The conversion to R gives sqrt a plain value of the tested type, so the root is taken in that
  // precision.
  EXPECT_TRUE(same_bits<R>(K::sqrt_tiny, std::sqrt(R(l))));
  EXPECT_TRUE(same_bits<R>(K::sqrt_huge, std::sqrt(R(h))));
  EXPECT_TRUE(same_bits<R>(K::inv_sqrt_tiny, one / std::sqrt(R(l))));
  EXPECT_TRUE(same_bits<R>(K::inv_sqrt_huge, one / std::sqrt(R(h))));
  EXPECT_TRUE(same_bits<R>(K::sym_ratio_empty, std::sqrt(R(h)) / std::sqrt(R(l))));
  // The reciprocal of the largest number falls below the normal range. It must still be positive,
  // which would fail if subnormal results were flushed to zero.
  EXPECT_GT(K::inv_huge, R(0));
  EXPECT_LT(K::inv_huge, N::min());  // subnormal
}

TEST(EquilibrateLimits, DoubleAndFloat) {
  check_limits<double>();
  check_limits<float>();
  typedef zx_eq_limits<double> D;
  typedef zx_eq_limits<float> F;
  // The exact reciprocal lies just above 2^-1024, but subnormal spacing is too coarse to show the
  // excess, so it rounds to the power of two itself.
  EXPECT_EQ(D::inv_huge, std::ldexp(1.0, -1024));
  // The exact root lies marginally below the midpoint between 2^512 and its lower neighbour, so it
  // rounds down to 2^512 - 2^459.
  EXPECT_EQ(D::sqrt_huge, std::ldexp(1.0, 512) - std::ldexp(1.0, 459));
  EXPECT_EQ(D::inv_sqrt_huge, std::ldexp(1.0 + std::ldexp(1.0, -52), -512));
  // The root of the smallest normal double is 2^-511, so this ratio is the previous root scaled by
  // 2^511 and stays finite.
  EXPECT_EQ(D::sym_ratio_empty, std::ldexp(1.0, 1023) - std::ldexp(1.0, 970));
  EXPECT_EQ(D::sym_ratio_empty, 8.988465674311579e307);
  EXPECT_EQ(F::inv_huge, std::ldexp(1.0f, -128));
  EXPECT_EQ(F::sqrt_huge, std::ldexp(1.0f, 64) - std::ldexp(1.0f, 40));
  EXPECT_EQ(F::inv_sqrt_huge, std::ldexp(1.0f + std::ldexp(1.0f, -23), -64));
  EXPECT_EQ(F::sym_ratio_empty, std::ldexp(1.0f, 127) - std::ldexp(1.0f, 103));
  EXPECT_EQ(F::sqrt_tiny, 1.0842021724855044e-19f);
}

// Magnitudes of the complex forms; the cs form takes the quotient in float
// and the root in double.
TEST(EquilibrateMagnitude, ComplexForms) {
  EXPECT_EQ(zx_mag(zx_cd(3, 4)), 5.0);
  EXPECT_EQ(zx_mag(zx_cd(-7, 0)), 7.0);
  EXPECT_EQ(zx_mag(zx_cd(0, -7)), 7.0);
  // Two zero parts need their own branch, because the quotient form would compute 0/0 and return
  // NaN.
  EXPECT_EQ(zx_mag(zx_cd(0, 0)), 0.0);
  EXPECT_EQ(zx_mag(zx_cd(-0.0, 0.0)), 0.0);
  EXPECT_EQ(zx_mag(zx_cs(3, 4)), 5.0f);
  EXPECT_EQ(zx_mag(zx_cs(-7, 0)), 7.0f);
  EXPECT_EQ(zx_mag(zx_cs(0, 0)), 0.0f);
  EXPECT_EQ(zx_mag_wide(zx_cs(3, 4)), 5.0);
  // cd: |x sqrt(1 + (y/x)^2)| with x the larger part, in double.
  {
    double x = 1.0, y = 0.1, t = y / x;
    // Compared bit by bit, since another way to the same magnitude, such as hypot, may round
    // differently in the last place.
    EXPECT_TRUE(same_bits(zx_mag(zx_cd(x, y)), std::fabs(x * std::sqrt(1.0 + t * t))));
    // Here the imaginary part is larger, so the quotient is turned round and stays at most 1 in
    // size, which keeps its square from overflowing.
    double a = -3e-5, b = 7.25, u = a / b;
    EXPECT_TRUE(same_bits(zx_mag(zx_cd(a, b)), std::fabs(b * std::sqrt(1.0 + u * u))));
  }
  // cs: t and t*t in float, then double.
  {
    float x = 1.0f, y = 0.1f;
    float t = y / x, tt = t * t;
    // Widening comes only after the float square is formed; doing it earlier would change the low
    // bits of the root.
    double w = std::fabs(double(x) * std::sqrt(1.0 + double(tt)));
    EXPECT_EQ(zx_mag_wide(zx_cs(x, y)), w);
    EXPECT_TRUE(same_bits(zx_mag(zx_cs(x, y)), float(w)));
    // The float square differs from the double square of the same quotient.
    EXPECT_NE(double(tt), double(t) * double(t));
  }
  // Equal parts take the second form.
  {
    double x = -2.5;
    double t = x / x;
    EXPECT_TRUE(same_bits(zx_mag(zx_cd(x, x)), std::fabs(x * std::sqrt(1.0 + t * t))));
  }
  // NaN parts and two infinite parts give NaN; one infinite part gives +inf.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  EXPECT_TRUE(std::isnan(zx_mag(zx_cd(nan, 1))));
  EXPECT_TRUE(std::isnan(zx_mag(zx_cd(1, nan))));
  // Infinity over infinity is NaN and carries through the root. With one infinite part the
  // quotient is 0, and the result is that part's absolute value.
  EXPECT_TRUE(std::isnan(zx_mag(zx_cd(inf, -inf))));
  EXPECT_EQ(zx_mag(zx_cd(-inf, 2)), inf);
  EXPECT_EQ(zx_mag(zx_cd(0, inf)), inf);
  EXPECT_TRUE(std::isnan(zx_mag(zx_cs(float(inf), float(inf)))));
  EXPECT_EQ(zx_mag(zx_cs(3, float(-inf))), float(inf));
}

TYPED_TEST(Equilibrate, EmptyOrder) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  zxt::kmat<V> m;
  // The single pointer stays 0 in the run with base 1 as well, which is harmless because order 0
  // has no list to read.
  m.ptr = {0};
  m.ind = {0};
  m.val = {V()};
  lu_out<V> a = run_lu(m, 0);
  EXPECT_EQ(a.info, 0);
  // Without any entry the unsymmetric ratios come out as infinity, whereas the symmetric ratio
  // below is a large finite number.
  EXPECT_EQ(a.cnd_ind, std::numeric_limits<R>::infinity());
  EXPECT_EQ(a.cnd_ptr, std::numeric_limits<R>::infinity());
  // This is the spare slot from run_lu; its sentinel shows that the factor arrays were left alone.
  EXPECT_EQ(a.s_ind[0], unwritten<R>());
  EXPECT_EQ(a.s_ptr[0], unwritten<R>());
  ll_out<V> b = run_ll(m, 1);
  EXPECT_EQ(b.info, 0);
  EXPECT_TRUE(same_bits<R>(b.scond, zx_eq_limits<R>::sym_ratio_empty));
  EXPECT_EQ(b.s[0], unwritten<R>());
}

// Outcome vectors of the unsymmetric kernel; sentinel entries mean "not
// written". Values are exact in every precision.
struct lu_case {
  const char* name;
  std::vector<std::vector<zxt::kentry>> rows;
  zx_idx info;
  std::vector<double> s_ind, s_ptr;
  double cnd_ind, cnd_ptr;  // -123.25 = not written
};

// Has to equal the value returned by unwritten(), and is exactly representable in float so the
// comparison holds in all precisions.
const double U = -123.25;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// In the first case the column maxima 4 and 8 give 1/4 and 1/8 with ratio 4/8, and both scaled
// rows then peak at 1. When a pass fails, its array keeps the raw maxima: a zero column leaves 2,
// 0 and not 1/2, and a zero row leaves 1, 0. A repeated entry counts by its largest magnitude, so
// 4 and -8 give 1/8.
const lu_case kLuCases[] = {
    {"2x2", {{{1, 4, 0}, {2, 1, 0}}, {{1, 2, 0}, {2, 8, 0}}}, 0, {0.25, 0.125}, {1, 1}, 0.5, 1},
    {"zero column", {{{1, 1, 0}, {2, 0, 0}}, {{1, 2, 0}}}, INFO_EQUIL_PASS1, {2, 0}, {0, 0}, U, U},
    {"NaN column", {{{1, 1, 0}}, {{1, 2, 0}, {2, kNaN, 0}}}, INFO_EQUIL_PASS1, {2, 0}, {0, 0}, U, U},
    {"empty column", {{{1, 1, 0}}, {{1, 2, 0}}}, INFO_EQUIL_PASS1, {2, 0}, {0, 0}, U, U},
    {"zero row", {{{1, 2, 0}, {2, 4, 0}}, {{1, 0, 0}}}, INFO_EQUIL_PASS2, {0.5, 0.25}, {1, 0}, 0.5, U},
    {"empty row", {{{1, 2, 0}, {2, 4, 0}}, {}}, INFO_EQUIL_PASS2, {0.5, 0.25}, {1, 0}, 0.5, U},
    {"NaN ignored", {{{1, kNaN, 0}, {2, 1, 0}}, {{1, -2, 0}}}, 0, {0.5, 1}, {1, 1}, 0.5, 1},
    {"repeated entry", {{{1, 4, 0}, {1, -8, 0}}, {{2, 2, 0}}}, 0, {0.125, 0.5}, {1, 1}, 0.25, 1},
};

// Turns the table's marker into the sentinel of the tested type and converts other numbers
// directly.
template <class R> R expect_r(double x) { return x == U ? unwritten<R>() : static_cast<R>(x); }

TYPED_TEST(Equilibrate, UnsymmetricVectors) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  // The same rows are built with both index bases, so an offset slip in either would change the
  // factors.
  for (zx_idx base : {0, 1})
    for (const lu_case& c : kLuCases) {
      SCOPED_TRACE(testing::Message() << c.name << " base " << base);
      lu_out<V> o = run_lu(zxt::make_kmat<V>(c.rows, base), base);
      EXPECT_EQ(o.info, c.info);
      // One loop covers both factor arrays, so each table row must list equally many column and
      // row factors.
      for (std::size_t k = 0; k < c.s_ind.size(); ++k) {
        EXPECT_EQ(o.s_ind[k], static_cast<R>(c.s_ind[k])) << "s_ind " << k;
        EXPECT_EQ(o.s_ptr[k], static_cast<R>(c.s_ptr[k])) << "s_ptr " << k;
      }
      EXPECT_EQ(o.cnd_ind, expect_r<R>(c.cnd_ind));
      EXPECT_EQ(o.cnd_ptr, expect_r<R>(c.cnd_ptr));
    }
}

// Complex entries: pure imaginary values and (3k, 4k) parts of magnitude 5k
// drive the factors; (0, 0) counts as zero.
template <class V> class EquilibrateComplex : public ::testing::Test {};
typedef ::testing::Types<zx_cd, zx_cs> complex_precs;
TYPED_TEST_SUITE(EquilibrateComplex, complex_precs);

TYPED_TEST(EquilibrateComplex, Entries) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  // Rows ((3,4), (0,1)) and ((0,-2), (-6,8)): column maxima 5 and 10.
  auto m = zxt::make_kmat<V>({{{1, 3, 4}, {2, 0, 1}}, {{1, 0, -2}, {2, -6, 8}}}, 1);
  lu_out<V> o = run_lu(m, 1);
  EXPECT_EQ(o.info, 0);
  // Written as a quotient in R because 1/5 has no exact binary form and must be rounded in the
  // same precision as the kernel's result.
  EXPECT_EQ(o.s_ind[0], R(1) / R(5));
  EXPECT_EQ(o.s_ind[1], R(1) / R(10));
  EXPECT_EQ(o.cnd_ind, R(0.5));
  // Row 2: max(2/5, 1) = 1; row 1: max(1, 1/10) = 1.
  EXPECT_EQ(o.s_ptr[0], R(1));
  EXPECT_EQ(o.s_ptr[1], R(1));
  // (0,0) counts as zero.
  auto z = zxt::make_kmat<V>({{{1, 1, 0}}, {{1, 1, 0}, {2, 0, 0}}}, 0);
  // Column 2 holds nothing but a stored complex zero, so it fails the column pass just as an empty
  // column does.
  EXPECT_EQ(run_lu(z, 0).info, INFO_EQUIL_PASS1);
  // (-7, 0) has magnitude 7 in the symmetric kernel: root sqrt(7).
  auto s = zxt::make_kmat<V>({{{1, -7, 0}}}, 1);
  ll_out<V> q = run_ll(s, 1);
  EXPECT_EQ(q.info, 0);
  EXPECT_EQ(q.s[0], R(1) / std::sqrt(R(7)));
}

// cs: the row pass multiplies the unnarrowed double magnitude by the widened
// column factor and narrows the product.
TEST(EquilibrateCs, RowPassDoubleProduct) {
  // A fixed seed makes the search for distinguishing samples repeatable.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<float> u(0.1f, 10.0f);
  int differing = 0;
  // Stops once 20 samples have told the double product from the float one, or after 4000 trials.
  for (int trial = 0; trial < 4000 && differing < 20; ++trial) {
    // The factor 30 makes c the larger entry of column 1 in most trials; where it is not, the
    // trial is dropped below.
    float ax = u(rng), ay = u(rng), cx = u(rng) * 30, cy = u(rng) * 30;
    // Column 1 holds a (row 1) and c (row 2, the larger); row 1 holds only a.
    zx_idx n = 2, base = 1;
    std::vector<zx_idx> ptr = {1, 2, 4}, ind = {1, 1, 2};
    std::vector<zx_cs> val = {zx_cs(ax, ay), zx_cs(cx, cy), zx_cs(1, 0)};
    float s_ind[2], s_ptr[2], ci, cp;
    zx_idx info;
    ZX_LNAME(equilibrate_lu, cs)(&n, ptr.data(), ind.data(), val.data(), &base, s_ind, s_ptr, &ci, &cp, &info);
    ASSERT_EQ(info, 0);
    // Independent version of the magnitude before narrowing: quotient and square in float, the
    // root in double. Equal sizes take the x/y branch.
    auto wide = [](float x, float y) {
      float big = std::fabs(x) > std::fabs(y) ? x : y, t = std::fabs(x) > std::fabs(y) ? y / x : x / y;
      float tt = t * t;
      return std::fabs(double(big) * std::sqrt(1.0 + double(tt)));
    };
    double wa = wide(ax, ay), wc = wide(cx, cy);
    // If a were the column maximum, the factor would come from a and the expected value of sc
    // below would not apply.
    if (wa >= wc) continue;
    // The column factor is formed from the narrowed maximum, so only the later row product still
    // carries the extra double digits.
    float sc = 1.0f / float(wc);
    ASSERT_EQ(s_ind[0], sc);
    float prod_double = float(wa * double(sc));
    float prod_float = float(wa) * sc;
    // Row 1 has only the entry a, so its maximum is this one product and its factor the
    // reciprocal.
    EXPECT_EQ(s_ptr[0], 1.0f / prod_double);
    if (prod_double != prod_float) ++differing;
  }
  EXPECT_GT(differing, 0) << "no case where the two products differ";
}

// Infinite and subnormal maxima receive the limit factors.
TYPED_TEST(Equilibrate, LimitFactors) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  typedef zx_eq_limits<R> K;
  const double inf = std::numeric_limits<double>::infinity();
  // Four times the smallest subnormal is 2^-1072 in double and 2^-147 in float. Its true
  // reciprocal would overflow, which is why the factor has to be limited.
  const R sub = std::numeric_limits<R>::denorm_min() * R(4);
  {
    auto m = zxt::make_kmat<V>({{{1, -inf, 0}}, {{2, 1, 0}}}, 1);
    lu_out<V> o = run_lu(m, 1);
    EXPECT_EQ(o.info, 0);
    EXPECT_TRUE(same_bits<R>(o.s_ind[0], K::inv_huge));
    EXPECT_EQ(o.s_ind[1], R(1));
    // The smaller column maximum is 1 and the infinite one enters the ratio as the largest finite
    // number, so the ratio does not collapse to 0.
    EXPECT_EQ(o.cnd_ind, R(1) / K::huge);  // divisor H
    EXPECT_TRUE(same_bits<R>(o.s_ptr[0], K::inv_huge));  // inf * 2^-1024 stays inf
    EXPECT_EQ(o.cnd_ptr, R(1) / K::huge);
  }
  {
    zxt::kmat<V> m = zxt::make_kmat<V>({{{1, 1, 0}}, {{2, 1, 0}}}, 0);
    m.val[0] = zxt::make_val<V>(double(sub));
    lu_out<V> o = run_lu(m, 0);
    EXPECT_EQ(o.info, 0);
    EXPECT_TRUE(same_bits<R>(o.s_ind[0], K::inv_tiny));
    // The subnormal maximum is raised to the smallest normal number before it is divided by the
    // other column's maximum 1.
    EXPECT_TRUE(same_bits<R>(o.cnd_ind, K::tiny));  // dividend L
    // In double this is 2^-1072 times 2^1022 = 2^-50, in float 2^-147 times 2^126 = 2^-21. The row
    // pass works on this scaled value, which is normal again, so its reciprocal needs no limit.
    R t = sub * K::inv_tiny;  // exact power of two
    EXPECT_EQ(o.s_ptr[0], R(1) / t);
    EXPECT_EQ(o.cnd_ptr, t);
  }
  {
    auto m = zxt::make_kmat<V>({{{1, inf, 0}}, {{2, 4, 0}}}, 1);
    ll_out<V> o = run_ll(m, 1);
    EXPECT_EQ(o.info, 0);
    EXPECT_TRUE(same_bits<R>(o.s[0], K::inv_sqrt_huge));
    EXPECT_EQ(o.s[1], R(0.5));
    // The ratio of the symmetric kernel compares roots: 2 for the entry 4, over the limited root
    // of infinity.
    EXPECT_EQ(o.scond, R(2) / K::sqrt_huge);
  }
  {
    zxt::kmat<V> m = zxt::make_kmat<V>({{{1, 1, 0}}, {{2, 4, 0}}}, 1);
    m.val[0] = zxt::make_val<V>(double(sub));
    ll_out<V> o = run_ll(m, 1);
    EXPECT_EQ(o.info, 0);
    EXPECT_TRUE(same_bits<R>(o.s[0], K::inv_sqrt_tiny));
    // The subnormal entry counts with the limited root, and the other root is sqrt(4) = 2.
    EXPECT_TRUE(same_bits<R>(o.scond, K::sqrt_tiny / R(2)));
  }
}

// The rows hold one stored triangle or only a diagonal, and s has one expected factor per index.
struct ll_case {
  const char* name;
  std::vector<std::vector<zxt::kentry>> rows;
  zx_idx info;
  std::vector<double> s;
  double scond;
};

// An off-diagonal entry counts for both of its indices: 16 or -16 at one off-diagonal place gives
// both the root 4 and so the factor 1/4, whichever triangle it is stored in. On failure s keeps
// the roots themselves, so the zero case shows 2 and not 1/2. An empty row still succeeds if
// another list reaches its index.
const ll_case kLlCases[] = {
    {"diagonal", {{{1, 4, 0}}, {{2, 1, 0}}}, 0, {0.5, 1}, 0.5},
    {"lower triangle", {{{1, 1, 0}}, {{1, 16, 0}, {2, 1, 0}}}, 0, {0.25, 0.25}, 1},
    {"upper triangle", {{{1, 1, 0}, {2, -16, 0}}, {{2, 1, 0}}}, 0, {0.25, 0.25}, 1},
    {"zero row and column", {{{1, 4, 0}}, {{2, 0, 0}}}, INFO_EQUIL_PASS1, {2, 0}, U},
    {"NaN ignored", {{{1, kNaN, 0}, {2, 4, 0}}, {{2, 1, 0}}}, 0, {0.5, 0.5}, 1},
    {"empty row, reached as column", {{{1, 4, 0}, {2, 9, 0}}, {}}, 0, {1.0 / 3, 1.0 / 3}, 1},
};

TYPED_TEST(Equilibrate, SymmetricVectors) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  for (zx_idx base : {0, 1})
    for (const ll_case& c : kLlCases) {
      SCOPED_TRACE(testing::Message() << c.name << " base " << base);
      ll_out<V> o = run_ll(zxt::make_kmat<V>(c.rows, base), base);
      EXPECT_EQ(o.info, c.info);
      for (std::size_t k = 0; k < c.s.size(); ++k) {
        // One third is not exact, so it is divided again in R; narrowing the double third would
        // round twice.
        R e = c.s[k] == 1.0 / 3 ? R(1) / R(3) : static_cast<R>(c.s[k]);
        EXPECT_EQ(o.s[k], e) << k;
      }
      EXPECT_EQ(o.scond, expect_r<R>(c.scond));
    }
}

// Scaling properties: with s_ptr(i) |a_ij| s_ind(j) every entry is at most 1
// and every row and column reaches 1, within a few roundings; info is 4010 /
// 4020 exactly when a column / a row has no entry of positive magnitude.
template <class V> bool check_lu_properties(const zxt::kmat<V>& m, zx_idx base) {
  typedef zx_real_t<V> R;
  lu_out<V> o = run_lu(m, base);
  zx_idx n = m.n;
  // Decides from the input alone which outcome is due. NaN is not greater than 0, so a column with
  // only NaN values counts as empty.
  std::vector<bool> colpos(n, false), rowpos(n, false);
  for (zx_idx i = 0; i < n; ++i)
    for (zx_idx p = m.ptr[i] - base; p < m.ptr[i + 1] - base; ++p)
      if (zx_mag(m.val[p]) > R(0)) colpos[m.ind[p] - base] = rowpos[i] = true;
  bool colok = std::find(colpos.begin(), colpos.end(), false) == colpos.end();
  bool rowok = std::find(rowpos.begin(), rowpos.end(), false) == rowpos.end();
  // Columns are tested first: when both a column and a row are empty, the first pass fails and the
  // row pass is not reached.
  if (!colok) {
    EXPECT_EQ(o.info, INFO_EQUIL_PASS1);
    return false;
  }
  if (!rowok) {
    EXPECT_EQ(o.info, INFO_EQUIL_PASS2);
    return false;
  }
  EXPECT_EQ(o.info, 0);
  if (o.info != 0) return false;
  // The factors carry a few roundings of R, so the tolerance follows that precision even though
  // the products below are formed in double.
  const double tol = 8 * std::numeric_limits<R>::epsilon();
  std::vector<double> rmax(n, 0), cmax(n, 0);
  for (zx_idx i = 0; i < n; ++i)
    for (zx_idx p = m.ptr[i] - base; p < m.ptr[i + 1] - base; ++p) {
      zx_idx j = m.ind[p] - base;
      double v = double(zx_mag(m.val[p])) * double(o.s_ind[j]) * double(o.s_ptr[i]);
      // NaN entries take no part in the maxima, so they have no bound to satisfy.
      if (std::isnan(v)) continue;
      EXPECT_LE(v, 1 + tol);
      rmax[i] = std::max(rmax[i], v);
      cmax[j] = std::max(cmax[j], v);
    }
  for (zx_idx k = 0; k < n; ++k) {
    EXPECT_NEAR(rmax[k], 1.0, tol) << "row " << k;
    // Columns still reach 1 after the row pass: a column's largest entry is 1 after the first
    // pass, which makes 1 the maximum of its row too, so that row's factor leaves it alone.
    EXPECT_NEAR(cmax[k], 1.0, tol) << "column " << k;
  }
  EXPECT_GT(o.cnd_ind, R(0));
  EXPECT_LE(o.cnd_ind, R(1));
  EXPECT_GT(o.cnd_ptr, R(0));
  EXPECT_LE(o.cnd_ptr, R(1));
  return true;
}

// ll: on a stored triangle no entry of the full symmetric matrix exceeds 1,
// and every row-and-column whose largest entry is its diagonal reaches 1.
template <class V> void check_ll_properties(const zxt::kmat<V>& m, zx_idx base) {
  typedef zx_real_t<V> R;
  ll_out<V> o = run_ll(m, base);
  zx_idx n = m.n;
  std::vector<double> mx(n, 0);
  for (zx_idx i = 0; i < n; ++i)
    for (zx_idx p = m.ptr[i] - base; p < m.ptr[i + 1] - base; ++p) {
      double a = double(zx_mag(m.val[p]));
      if (std::isnan(a)) continue;
      zx_idx j = m.ind[p] - base;
      // Each stored entry stands for its mirror image as well, so it raises the maximum of both
      // indices.
      mx[i] = std::max(mx[i], a);
      mx[j] = std::max(mx[j], a);
    }
  if (std::find(mx.begin(), mx.end(), 0.0) != mx.end()) {
    EXPECT_EQ(o.info, INFO_EQUIL_PASS1);
    return;
  }
  ASSERT_EQ(o.info, 0);
  const double tol = 8 * std::numeric_limits<R>::epsilon();
  for (zx_idx i = 0; i < n; ++i)
    for (zx_idx p = m.ptr[i] - base; p < m.ptr[i + 1] - base; ++p) {
      zx_idx j = m.ind[p] - base;
      // An entry is at most the smaller of its two index maxima, hence at most the product of
      // their roots, which is what the two factors divide by.
      double v = double(zx_mag(m.val[p])) * double(o.s[i]) * double(o.s[j]);
      if (!std::isnan(v)) {
        EXPECT_LE(v, 1 + tol);
      }
      // Only a dominant diagonal entry is sure to reach 1, since there both factors come from the
      // same maximum. An off-diagonal maximum can stay below 1 when the other index has a larger
      // one.
      if (i == j && double(zx_mag(m.val[p])) == mx[i]) {
        EXPECT_NEAR(v, 1.0, tol);
      }
    }
  EXPECT_GT(o.scond, R(0));
  EXPECT_LE(o.scond, R(1));
}

TYPED_TEST(Equilibrate, RandomProperties) {
  typedef TypeParam V;
  std::mt19937_64 rng(5);
  int succeeded = 0;
  for (int trial = 0; trial < 60; ++trial) {
    zx_idx base = trial % 2;
    zx_idx n = 1 + static_cast<zx_idx>(rng() % 80);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    // Dense-ish rows plus a full diagonal, so most trials succeed; a few get
    // zero entries and fail on purpose.
    zxt::kmat<V> m = zxt::random_kmat<V>(rng, n, 6, base, trial % 5 == 0 ? 0.3 : 0.0, trial % 5 != 0);
    // The result is true only for runs that passed both passes; failed runs had their info checked
    // and add 0.
    succeeded += check_lu_properties(m, base);
    // The lower triangle of the same entries with the diagonal added.
    std::vector<std::vector<zxt::kentry>> low(n);
    for (zx_idx i = 0; i < n; ++i) {
      for (zx_idx p = m.ptr[i] - base; p < m.ptr[i + 1] - base; ++p) {
        zx_idx j = m.ind[p] - base;
        // Keeps the strict lower part and goes back to columns counted from 1, which make_kmat
        // then shifts to the requested base.
        if (j < i) low[i].push_back({j + 1, double(std::real(m.val[p])), double(std::imag(m.val[p]))});
      }
      // The real part is positive in each row, so no index is left without a positive magnitude,
      // even where the imaginary part is 0.
      low[i].push_back({i + 1, 1e-3 * (i + 1), trial % 5 == 0 && i == 0 ? 0.0 : 0.5});
    }
    check_ll_properties(zxt::make_kmat<V>(low, base), base);
  }
  // Guards against a sweep made up mostly of early failures, which would leave the scaling bounds
  // nearly untested.
  EXPECT_GE(succeeded, 40);
}

TYPED_TEST(Equilibrate, RealMatrices) {
  typedef TypeParam V;
  std::vector<std::string> names = zxt::matrix_names();
  if (names.empty()) GTEST_SKIP() << "matrix folder absent";
  for (const std::string& name : names) {
    zxt::mtx_file f = zxt::read_mtx(zxt::matrix_dir() + "/" + name);
    ASSERT_TRUE(f.ok) << name;
    // A real precision can't hold complex entries, so those matrices run only in the complex ones.
    if (!zx_is_complex<V>::value && f.field == "complex") continue;
    SCOPED_TRACE(name);
    // The unsymmetric kernel runs with base 0 and the symmetric one with base 1. The returned flag
    // is not needed, because a matrix with an empty row or column is still checked for its info
    // value.
    check_lu_properties(zxt::kmat_from_csr<V>(zxt::to_csr(f.nrows, zxt::full_entries(f)), 0), 0);
    if (zxt::is_symmetric_kind(f))
      check_ll_properties(zxt::kmat_from_csr<V>(zxt::to_csr(f.nrows, zxt::lower_entries(f)), 1), 1);
  }
}

}  // namespace

namespace {

// A list whose end pointer lies before its start holds no entry.
TYPED_TEST(Equilibrate, BackwardRangeIsEmpty) {
  typedef TypeParam V;
  typedef zx_real_t<V> R;
  zxt::kmat<V> m;
  m.n = 2;
  // Row 2 would run from position 2 to position 1. A loop that tests position against end does
  // nothing, while code that takes the difference as a count would get -1.
  m.ptr = {0, 2, 1};
  m.ind = {0, 1};
  m.val = {zxt::make_val<V>(4), zxt::make_val<V>(-2)};
  lu_out<V> o = run_lu(m, 0);
  // Both columns are reached from row 1 with maxima 4 and 2, so the first pass succeeds and only
  // the empty second row fails.
  EXPECT_EQ(o.info, INFO_EQUIL_PASS2);
  EXPECT_EQ(o.s_ind[0], R(0.25));
  EXPECT_EQ(o.s_ind[1], R(0.5));
  EXPECT_EQ(o.cnd_ind, R(0.5));
  EXPECT_EQ(o.s_ptr[0], R(1));
  // The failing row pass leaves the raw maximum 0 of the empty row in place, and no reciprocal is
  // taken.
  EXPECT_EQ(o.s_ptr[1], R(0));
  // Symmetric kernel: list 1 reaches row-and-column 1 with 4 and 2 with 2.
  ll_out<V> q = run_ll(m, 0);
  EXPECT_EQ(q.info, 0);
  EXPECT_EQ(q.s[0], R(0.5));
  EXPECT_EQ(q.s[1], R(1) / std::sqrt(R(2)));
}

}  // namespace
