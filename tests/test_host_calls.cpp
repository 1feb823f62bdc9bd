// Handle lifecycle, transfers, params and work-array pulls, through the
// library's exported entry points of every precision.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "zx_handle.h"
#include "zx_layout.h"
#include "zx_test_gp.h"
#include "zx_time.h"

using zxt::gp_prec;
using zxt::gp_precs;

namespace {

// A 3 x 3 matrix with 5 entries, 0-based.
const zx_idx kPtr[4] = {0, 2, 3, 5};
// Row 0 holds columns 0 and 2, row 1 holds column 1, and row 2 holds columns 0 and 2. The count of
// 5 is the last pointer minus the first, 5 - 0.
const zx_idx kInd[5] = {0, 2, 1, 0, 2};

// Builds recognisable bytes for count values of the given width. They are compared only as bytes,
// never as numbers, so one pattern serves every precision. The sequence 1, 8, 15, ... repeats only
// after 256 bytes, because 7 is odd, so a copy that starts at the wrong offset does not match.
std::vector<unsigned char> value_bytes(std::size_t value_bytes, int count) {
  std::vector<unsigned char> v(value_bytes * count);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned char>(7 * i + 1);
  return v;
}

// The 3 x 3 matrix above, with the given value bytes, as the handle holds it.
void expect_small_matrix(hnd_solver* r, const std::vector<unsigned char>& val) {
  // The caller's val fixes how many value bytes are compared, which keeps this check independent
  // of the precision. Pointers and indices are compared exactly as sent: the transfer must not
  // change their base.
  EXPECT_EQ(r->a_matrix->n, 3);
  EXPECT_EQ(r->a_matrix->nnz, 5);
  EXPECT_EQ(0, std::memcmp(r->a_matrix->a_ptr, kPtr, sizeof kPtr));
  EXPECT_EQ(0, std::memcmp(r->a_matrix->a_ind, kInd, sizeof kInd));
  EXPECT_EQ(0, std::memcmp(r->a_matrix->a_val, val.data(), val.size()));
}

// The order matters: select names the handle that the later calls fill, the options bring the
// order n, a_ptr needs n to know its n + 1 entries, and a_ind and a_val need the entry count that
// follows from the pointers. Only select is given a size; the other calls pass 0, so their lengths
// come from what the handle already holds. The function returns void because the ASSERT macros
// require it.
void send_separately(const gp_prec& p, std::uint64_t h, const std::vector<zx_idx>& opts,
                     const zx_idx* ptr, const zx_idx* ind, const unsigned char* val) {
  ASSERT_EQ(p.select(0, &h, 8, nullptr, 0), 0);
  ASSERT_EQ(p.options(0, opts.data(), 0, nullptr, 0), 0);
  ASSERT_EQ(p.a_ptr(0, ptr, 0, nullptr, 0), 0);
  ASSERT_EQ(p.a_ind(0, ind, 0, nullptr, 0), 0);
  ASSERT_EQ(p.a_val(0, val, 0, nullptr, 0), 0);
}

}  // namespace

TEST(Lifecycle, NewHandleHasBlocksNullArraysZeroScalars) {
  std::uint64_t h = 0;
  unsigned char out[16];
  // The buffer is twice the size of a handle and prefilled, so a write past the first 8 bytes
  // shows in out[8].
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(ZX_GPNAME(init_handle)(0, nullptr, 0, out, 8), ERR_NONE);
  std::memcpy(&h, out, 8);
  EXPECT_EQ(out[8], 0xEE) << "only 8 bytes are written";
  ASSERT_NE(h, 0u);
  hnd_solver* r = zxt::record(h);
  ASSERT_TRUE(r->a_matrix && r->ldu && r->rowstruct && r->lnzlayout && r->sntree && r->lbsched &&
              r->ordering && r->scaling && r->panels && r->frontstat && r->wk && r->wk->wk_tmp &&
              r->options);
#if ZX_MULTI_PROCESS
  ASSERT_NE(r->dist, nullptr);
  EXPECT_EQ(r->dist->bndlist, nullptr);
  EXPECT_EQ(r->dist->npart, 0);
#endif
  EXPECT_EQ(r->a_matrix->a_ptr, nullptr);
  EXPECT_EQ(r->a_matrix->n, 0);
  EXPECT_EQ(r->ldu->lduptr, nullptr);
  EXPECT_EQ(r->sntree->xsuper, nullptr);
  EXPECT_EQ(r->sntree->nofsub, 0);
  EXPECT_EQ(r->lnzlayout->lnzsize, 0);
  EXPECT_EQ(r->wk->wk_i1, nullptr);
  EXPECT_EQ(r->wk->wk_tmp->tmpw, nullptr);
  // Options are numbered from 1 here, while the plain option vectors in these tests start at 0,
  // hence the OPT_... - 1 used to index them.
  for (int k = 1; k <= ZX_NOPTIONS; ++k) EXPECT_EQ(zx_opt(r, k), 0) << "option " << k;
  zxt::finalize(h);
}

// Releasing arrays must work when there are none, and must leave the handle usable: the same h
// goes through two releases before finalize_handle ends it.
TEST(Lifecycle, FreeMemoryOnFreshHandleTwiceAndFinalize) {
  std::uint64_t h = zxt::new_handle();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ZX_GPNAME(free_memory)(0, &h, 8, nullptr, 0), ERR_NONE);
  EXPECT_EQ(ZX_GPNAME(free_memory)(0, &h, 8, nullptr, 0), ERR_NONE);
  EXPECT_EQ(ZX_GPNAME(finalize_handle)(0, &h, 8, nullptr, 0), ERR_NONE);
}

TEST(Lifecycle, FinalizeReleasesArraysStillHeld) {
  // Leak checking (LeakSanitizer) turns a forgotten array into a failure.
  for (const gp_prec& p : gp_precs()) {
    std::uint64_t h = zxt::new_handle();
    std::vector<unsigned char> val = value_bytes(p.value_bytes, 5);
    send_separately(p, h, zxt::options_for(3), kPtr, kInd, val.data());
    hnd_solver* r = zxt::record(h);
    // One work array is taken through the library and one temporary is planted by hand, so that
    // finalizing has more to release than the transferred matrix.
    ASSERT_TRUE(zx_wk_take(r->wk, ZX_WK_I2, 7, sizeof(zx_idx)));
    // Ownership passes to the handle here. The block comes from malloc, so the library has to
    // release it with free; the test never frees it.
    r->wk->wk_tmp->tmpw = static_cast<zx_idx*>(std::malloc(16));
    EXPECT_EQ(ZX_GPNAME(finalize_handle)(0, &h, 8, nullptr, 0), ERR_NONE);
  }
}

// The record pointer r stays valid across free_memory, which empties the handle without ending it.
// That is why the fields can still be read afterwards, and why finalize is still needed at the
// end.
TEST(Lifecycle, FreeMemoryReleasesInputAndWorkKeepsScalarsAndOptions) {
  const gp_prec& p = gp_precs()[0];
  std::uint64_t h = zxt::new_handle();
  std::vector<unsigned char> val = value_bytes(p.value_bytes, 5);
  std::vector<zx_idx> opts = zxt::options_for(3);
  opts[OPT_ORDERING - 1] = ORDER_AMD;
  send_separately(p, h, opts, kPtr, kInd, val.data());
  hnd_solver* r = zxt::record(h);
  for (int k = 0; k < ZX_WK_COUNT; ++k) {
    // The I5 array exists only in multi-process builds, so other builds have nothing to take for
    // this index.
    if (k == ZX_WK_I5 && !ZX_MULTI_PROCESS) continue;
    ASSERT_TRUE(zx_wk_take(r->wk, k, 4, 8));
  }
  // A marker written straight into the record; no analysis has run, so finding 11 later proves
  // that the release leaves scalars alone.
  r->sntree->nsuper = 11;
  EXPECT_EQ(ZX_GPNAME(free_memory)(0, &h, 8, nullptr, 0), ERR_NONE);
  EXPECT_EQ(r->a_matrix->a_ptr, nullptr);
  EXPECT_EQ(r->a_matrix->a_ind, nullptr);
  EXPECT_EQ(r->a_matrix->a_val, nullptr);
  EXPECT_TRUE(!r->wk->wk_i1 && !r->wk->wk_i2 && !r->wk->wk_i3 && !r->wk->wk_i4 && !r->wk->wk_i5 &&
              !r->wk->wk_l1 && !r->wk->wk_l2 && !r->wk->wk_r1 && !r->wk->wk_d1);
  // The recorded sizes must go with the pointers, or a null array would still claim to hold 32
  // bytes (4 entries of 8).
  for (int k = 0; k < ZX_WK_COUNT; ++k) EXPECT_EQ(r->wk->bytes[k], 0);
  EXPECT_EQ(r->a_matrix->n, 3);
  EXPECT_EQ(r->a_matrix->nnz, 5);
  EXPECT_EQ(r->sntree->nsuper, 11);
  EXPECT_EQ(zx_opt(r, OPT_ORDERING), ORDER_AMD);
  zxt::finalize(h);
}

TEST(Transfers, SeparateTransfersFillTheSelectedHandle) {
  for (const gp_prec& p : gp_precs()) {
    SCOPED_TRACE(p.name);
    std::uint64_t h = zxt::new_handle();
    std::vector<unsigned char> val = value_bytes(p.value_bytes, 5);
    std::vector<zx_idx> opts = zxt::options_for(3);
    // Each option gets its own value, 1000 plus its index, so a shifted or shortened copy fails
    // the comparison. The order must stay 3, since the pointer transfer takes its length from it.
    for (int k = 0; k < ZX_NOPTIONS; ++k)
      if (k != OPT_N - 1) opts[k] = 1000 + k;
    send_separately(p, h, opts, kPtr, kInd, val.data());
    hnd_solver* r = zxt::record(h);
    EXPECT_EQ(0, std::memcmp(r->options, opts.data(), ZX_NOPTIONS * sizeof(zx_idx)));
    expect_small_matrix(r, val);
    zxt::finalize(h);
  }
}

// Each precision remembers its own selected handle. Selecting b for cd after a for rd must not
// displace a: the 9 sent through cd reaches b only, and the 4 sent later through rd reaches a
// only.
TEST(Transfers, SelectionIsPerPrecision) {
  std::uint64_t a = zxt::new_handle(), b = zxt::new_handle();
  const gp_prec& rd = gp_precs()[0];
  const gp_prec& cd = gp_precs()[2];
  ASSERT_EQ(rd.select(0, &a, 8, nullptr, 0), 0);
  ASSERT_EQ(cd.select(0, &b, 8, nullptr, 0), 0);
  std::vector<zx_idx> opts = zxt::options_for(9);
  ASSERT_EQ(cd.options(0, opts.data(), 0, nullptr, 0), 0);
  EXPECT_EQ(zx_opt(zxt::record(b), OPT_N), 9);
  EXPECT_EQ(zx_opt(zxt::record(a), OPT_N), 0) << "the rd handle is untouched";
  opts[OPT_N - 1] = 4;
  ASSERT_EQ(rd.options(0, opts.data(), 0, nullptr, 0), 0);
  EXPECT_EQ(zx_opt(zxt::record(a), OPT_N), 4);
  EXPECT_EQ(zx_opt(zxt::record(b), OPT_N), 9);
  zxt::finalize(a);
  zxt::finalize(b);
}

TEST(Transfers, RepeatedTransferReplacesTheArray) {
  const gp_prec& p = gp_precs()[1];
  std::uint64_t h = zxt::new_handle();
  std::vector<unsigned char> val = value_bytes(p.value_bytes, 5);
  send_separately(p, h, zxt::options_for(3), kPtr, kInd, val.data());
  // These differ from kInd at positions 0, 2 and 3. Only the index array is sent again, since the
  // handle still knows the count of 5. Repeated columns within a row are stored as they come; the
  // transfer does not judge the pattern.
  const zx_idx ind2[5] = {2, 2, 2, 2, 2};
  ASSERT_EQ(p.a_ind(0, ind2, 0, nullptr, 0), 0);
  EXPECT_EQ(0, std::memcmp(zxt::record(h)->a_matrix->a_ind, ind2, sizeof ind2));
  zxt::finalize(h);  // the first index array must not leak
}

TEST(Transfers, EmptyMatrixIsValid) {
  for (const gp_prec& p : gp_precs()) {
    std::uint64_t h = zxt::new_handle();
    // The pointers are 1-based, but the count is a difference, 1 - 1 = 0, so the base does not
    // matter.
    const zx_idx ptr[3] = {1, 1, 1};
    std::vector<zx_idx> opts = zxt::options_for(2, 0);
    ASSERT_EQ(p.select(0, &h, 8, nullptr, 0), 0);
    ASSERT_EQ(p.options(0, opts.data(), 0, nullptr, 0), 0);
    ASSERT_EQ(p.a_ptr(0, ptr, 0, nullptr, 0), 0);
    hnd_solver* r = zxt::record(h);
    EXPECT_EQ(r->a_matrix->nnz, 0);
    // With no entries there is nothing to read, so a null source is accepted. The handle must
    // still end up with non-null arrays, which keeps an empty matrix distinct from one that was
    // never sent.
    EXPECT_EQ(p.a_ind(0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(p.a_val(0, nullptr, 0, nullptr, 0), 0);
    EXPECT_NE(r->a_matrix->a_ind, nullptr);
    EXPECT_NE(r->a_matrix->a_val, nullptr);
    zxt::finalize(h);
  }
}

TEST(Transfers, InvalidCountsAllocateNothingAndAnswer256) {
  // ptr_ok tells whether the pointer transfer itself is expected to succeed; when it does, the
  // refusal has to come from the index and value transfers.
  struct row { const char* what; zx_idx n; std::vector<zx_idx> ptr; bool ptr_ok; };
  // The pointers {5, 4, 1} give a count of 1 - 5 = -4. At the index limit, n + 1 no longer fits in
  // zx_idx. The two cases with a bad order carry an empty vector, so the refusal must come before
  // the source is read.
  std::vector<row> rows = {
      {"negative order", -1, {}, false},
      {"decreasing row pointers", 2, {5, 4, 1}, true},
      {"order at the index limit", std::numeric_limits<zx_idx>::max(), {}, false},
  };
  for (const gp_prec& p : gp_precs()) {
    for (const row& c : rows) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.what);
      std::uint64_t h = zxt::new_handle();
      std::vector<zx_idx> opts = zxt::options_for(c.n);
      ASSERT_EQ(p.select(0, &h, 8, nullptr, 0), 0);
      ASSERT_EQ(p.options(0, opts.data(), 0, nullptr, 0), 0);
      hnd_solver* r = zxt::record(h);
      zx_i64 st = p.a_ptr(0, c.ptr.data(), 0, nullptr, 0);
      if (!c.ptr_ok) {
        EXPECT_EQ(st, ERR_NOMEM);
        EXPECT_EQ(r->a_matrix->a_ptr, nullptr);
      } else {
        // Bad pointers are stored without complaint, and the negative count stays in the handle.
        // Each later transfer must therefore check the count for itself.
        EXPECT_EQ(st, ERR_NONE);
        EXPECT_LT(r->a_matrix->nnz, 0);
        const unsigned char dummy[16] = {0};
        EXPECT_EQ(p.a_ind(0, dummy, 0, nullptr, 0), ERR_NOMEM);
        EXPECT_EQ(p.a_val(0, dummy, 0, nullptr, 0), ERR_NOMEM);
        EXPECT_EQ(r->a_matrix->a_ind, nullptr);
        EXPECT_EQ(r->a_matrix->a_val, nullptr);
      }
      zxt::finalize(h);
    }
  }
}

#if !ZX_INDEX64
TEST(Transfers, NnzAtTwoToThe31IsRefusedIn32BitBuilds) {
  const gp_prec& p = gp_precs()[0];
  std::uint64_t h = zxt::new_handle();
  std::vector<zx_idx> opts = zxt::options_for(1);
  // 2147483646 - (-2) = 2147483648, one more than a 32-bit index can hold. The subtraction has to
  // be made in a wider type, and the pointer transfer still succeeds; the index transfer is the
  // one that refuses.
  const zx_idx ptr[2] = {-2, INT32_MAX - 1};  // difference 2^31: does not fit
  ASSERT_EQ(p.select(0, &h, 8, nullptr, 0), 0);
  ASSERT_EQ(p.options(0, opts.data(), 0, nullptr, 0), 0);
  ASSERT_EQ(p.a_ptr(0, ptr, 0, nullptr, 0), ERR_NONE);
  const unsigned char dummy[16] = {0};
  EXPECT_EQ(p.a_ind(0, dummy, 0, nullptr, 0), ERR_NOMEM);
  EXPECT_EQ(zxt::record(h)->a_matrix->a_ind, nullptr);
  zxt::finalize(h);
}
#endif

namespace {

// Packed buffer for a 3 x 3 matrix with 5 entries, with the section offsets.
struct packed { std::vector<unsigned char> buf; std::size_t ptr_at, ind_at, val_at; };

// Lays the sections end to end without padding: handle, options, n + 1 pointers, nnz indices,
// values. The arguments n and nnz only say how much to write. The buffer has no separate length
// fields, so the receiver has to work out each section's start from the options and the pointers.
packed pack(std::uint64_t h, const std::vector<zx_idx>& opts, const zx_idx* ptr, int n,
            const zx_idx* ind, int nnz, const std::vector<unsigned char>& val) {
  packed p;
  zxt::put(p.buf, h);
  for (zx_idx o : opts) zxt::put(p.buf, o);
  p.ptr_at = p.buf.size();
  for (int i = 0; i <= n; ++i) zxt::put(p.buf, ptr[i]);
  p.ind_at = p.buf.size();
  for (int k = 0; k < nnz; ++k) zxt::put(p.buf, ind[k]);
  p.val_at = p.buf.size();
  p.buf.insert(p.buf.end(), val.begin(), val.end());
  return p;
}

}  // namespace

TEST(Transfers, PackedBufferOffsetsAndContents) {
  for (const gp_prec& p : gp_precs()) {
    SCOPED_TRACE(p.name);
    std::uint64_t h = zxt::new_handle();
    std::vector<unsigned char> val = value_bytes(p.value_bytes, 5);
    std::vector<zx_idx> opts = zxt::options_for(3);
    opts[OPT_SCALING - 1] = SCALE_OFF;
    packed pk = pack(h, opts, kPtr, 3, kInd, 5, val);
    // 8 bytes of handle and 256 of options put the pointers at 264; then 4 pointers of 4 bytes
    // give 280, 5 indices of 4 give 300, and 5 values of 8 give 340.
    if (p.value_bytes == 8 && sizeof(zx_idx) == 4) {
      // rd in the 32-bit builds: the figures of the wire format.
      EXPECT_EQ(pk.ptr_at, 264u);
      EXPECT_EQ(pk.ind_at, 280u);
      EXPECT_EQ(pk.val_at, 300u);
      EXPECT_EQ(pk.buf.size(), 340u);
    }
    // With 8-byte indices the options take 512 bytes: 8 + 512 = 520, then 4 * 8 more gives 552, 5
    // * 8 gives 592, and 5 * 8 gives 632.
    if (p.value_bytes == 8 && sizeof(zx_idx) == 8) {
      EXPECT_EQ(pk.ptr_at, 520u);
      EXPECT_EQ(pk.ind_at, 552u);
      EXPECT_EQ(pk.val_at, 592u);
      EXPECT_EQ(pk.buf.size(), 632u);
    }
    // Shift the whole buffer by one byte so that nothing in it is aligned.
    std::vector<unsigned char> shifted(pk.buf.size() + 1);
    std::memcpy(shifted.data() + 1, pk.buf.data(), pk.buf.size());
    // No select comes first, because the target handle is read from the buffer itself. The size
    // argument is 0 here too.
    ASSERT_EQ(p.unpack(0, shifted.data() + 1, 0, nullptr, 0), ERR_NONE);
    hnd_solver* r = zxt::record(h);
    EXPECT_EQ(zx_opt(r, OPT_SCALING), SCALE_OFF);
    expect_small_matrix(r, val);
    zxt::finalize(h);
  }
}

// Handle a is selected, then a packed buffer addressed to b is unpacked. If unpacking changed the
// selection, the options sent afterwards would overwrite b's order of 3 with 2.
TEST(Transfers, PackedTransferLeavesTheCurrentHandleAlone) {
  const gp_prec& p = gp_precs()[0];
  std::uint64_t a = zxt::new_handle(), b = zxt::new_handle();
  ASSERT_EQ(p.select(0, &a, 8, nullptr, 0), 0);
  std::vector<unsigned char> val = value_bytes(p.value_bytes, 5);
  packed pk = pack(b, zxt::options_for(3), kPtr, 3, kInd, 5, val);
  ASSERT_EQ(p.unpack(0, pk.buf.data(), 0, nullptr, 0), ERR_NONE);
  std::vector<zx_idx> opts = zxt::options_for(2);
  ASSERT_EQ(p.options(0, opts.data(), 0, nullptr, 0), 0);
  EXPECT_EQ(zx_opt(zxt::record(a), OPT_N), 2) << "the separate transfer still goes to a";
  EXPECT_EQ(zx_opt(zxt::record(b), OPT_N), 3);
  zxt::finalize(a);
  zxt::finalize(b);
}

TEST(Transfers, PackedFailureStopsAtTheFailingField) {
  const gp_prec& p = gp_precs()[3];
  std::uint64_t h = zxt::new_handle();
  std::vector<unsigned char> val = value_bytes(p.value_bytes, 5);
  const zx_idx bad_ptr[4] = {0, 2, 3, -1};  // nnz < 0: the index section fails
  // The buffer still carries all five indices and values, so the failure comes only from the count
  // of -1 - 0 = -1, not from missing data.
  packed pk = pack(h, zxt::options_for(3), bad_ptr, 3, kInd, 5, val);
  EXPECT_EQ(p.unpack(0, pk.buf.data(), 0, nullptr, 0), ERR_NOMEM);
  hnd_solver* r = zxt::record(h);
  EXPECT_EQ(zx_opt(r, OPT_N), 3);
  EXPECT_NE(r->a_matrix->a_ptr, nullptr) << "arrays made before the failure stay";
  EXPECT_EQ(r->a_matrix->a_ind, nullptr);
  EXPECT_EQ(r->a_matrix->a_val, nullptr) << "later fields are not touched";
  zxt::finalize(h);
}

// Every field gets a distinct marker, so two entries in swapped places would show. The output is a
// row of 64-bit integers whatever the width of the source field.
TEST(Params, WritesItsEntriesSignExtendedWhateverOutSize) {
  for (const gp_prec& p : gp_precs()) {
    std::uint64_t h = zxt::new_handle();
    hnd_solver* r = zxt::record(h);
    r->a_matrix->nnz = 17;
    r->ldu->ldulen = 16;
    r->sntree->nsuper = 5;
    // This value and the next do not fit in 32 bits: cut to the low half they would read 3 and 9.
    r->sntree->nofsub = (zx_i64(1) << 40) + 3;
    r->lnzlayout->lnzsize = (zx_i64(1) << 41) + 9;
    r->frontstat->maxrow = -7;  // sign extension
    r->frontstat->maxblk = 99;
    // The field is reached through the double variant for every precision, which relies on scaled
    // lying at the same place in all of them.
    reinterpret_cast<zx_scaling_t<double>*>(r->scaling)->scaled = 1;
    r->lbsched->lvldist = 3;
    r->lbsched->nlevel = 2;
#if ZX_MULTI_PROCESS
    r->sntree->sndcap = -3;
    r->dist->nbnd = 4;
    // The multi-process entries come last, so the first ten keep their positions in both kinds of
    // build.
    const zx_i64 expect[12] = {17, 16, 5, (zx_i64(1) << 40) + 3, (zx_i64(1) << 41) + 9, -7, 99, 1, 3, 2, -3, 4};
    const int count = 12;
#else
    const zx_i64 expect[10] = {17, 16, 5, (zx_i64(1) << 40) + 3, (zx_i64(1) << 41) + 9, -7, 99, 1, 3, 2};
    const int count = 10;
#endif
    // 128 bytes leave room after the longest output of 12 * 8 = 96, and the untouched 0xAB there
    // shows that nothing more was written.
    unsigned char out[128];
    std::memset(out, 0xAB, sizeof out);
    EXPECT_EQ(p.params(0, &h, 8, out, 0), ERR_NONE);
    EXPECT_EQ(0, std::memcmp(out, expect, count * 8));
    for (std::size_t i = count * 8; i < sizeof out; ++i) ASSERT_EQ(out[i], 0xAB) << i;
    // The scalars survive the release of the arrays.
    zxt::free_memory(h);
    // Cleared so that the values from the first call cannot satisfy the second comparison. The
    // size now passed, 1000, exceeds the buffer; the call must still write only its fixed entries.
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(p.params(0, &h, 8, out, 1000), ERR_NONE);
    EXPECT_EQ(0, std::memcmp(out, expect, count * 8));
    zxt::finalize(h);
  }
}

// A pull may ask for any prefix of the array, from 0 bytes up to its full size. Anything longer or
// negative gets ERR_INPUT and leaves the output as it was.
TEST(Pulls, CopyExactlyOutSizeBytesAndRefuseWhatBreaksTheContract) {
  for (const gp_prec& p : gp_precs()) {
    for (int k = 0; k < ZX_WK_COUNT; ++k) {
      SCOPED_TRACE(std::string(p.name) + " array " + std::to_string(k));
      std::uint64_t h = zxt::new_handle();
      hnd_solver* r = zxt::record(h);
      unsigned char out[64];
      std::memset(out, 0x5A, sizeof out);
      // No array yet: a size-0 pull is fine, any other breaks the contract.
      EXPECT_EQ(p.pull[k](0, &h, 8, out, 0), ERR_NONE);
      EXPECT_EQ(p.pull[k](0, &h, 8, out, 8), ERR_INPUT);
      EXPECT_EQ(out[0], 0x5A);
      const bool exists = k != ZX_WK_I5 || ZX_MULTI_PROCESS;
      if (exists) {
        ASSERT_TRUE(zx_wk_take(r->wk, k, 6, 4));  // 24 bytes
        unsigned char* a = nullptr;
        // The work arrays are separate members of different types, so the one taken under index k
        // has to be picked by name before its bytes can be filled.
        switch (k) {
          case ZX_WK_I1: a = reinterpret_cast<unsigned char*>(r->wk->wk_i1); break;
          case ZX_WK_I2: a = reinterpret_cast<unsigned char*>(r->wk->wk_i2); break;
          case ZX_WK_I3: a = reinterpret_cast<unsigned char*>(r->wk->wk_i3); break;
          case ZX_WK_I4: a = reinterpret_cast<unsigned char*>(r->wk->wk_i4); break;
          case ZX_WK_I5: a = reinterpret_cast<unsigned char*>(r->wk->wk_i5); break;
          case ZX_WK_L1: a = reinterpret_cast<unsigned char*>(r->wk->wk_l1); break;
          case ZX_WK_L2: a = reinterpret_cast<unsigned char*>(r->wk->wk_l2); break;
          case ZX_WK_R1: a = static_cast<unsigned char*>(r->wk->wk_r1); break;
          default: a = reinterpret_cast<unsigned char*>(r->wk->wk_d1); break;
        }
        // The bytes run from 1 to 24 and never equal the filler 0x5A (90), so copied and untouched
        // bytes cannot be confused.
        for (int i = 0; i < 24; ++i) a[i] = static_cast<unsigned char>(i + 1);
        EXPECT_EQ(p.pull[k](0, &h, 8, out, 0), ERR_NONE);
        EXPECT_EQ(out[0], 0x5A);
        // A prefix of 10 out of 24 bytes; out[10] must still hold the filler.
        EXPECT_EQ(p.pull[k](0, &h, 8, out, 10), ERR_NONE);
        EXPECT_EQ(0, std::memcmp(out, a, 10));
        EXPECT_EQ(out[10], 0x5A);
        EXPECT_EQ(p.pull[k](0, &h, 8, out, 24), ERR_NONE);
        EXPECT_EQ(0, std::memcmp(out, a, 24));
        // The full pull left 1 in out[0]. Without this refill the last check could not tell
        // whether the refused pulls, one byte too many and a negative size, wrote anything.
        std::memset(out, 0x5A, sizeof out);
        EXPECT_EQ(p.pull[k](0, &h, 8, out, 25), ERR_INPUT);
        EXPECT_EQ(p.pull[k](0, &h, 8, out, -1), ERR_INPUT);
        EXPECT_EQ(out[0], 0x5A);
      } else {
        EXPECT_EQ(r->wk->wk_i5, nullptr);
      }
      zxt::finalize(h);
    }
  }
}

TEST(Timer, ConversionAndClock) {
  // The second argument counts microseconds: 12 + 250000 / 1000000 = 12.25. That value is exact in
  // binary, so plain equality is fine.
  EXPECT_EQ(zx_seconds_of(12, 250000), 12.25);
  EXPECT_EQ(zx_seconds_of(0, 0), 0.0);
  // The clock is read through both of its forms, one returning the value and one storing it
  // through a pointer. They must share epoch and unit, which the two bounds on t1 - t0 check;
  // equal readings are allowed because the calls may fall within one clock tick.
  double t0 = ZX_UBARE(gettime)();
  double t1 = 0;
  ZX_LBARE(gettime)(&t1);
  EXPECT_GT(t0, 1e9);  // seconds since 1970
  EXPECT_GE(t1, t0);
  EXPECT_LT(t1 - t0, 60.0);
}
