// Row-list sorting: the row list of a supernode is rewritten ascending in
// place with a binary min-heap held in the caller's work array.
//
// The heap is 1-based in its logic: heap(1) is the root, heap(m) has the
// children heap(2m), heap(2m+1) and the parent heap(m/2). count is the number
// of elements it holds.
#ifndef ZX_ORDER_SFIND_H
#define ZX_ORDER_SFIND_H

#include <algorithm>
#include <type_traits>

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

// Sorts list[0..len) ascending; equal values are kept, next to each other.
// Sorted integers have one order only, so any sort gives what a heap sort
// through zx_register_indx / zx_extract_indx gives; this one is faster on the
// long lists near the root: short lists go to the standard library's in-place
// sort, long ones to a stable least-significant-digit radix sort on the
// offsets from the list's minimum, 11 bits a pass, from the list into buf and
// back (buf holds len entries; the digit counts live on the stack). An
// ascending long list costs one scan.
inline void zx_sort_list(zx_idx* list, zx_idx len, zx_idx* buf) {
  enum : int { RADIX_BITS = 11, RADIX = 1 << RADIX_BITS, SHORT_LIST = 256 };
  if (len < SHORT_LIST) {
    std::sort(list, list + len);
    return;
  }
  zx_idx lo = list[0], hi = list[0];
  bool ascending = true;
  for (zx_idx i = 1; i < len; ++i) {
    const zx_idx v = list[i];
    ascending = ascending && !(v < list[i - 1]);
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  if (ascending) return;
  typedef typename std::make_unsigned<zx_idx>::type key_t;
  const key_t span = static_cast<key_t>(hi) - static_cast<key_t>(lo);
  zx_idx* src = list;
  zx_idx* dst = buf;
  zx_idx count[RADIX];
  for (int shift = 0; shift == 0 || (span >> shift) != 0; shift += RADIX_BITS) {
    for (int d = 0; d < RADIX; ++d) count[d] = 0;
    for (zx_idx i = 0; i < len; ++i)
      ++count[((static_cast<key_t>(src[i]) - static_cast<key_t>(lo)) >> shift) & (RADIX - 1)];
    zx_idx at = 0;
    for (int d = 0; d < RADIX; ++d) {
      const zx_idx c = count[d];
      count[d] = at;
      at += c;
    }
    for (zx_idx i = 0; i < len; ++i) {
      const zx_idx v = src[i];
      dst[count[((static_cast<key_t>(v) - static_cast<key_t>(lo)) >> shift) & (RADIX - 1)]++] = v;
    }
    zx_idx* t = src;
    src = dst;
    dst = t;
    if (shift + RADIX_BITS >= static_cast<int>(8 * sizeof(key_t))) break;
  }
  if (src != list)
    for (zx_idx i = 0; i < len; ++i) list[i] = src[i];
}

// Sorts the row list of every supernode (all = true) or only of those whose
// type is above SNTYPE_PLAIN (the boundary and distributed supernodes). Empty
// lists are left alone. The heap array serves as scratch and must hold the
// longest sorted list.
inline void zx_order_sfind(const zx_sntree& sntree, zx_rowstruct& rowstruct, zx_idx* heap, bool all) {
  const zx_idx* xlindx = rowstruct.xlindx;
  for (zx_idx s = 1; s <= sntree.nsuper; ++s) {
    if (!all && !(sntree.sntype[s - 1] > SNTYPE_PLAIN)) continue;
    zx_idx a = xlindx[s - 1], b = xlindx[s] - 1;
    if (a <= b) zx_sort_list(rowstruct.lindx + (a - 1), b - a + 1, heap);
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
