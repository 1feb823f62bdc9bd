// Equilibration: scale factors per column and row (unsymmetric kernel) or one
// symmetric factor per row and column (symmetric kernel), and the magnitude of
// a value that the equilibration and the bottleneck matching share.
#ifndef ZX_EQUILIBRATE_H
#define ZX_EQUILIBRATE_H

#include <cmath>
#include <type_traits>

#include "zx_build.h"
#include "zx_codes.h"

// Limit constants of a real type, each the exact value of its expression:
//   tiny  L, the smallest positive normal number; huge H, the largest finite;
//   inv_tiny  1/L; inv_huge 1/H to nearest (subnormal);
//   sqrt_tiny sqrt(L); sqrt_huge sqrt(H) to nearest;
//   inv_sqrt_tiny 1/sqrt(L); inv_sqrt_huge 1/sqrt(H) to nearest;
//   sym_ratio_empty sqrt(H)/sqrt(L), the symmetric ratio for an empty matrix.
template <class R> struct zx_eq_limits;

template <> struct zx_eq_limits<double> {
  static constexpr double tiny = 0x1p-1022;
  static constexpr double huge = 0x1.fffffffffffffp+1023;
  static constexpr double inv_tiny = 0x1p+1022;
  static constexpr double inv_huge = 0x1p-1024;
  static constexpr double sqrt_tiny = 0x1p-511;
  static constexpr double sqrt_huge = 0x1.fffffffffffffp+511;
  static constexpr double inv_sqrt_tiny = 0x1p+511;
  static constexpr double inv_sqrt_huge = 0x1.0000000000001p-512;
  static constexpr double sym_ratio_empty = 0x1.fffffffffffffp+1022;
};

template <> struct zx_eq_limits<float> {
  static constexpr float tiny = 0x1p-126f;
  static constexpr float huge = 0x1.fffffep+127f;
  static constexpr float inv_tiny = 0x1p+126f;
  static constexpr float inv_huge = 0x1p-128f;
  static constexpr float sqrt_tiny = 0x1p-63f;
  static constexpr float sqrt_huge = 0x1.fffffep+63f;
  static constexpr float inv_sqrt_tiny = 0x1p+63f;
  static constexpr float inv_sqrt_huge = 0x1.000002p-64f;
  static constexpr float sym_ratio_empty = 0x1.fffffep+126f;
};

// Magnitude of a complex value (x, y) in the arithmetic type T: 0 when both
// parts are zero, else |x * sqrt(1 + (y/x)^2)| when |x| > |y|, otherwise
// |y * sqrt(1 + (x/y)^2)|. The quotient and its square are formed in the
// part type P; the rest in T.
template <class T, class P> inline T zx_cmag_form(P x, P y) {
  if (x == P(0) && y == P(0)) return T(0);
  P big, t;
  if (std::fabs(x) > std::fabs(y)) {
    big = x;
    t = y / x;
  } else {
    big = y;
    t = x / y;
  }
  P tt = t * t;
  return std::fabs(static_cast<T>(big) * std::sqrt(T(1) + static_cast<T>(tt)));
}

// Magnitude before its narrowing to the real type: the absolute value for
// real values, the complex form above in double for cd, and for cs the form
// with the quotient in float and the root and product in double.
inline double zx_mag_wide(double v) { return std::fabs(v); }
inline float zx_mag_wide(float v) { return std::fabs(v); }
inline double zx_mag_wide(const zx_cd& v) { return zx_cmag_form<double, double>(v.real(), v.imag()); }
inline double zx_mag_wide(const zx_cs& v) { return zx_cmag_form<double, float>(v.real(), v.imag()); }

// Magnitude of a value in its real type (cs: the wide form narrowed to nearest).
template <class V> inline zx_real_t<V> zx_mag(const V& v) {
  return static_cast<zx_real_t<V>>(zx_mag_wide(v));
}

// Product of a magnitude and a column factor as the row pass of the
// unsymmetric kernel forms it: in the real type, except for cs, where the
// unnarrowed magnitude and the widened factor are multiplied in double and the
// product is narrowed.
template <class V> inline zx_real_t<V> zx_mag_times(const V& v, zx_real_t<V> s) {
  if constexpr (std::is_same<V, zx_cs>::value)
    return static_cast<float>(zx_mag_wide(v) * static_cast<double>(s));
  else
    return zx_mag(v) * s;
}

// Turns a maximum w into its factor: lo_factor when w < lo, hi_factor when
// w > hi, otherwise 1/w.
template <class R> inline R zx_eq_factor(R w, R lo, R hi, R lo_factor, R hi_factor) {
  if (w < lo) return lo_factor;
  if (w > hi) return hi_factor;
  return R(1) / w;
}

// Unsymmetric kernel. Lists i = 0..n-1 hold positions ptr[i]-base ..
// ptr[i+1]-base-1 (0-based) of ind and val; the index of a position is
// ind[p]-base. s_ind gets the factor per index, s_ptr per list.
template <class V>
inline void zx_equilibrate_lu(zx_idx n, const zx_idx* ptr, const zx_idx* ind, const V* val, zx_idx base,
                              zx_real_t<V>* s_ind, zx_real_t<V>* s_ptr, zx_real_t<V>& cnd_ind,
                              zx_real_t<V>& cnd_ptr, zx_idx& info) {
  typedef zx_real_t<V> R;
  typedef zx_eq_limits<R> K;
  info = 0;
  if (n < 1) {
    // H/L overflows to +infinity in the real type.
    cnd_ind = K::huge / K::tiny;
    cnd_ptr = K::huge / K::tiny;
    return;
  }
  for (zx_idx i = 0; i < n; ++i) {
    s_ptr[i] = R(0);
    s_ind[i] = R(0);
  }
  // Column pass: largest magnitude per index; a NaN never replaces a maximum.
  for (zx_idx i = 0; i < n; ++i) {
    const zx_idx pe = ptr[i + 1] - base;
    for (zx_idx p = ptr[i] - base; p < pe; ++p) {
      const R m = zx_mag(val[p]);
      R& s = s_ind[ind[p] - base];
      if (m > s) s = m;
    }
  }
  R smax = K::tiny, smin = K::huge;
  for (zx_idx j = 0; j < n; ++j) {
    if (s_ind[j] > smax) smax = s_ind[j];
    if (s_ind[j] < smin) smin = s_ind[j];
  }
  if (smin == R(0)) {
    info = INFO_EQUIL_PASS1;
    return;
  }
  for (zx_idx j = 0; j < n; ++j) s_ind[j] = zx_eq_factor<R>(s_ind[j], K::tiny, K::huge, K::inv_tiny, K::inv_huge);
  cnd_ind = (smin > K::tiny ? smin : K::tiny) / (smax < K::huge ? smax : K::huge);
  // Row pass on the column-scaled magnitudes.
  for (zx_idx i = 0; i < n; ++i) {
    R r = R(0);
    const zx_idx pe = ptr[i + 1] - base;
    for (zx_idx p = ptr[i] - base; p < pe; ++p) {
      const R t = zx_mag_times(val[p], s_ind[ind[p] - base]);
      if (t > r) r = t;
    }
    s_ptr[i] = r;
  }
  smax = K::tiny;
  smin = K::huge;
  for (zx_idx i = 0; i < n; ++i) {
    if (s_ptr[i] > smax) smax = s_ptr[i];
    if (s_ptr[i] < smin) smin = s_ptr[i];
  }
  if (smin == R(0)) {
    info = INFO_EQUIL_PASS2;
    return;
  }
  for (zx_idx i = 0; i < n; ++i) s_ptr[i] = zx_eq_factor<R>(s_ptr[i], K::tiny, K::huge, K::inv_tiny, K::inv_huge);
  cnd_ptr = (smin > K::tiny ? smin : K::tiny) / (smax < K::huge ? smax : K::huge);
}

// Symmetric kernel: s_sym(i) from the largest magnitude in row i and column i
// of the stored entries, through its square root.
template <class V>
inline void zx_equilibrate_ll(zx_idx n, const zx_idx* ptr, const zx_idx* ind, const V* val, zx_idx base,
                              zx_real_t<V>* s_sym, zx_real_t<V>& scond, zx_idx& info) {
  typedef zx_real_t<V> R;
  typedef zx_eq_limits<R> K;
  info = 0;
  if (n < 1) {
    scond = K::sym_ratio_empty;
    return;
  }
  for (zx_idx i = 0; i < n; ++i) s_sym[i] = R(0);
  for (zx_idx i = 0; i < n; ++i) {
    const zx_idx pe = ptr[i + 1] - base;
    for (zx_idx p = ptr[i] - base; p < pe; ++p) {
      const R m = zx_mag(val[p]);
      R& sj = s_sym[ind[p] - base];
      if (m > sj) sj = m;
      if (m > s_sym[i]) s_sym[i] = m;
    }
  }
  R smax = K::sqrt_tiny, smin = K::sqrt_huge;
  for (zx_idx i = 0; i < n; ++i) {
    const R w = std::sqrt(s_sym[i]);
    s_sym[i] = w;
    if (w > smax) smax = w;
    if (w < smin) smin = w;
  }
  if (smin == R(0)) {
    info = INFO_EQUIL_PASS1;
    return;
  }
  for (zx_idx i = 0; i < n; ++i)
    s_sym[i] = zx_eq_factor<R>(s_sym[i], K::sqrt_tiny, K::sqrt_huge, K::inv_sqrt_tiny, K::inv_sqrt_huge);
  scond = (smin > K::sqrt_tiny ? smin : K::sqrt_tiny) / (smax < K::sqrt_huge ? smax : K::sqrt_huge);
}

#define ZX_DECLARE_EQUILIBRATE(p, V)                                                                       \
  ZX_EXPORT void ZX_LNAME(equilibrate_lu, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind,       \
                                             const V* val, const zx_idx* base, zx_real_t<V>* s_ind,       \
                                             zx_real_t<V>* s_ptr, zx_real_t<V>* cnd_ind,                  \
                                             zx_real_t<V>* cnd_ptr, zx_idx* info);                        \
  ZX_EXPORT void ZX_LNAME(equilibrate_ll, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind,       \
                                             const V* val, const zx_idx* base, zx_real_t<V>* s_sym,       \
                                             zx_real_t<V>* scond, zx_idx* info);
ZX_FOR_EACH_PREC(ZX_DECLARE_EQUILIBRATE)

#endif  // ZX_EQUILIBRATE_H
