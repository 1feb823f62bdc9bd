// Exported members of the row-list sorting and its heap operations.
#include "zx_order_sfind.h"

// The ll and lu members share one routine, zx_order_sfind, and differ only in its last argument:
// true for ll, false for lu. The register and extract members forward to the heap operations on
// storage the caller supplies. Scalars arrive as pointers and are dereferenced without a test, so
// sntree, rowstruct, count and value must not be null.
#define ZX_DEFINE_ORDER_SFIND(p, V)                                                              \
  ZX_EXPORT void ZX_LNAME(order_sfind_ll, p)(const zx_idx* n, zx_sntree* sntree,                \
                                              zx_rowstruct* rowstruct, zx_idx* heap) {          \
    zx_order_sfind(*sntree, *rowstruct, heap, true);                                           \
  }                                                                                             \
  ZX_EXPORT void ZX_LNAME(order_sfind_lu, p)(const zx_idx* n, zx_sntree* sntree,                \
                                              zx_rowstruct* rowstruct, zx_idx* heap) {          \
    zx_order_sfind(*sntree, *rowstruct, heap, false);                                          \
  }                                                                                             \
  ZX_EXPORT void ZX_LNAME(register_indx, p)(zx_idx* heap, zx_idx* count, const zx_idx* value) { \
    zx_register_indx(heap, *count, *value);                                                    \
  }                                                                                             \
  ZX_EXPORT void ZX_LNAME(extract_indx, p)(zx_idx* heap, zx_idx* count) {                       \
    zx_extract_indx(heap, *count);                                                             \
  }
// The value type V appears in no signature or body, so the precisions differ only in the exported
// name.
ZX_FOR_EACH_PREC(ZX_DEFINE_ORDER_SFIND)
