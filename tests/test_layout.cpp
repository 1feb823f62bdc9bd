// Work-array sizes and the carving of each allocation into its pieces.
#include <gtest/gtest.h>

#include <vector>

#include "zx_layout.h"

namespace {

// The defaults stand for one part and no supernodes, enough where a test looks only at arrays
// sized by n and nnz.
zx_sizes sizes(zx_i64 n, zx_i64 nnz, zx_i64 ns = 0, zx_i64 NS = 0, zx_i64 P = 1, zx_i64 MP = 1,
               zx_i64 K = 0) {
  return zx_sizes{n, nnz, ns, NS, P, MP, K};
}

// Measures in bytes rather than elements, because the real and complex pieces of one allocation
// have different element types and only a byte distance compares them.
template <class T> zx_i64 off(const void* base, const T* p) {
  return static_cast<zx_i64>(reinterpret_cast<const unsigned char*>(p) -
                             static_cast<const unsigned char*>(base));
}

}  // namespace

TEST(Layout, LuFiguresOfTheWireFormat) {
  // lu, n = 4, nnz = 10: wk_i1 has 47 index integers; wk_r1 36 doubles.
  zx_wk_counts c = zx_wk_layout<double>(ZX_KIND_LU, sizes(4, 10));
  // The pieces add up to 6n + 2nnz + 3: mperm, imperm and diagpos take n each, perm, iperm and
  // lduptr n + 1 each, lduind and ldupos nnz each, so 12 + 15 + 20 = 47.
  EXPECT_EQ(c.elems[ZX_WK_I1], 47);
  EXPECT_EQ(c.bytes[ZX_WK_I1], 47 * zx_i64(sizeof(zx_idx)));
  // 4n + 2nnz = 16 + 20: four pieces of n doubles, then sval and lduscl with nnz each. The offsets
  // below follow from this: sval at 4 * 4 * 8 = 128, lduscl at 128 + 10 * 8 = 208.
  EXPECT_EQ(c.elems[ZX_WK_R1], 36);
  EXPECT_EQ(c.bytes[ZX_WK_R1], 288);

  std::vector<double> r1(36);
  zx_scaling_t<double> s{};
  zx_ldu_t<double> l{};
  zx_carve_r1<double>(ZX_KIND_LU, r1.data(), 4, 10, &s, &l);
  EXPECT_EQ(off(r1.data(), s.s_ind), 0);
  EXPECT_EQ(off(r1.data(), s.s_ptr), 32);
  EXPECT_EQ(off(r1.data(), l.valspare), 64);
  EXPECT_EQ(off(r1.data(), l.diagscl), 96);
  EXPECT_EQ(off(r1.data(), l.sval), 128);
  EXPECT_EQ(off(r1.data(), l.lduscl), 208);
  EXPECT_EQ(zx_lduscl_room<double>(ZX_KIND_LU, 4, 10), 10);

  // cd: the same matrix gives 576 bytes, sval at 160, lduscl at 320.
  zx_wk_counts cc = zx_wk_layout<zx_cd>(ZX_KIND_LU, sizes(4, 10));
  EXPECT_EQ(cc.bytes[ZX_WK_R1], 576);
  std::vector<zx_cd> r1c(36);
  // The scale factors stay real when the values are complex, so they fill only half of the bytes
  // counted for them. What is saved ends up behind sval, which is why lduscl has 576 - 320 = 256
  // bytes, or 32 doubles, instead of 2nnz = 20.
  zx_scaling_t<double> sc{};
  zx_ldu_t<zx_cd> lc{};
  zx_carve_r1<zx_cd>(ZX_KIND_LU, r1c.data(), 4, 10, &sc, &lc);
  EXPECT_EQ(off(r1c.data(), lc.sval), 160);
  EXPECT_EQ(off(r1c.data(), lc.lduscl), 320);
  // lduscl's room in the complex precisions: 3n + 2nnz reals (lu).
  EXPECT_EQ(zx_lduscl_room<zx_cd>(ZX_KIND_LU, 4, 10), 32);
  EXPECT_EQ(zx_lduscl_room<zx_cs>(ZX_KIND_LU, 4, 10), 32);
  // For ll the room is 2n + 2nnz reals, here 8 + 20.
  EXPECT_EQ(zx_lduscl_room<zx_cd>(ZX_KIND_LL, 4, 10), 28);
}

TEST(Layout, LlFigures) {
  // ll, rs, n = 4, nnz = 7: wk_i1 33 index integers, wk_r1 26 floats.
  zx_wk_counts c = zx_wk_layout<float>(ZX_KIND_LL, sizes(4, 7));
  EXPECT_EQ(c.elems[ZX_WK_I1], 33);
  // 3n + 2nnz = 12 + 14, one piece of n fewer than lu because ll has no s_ptr.
  EXPECT_EQ(c.elems[ZX_WK_R1], 26);
  EXPECT_EQ(c.bytes[ZX_WK_R1], 104);
  std::vector<float> r1(26);
  zx_scaling_t<float> s{};
  // A zeroed s_ptr could not tell "not written" from "set to null", so it points at a known
  // address before the carving.
  float sentinel = 0;
  s.s_ptr = &sentinel;
  zx_ldu_t<float> l{};
  zx_carve_r1<float>(ZX_KIND_LL, r1.data(), 4, 7, &s, &l);
  EXPECT_EQ(off(r1.data(), s.s_ind), 0);
  EXPECT_EQ(s.s_ptr, &sentinel) << "ll leaves s_ptr alone";
  EXPECT_EQ(off(r1.data(), l.valspare), 16);
  EXPECT_EQ(off(r1.data(), l.diagscl), 32);
  EXPECT_EQ(off(r1.data(), l.sval), 48);
  EXPECT_EQ(off(r1.data(), l.lduscl), 76);
  EXPECT_EQ(zx_lduscl_room<float>(ZX_KIND_LL, 4, 7), 7);

  // wk_i1 of ll: perm first, no matching pieces.
  std::vector<zx_idx> i1(33);
  zx_ordering o{};
  zx_ldu_t<float> l1{};
  zx_carve_i1<float>(ZX_KIND_LL, i1.data(), 4, 7, &o, &l1);
  EXPECT_EQ(o.mperm, nullptr);
  EXPECT_EQ(o.imperm, nullptr);
  EXPECT_EQ(o.perm - i1.data(), 0);
  EXPECT_EQ(o.iperm - i1.data(), 5);
  EXPECT_EQ(l1.lduptr - i1.data(), 10);
  EXPECT_EQ(l1.lduind - i1.data(), 15);
  EXPECT_EQ(l1.ldupos - i1.data(), 22);
  EXPECT_EQ(l1.diagpos - i1.data(), 29);
  EXPECT_EQ(l1.diagpos + 4 - i1.data(), 33) << "diagpos ends the array";
}

// mperm and imperm push perm to 2n = 8. From there the pieces have the order and lengths they have
// in ll, again with diagpos ending the array.
TEST(Layout, LuIndexPieces) {
  std::vector<zx_idx> i1(47);
  zx_ordering o{};
  zx_ldu_t<double> l{};
  zx_carve_i1<double>(ZX_KIND_LU, i1.data(), 4, 10, &o, &l);
  const zx_idx* b = i1.data();
  EXPECT_EQ(o.mperm - b, 0);
  EXPECT_EQ(o.imperm - b, 4);
  EXPECT_EQ(o.perm - b, 8);
  EXPECT_EQ(o.iperm - b, 13);
  EXPECT_EQ(l.lduptr - b, 18);
  EXPECT_EQ(l.lduind - b, 23);
  EXPECT_EQ(l.ldupos - b, 33);
  EXPECT_EQ(l.diagpos - b, 43);
  EXPECT_EQ(l.diagpos + 4 - b, 47);
}

// The sizes listed below all differ, so a count or offset formed from the wrong one is likely to
// miss its expected number.
TEST(Layout, SymbolicArrays) {
  // n = 6, ns = 3, NS = 11, P = 2, MP = 4, K = 5.
  const zx_sizes s = sizes(6, 20, 3, 11, 2, 4, 5);
  zx_wk_counts c = zx_wk_layout<zx_cs>(ZX_KIND_LU, s);
  EXPECT_EQ(c.elems[ZX_WK_I2], 13);
  EXPECT_EQ(c.elems[ZX_WK_L1], 12);
  EXPECT_EQ(c.bytes[ZX_WK_L1], 96);
  EXPECT_EQ(c.elems[ZX_WK_I3], 18);
  EXPECT_EQ(c.elems[ZX_WK_I4], 11 + 18 + 8 + 3 + (ZX_MULTI_PROCESS ? 6 + 2 + 1 : 0));
  EXPECT_EQ(c.elems[ZX_WK_L2], 9);
  EXPECT_EQ(c.elems[ZX_WK_D1], 6);
  // Six elements of 8 bytes: this array holds doubles even when the values are single precision.
  EXPECT_EQ(c.bytes[ZX_WK_D1], 48);
  // 3K + ns + 1, and 4 bytes an element whatever the width of zx_idx, since the array is of
  // zx_i32.
  EXPECT_EQ(c.elems[ZX_WK_I5], ZX_MULTI_PROCESS ? 15 + 3 + 1 : 0);
  EXPECT_EQ(c.bytes[ZX_WK_I5], ZX_MULTI_PROCESS ? 19 * 4 : 0);
  EXPECT_EQ(c.tmpw_elems, 11 * 6 + 4 + 22);
  EXPECT_EQ(c.tmpd_elems, 4 + 12);
  EXPECT_EQ(c.tmpd_bytes, 16 * 16);
  // With float values an element still takes 8 bytes, so this work array is in double precision
  // for the single-precision types too.
  EXPECT_EQ(zx_wk_layout<float>(ZX_KIND_LL, s).tmpd_bytes, 16 * 8);
  // tmpw takes the larger of its two forms.
  EXPECT_EQ(zx_wk_layout<double>(ZX_KIND_LU, sizes(2, 100)).tmpw_elems, 2 + 200 + 1);

  std::vector<zx_idx> i2(13);
  // One tree view is filled by four carvings, each setting its own members: zx_carve_i2,
  // zx_carve_i3, zx_carve_i4 and, in the multi-process build, zx_carve_i5.
  zx_sntree t{};
  zx_carve_i2(i2.data(), 6, &t);
  EXPECT_EQ(t.snode - i2.data(), 0);
  EXPECT_EQ(t.xsuper - i2.data(), 6);

  std::vector<zx_i64> l1(12);
  zx_lnzlayout z{};
  zx_carve_l1(l1.data(), 6, &z);
  // The first n + 1 = 7 entries come before lnzpart. The 5 that remain are MP + 1 part bounds,
  // although P is only 2.
  EXPECT_EQ(z.lnzpart - l1.data(), 7);

  std::vector<zx_idx> i3(18);
  zx_rowstruct r{};
  zx_carve_i3(i3.data(), 3, &t, &r);
  EXPECT_EQ(t.parent - i3.data(), 0);
  EXPECT_EQ(t.fson - i3.data(), 3);
  EXPECT_EQ(t.brothr - i3.data(), 6);
  EXPECT_EQ(t.nchild - i3.data(), 9);
  EXPECT_EQ(r.colpos - i3.data(), 12);

  // wk_i4, with P < MP: the per-part pieces keep their full MP size.
  std::vector<zx_idx> i4(static_cast<std::size_t>(c.elems[ZX_WK_I4]));
  zx_lbsched b{};
  zx_ldu_t<zx_cs> l{};
  zx_carve_i4(i4.data(), s, &r, &t, &b, &l);
  const zx_idx* a = i4.data();
  EXPECT_EQ(r.xlindx - a, 0);
  EXPECT_EQ(r.lindx - a, 4);
  EXPECT_EQ(t.sntype - a, 15);
  EXPECT_EQ(t.snowner - a, 18);
  EXPECT_EQ(b.parthead - a, 21);
  EXPECT_EQ(b.rootnext - a, 25);
  EXPECT_EQ(b.xpart - a, 28);
  EXPECT_EQ(b.xlevel - a, 33) << "xlevel lies before schedord";
  EXPECT_EQ(b.schedord - a, 37);
#if ZX_MULTI_PROCESS
  EXPECT_EQ(l.lducnt - a, 40);
  // Unlike parthead and xpart, ldupart is sized by P: its P + 1 = 3 entries end the array at 49.
  EXPECT_EQ(l.ldupart - a, 46);
  EXPECT_EQ(l.ldupart + 3 - a, c.elems[ZX_WK_I4]);
#else
  EXPECT_EQ(b.schedord + 3 - a, c.elems[ZX_WK_I4]) << "single-process wk_i4 ends with schedord";
  EXPECT_EQ(l.lducnt, nullptr);
  EXPECT_EQ(l.ldupart, nullptr);
#endif

  std::vector<zx_i64> l2(9);
  zx_panels q{};
  zx_carve_l2(l2.data(), 3, &q);
  EXPECT_EQ(q.ldsn - l2.data(), 3);
  EXPECT_EQ(q.lensn - l2.data(), 6);

  std::vector<double> d1(6);
  zx_frontstat f{};
  zx_carve_d1(d1.data(), 3, &f);
  EXPECT_EQ(f.dblspare - d1.data(), 3);

#if ZX_MULTI_PROCESS
  std::vector<zx_i32> i5(19);
  zx_dist d{};
  zx_carve_i5(i5.data(), 5, 3, &d, &t);
  EXPECT_EQ(d.bndlist - i5.data(), 0);
  EXPECT_EQ(t.xsndblk - i5.data(), 5);
  EXPECT_EQ(t.sndsup - i5.data(), 9);
  EXPECT_EQ(t.sndlen - i5.data(), 14);
  EXPECT_EQ(t.sndlen + 5 - i5.data(), 19);
#endif
}

TEST(Layout, AllocationRecordsBytesAndRefusesCountsBeyondTheIndex) {
  zx_wk w{};
  ASSERT_TRUE(zx_wk_take(&w, ZX_WK_R1, 36, sizeof(double)));
  EXPECT_EQ(w.bytes[ZX_WK_R1], 288);
  // A successful take hands over heap memory that the caller must release with std::free.
  std::free(w.wk_r1);
  // A negative count is refused before anything is recorded: the pointer stays null and the byte
  // count zero.
  EXPECT_FALSE(zx_wk_take(&w, ZX_WK_L1, -1, 8));
  EXPECT_EQ(w.wk_l1, nullptr);
  EXPECT_EQ(w.bytes[ZX_WK_L1], 0);
#if !ZX_INDEX64
  // 2^31 elements cannot be addressed with 32-bit indices: refused, not wrapped.
  EXPECT_FALSE(zx_wk_take(&w, ZX_WK_I4, zx_i64(1) << 31, sizeof(zx_idx)));
  EXPECT_EQ(w.wk_i4, nullptr);
#endif
  // Sizes are formed in 64 bits: large inputs give exact counts.
  zx_wk_counts c = zx_wk_layout<double>(ZX_KIND_LU, sizes(zx_i64(1) << 30, zx_i64(1) << 32));
  // The same 6n + 2nnz + 3 as above, now about 15 * 10^9 and far beyond 32 bits. Only counts are
  // formed here, nothing is allocated.
  EXPECT_EQ(c.elems[ZX_WK_I1], 6 * (zx_i64(1) << 30) + (zx_i64(1) << 33) + 3);
}
