// Exported members of the send blocks (multi-process build).
#include "zx_sndblk.h"

#if ZX_MULTI_PROCESS
#define ZX_DEFINE_SET_SNDBLK(p, V)                                                    \
  ZX_EXPORT void ZX_UNAME(set_sndblk, p)(zx_rowstruct* rowstruct, zx_sntree* sntree) { \
    zx_set_sndblk(*rowstruct, *sntree);                                                \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_SET_SNDBLK)
#endif
