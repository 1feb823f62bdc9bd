// The solver handle and its blocks.
//
// Every block is a plain standard-layout record whose fields stand in a fixed
// order: exported routines receive blocks by address, so the order and the
// widths are an interface. Private fields, where a block has any, come last.
//
// Blocks that carry values or reals are templates over the value type V (or
// the real type R); every instantiation has the same layout, since only the
// pointee types differ. The handle holds the V = void form and each precision
// views the block through its own types. The scaling block holds two real
// scalars, so its float and double views differ; it is allocated with the
// size of the double view, the widest.
#ifndef ZX_RECORDS_H
#define ZX_RECORDS_H

#include <cstring>
#include <type_traits>

#include "zx_build.h"

template <class V> struct zx_a_matrix_t {
  zx_idx n;      // order, = options(63)
  zx_idx nnz;    // stored entries, a_ptr[n] - a_ptr[0]
  V* a_val;      // nnz values as sent
  zx_idx* a_ptr; // n+1 row pointers in the caller's base
  zx_idx* a_ind; // nnz column indices in the caller's base
  // Private: the entries the index and the value transfer copied, so that an
  // analysis can tell row pointers sent again for another nnz.
  zx_idx ind_count;
  zx_idx val_count;
};

template <class V> struct zx_ldu_t {
  zx_idx ldulen;         // adjlen during ordering; split entries afterwards
  zx_idx* lduptr;        // xadj during ordering; start of each pivot's entries
  zx_idx* ldupart;       // multi-process build: 0-based start of each part
  zx_idx* lducnt;        // multi-process build: entries of each pivot
  zx_idx* lduind;        // adjncy during ordering; other index of each entry
  V* sval;               // scaled (or copied) input values
  V* valspare;           // written by no step
  zx_real_t<V>* lduscl;  // factor of each split entry
  zx_idx* ldupos;        // 0-based position of each split entry
  zx_real_t<V>* diagscl; // factor of each pivot's diagonal entry
  zx_idx* diagpos;       // 0-based position of each pivot's diagonal entry
};

struct zx_rowstruct {
  zx_idx* xlindx;  // nsuper+1 starts, 1-based
  zx_idx* lindx;   // row lists, own columns first
  zx_idx* colpos;  // per column its position before the move to the front
};

struct zx_lnzlayout {
  zx_i64 lnzsize;  // total factor storage
  zx_i64* xlnz;    // n+1 column starts, 1-based
  zx_i64* lnzpart; // maxpart+1 part starts, 1-based
};

struct zx_sntree {
  zx_idx nsuper;
  zx_i64 nofsub;
  zx_idx* xsuper;
  zx_idx* snode;
  zx_idx* parent;
  zx_idx* fson;
  zx_idx* brothr;
  zx_idx* nchild;
  zx_idx* sntype;
  zx_idx* snowner;
#if ZX_MULTI_PROCESS
  zx_i32 sndcap;
  zx_i32* xsndblk;
  zx_i32* sndsup;
  zx_i32* sndlen;
#endif
};

struct zx_lbsched {
  zx_idx* parthead;
  zx_idx* rootnext;
  zx_idx* xpart;
  zx_idx* schedord;
  zx_idx* xlevel;
  zx_idx lvldist;
  zx_idx nlevel;
};

struct zx_ordering {
  zx_idx* perm;    // new position -> input index, n+1 entries
  zx_idx* iperm;   // input index -> new position, n+1 entries
  zx_idx* mperm;   // lu: index matched to each row
  zx_idx* imperm;  // lu: row matched to each index
};

template <class R> struct zx_scaling_t {
  zx_idx scaled;  // 1 when the values were scaled
  R* s_ind;       // lu: factor per column; ll, lc: the symmetric factors
  R* s_ptr;       // lu: factor per row
  R cnd_ind;      // lu: column-side ratio; ll, lc: scond
  R cnd_ptr;      // lu: row-side ratio
};

struct zx_panels {
  zx_i64* pnlspare;  // written by no step
  zx_i64* ldsn;      // rows of the panel that stores each supernode
  zx_i64* lensn;     // rows from the first column to the panel's bottom
};

struct zx_frontstat {
  zx_idx maxrow;
  zx_i64 maxblk;
  double* flops;
  double* dblspare;
};

struct zx_wk_tmp {
  zx_idx* tmpw;
  void* tmpd;
};

struct zx_wk {
  zx_idx* wk_i1;
  zx_idx* wk_i2;
  zx_idx* wk_i3;
  zx_idx* wk_i4;
  zx_i32* wk_i5;
  zx_i64* wk_l1;
  zx_i64* wk_l2;
  void* wk_r1;
  double* wk_d1;
  zx_wk_tmp* wk_tmp;
  // Private: byte length of each work array, in the order of the fields
  // above (0 while the array does not exist). The pulls check against it.
  zx_i64 bytes[9];
};

// Index of each work array in zx_wk::bytes.
enum : int {
  ZX_WK_I1 = 0, ZX_WK_I2, ZX_WK_I3, ZX_WK_I4, ZX_WK_I5,
  ZX_WK_L1, ZX_WK_L2, ZX_WK_R1, ZX_WK_D1, ZX_WK_COUNT
};

#if ZX_MULTI_PROCESS
struct zx_dist {
  zx_i32 npart;
  zx_i32 nosplit;
  zx_i32 nbnd;
  zx_i32* bndlist;
};
#endif

struct zx_scaling_any;  // viewed as zx_scaling_t<R> by each precision

struct hnd_solver {
  zx_a_matrix_t<void>* a_matrix;
  zx_ldu_t<void>* ldu;
  zx_rowstruct* rowstruct;
  zx_lnzlayout* lnzlayout;
  zx_sntree* sntree;
  zx_lbsched* lbsched;
  zx_ordering* ordering;
  zx_scaling_any* scaling;
  zx_panels* panels;
  zx_frontstat* frontstat;
  zx_wk* wk;
  zx_idx* options;  // options(k) is options[k - 1]
#if ZX_MULTI_PROCESS
  zx_dist* dist;
#endif
};

// The scaling block is allocated with this size and alignment.
enum : std::size_t {
  ZX_SCALING_BYTES = sizeof(zx_scaling_t<double>),
  ZX_SCALING_ALIGN = alignof(zx_scaling_t<double>)
};

// Typed views of the value-dependent blocks.
template <class V> inline zx_a_matrix_t<V>* zx_a_matrix_of(hnd_solver* h) {
  return reinterpret_cast<zx_a_matrix_t<V>*>(h->a_matrix);
}
template <class V> inline zx_ldu_t<V>* zx_ldu_of(hnd_solver* h) {
  return reinterpret_cast<zx_ldu_t<V>*>(h->ldu);
}
template <class V> inline zx_scaling_t<zx_real_t<V>>* zx_scaling_of(hnd_solver* h) {
  return reinterpret_cast<zx_scaling_t<zx_real_t<V>>*>(h->scaling);
}

// options(k), 1-based.
inline zx_idx& zx_opt(hnd_solver* h, int k) { return h->options[k - 1]; }

// The handle value on the wire is the record's address.
inline hnd_solver* zx_handle_from(std::uint64_t value) {
  return reinterpret_cast<hnd_solver*>(static_cast<std::uintptr_t>(value));
}

// The handle named in bytes 0..7 of an in buffer (read bytewise: the buffer
// need not be aligned).
inline hnd_solver* zx_handle_in(const void* in) {
  std::uint64_t value;
  std::memcpy(&value, in, sizeof value);
  return zx_handle_from(value);
}

static_assert(std::is_standard_layout<hnd_solver>::value, "hnd_solver layout");
static_assert(std::is_standard_layout<zx_sntree>::value, "sntree layout");
static_assert(std::is_standard_layout<zx_ldu_t<double>>::value, "ldu layout");
static_assert(sizeof(zx_ldu_t<void>) == sizeof(zx_ldu_t<zx_cd>), "ldu views agree");
static_assert(sizeof(zx_a_matrix_t<void>) == sizeof(zx_a_matrix_t<float>), "a_matrix views agree");
static_assert(sizeof(zx_scaling_t<double>) >= sizeof(zx_scaling_t<float>), "scaling widest view");

#endif  // ZX_RECORDS_H
