// Release of the arrays a handle owns. Shared by the lifecycle entry points
// and by the drivers' common release on failure.
#ifndef ZX_HANDLE_H
#define ZX_HANDLE_H

#include <cstdlib>

#include "zx_records.h"

template <class T> inline void zx_free_field(T*& field) {
  if (field != nullptr) {
    std::free(field);
    field = nullptr;
  }
}

// The input arrays, in the order a_ptr, a_ind, a_val.
inline void zx_release_input(hnd_solver* h) {
  zx_a_matrix_t<void>* a = h->a_matrix;
  zx_free_field(a->a_ptr);
  zx_free_field(a->a_ind);
  zx_free_field(a->a_val);
}

// The work arrays, in field order; each byte length goes back to 0.
inline void zx_release_work(hnd_solver* h) {
  zx_wk* w = h->wk;
  zx_free_field(w->wk_i1);
  zx_free_field(w->wk_i2);
  zx_free_field(w->wk_i3);
  zx_free_field(w->wk_i4);
  zx_free_field(w->wk_i5);
  zx_free_field(w->wk_l1);
  zx_free_field(w->wk_l2);
  zx_free_field(w->wk_r1);
  zx_free_field(w->wk_d1);
  for (int k = 0; k < ZX_WK_COUNT; ++k) w->bytes[k] = 0;
}

// The driver's scratch arrays.
inline void zx_release_scratch(hnd_solver* h) {
  zx_wk_tmp* t = h->wk->wk_tmp;
  zx_free_field(t->tmpw);
  zx_free_field(t->tmpd);
}

#endif  // ZX_HANDLE_H
