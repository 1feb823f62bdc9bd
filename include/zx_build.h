// Build switches, the index integer, the precisions and the naming facility.
//
// One source serves three libraries. The build selects:
//   ZX_MULTI_PROCESS  1: multi-process parts, prefixes MZX_ / mzx_
//                     0: single-process, prefixes ZX_ / zx_
//   ZX_INDEX64        1: 64-bit index integers, 0: 32-bit
#ifndef ZX_BUILD_H
#define ZX_BUILD_H

#include <complex>
#include <cstddef>
#include <cstdint>

#ifndef ZX_MULTI_PROCESS
#error "ZX_MULTI_PROCESS must be set by the build (0 or 1)"
#endif
#ifndef ZX_INDEX64
#error "ZX_INDEX64 must be set by the build (0 or 1)"
#endif
#if ZX_MULTI_PROCESS && ZX_INDEX64
#error "the multi-process build has 32-bit index integers"
#endif

// The index integer of the build: every index, pointer, count, option and
// info value of the analysis.
#if ZX_INDEX64
typedef std::int64_t zx_idx;
#else
typedef std::int32_t zx_idx;
#endif
typedef std::int64_t zx_i64;
typedef std::int32_t zx_i32;

// Value types of the four precisions.
typedef std::complex<double> zx_cd;
typedef std::complex<float> zx_cs;

// The real type of a value type: double for rd and cd, float for rs and cs.
template <class V> struct zx_real_of { typedef V type; };
template <class R> struct zx_real_of<std::complex<R>> { typedef R type; };
template <> struct zx_real_of<void> { typedef void type; };
template <class V> using zx_real_t = typename zx_real_of<V>::type;

template <class V> struct zx_is_complex { static const bool value = false; };
template <class R> struct zx_is_complex<std::complex<R>> { static const bool value = true; };

// ---------------------------------------------------------------------------
// Naming facility. A routine family and a precision give the exported name
// of the build being compiled:
//   ZX_LNAME(amd, rd)       mzx_amd_rd_        / zx_amd_rd_
//   ZX_UNAME(split_ll, cs)  MZX_split_ll_cs    / ZX_split_ll_cs
//   ZX_GPNAME(init_handle)  MZX_init_handle_gp / ZX_init_handle_gp
//   ZX_UBARE(gettime)       MZX_gettime        / ZX_gettime
//   ZX_LBARE(gettime)       mzx_gettime_       / zx_gettime_
#define ZX_CAT_(a, b) a##b
#define ZX_CAT(a, b) ZX_CAT_(a, b)
#define ZX_CAT3(a, b, c) ZX_CAT(ZX_CAT(a, b), c)
#define ZX_CAT4(a, b, c, d) ZX_CAT(ZX_CAT3(a, b, c), d)

#if ZX_MULTI_PROCESS
#define ZX_UPFX MZX_
#define ZX_LPFX mzx_
#else
#define ZX_UPFX ZX_
#define ZX_LPFX zx_
#endif

#define ZX_UNAME(fam, p) ZX_CAT4(ZX_UPFX, fam, _, p)
#define ZX_LNAME(fam, p) ZX_CAT(ZX_CAT4(ZX_LPFX, fam, _, p), _)
#define ZX_GPNAME(fam) ZX_CAT3(ZX_UPFX, fam, _gp)
#define ZX_UBARE(fam) ZX_CAT(ZX_UPFX, fam)
#define ZX_LBARE(fam) ZX_CAT3(ZX_LPFX, fam, _)

// Exported symbols; everything else is hidden (-fvisibility=hidden and the
// linker version script).
#define ZX_EXPORT extern "C" __attribute__((visibility("default")))

// Expands X(suffix, value type) once for every precision. A routine family
// is one template; its exported members come from one use of this list.
#define ZX_FOR_EACH_PREC(X) \
  X(rd, double)             \
  X(rs, float)              \
  X(cd, zx_cd)              \
  X(cs, zx_cs)

// The complex precisions alone (the lc routines).
#define ZX_FOR_EACH_COMPLEX_PREC(X) \
  X(cd, zx_cd)                      \
  X(cs, zx_cs)

#endif  // ZX_BUILD_H
