// Release of a handle. Any input, work or scratch array still held goes
// first, so a caller that skipped the release of the arrays leaks nothing.
#include "zx_api_gp.h"
#include "zx_codes.h"
#include "zx_handle.h"

ZX_EXPORT ZX_HOSTCALL(ZX_GPNAME(finalize_handle)) {
  hnd_solver* h = zx_handle_in(in);
  zx_release_input(h);
  zx_release_work(h);
  zx_release_scratch(h);
  zx_free_field(h->a_matrix);
  zx_free_field(h->ldu);
  zx_free_field(h->rowstruct);
  zx_free_field(h->lnzlayout);
  zx_free_field(h->sntree);
  zx_free_field(h->lbsched);
  zx_free_field(h->ordering);
  zx_free_field(h->scaling);
  zx_free_field(h->panels);
  zx_free_field(h->frontstat);
  zx_free_field(h->wk->wk_tmp);
  zx_free_field(h->wk);
#if ZX_MULTI_PROCESS
  zx_free_field(h->dist);
#endif
  zx_free_field(h->options);
  std::free(h);
  return ERR_NONE;
}
