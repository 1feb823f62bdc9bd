// Exported members of the load balancer: one template, the kind and the
// precision's real type as parameters.
#include "zx_loadbalancer.h"

#define ZX_DEFINE_LOADBALANCER(p, V)                                                        \
  ZX_EXPORT void ZX_UNAME(loadbalancer_ll, p)(ZX_LOADBALANCER_PARAMS(V)) {                 \
    zx_loadbalancer<false>(npart, flops, rowstruct, sntree, lbsched, panels, iwork, dwork, \
                           lb_ratio);                                                      \
  }                                                                                         \
  ZX_EXPORT void ZX_UNAME(loadbalancer_lu, p)(ZX_LOADBALANCER_PARAMS(V)) {                 \
    zx_loadbalancer<true>(npart, flops, rowstruct, sntree, lbsched, panels, iwork, dwork,  \
                          lb_ratio);                                                       \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_LOADBALANCER)
