// Creation of a solver handle.
#include <cstdlib>
#include <cstring>
#include <new>

#include "zx_alloc.h"
#include "zx_api_gp.h"
#include "zx_codes.h"
#include "zx_handle.h"

namespace {

// Zero-filled block: every pointer null, every scalar 0, so pulls and params
// on a handle that was never analysed are deterministic. Allocated like every
// other array of the library, through the checked allocation.
template <class T> bool zx_new_block(T*& field, std::size_t bytes = sizeof(T)) {
  field = static_cast<T*>(zx_calloc_bytes(1, bytes));
  return field != nullptr;
}

// Releases whatever a failed creation had obtained.
void zx_drop_partial(hnd_solver* h) {
  std::free(h->a_matrix);
  std::free(h->ldu);
  std::free(h->rowstruct);
  std::free(h->lnzlayout);
  std::free(h->scaling);
  std::free(h->ordering);
  std::free(h->sntree);
  std::free(h->lbsched);
  std::free(h->panels);
  std::free(h->frontstat);
  if (h->wk != nullptr) std::free(h->wk->wk_tmp);
  std::free(h->wk);
#if ZX_MULTI_PROCESS
  std::free(h->dist);
#endif
  std::free(h->options);
  std::free(h);
}

}  // namespace

ZX_EXPORT ZX_HOSTCALL(ZX_GPNAME(init_handle)) {
  hnd_solver* h = zx_calloc<hnd_solver>(1);
  if (h == nullptr) return ERR_NOMEM;
  static_assert(ZX_SCALING_ALIGN <= alignof(std::max_align_t), "malloc alignment");
  bool ok = zx_new_block(h->a_matrix) && zx_new_block(h->ldu) && zx_new_block(h->rowstruct) &&
            zx_new_block(h->lnzlayout) && zx_new_block(h->scaling, ZX_SCALING_BYTES) &&
            zx_new_block(h->ordering) && zx_new_block(h->sntree) && zx_new_block(h->lbsched) &&
            zx_new_block(h->panels) && zx_new_block(h->frontstat) && zx_new_block(h->wk) &&
            zx_new_block(h->wk->wk_tmp)
#if ZX_MULTI_PROCESS
            && zx_new_block(h->dist)
#endif
            && zx_new_block(h->options, ZX_NOPTIONS * sizeof(zx_idx));
  if (!ok) {
    zx_drop_partial(h);
    return ERR_NOMEM;
  }
  std::uint64_t value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h));
  std::memcpy(out, &value, sizeof value);
  return ERR_NONE;
}
