// Host-call entry points: the handle lifecycle, the transfers, the analyses,
// the pulls and the timer. Every host call has one shape: an ignored 64-bit word, the in
// buffer and its size, the out buffer and its size; it returns a signed
// 64-bit status.
#ifndef ZX_API_GP_H
#define ZX_API_GP_H

#include "zx_build.h"

#define ZX_HOSTCALL(name) \
  zx_i64 name(std::uint64_t word, const void* in, zx_i64 in_size, void* out, zx_i64 out_size)

ZX_EXPORT ZX_HOSTCALL(ZX_GPNAME(init_handle));
ZX_EXPORT ZX_HOSTCALL(ZX_GPNAME(free_memory));
ZX_EXPORT ZX_HOSTCALL(ZX_GPNAME(finalize_handle));

ZX_EXPORT double ZX_UBARE(gettime)(void);
ZX_EXPORT void ZX_LBARE(gettime)(double* t);

#define ZX_DECLARE_GP_PREC(p, V)                                  \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(hnd_solver_ac2gp, p));          \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(options_ac2gp, p));             \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(a_ptr_ac2gp, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(a_ind_ac2gp, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(a_val_ac2gp, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_unpack_gp, p));      \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(params_gp2ac, p));              \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i1_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i2_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i3_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i4_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i5_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_l1_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_l2_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_r1_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_d1_gp2ac, p));               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_kernel_lu_gp, p));   \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_kernel_ll_gp, p));   \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_kernel_lc_gp, p));

ZX_FOR_EACH_PREC(ZX_DECLARE_GP_PREC)

#endif  // ZX_API_GP_H
