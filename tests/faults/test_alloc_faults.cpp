// Allocation faults. This program is linked with its own build of the library
// sources in which every allocation first asks zx_alloc_fault_next, defined
// here, whether it is to fail. Each allocation of an analysis, of the
// transfers and of handle creation is made to fail in turn: the call answers
// 256 and leaves nothing allocated, the handle keeps its input and the next
// analysis on it gives what an undisturbed one gives, byte for byte. In the
// sanitizer build LeakSanitizer checks that nothing leaked at the end of every
// test.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <limits>
#include <vector>

#include "zx_analysis_fixture.h"
#include "zx_metis.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Arrays of a handle that a driver run stores into a field, one bit each.
enum : unsigned {
  HELD_TMPW = 1u << 0, HELD_TMPD = 1u << 1, HELD_I1 = 1u << 2, HELD_R1 = 1u << 3,
  HELD_I2 = 1u << 4, HELD_L1 = 1u << 5, HELD_I3 = 1u << 6, HELD_I4 = 1u << 7,
  HELD_L2 = 1u << 8, HELD_D1 = 1u << 9, HELD_I5 = 1u << 10
};

unsigned held_arrays(const hnd_solver* h) {
  const zx_wk* w = h->wk;
  const void* a[] = {w->wk_tmp->tmpw, w->wk_tmp->tmpd, w->wk_i1, w->wk_r1, w->wk_i2, w->wk_l1,
                     w->wk_i3,        w->wk_i4,        w->wk_l2, w->wk_d1, w->wk_i5};
  unsigned held = 0;
  for (unsigned b = 0; b < sizeof a / sizeof a[0]; ++b)
    if (a[b] != nullptr) held |= 1u << b;
  return held;
}

bool metis_loaded() {
  void* lib = dlopen(ZX_METIS_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return false;
  dlclose(lib);
  return true;
}

// The fault hook's state. While armed it counts the allocations, fails the
// fail_at-th (none when 0) and, when watch names a handle, records before
// each allocation which arrays the handle holds and whether METIS is loaded.
struct fault_hook {
  bool armed = false;
  zx_i64 calls = 0;
  zx_i64 fail_at = 0;
  const hnd_solver* watch = nullptr;
  std::vector<unsigned> held;
  bool metis_seen = false;
};
fault_hook g_hook;

void arm(zx_i64 fail_at, const hnd_solver* watch = nullptr) {
  g_hook = fault_hook();
  g_hook.armed = true;
  g_hook.fail_at = fail_at;
  g_hook.watch = watch;
}

void disarm() { g_hook.armed = false; }

void expect_no_leak() {
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace

bool zx_alloc_fault_next() {
  if (!g_hook.armed) return false;
  ++g_hook.calls;
  if (g_hook.watch != nullptr) {
    g_hook.held.push_back(held_arrays(g_hook.watch));
    if (metis_loaded()) g_hook.metis_seen = true;
  }
  return g_hook.calls == g_hook.fail_at;
}

namespace {

// The allocations of an analysis in their order, with the field each is
// stored into (none for the run's own arrays: the two local copies and the
// provisional row structure).
struct driver_alloc {
  const char* name;
  unsigned held;
};
const driver_alloc k_driver_allocs[] = {
    {"tmpw", HELD_TMPW},  {"tmpd", HELD_TMPD}, {"wk_i1", HELD_I1}, {"wk_r1", HELD_R1},
    {"ptr2", 0},          {"ind2", 0},         {"wk_i2", HELD_I2}, {"wk_l1", HELD_L1},
    {"row structure", 0}, {"wk_i3", HELD_I3},  {"wk_i4", HELD_I4}, {"wk_l2", HELD_L2},
    {"wk_d1", HELD_D1},
#if ZX_MULTI_PROCESS
    {"wk_i5", HELD_I5},
#endif
};
const int k_ndriver = sizeof k_driver_allocs / sizeof k_driver_allocs[0];

// Before allocation k (0-based) the handle holds exactly the fields of the
// allocations before it.
std::vector<unsigned> expected_held() {
  std::vector<unsigned> e;
  unsigned held = 0;
  for (const driver_alloc& a : k_driver_allocs) {
    e.push_back(held);
    held |= a.held;
  }
  return e;
}

// A successful analysis keeps every work array and neither scratch array.
unsigned kept_on_success() {
  unsigned held = 0;
  for (const driver_alloc& a : k_driver_allocs) held |= a.held;
  return held & ~(HELD_TMPW | HELD_TMPD);
}

// A failed analysis holds no work or scratch array, every length 0, and every
// pull answers that there is nothing to pull.
template <class V> void expect_released(std::uint64_t h) {
  const hnd_solver* rec = zxt::record(h);
  EXPECT_EQ(held_arrays(rec), 0u);
  for (int k = 0; k < ZX_WK_COUNT; ++k) EXPECT_EQ(rec->wk->bytes[k], 0) << "array " << k;
  const zxt::gp_prec& p = zxt::gp_of<V>();
  unsigned char byte;
  for (int k = 0; k < ZX_WK_COUNT; ++k) EXPECT_EQ(p.pull[k](0, &h, 8, &byte, 1), ERR_INPUT);
}

template <class T> bool same_bytes(const T* a, const std::vector<T>& b) {
  return a != nullptr && std::memcmp(a, b.data(), b.size() * sizeof(T)) == 0;
}

// The handle still holds options and input as sent.
template <class V>
void expect_input_kept(const hnd_solver* rec, const zxt::kmat<V>& m, const std::vector<zx_idx>& opts) {
  const zx_a_matrix_t<V>* a = reinterpret_cast<const zx_a_matrix_t<V>*>(rec->a_matrix);
  EXPECT_EQ(a->n, m.n);
  EXPECT_EQ(a->nnz, zx_idx(m.ind.size()));
  EXPECT_TRUE(same_bytes(a->a_ptr, m.ptr));
  EXPECT_TRUE(same_bytes(a->a_ind, m.ind));
  EXPECT_TRUE(same_bytes(a->a_val, m.val));
  EXPECT_TRUE(same_bytes(rec->options, opts));
}

void expect_same_result(const zxt::analysis_result& got, const zxt::analysis_result& want) {
  ASSERT_EQ(got.status, want.status);
  EXPECT_EQ(std::memcmp(got.params.v, want.params.v, sizeof got.params.v), 0);
  for (int k = 0; k < ZX_WK_COUNT; ++k) EXPECT_TRUE(got.wk[k] == want.wk[k]) << "array " << k;
}

// The test matrix: a grid, whole for lu, its lower triangle for ll and lc.
template <class V> zxt::kmat<V> fault_matrix(zxt::kind_t k) {
  zxt::kmat<V> full = zxt::kmat_from_csr<V>(zxt::grid_pattern(8, 7), 1);
  return k == zxt::KIND_LU ? full : zxt::lower_triangle(full, 1);
}

// Scaled, matched where the kind matches, on two parts so that the
// multi-process build has send blocks in wk_i5.
std::vector<zx_idx> fault_options(zx_idx n, zx_idx ordering) {
  std::vector<zx_idx> o = zxt::analysis_options(n, 1);
  o[OPT_ORDERING - 1] = ordering;
  o[OPT_SCALING - 1] = SCALE_ON;
  o[OPT_MATCHING - 1] = MATCH_AUTO;
  o[OPT_NPART - 1] = 2;
  o[OPT_NPART_MP - 1] = 2;
  return o;
}

template <class V> class AnalysisFaults : public ::testing::Test {};
TYPED_TEST_SUITE(AnalysisFaults, zxt::all_precs);

struct analysis_case {
  zxt::kind_t kind;
  zx_idx ordering;
};

// A successful analysis makes the allocations of the list, in its order,
// with METIS closed at each; failing any one of them answers 256 and releases
// everything, and the next analysis on the handle equals an undisturbed one.
TYPED_TEST(AnalysisFaults, EveryAllocationFailsInTurn) {
  typedef TypeParam V;
  const analysis_case cases[] = {{zxt::KIND_LU, ORDER_METIS}, {zxt::KIND_LU, ORDER_AMD},
                                 {zxt::KIND_LU, ORDER_NATURAL}, {zxt::KIND_LL, ORDER_METIS},
                                 {zxt::KIND_LL, ORDER_AMD},     {zxt::KIND_LC, ORDER_METIS},
                                 {zxt::KIND_LC, ORDER_AMD}};
  const std::vector<unsigned> order = expected_held();
  for (const analysis_case& c : cases) {
    if (c.kind == zxt::KIND_LC && !zx_is_complex<V>::value) continue;
    SCOPED_TRACE(std::string(zxt::kind_name(c.kind)) + " ordering " + std::to_string(c.ordering));
    const zxt::kmat<V> m = fault_matrix<V>(c.kind);
    const std::vector<zx_idx> opts = fault_options(m.n, c.ordering);
    const zxt::analysis_result want = zxt::run_analysis<V>(c.kind, m, opts);
    ASSERT_EQ(want.status, 0);
#if ZX_MULTI_PROCESS
    ASSERT_GT(want.params.sndcap(), 0);
#endif
    std::uint64_t h = zxt::new_handle();
    ASSERT_NE(h, 0u);
    ASSERT_EQ(zxt::send_input(h, m, opts), 0);
    const hnd_solver* rec = zxt::record(h);

    arm(0, rec);
    const zxt::analysis_result counted = zxt::analyse_loaded<V>(c.kind, h, m.n, opts);
    disarm();
    expect_same_result(counted, want);
    EXPECT_EQ(g_hook.calls, k_ndriver);
    EXPECT_EQ(g_hook.held, order);
    EXPECT_FALSE(g_hook.metis_seen);
    EXPECT_EQ(held_arrays(rec), kept_on_success());

    // The handle holds the arrays of the last success each time a fault run
    // starts: the run releases them first.
    for (int k = 1; k <= k_ndriver; ++k) {
      SCOPED_TRACE(std::string("failing ") + k_driver_allocs[k - 1].name);
      arm(k);
      const zx_i64 st = zxt::analysis_entry<V>(c.kind)(0, &h, 8, nullptr, 0);
      disarm();
      EXPECT_EQ(st, ERR_NOMEM);
      EXPECT_EQ(g_hook.calls, k);
      expect_released<V>(h);
      EXPECT_FALSE(metis_loaded());
      expect_input_kept(rec, m, opts);
      expect_same_result(zxt::analyse_loaded<V>(c.kind, h, m.n, opts), want);
    }
    zxt::free_memory(h);
    zxt::finalize(h);
  }
  expect_no_leak();
}

// The allocations of the transfers, separate and packed: a_ptr, a_ind,
// a_val. A failure answers 256 with its field null; the arrays before it are
// sent, those after it not touched (absent on a fresh handle, the previous
// ones on a loaded handle). An analysis then finds its input missing.
TYPED_TEST(AnalysisFaults, TransferAllocationsFail) {
  typedef TypeParam V;
  const zxt::kmat<V> m = fault_matrix<V>(zxt::KIND_LU);
  const std::vector<zx_idx> opts = fault_options(m.n, ORDER_AMD);
  const zxt::analysis_result want = zxt::run_analysis<V>(zxt::KIND_LU, m, opts);
  ASSERT_EQ(want.status, 0);
  const zxt::hostcall lu = zxt::analysis_entry<V>(zxt::KIND_LU);
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "separate");
    std::uint64_t h = zxt::new_handle();
    ASSERT_NE(h, 0u);
    arm(0);
    ASSERT_EQ(zxt::send_input(h, m, opts, packed), 0);
    disarm();
    EXPECT_EQ(g_hook.calls, 3);
    zxt::free_memory(h);
    const zx_a_matrix_t<V>* a = reinterpret_cast<const zx_a_matrix_t<V>*>(zxt::record(h)->a_matrix);
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE("failing transfer array " + std::to_string(k));
      for (bool loaded : {false, true}) {
        arm(k);
        EXPECT_EQ(zxt::send_input(h, m, opts, packed), ERR_NOMEM);
        disarm();
        EXPECT_EQ(g_hook.calls, k);
        const bool sent[3] = {same_bytes(a->a_ptr, m.ptr), same_bytes(a->a_ind, m.ind),
                              same_bytes(a->a_val, m.val)};
        const bool null[3] = {a->a_ptr == nullptr, a->a_ind == nullptr, a->a_val == nullptr};
        for (int t = 1; t <= 3; ++t) {
          if (t < k || (t > k && loaded)) EXPECT_TRUE(sent[t - 1]) << "array " << t;
          else EXPECT_TRUE(null[t - 1]) << "array " << t;
        }
        EXPECT_EQ(lu(0, &h, 8, nullptr, 0), ERR_INPUT);
        ASSERT_EQ(zxt::send_input(h, m, opts, packed), 0);
        expect_same_result(zxt::analyse_loaded<V>(zxt::KIND_LU, h, m.n, opts), want);
      }
      zxt::free_memory(h);
    }
    zxt::finalize(h);
  }
  expect_no_leak();
}

// Handle creation: the record, its blocks and the options, each failing in
// turn, answer 256 without writing the out buffer and keep nothing.
TEST(HandleFaults, CreationAllocationsFail) {
  const char* const allocs[] = {"record",  "a_matrix", "ldu",     "rowstruct", "lnzlayout",
                                "scaling", "ordering", "sntree",  "lbsched",   "panels",
                                "frontstat", "wk",     "wk_tmp",
#if ZX_MULTI_PROCESS
                                "dist",
#endif
                                "options"};
  const int count = sizeof allocs / sizeof allocs[0];
  arm(0);
  const std::uint64_t h = zxt::new_handle();
  disarm();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(g_hook.calls, count);
  zxt::finalize(h);
  for (int k = 1; k <= count; ++k) {
    std::uint64_t out = 0x5a5a5a5a5a5a5a5aull;
    arm(k);
    EXPECT_EQ(ZX_GPNAME(init_handle)(0, nullptr, 0, &out, 8), ERR_NOMEM) << allocs[k - 1];
    disarm();
    EXPECT_EQ(g_hook.calls, k) << allocs[k - 1];
    EXPECT_EQ(out, 0x5a5a5a5a5a5a5a5aull) << allocs[k - 1];
  }
  expect_no_leak();
}

// Sizes against the index integer, formed in 64 bits. An element count up to
// the largest index integer is asked for (and here made to fail, so that
// nothing that large is allocated); one beyond it answers 256 without asking.
struct size_case {
  zx_i64 value;
  zx_i64 asks;  // allocations asked for: 1 when the count is admitted, else 0
};

constexpr zx_i64 k_idx_max = std::numeric_limits<zx_idx>::max();
constexpr zx_i64 k_i32_max = std::numeric_limits<zx_i32>::max();

// tmpw, the first allocation of a run, has 11 n + maxpart + 22 elements for
// a small matrix, and maxpart reads options(53) in every build (the
// multi-process build keeps its two parts from options(55)).
TEST(SizeLimits, ScratchCountAgainstIndexInteger) {
  const zxt::kmat<double> m = fault_matrix<double>(zxt::KIND_LU);
  const zx_i64 fixed = 11 * zx_i64(m.n) + 22;
  const size_case cases[] = {
#if ZX_INDEX64
      {k_i32_max, 1},          // 2^31 + 11 n + 21: the 64-bit build admits it
      {k_idx_max - fixed, 0},  // 2^63 - 1 elements: no byte length
      {k_idx_max, 0},          // beyond 2^63 - 1
#else
      {k_idx_max - fixed, 1},      // tmpw count 2^31 - 1
      {k_idx_max - fixed + 1, 0},  // 2^31
      {k_i32_max, 0},              // 2^31 + 11 n + 21, negative if formed in 32 bits
#endif
  };
  std::vector<zx_idx> opts = fault_options(m.n, ORDER_AMD);
  std::uint64_t h = zxt::new_handle();
  ASSERT_NE(h, 0u);
  ASSERT_EQ(zxt::send_input(h, m, opts), 0);
  const zxt::hostcall lu = zxt::analysis_entry<double>(zxt::KIND_LU);
  for (const size_case& c : cases) {
    SCOPED_TRACE("options(53) = " + std::to_string(c.value));
    opts[OPT_NPART - 1] = static_cast<zx_idx>(c.value);
    ASSERT_EQ(zxt::gp_of<double>().options(0, opts.data(), 0, nullptr, 0), 0);
    arm(1);
    EXPECT_EQ(lu(0, &h, 8, nullptr, 0), ERR_NOMEM);
    disarm();
    EXPECT_EQ(g_hook.calls, c.asks);
    expect_released<double>(h);
  }
  zxt::free_memory(h);
  zxt::finalize(h);
  expect_no_leak();
}

// a_ptr has options(63) + 1 elements.
TEST(SizeLimits, RowPointerCountAgainstIndexInteger) {
  const size_case cases[] = {
#if ZX_INDEX64
      {k_i32_max, 1},  // 2^31 row pointers: the 64-bit build admits them
      {k_idx_max, 0},
#else
      {k_idx_max - 1, 1},  // 2^31 - 1 row pointers
      {k_idx_max, 0},      // 2^31
#endif
  };
  std::uint64_t h = zxt::new_handle();
  ASSERT_NE(h, 0u);
  const zxt::gp_prec& p = zxt::gp_of<double>();
  ASSERT_EQ(p.select(0, &h, 8, nullptr, 0), 0);
  const zx_idx ptr[2] = {1, 1};
  for (const size_case& c : cases) {
    SCOPED_TRACE("options(63) = " + std::to_string(c.value));
    std::vector<zx_idx> opts = zxt::options_for(static_cast<zx_idx>(c.value), 0);
    ASSERT_EQ(p.options(0, opts.data(), 0, nullptr, 0), 0);
    arm(1);
    EXPECT_EQ(p.a_ptr(0, ptr, 0, nullptr, 0), ERR_NOMEM);
    disarm();
    EXPECT_EQ(g_hook.calls, c.asks);
    EXPECT_EQ(zxt::record(h)->a_matrix->a_ptr, nullptr);
  }
  zxt::finalize(h);
  expect_no_leak();
}

}  // namespace
