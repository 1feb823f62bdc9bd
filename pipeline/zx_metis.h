// Nested-dissection ordering through METIS, loaded at run time.
//
// The library is opened by file name alone (the loader's standard search
// finds it), used for one ordering and closed again before the function
// returns, on every path. Its index type is the build's index integer, so the
// graph and the permutations go to METIS as they are; its status is a 32-bit
// int in every build.
#ifndef ZX_METIS_H
#define ZX_METIS_H

#include <dlfcn.h>

#include "zx_build.h"
#include "zx_codes.h"

#if ZX_INDEX64
#define ZX_METIS_LIBRARY "libmetis_gp_i64.so.5"
#else
#define ZX_METIS_LIBRARY "libmetis_gp.so.5"
#endif

// METIS 5.1's option count and the two slots the ordering sets.
enum : int { ZX_METIS_NOPTIONS = 40, ZX_METIS_OPTION_NITER = 6, ZX_METIS_OPTION_NUMBERING = 17 };

// METIS 5.1's statuses.
enum : int { ZX_METIS_ERROR_INPUT = -2, ZX_METIS_ERROR_MEMORY = -3, ZX_METIS_ERROR = -4 };

typedef int (*zx_metis_setdefaultoptions_fn)(zx_idx* options);
typedef int (*zx_metis_nodend_fn)(zx_idx* nvtxs, zx_idx* xadj, zx_idx* adjncy, zx_idx* vwgt,
                                  zx_idx* options, zx_idx* perm, zx_idx* iperm);

// Removes repeated neighbours from a 1-based graph in place: every list keeps
// the first occurrence of each neighbour, in list order, the lists move down
// to close the gaps and xadj is rewritten. A graph without repeats is left
// byte for byte as it was. mark: n index integers of scratch.
inline void zx_metis_unique_lists(zx_idx n, zx_idx* xadj, zx_idx* adjncy, zx_idx* mark) {
  for (zx_idx i = 0; i < n; ++i) mark[i] = 0;
  zx_idx out = xadj[0];  // next free position, 1-based
  for (zx_idx v = 1; v <= n; ++v) {
    const zx_idx a = xadj[v - 1], b = xadj[v];
    xadj[v - 1] = out;
    for (zx_idx p = a; p < b; ++p) {
      const zx_idx u = adjncy[p - 1];
      if (mark[u - 1] == v) continue;
      mark[u - 1] = v;
      adjncy[out - 1] = u;
      ++out;
    }
  }
  xadj[n] = out;
}

// True when perm(1..n) and iperm(1..n) are permutations of 1..n and inverse
// to each other. iperm(perm(k)) = k for every k makes perm one-to-one, so a
// permutation, and iperm its inverse.
inline bool zx_metis_inverse_pair(zx_idx n, const zx_idx* perm, const zx_idx* iperm) {
  for (zx_idx k = 1; k <= n; ++k) {
    const zx_idx p = perm[k - 1];
    if (p < 1 || p > n || iperm[p - 1] != k) return false;
  }
  return true;
}

// Status of a METIS_NodeND result: memory, input and other errors map to the
// library's statuses; every other value counts as an ordering done.
inline zx_idx zx_metis_status(int r) {
  switch (r) {
    case ZX_METIS_ERROR_MEMORY: return ERR_NOMEM;
    case ZX_METIS_ERROR_INPUT: return ERR_METIS_INPUT;
    case ZX_METIS_ERROR: return ERR_METIS;
    default: return ERR_NONE;
  }
}

// Orders the graph (n, xadj, adjncy), 1-based, symmetric, without self-loops,
// into perm (new position -> vertex) and iperm (its inverse). xadj and adjncy
// are the caller's copies: repeated neighbours are removed from them first
// (METIS does not return on a graph with a repeated edge). work: n index
// integers of scratch. Returns 0, 8 (library or entry point missing, or the
// close failed), 256, 10000 or 11000 (METIS's errors, or a result that is not
// an inverse pair of permutations).
inline zx_idx zx_metis_order(zx_idx n, zx_idx* xadj, zx_idx* adjncy, zx_idx* perm, zx_idx* iperm,
                             zx_idx* work) {
  void* lib = dlopen(ZX_METIS_LIBRARY, RTLD_NOW);
  if (lib == nullptr) return ERR_METIS_LOAD;
  zx_idx status = ERR_NONE;
  zx_idx options[ZX_METIS_NOPTIONS];
  zx_metis_setdefaultoptions_fn set_defaults =
      reinterpret_cast<zx_metis_setdefaultoptions_fn>(dlsym(lib, "METIS_SetDefaultOptions"));
  if (set_defaults == nullptr) {
    status = ERR_METIS_LOAD;
  } else {
    set_defaults(options);
    zx_metis_nodend_fn nodend = reinterpret_cast<zx_metis_nodend_fn>(dlsym(lib, "METIS_NodeND"));
    if (nodend == nullptr) {
      status = ERR_METIS_LOAD;
    } else {
      options[ZX_METIS_OPTION_NITER] = 1;
      options[ZX_METIS_OPTION_NUMBERING] = 1;
      zx_metis_unique_lists(n, xadj, adjncy, work);
      zx_idx nv = n;
      status = zx_metis_status(nodend(&nv, xadj, adjncy, nullptr, options, perm, iperm));
      if (status == ERR_NONE && !zx_metis_inverse_pair(n, perm, iperm)) status = ERR_METIS;
    }
  }
  // A failing close turns only a success into a failure.
  if (dlclose(lib) != 0 && status == ERR_NONE) status = ERR_METIS_LOAD;
  return status;
}

#endif  // ZX_METIS_H
