// Row-list sorting: the row list of a supernode is rewritten ascending in
// place with a binary min-heap held in the caller's work array.
//
// The heap is 1-based in its logic: heap(1) is the root, heap(m) has the
// children heap(2m), heap(2m+1) and the parent heap(m/2). count is the number
// of elements it holds.
#ifndef ZX_ORDER_SFIND_H
#define ZX_ORDER_SFIND_H

#include "zx_build.h"
#include "zx_codes.h"
#include "zx_records.h"

// Inserts value: it goes to the end and rises while strictly smaller than its
// parent.
inline void zx_register_indx(zx_idx* heap, zx_idx& count, zx_idx value) {
  zx_idx* h = heap - 1;  // h[m] is heap(m)
  ++count;
  h[count] = value;
  zx_idx m = count;
  while (m > 1 && h[m] < h[m / 2]) {
    zx_idx t = h[m];
    h[m] = h[m / 2];
    h[m / 2] = t;
    m /= 2;
  }
}

// Removes the minimum heap(1), which the caller has read: the last element
// takes its place and walks down towards the smaller child (the left one on
// equal values), swapping only with a strictly smaller child. The walk goes on
// to the bottom even past a slot that needed no swap.
inline void zx_extract_indx(zx_idx* heap, zx_idx& count) {
  zx_idx* h = heap - 1;
  h[1] = h[count];
  --count;
  if (count <= 1) return;
  zx_idx m = 1;
  while (2 * m <= count) {
    zx_idx k = 2 * m;
    if (k + 1 <= count && h[k] > h[k + 1]) ++k;
    if (h[m] > h[k]) {
      zx_idx t = h[m];
      h[m] = h[k];
      h[k] = t;
    }
    m = k;
  }
}

// Sorts positions a..b (1-based, a <= b) of lindx ascending through the heap;
// equal values are kept, next to each other.
inline void zx_sort_rowlist(zx_idx* lindx, zx_idx a, zx_idx b, zx_idx* heap) {
  zx_idx count = 0;
  for (zx_idx p = a; p <= b; ++p) zx_register_indx(heap, count, lindx[p - 1]);
  for (zx_idx p = a; p <= b; ++p) {
    lindx[p - 1] = heap[0];
    zx_extract_indx(heap, count);
  }
}

// Sorts the row list of every supernode (all = true) or only of those whose
// type is above SNTYPE_PLAIN (the boundary and distributed supernodes). Empty
// lists are left alone. The heap must hold the longest sorted list.
inline void zx_order_sfind(const zx_sntree& sntree, zx_rowstruct& rowstruct, zx_idx* heap, bool all) {
  const zx_idx* xlindx = rowstruct.xlindx;
  for (zx_idx s = 1; s <= sntree.nsuper; ++s) {
    if (!all && !(sntree.sntype[s - 1] > SNTYPE_PLAIN)) continue;
    zx_idx a = xlindx[s - 1], b = xlindx[s] - 1;
    if (a <= b) zx_sort_rowlist(rowstruct.lindx, a, b, heap);
  }
}

#define ZX_DECLARE_ORDER_SFIND(p, V)                                                             \
  ZX_EXPORT void ZX_LNAME(order_sfind_ll, p)(const zx_idx* n, zx_sntree* sntree,                \
                                              zx_rowstruct* rowstruct, zx_idx* heap);           \
  ZX_EXPORT void ZX_LNAME(order_sfind_lu, p)(const zx_idx* n, zx_sntree* sntree,                \
                                              zx_rowstruct* rowstruct, zx_idx* heap);           \
  ZX_EXPORT void ZX_LNAME(register_indx, p)(zx_idx* heap, zx_idx* count, const zx_idx* value); \
  ZX_EXPORT void ZX_LNAME(extract_indx, p)(zx_idx* heap, zx_idx* count);
ZX_FOR_EACH_PREC(ZX_DECLARE_ORDER_SFIND)

#endif  // ZX_ORDER_SFIND_H
