// Part-major layout of the supernodes: for each part q = 0..npart-1 in turn,
// the supernodes of q's subtree list (schedord positions xpart(q) ..
// xpart(q+1)-1, in that order), then the upper-level supernodes that q owns
// (schedord positions xlevel(0) .. xlevel(nlevel)-1 with snowner q, level by
// level bottom-up, each level in schedord order).
//
// Every supernode s receives a stretch of size(s) consecutive slots; the parts'
// stretches follow each other from first on. Instead of scanning the upper
// levels once for every part, the layout runs a stable pass by owner: the part
// sizes are summed into start[], turned into part starts, and the supernodes
// are then dealt from the end of their part's stretch backwards, the upper
// levels in reverse schedord order first, then each part's subtree list in
// reverse. start[q+1] serves as part q's cursor meanwhile and ends on part q's
// start, so a last shift puts every start in its place. The result is the
// layout of the forward walk in part-major order, in O(nsuper + npart) time and
// without scratch beyond start[].
#ifndef ZX_PARTMAJOR_H
#define ZX_PARTMAJOR_H

#include "zx_build.h"
#include "zx_records.h"

// Lays the supernodes of the schedule out part by part. size(s) gives the
// room of supernode s (1-based, at least 0) as a T and may be called more than
// once; place(s, at) is called exactly once per supernode of the part-major
// order with the first slot of its stretch. On return start[q] is the first
// slot of part q's stretch (q = 0..npart-1) and start[npart] one past the end
// of the last. Needs npart >= 1, owners of upper-level supernodes in
// 0..npart-1, and start[] with npart+1 entries.
template <class T, class Size, class Place>
inline void zx_partmajor_layout(zx_idx npart, const zx_lbsched& lbsched, const zx_idx* snowner,
                                T first, T* start, Size size, Place place) {
  const zx_idx* xpart = lbsched.xpart;
  const zx_idx* schedord = lbsched.schedord;
  const zx_idx ufirst = lbsched.xlevel[0];
  const zx_idx ulast = lbsched.xlevel[lbsched.nlevel] - 1;

  // Size of every part's stretch in start[q+1].
  for (zx_idx q = 0; q <= npart; ++q) start[q] = 0;
  for (zx_idx q = 0; q < npart; ++q) {
    T total = 0;
    for (zx_idx pos = xpart[q]; pos < xpart[q + 1]; ++pos) total += size(schedord[pos - 1]);
    start[q + 1] = total;
  }
  for (zx_idx pos = ufirst; pos <= ulast; ++pos) {
    zx_idx s = schedord[pos - 1];
    start[snowner[s - 1] + 1] += size(s);
  }

  // Part ends: start[q+1] is one past the end of part q.
  start[0] = first;
  for (zx_idx q = 0; q < npart; ++q) start[q + 1] += start[q];
  const T end = start[npart];

  // Deal backwards from each part's end: its upper-level supernodes last.
  for (zx_idx pos = ulast; pos >= ufirst; --pos) {
    zx_idx s = schedord[pos - 1];
    T& cursor = start[snowner[s - 1] + 1];
    cursor -= size(s);
    place(s, cursor);
  }
  for (zx_idx q = 0; q < npart; ++q) {
    T& cursor = start[q + 1];
    for (zx_idx pos = xpart[q + 1] - 1; pos >= xpart[q]; --pos) {
      zx_idx s = schedord[pos - 1];
      cursor -= size(s);
      place(s, cursor);
    }
  }

  // start[q+1] now holds part q's start.
  for (zx_idx q = 0; q < npart; ++q) start[q] = start[q + 1];
  start[npart] = end;
}

#endif  // ZX_PARTMAJOR_H
