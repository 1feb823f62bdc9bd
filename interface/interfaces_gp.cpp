// Per-precision host-call entry points: handle selection, the separate and
// the packed transfers, the analyses, params and the work-array pulls.
//
// The in buffer is read with memcpy throughout: the packed buffer puts its
// sections end to end, so integers and values may stand at any offset.
#include <cstring>

#include "zx_alloc.h"
#include "zx_api_gp.h"
#include "zx_codes.h"
#include "zx_handle.h"
#include "zx_preprocess.h"

namespace {

// The current handle of each precision, written only by the precision's
// handle selection and read only by its separate transfers. Zero-initialised
// static storage: null when the library is loaded.
template <class V> std::uint64_t ZX_global_solver_handle = 0;

template <class V> inline hnd_solver* zx_current_handle() {
  return zx_handle_from(ZX_global_solver_handle<V>);
}

const unsigned char* zx_bytes(const void* p) { return static_cast<const unsigned char*>(p); }

void zx_take_options(hnd_solver* h, const unsigned char* src) {
  std::memcpy(h->options, src, ZX_NOPTIONS * sizeof(zx_idx));
}

// Fills a fresh array field with count elements copied from src. A field that
// still holds an array releases it first. An invalid count leaves the field
// null, as does a failed allocation; both answer 256.
template <class T> zx_i64 zx_take_array(T*& field, zx_i64 count, const unsigned char* src) {
  zx_free_field(field);
  T* a = zx_alloc<T>(count);
  if (a == nullptr) return ERR_NOMEM;
  if (count > 0) std::memcpy(a, src, static_cast<std::size_t>(count) * sizeof(T));
  field = a;
  return ERR_NONE;
}

// Row pointers: n from options(63), then nnz from the pointers. A difference
// that the index integer cannot hold leaves nnz at -1, which every later
// transfer refuses.
zx_i64 zx_take_ptr(hnd_solver* h, const unsigned char* src) {
  zx_a_matrix_t<void>* a = h->a_matrix;
  zx_idx n = zx_opt(h, OPT_N);
  a->n = n;
  zx_i64 count = (n < 0 || static_cast<zx_i64>(n) >= zx_count_limit()) ? -1 : zx_i64(n) + 1;
  zx_i64 st = zx_take_array(a->a_ptr, count, src);
  if (st != ERR_NONE) return st;
  zx_idx nnz;
  if (__builtin_sub_overflow(a->a_ptr[n], a->a_ptr[0], &nnz)) nnz = -1;
  a->nnz = nnz;
  return ERR_NONE;
}

// The index and value transfers copy nnz entries, as the last row-pointer
// transfer counted them, and record that count.
zx_i64 zx_take_ind(hnd_solver* h, const unsigned char* src) {
  zx_a_matrix_t<void>* a = h->a_matrix;
  a->ind_count = a->nnz;
  return zx_take_array(a->a_ind, a->nnz, src);
}

template <class V> zx_i64 zx_take_val(hnd_solver* h, const unsigned char* src) {
  zx_a_matrix_t<V>* a = zx_a_matrix_of<V>(h);
  a->val_count = a->nnz;
  return zx_take_array(a->a_val, a->nnz, src);
}

template <class V> zx_i64 zx_unpack(const void* in) {
  hnd_solver* h = zx_handle_in(in);
  const unsigned char* p = zx_bytes(in) + 8;
  zx_take_options(h, p);
  p += ZX_NOPTIONS * sizeof(zx_idx);
  zx_i64 st = zx_take_ptr(h, p);
  if (st != ERR_NONE) return st;
  p += (zx_i64(h->a_matrix->n) + 1) * static_cast<zx_i64>(sizeof(zx_idx));
  st = zx_take_ind(h, p);
  if (st != ERR_NONE) return st;
  p += zx_i64(h->a_matrix->nnz) * static_cast<zx_i64>(sizeof(zx_idx));
  return zx_take_val<V>(h, p);
}

zx_i64 zx_params(const void* in, void* out) {
  hnd_solver* h = zx_handle_in(in);
  zx_i64 v[12] = {
      h->a_matrix->nnz,     h->ldu->ldulen,        h->sntree->nsuper,   h->sntree->nofsub,
      h->lnzlayout->lnzsize, h->frontstat->maxrow, h->frontstat->maxblk,
      reinterpret_cast<zx_scaling_t<double>*>(h->scaling)->scaled,
      h->lbsched->lvldist,  h->lbsched->nlevel,
#if ZX_MULTI_PROCESS
      h->sntree->sndcap,    h->dist->nbnd
#else
      0, 0
#endif
  };
  const int count = ZX_MULTI_PROCESS ? 12 : 10;
  std::memcpy(out, v, count * sizeof(zx_i64));
  return ERR_NONE;
}

// Copies the first out_size bytes of work array k. Asking for more than the
// array holds, for an array that does not exist, or for a negative size
// breaks the calling contract: nothing is copied and the answer is 64.
zx_i64 zx_pull(const void* in, void* out, zx_i64 out_size, int k) {
  if (out_size == 0) return ERR_NONE;
  hnd_solver* h = zx_handle_in(in);
  zx_wk* w = h->wk;
  const void* arrays[ZX_WK_COUNT] = {w->wk_i1, w->wk_i2, w->wk_i3, w->wk_i4, w->wk_i5,
                                     w->wk_l1, w->wk_l2, w->wk_r1, w->wk_d1};
  const void* src = arrays[k];
  if (src == nullptr || out_size < 0 || out_size > w->bytes[k]) return ERR_INPUT;
  std::memcpy(out, src, static_cast<std::size_t>(out_size));
  return ERR_NONE;
}

// An analysis: the driver's status, an index integer, sign-extended.
zx_i64 zx_analyse(const void* in, zx_idx (*driver)(hnd_solver*)) {
  return static_cast<zx_i64>(driver(zx_handle_in(in)));
}

// The lc analysis of a precision: the complex ones have a driver; the real
// ones have none and answer that the request is not supported, touching
// nothing.
#define ZX_LC_ANALYSE(p) ZX_LC_ANALYSE_##p
#define ZX_LC_ANALYSE_rd ERR_UNSUPPORTED
#define ZX_LC_ANALYSE_rs ERR_UNSUPPORTED
#define ZX_LC_ANALYSE_cd zx_analyse(in, ZX_UNAME(preprocess_kernel_lc, cd))
#define ZX_LC_ANALYSE_cs zx_analyse(in, ZX_UNAME(preprocess_kernel_lc, cs))

}  // namespace

#define ZX_DEFINE_GP_PREC(p, V)                                                   \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(hnd_solver_ac2gp, p)) {                         \
    std::memcpy(&ZX_global_solver_handle<V>, in, sizeof(std::uint64_t));         \
    return ERR_NONE;                                                              \
  }                                                                               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(options_ac2gp, p)) {                            \
    zx_take_options(zx_current_handle<V>(), zx_bytes(in));                       \
    return ERR_NONE;                                                              \
  }                                                                               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(a_ptr_ac2gp, p)) {                              \
    return zx_take_ptr(zx_current_handle<V>(), zx_bytes(in));                    \
  }                                                                               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(a_ind_ac2gp, p)) {                              \
    return zx_take_ind(zx_current_handle<V>(), zx_bytes(in));                    \
  }                                                                               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(a_val_ac2gp, p)) {                              \
    return zx_take_val<V>(zx_current_handle<V>(), zx_bytes(in));                 \
  }                                                                               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_unpack_gp, p)) { return zx_unpack<V>(in); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(params_gp2ac, p)) { return zx_params(in, out); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i1_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_I1); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i2_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_I2); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i3_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_I3); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i4_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_I4); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_i5_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_I5); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_l1_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_L1); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_l2_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_L2); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_r1_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_R1); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(wk_d1_gp2ac, p)) { return zx_pull(in, out, out_size, ZX_WK_D1); } \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_kernel_lu_gp, p)) {                   \
    return zx_analyse(in, ZX_UNAME(preprocess_kernel_lu, p));                     \
  }                                                                               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_kernel_ll_gp, p)) {                   \
    return zx_analyse(in, ZX_UNAME(preprocess_kernel_ll, p));                     \
  }                                                                               \
  ZX_EXPORT ZX_HOSTCALL(ZX_UNAME(preprocess_kernel_lc_gp, p)) { return ZX_LC_ANALYSE(p); }

ZX_FOR_EACH_PREC(ZX_DEFINE_GP_PREC)
