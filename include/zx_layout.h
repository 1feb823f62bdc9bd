// The work arrays: element counts, byte lengths and the carving of each
// allocation into the pieces that the block fields point to.
//
// The accelerator side finds every piece by these rules alone, so the piece
// order, element types and lengths are an external format. Sizes and offsets
// are 64-bit whatever the build; the allocation refuses counts the build's
// index integer cannot address.
#ifndef ZX_LAYOUT_H
#define ZX_LAYOUT_H

#include <cstddef>
#include <limits>

#include "zx_alloc.h"
#include "zx_records.h"

// Analysis kinds as far as the layout goes: lc uses the ll layout.
enum zx_kind : int { ZX_KIND_LU = 0, ZX_KIND_LL = 1 };

// Sizes the layout depends on: the order, the stored entries, the final
// number of supernodes and length of lindx, the number of parts, the capacity
// of the per-part pieces and the send-block capacity.
struct zx_sizes {
  zx_i64 n, nnz, ns, NS, P, MP, K;
};

struct zx_wk_counts {
  zx_i64 elems[ZX_WK_COUNT];  // elements of each work array (0: not made)
  zx_i64 bytes[ZX_WK_COUNT];  // byte length of each work array
  zx_i64 tmpw_elems, tmpw_bytes;
  zx_i64 tmpd_elems, tmpd_bytes;
};

// Element width of each work array for value type V.
template <class V> inline std::size_t zx_wk_elem_bytes(int k) {
  switch (k) {
    case ZX_WK_I5: return sizeof(zx_i32);
    case ZX_WK_L1:
    case ZX_WK_L2: return sizeof(zx_i64);
    case ZX_WK_R1: return sizeof(V);
    case ZX_WK_D1: return sizeof(double);
    default: return sizeof(zx_idx);
  }
}

// Scratch elements of tmpd: 8 bytes in the real precisions, 16 in the complex.
template <class V> inline std::size_t zx_tmpd_elem_bytes() {
  return zx_is_complex<V>::value ? 16 : 8;
}

// Counts are formed exactly, in 128 bits, from sizes that may come straight
// from the options (maxpart reaches 2^63 - 1 in the 64-bit-index build), and
// kept when they fit a signed 64-bit integer; -1 otherwise, a count that no
// allocation admits.
typedef __int128 zx_wide;

inline zx_i64 zx_fit_count(zx_wide v) {
  return v <= zx_wide(std::numeric_limits<zx_i64>::max()) ? static_cast<zx_i64>(v) : -1;
}

inline zx_i64 zx_fit_bytes(zx_i64 count, std::size_t elem) {
  return count < 0 ? -1 : zx_fit_count(zx_wide(count) * zx_wide(elem));
}

template <class V> inline zx_wk_counts zx_wk_layout(zx_kind kind, const zx_sizes& s) {
  zx_wk_counts c{};
  const bool lu = kind == ZX_KIND_LU;
  const zx_wide n = s.n, nnz = s.nnz, ns = s.ns, NS = s.NS, P = s.P, MP = s.MP, K = s.K;
  c.elems[ZX_WK_I1] = zx_fit_count((lu ? 6 * n : 4 * n) + 2 * nnz + 3);
  c.elems[ZX_WK_I2] = zx_fit_count(2 * n + 1);
  c.elems[ZX_WK_I3] = zx_fit_count(n + 4 * ns);
  c.elems[ZX_WK_I4] = zx_fit_count(NS + 6 * ns + 2 * MP + 3 + (ZX_MULTI_PROCESS ? n + P + 1 : 0));
  c.elems[ZX_WK_I5] = zx_fit_count(ZX_MULTI_PROCESS ? 3 * K + ns + 1 : 0);
  c.elems[ZX_WK_L1] = zx_fit_count(n + MP + 2);
  c.elems[ZX_WK_L2] = zx_fit_count(3 * ns);
  c.elems[ZX_WK_R1] = zx_fit_count((lu ? 4 * n : 3 * n) + 2 * nnz);
  c.elems[ZX_WK_D1] = zx_fit_count(2 * ns);
  for (int k = 0; k < ZX_WK_COUNT; ++k) c.bytes[k] = zx_fit_bytes(c.elems[k], zx_wk_elem_bytes<V>(k));
  const zx_wide a = 11 * n + MP + 22, b = n + 2 * nnz + 1;
  c.tmpw_elems = zx_fit_count(a > b ? a : b);
  c.tmpw_bytes = zx_fit_bytes(c.tmpw_elems, sizeof(zx_idx));
  c.tmpd_elems = zx_fit_count(MP + 2 * n);
  c.tmpd_bytes = zx_fit_bytes(c.tmpd_elems, zx_tmpd_elem_bytes<V>());
  return c;
}

// Allocates work array k of w with count elements of elem bytes, zero-filled
// (every byte a pull returns is defined), records its byte length and stores
// it into its field; false (field null, length 0) when the count is invalid or
// the memory is not there.
inline bool zx_wk_take(zx_wk* w, int k, zx_i64 count, std::size_t elem) {
  void* p = zx_calloc_bytes(count, elem);
  switch (k) {
    case ZX_WK_I1: w->wk_i1 = static_cast<zx_idx*>(p); break;
    case ZX_WK_I2: w->wk_i2 = static_cast<zx_idx*>(p); break;
    case ZX_WK_I3: w->wk_i3 = static_cast<zx_idx*>(p); break;
    case ZX_WK_I4: w->wk_i4 = static_cast<zx_idx*>(p); break;
    case ZX_WK_I5: w->wk_i5 = static_cast<zx_i32*>(p); break;
    case ZX_WK_L1: w->wk_l1 = static_cast<zx_i64*>(p); break;
    case ZX_WK_L2: w->wk_l2 = static_cast<zx_i64*>(p); break;
    case ZX_WK_R1: w->wk_r1 = p; break;
    default: w->wk_d1 = static_cast<double*>(p); break;
  }
  w->bytes[k] = p != nullptr ? count * static_cast<zx_i64>(elem) : 0;
  return p != nullptr;
}

// wk_i1: [mperm, imperm (lu only)], perm, iperm, lduptr, lduind, ldupos, diagpos.
// The ll layout carves no matching pieces; their fields are set to null.
template <class V>
inline void zx_carve_i1(zx_kind kind, zx_idx* a, zx_i64 n, zx_i64 nnz, zx_ordering* o,
                        zx_ldu_t<V>* l) {
  zx_idx* p = a;
  if (kind == ZX_KIND_LU) {
    o->mperm = p;
    o->imperm = p + n;
    p += 2 * n;
  } else {
    o->mperm = nullptr;
    o->imperm = nullptr;
  }
  o->perm = p;
  o->iperm = p + (n + 1);
  l->lduptr = p + 2 * (n + 1);
  l->lduind = p + 3 * (n + 1);
  l->ldupos = l->lduind + nnz;
  l->diagpos = l->ldupos + nnz;
}

// wk_r1: s_ind, [s_ptr (lu only)], valspare, diagscl, sval, lduscl (the rest).
// The ll layout leaves s_ptr untouched.
template <class V>
inline void zx_carve_r1(zx_kind kind, void* a, zx_i64 n, zx_i64 nnz,
                        zx_scaling_t<zx_real_t<V>>* s, zx_ldu_t<V>* l) {
  typedef zx_real_t<V> R;
  unsigned char* p = static_cast<unsigned char*>(a);
  s->s_ind = reinterpret_cast<R*>(p);
  p += n * sizeof(R);
  if (kind == ZX_KIND_LU) {
    s->s_ptr = reinterpret_cast<R*>(p);
    p += n * sizeof(R);
  }
  l->valspare = reinterpret_cast<V*>(p);
  p += n * sizeof(V);
  l->diagscl = reinterpret_cast<R*>(p);
  p += n * sizeof(R);
  l->sval = reinterpret_cast<V*>(p);
  p += nnz * sizeof(V);
  l->lduscl = reinterpret_cast<R*>(p);
}

// Reals that lduscl has room for: the rest of wk_r1 after sval.
template <class V> inline zx_i64 zx_lduscl_room(zx_kind kind, zx_i64 n, zx_i64 nnz) {
  typedef zx_real_t<V> R;
  const zx_i64 total = ((kind == ZX_KIND_LU ? 4 : 3) * n + 2 * nnz) * zx_i64(sizeof(V));
  const zx_i64 used = (kind == ZX_KIND_LU ? 3 : 2) * n * zx_i64(sizeof(R)) + (n + nnz) * zx_i64(sizeof(V));
  return (total - used) / zx_i64(sizeof(R));
}

// wk_i2: snode (n), xsuper (n+1).
inline void zx_carve_i2(zx_idx* a, zx_i64 n, zx_sntree* t) {
  t->snode = a;
  t->xsuper = a + n;
}

// wk_l1: xlnz (n+1), lnzpart (MP+1).
inline void zx_carve_l1(zx_i64* a, zx_i64 n, zx_lnzlayout* z) {
  z->xlnz = a;
  z->lnzpart = a + (n + 1);
}

// wk_i3: parent, fson, brothr, nchild (ns each), colpos (n).
inline void zx_carve_i3(zx_idx* a, zx_i64 ns, zx_sntree* t, zx_rowstruct* r) {
  t->parent = a;
  t->fson = a + ns;
  t->brothr = a + 2 * ns;
  t->nchild = a + 3 * ns;
  r->colpos = a + 4 * ns;
}

// wk_i4: xlindx (ns+1), lindx (NS), sntype, snowner (ns each), parthead (MP),
// rootnext (ns), xpart (MP+1), xlevel (ns+1), schedord (ns); the multi-process
// build appends lducnt (n) and ldupart (P+1).
template <class V>
inline void zx_carve_i4(zx_idx* a, const zx_sizes& s, zx_rowstruct* r, zx_sntree* t,
                        zx_lbsched* b, zx_ldu_t<V>* l) {
  zx_idx* p = a;
  r->xlindx = p;   p += s.ns + 1;
  r->lindx = p;    p += s.NS;
  t->sntype = p;   p += s.ns;
  t->snowner = p;  p += s.ns;
  b->parthead = p; p += s.MP;
  b->rootnext = p; p += s.ns;
  b->xpart = p;    p += s.MP + 1;
  b->xlevel = p;   p += s.ns + 1;
  b->schedord = p; p += s.ns;
#if ZX_MULTI_PROCESS
  l->lducnt = p;   p += s.n;
  l->ldupart = p;
#else
  l->lducnt = nullptr;
  l->ldupart = nullptr;
#endif
}

// wk_l2: pnlspare, ldsn, lensn (ns each).
inline void zx_carve_l2(zx_i64* a, zx_i64 ns, zx_panels* q) {
  q->pnlspare = a;
  q->ldsn = a + ns;
  q->lensn = a + 2 * ns;
}

// wk_d1: flops, dblspare (ns each).
inline void zx_carve_d1(double* a, zx_i64 ns, zx_frontstat* f) {
  f->flops = a;
  f->dblspare = a + ns;
}

#if ZX_MULTI_PROCESS
// wk_i5: bndlist (K), xsndblk (ns+1), sndsup (K), sndlen (K).
inline void zx_carve_i5(zx_i32* a, zx_i64 K, zx_i64 ns, zx_dist* d, zx_sntree* t) {
  d->bndlist = a;
  t->xsndblk = a + K;
  t->sndsup = a + K + ns + 1;
  t->sndlen = a + 2 * K + ns + 1;
}
#endif

#endif  // ZX_LAYOUT_H
