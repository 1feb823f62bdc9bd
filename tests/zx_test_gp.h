// Test support: the host-call entry points of each precision as a table, and
// small helpers to create handles and send data.
#ifndef ZX_TEST_GP_H
#define ZX_TEST_GP_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "zx_api_gp.h"
#include "zx_codes.h"
#include "zx_records.h"

namespace zxt {

typedef zx_i64 (*hostcall)(std::uint64_t, const void*, zx_i64, void*, zx_i64);

// The per-precision entry points of one precision.
struct gp_prec {
  const char* name;
  std::size_t value_bytes;
  hostcall select, options, a_ptr, a_ind, a_val, unpack, params;
  hostcall pull[ZX_WK_COUNT];  // in the order of zx_wk's fields
};

#define ZXT_GP_PREC(p, V)                                                                   \
  gp_prec{#p, sizeof(V), ZX_UNAME(hnd_solver_ac2gp, p), ZX_UNAME(options_ac2gp, p),        \
          ZX_UNAME(a_ptr_ac2gp, p), ZX_UNAME(a_ind_ac2gp, p), ZX_UNAME(a_val_ac2gp, p),    \
          ZX_UNAME(preprocess_unpack_gp, p), ZX_UNAME(params_gp2ac, p),                    \
          {ZX_UNAME(wk_i1_gp2ac, p), ZX_UNAME(wk_i2_gp2ac, p), ZX_UNAME(wk_i3_gp2ac, p),   \
           ZX_UNAME(wk_i4_gp2ac, p), ZX_UNAME(wk_i5_gp2ac, p), ZX_UNAME(wk_l1_gp2ac, p),   \
           ZX_UNAME(wk_l2_gp2ac, p), ZX_UNAME(wk_r1_gp2ac, p), ZX_UNAME(wk_d1_gp2ac, p)}},

inline const std::vector<gp_prec>& gp_precs() {
  static const std::vector<gp_prec> all = {ZX_FOR_EACH_PREC(ZXT_GP_PREC)};
  return all;
}

inline std::uint64_t new_handle() {
  std::uint64_t h = 0;
  if (ZX_GPNAME(init_handle)(0, nullptr, 0, &h, 8) != ERR_NONE) return 0;
  return h;
}

inline void free_memory(std::uint64_t h) { ZX_GPNAME(free_memory)(0, &h, 8, nullptr, 0); }
inline void finalize(std::uint64_t h) { ZX_GPNAME(finalize_handle)(0, &h, 8, nullptr, 0); }
inline hnd_solver* record(std::uint64_t h) { return zx_handle_from(h); }

// Appends the bytes of x to a wire buffer.
template <class T> inline void put(std::vector<unsigned char>& buf, const T& x) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&x);
  buf.insert(buf.end(), p, p + sizeof(T));
}

// 64 options with n in options(63) and the given base code in options(1).
inline std::vector<zx_idx> options_for(zx_idx n, zx_idx base_code = BASE_ZERO) {
  std::vector<zx_idx> o(ZX_NOPTIONS, 0);
  o[OPT_BASE - 1] = base_code;
  o[OPT_N - 1] = n;
  return o;
}

}  // namespace zxt

#endif  // ZX_TEST_GP_H
