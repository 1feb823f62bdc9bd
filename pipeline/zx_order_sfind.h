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

// Sorts every supernode's row list after the binary reassembly, in increasing
// supernode order, from the lists of its children in the binary tree: the
// list of k holds its own columns (at the front, ascending) and every row of
// its children's lists from its first column on, plus rows of its own column
// structure. Taken in increasing order, the children's lists are already
// sorted, so the rows of k below its own columns come from a merge of the two
// sorted child runs, and only the few rows that no child holds need a sort.
// Sorted lists are unique, so the result is what zx_order_sfind(all) gives; a
// list whose rows do not come out complete (not a reassembly list) is sorted
// plainly instead.
//
// work: n + the longest list entries: a marker per row (n, cleared here),
// then a buffer for one list.
inline void zx_order_sfind_tree(zx_idx n, const zx_sntree& sntree, zx_rowstruct& rowstruct,
                                zx_idx* work) {
  zx_idx* mark = work;  // k: row of k's list not placed yet; -k: placed
  zx_idx* buf = work + n;
  for (zx_idx i = 0; i < n; ++i) mark[i] = 0;
  const zx_idx* xlindx = rowstruct.xlindx;
  const zx_idx* xsuper = sntree.xsuper;
  const zx_idx* fson = sntree.fson;
  const zx_idx* brothr = sntree.brothr;
  zx_idx* lindx = rowstruct.lindx;
  for (zx_idx k = 1; k <= sntree.nsuper; ++k) {
    const zx_idx lst = xsuper[k] - 1;
    zx_idx* tail = lindx + (xlindx[k - 1] - 1) + (xsuper[k] - xsuper[k - 1]);
    const zx_idx len = static_cast<zx_idx>((lindx + (xlindx[k] - 1)) - tail);
    if (len < 2) continue;
    bool ascending = true;
    for (zx_idx i = 0; i < len; ++i) {
      mark[tail[i] - 1] = k;
      if (i > 0 && tail[i] < tail[i - 1]) ascending = false;
    }
    if (ascending) continue;
    // The rows of each child's list past k's own columns.
    const zx_idx* run[2] = {nullptr, nullptr};
    const zx_idx* end[2] = {nullptr, nullptr};
    int nrun = 0;
    for (zx_idx c = fson[k - 1]; c > 0 && nrun < 2; c = brothr[c - 1]) {
      const zx_idx* a = lindx + (xlindx[c - 1] - 1);
      const zx_idx* b = lindx + (xlindx[c] - 1);
      run[nrun] = std::upper_bound(a, b, lst);
      end[nrun] = b;
      ++nrun;
    }
    // Merge the child runs into buf, keeping each row of k's list once.
    zx_idx m = 0;
    const zx_idx* p = run[0];
    const zx_idx* q = run[1];
    auto put = [&](zx_idx r) {
      if (mark[r - 1] == k) {
        mark[r - 1] = -k;
        buf[m++] = r;
      }
    };
    while (p != end[0] && q != end[1]) {
      if (*q < *p) put(*q++);
      else put(*p++);
    }
    while (p != end[0]) put(*p++);
    while (q != end[1]) put(*q++);
    // The rows no child holds, sorted, then merged in from the back.
    zx_idx* rest = buf + m;
    zx_idx nrest = 0;
    for (zx_idx i = 0; i < len; ++i)
      if (mark[tail[i] - 1] == k) rest[nrest++] = tail[i];
    if (m + nrest != len) {  // not a reassembly list: rows repeated
      std::sort(tail, tail + len);
      continue;
    }
    std::sort(rest, rest + nrest);
    zx_idx i = m, j = nrest, o = len;
    while (j > 0) {
      if (i > 0 && buf[i - 1] > rest[j - 1]) tail[--o] = buf[--i];
      else tail[--o] = rest[--j];
    }
    while (i > 0) tail[--o] = buf[--i];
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
