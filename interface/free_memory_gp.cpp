// Release of a handle's input and work arrays; the handle, its blocks, the
// options and every scalar field stay.
#include "zx_api_gp.h"
#include "zx_codes.h"
#include "zx_handle.h"

ZX_EXPORT ZX_HOSTCALL(ZX_GPNAME(free_memory)) {
  hnd_solver* h = zx_handle_in(in);
  zx_release_input(h);
  zx_release_work(h);
  return ERR_NONE;
}
