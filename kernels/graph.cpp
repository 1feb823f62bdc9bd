// Exported members of the adjacency-graph builders.
#include "zx_graph.h"

// Forwards the pattern of a matrix, without its values, to one of two builders of xadj and adjncy.
// zx_iapat is told nnz by the caller, while zx_ilohi hands back a length through adjlen. Since
// values play no part, V is unused and each precision gets the same graph for the same pattern.
#define ZX_DEFINE_GRAPH(p, V)                                                                                 \
  ZX_EXPORT void ZX_LNAME(iapat, p)(const zx_idx* n, const zx_idx* nnz, const zx_idx* ptr, const zx_idx* ind, \
                                    zx_idx* xadj, zx_idx* adjncy, zx_idx* work) {                            \
    zx_iapat(*n, *nnz, ptr, ind, xadj, adjncy, work);                                                        \
  }                                                                                                           \
  ZX_EXPORT void ZX_LNAME(ilohi, p)(const zx_idx* n, const zx_idx* ptr, const zx_idx* ind, zx_idx* xadj,      \
                                    zx_idx* adjncy, zx_idx* adjlen, zx_idx* work) {                          \
    zx_ilohi(*n, ptr, ind, xadj, adjncy, *adjlen, work);                                                     \
  }
ZX_FOR_EACH_PREC(ZX_DEFINE_GRAPH)
