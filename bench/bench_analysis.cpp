// The whole analysis through the host calls against the analysis phases of
// CHOLMOD and sequential MUMPS, in real double precision:
//   ll, minimum degree (options(3) 1017)  vs  cholmod_analyze: one ordering
//       method (AMD), postordered, supernodal, on the same stored triangle
//       (our lower triangle by rows is CHOLMOD's upper triangle by columns);
//   lu, minimum degree, matching (options(4) 1022)  vs  MUMPS JOB = 1 with
//       ICNTL(6) = 2 (column permutation that maximizes the smallest diagonal
//       entry, the bottleneck matching), ICNTL(7) = 0 (AMD);
//   lu, minimum degree, no matching (options(4) 0)  vs  MUMPS ICNTL(6) = 0.
// Every other option of ours is 0 (scaling 0: equilibration computed, the
// values scaled when badly conditioned); MUMPS keeps its defaults besides
// ICNTL(1..4) (output silenced) and ICNTL(28) = 1 (sequential analysis).
//
// Only the analysis entry point is timed (the handle, the transfers, the
// MUMPS JOB = -1 / -2 calls and CHOLMOD's factor release are not); each run
// of ours is followed by one of the reference, and the figures are medians.
//
// Peak memory: malloc and friends are replaced by a counting wrapper around
// the C library's, which keeps the live bytes (usable sizes) and their
// highest value. Ours is the highest live count during the analysis call
// less the live count before the handle was made, so it holds the handle,
// the input the transfers copied and everything the analysis obtained; it is
// set against the sum of the work arrays (lengths from params and the
// layout), tmpw, tmpd, the driver's local arrays (ptr2: n+1, ind2: the
// ordering's room zx_ind2_room, the provisional row structure: nsuper + 1 +
// its length)
// and the input (options, a_ptr, a_ind, a_val). The reference's peak is the
// highest live count during its call less the count before it.
//
// Factor sizes, for context: ours is lnzsize (the panels, list length times
// width), CHOLMOD's the supernodal storage of L (xsize), MUMPS's INFOG(20)
// (estimated entries of L and U).
//
// Steps: the driver's steps are inline functions of zx_preprocess.h, so one
// more run of each input goes through them one by one on a handle, with a
// timer around each (compiled here with the same switches as the library).
//
// Usage: bench_analysis [name-filter] [runs]
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cholmod.h>
#include <dmumps_c.h>

#include "zx_analysis_fixture.h"
#include "zx_mtx.h"
#include "zx_preprocess.h"

// ---------------------------------------------------------------------------
// Counting allocator: every allocation of the process (the library's, the
// references', operator new's) passes here.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* __libc_memalign(std::size_t, std::size_t);
extern "C" void __libc_free(void*);

static std::atomic<long long> g_live{0};
static std::atomic<long long> g_peak{0};

static inline void note_alloc(void* p) {
  if (p == nullptr) return;
  const long long s = static_cast<long long>(malloc_usable_size(p));
  const long long v = g_live.fetch_add(s, std::memory_order_relaxed) + s;
  long long pk = g_peak.load(std::memory_order_relaxed);
  while (v > pk && !g_peak.compare_exchange_weak(pk, v, std::memory_order_relaxed)) {
  }
}
static inline void note_free(void* p) {
  if (p != nullptr)
    g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

extern "C" void* malloc(std::size_t s) {
  void* p = __libc_malloc(s);
  note_alloc(p);
  return p;
}
extern "C" void* calloc(std::size_t a, std::size_t b) {
  void* p = __libc_calloc(a, b);
  note_alloc(p);
  return p;
}
extern "C" void* realloc(void* q, std::size_t s) {
  const long long old = q != nullptr ? static_cast<long long>(malloc_usable_size(q)) : 0;
  void* p = __libc_realloc(q, s);
  if (p != nullptr || s == 0) g_live.fetch_sub(old, std::memory_order_relaxed);
  note_alloc(p);
  return p;
}
extern "C" void free(void* p) {
  note_free(p);
  __libc_free(p);
}
extern "C" void* memalign(std::size_t al, std::size_t s) {
  void* p = __libc_memalign(al, s);
  note_alloc(p);
  return p;
}
extern "C" void* aligned_alloc(std::size_t al, std::size_t s) { return memalign(al, s); }
extern "C" int posix_memalign(void** out, std::size_t al, std::size_t s) {
  void* p = memalign(al, s);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

namespace {

typedef double V;  // real double precision throughout

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// One input: the full matrix (lu, MUMPS) and, for the symmetric ones, the
// lower triangle (ll, CHOLMOD). 0-based compressed rows.
struct input {
  std::string name;
  zxt::csr full, lower;
  bool sym = false;
};

zxt::csr lower_of(const zxt::csr& a) {
  std::vector<zxt::mtx_entry> es;
  for (std::int64_t i = 0; i < a.n; ++i)
    for (std::int64_t q = a.ptr[i]; q < a.ptr[i + 1]; ++q)
      if (a.ind[q] <= i) es.push_back({i, a.ind[q], a.re[q], 0});
  return zxt::to_csr(a.n, es);
}

input grid_input(int nx, int ny, int nz) {
  input in;
  in.name = nz > 1 ? "grid" + std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz)
                   : "grid" + std::to_string(nx) + "x" + std::to_string(ny);
  in.full = zxt::grid_pattern(nx, ny, nz);
  in.lower = lower_of(in.full);
  in.sym = true;
  return in;
}

// A matrix file; complex values enter by their real parts (a Hermitian file
// thus gives a real symmetric matrix).
bool file_input(const std::string& file, input& in) {
  const zxt::mtx_file m = zxt::read_mtx(zxt::matrix_dir() + "/" + file);
  if (!m.ok || m.nrows != m.ncols) return false;
  in.name = file.substr(0, file.find('.'));
  in.full = zxt::to_csr(m.nrows, zxt::full_entries(m));
  in.sym = zxt::is_symmetric_kind(m) && m.symmetry != "skew-symmetric";
  if (in.sym) in.lower = zxt::to_csr(m.nrows, zxt::lower_entries(m));
  return true;
}

// ---------------------------------------------------------------------------
// Ours.

enum cmp_t { CMP_LL = 0, CMP_LU_MATCH = 1, CMP_LU_PLAIN = 2, CMP_COUNT = 3 };
const char* cmp_name[CMP_COUNT] = {"ll", "lu+match", "lu"};
const char* ref_name[CMP_COUNT] = {"CHOLMOD", "MUMPS(6=2)", "MUMPS(6=0)"};

std::vector<zx_idx> options_of(cmp_t c, zx_idx n) {
  std::vector<zx_idx> o = zxt::analysis_options(n, 1);
  o[OPT_ORDERING - 1] = ORDER_AMD;
  o[OPT_MATCHING - 1] = c == CMP_LU_MATCH ? MATCH_ON : 0;
  return o;
}

// A handle holding options and matrix, sent by the separate transfers.
std::uint64_t open_handle(const zxt::kmat<V>& m, const std::vector<zx_idx>& o) {
  const zxt::gp_prec& p = zxt::gp_of<V>();
  std::uint64_t h = zxt::new_handle();
  if (h == 0) return 0;
  p.select(0, &h, 8, nullptr, 0);
  p.options(0, o.data(), 0, nullptr, 0);
  p.a_ptr(0, m.ptr.data(), 0, nullptr, 0);
  p.a_ind(0, m.ind.data(), 0, nullptr, 0);
  p.a_val(0, m.val.data(), 0, nullptr, 0);
  return h;
}

void close_handle(std::uint64_t h) {
  zxt::free_memory(h);
  zxt::finalize(h);
}

struct our_run {
  double secs = 0;
  zx_i64 status = -1;
  long long peak = 0;
  zxt::params_t params;
};

our_run run_ours(zxt::kind_t k, const zxt::kmat<V>& m, const std::vector<zx_idx>& o) {
  our_run r;
  const long long base = g_live.load();
  std::uint64_t h = open_handle(m, o);
  if (h == 0) return r;
  g_peak.store(g_live.load());
  const double t0 = now();
  r.status = zxt::analysis_entry<V>(k)(0, &h, 8, nullptr, 0);
  r.secs = now() - t0;
  r.peak = g_peak.load() - base;
  if (r.status == 0) zxt::gp_of<V>().params(0, &h, 8, r.params.v, sizeof r.params.v);
  close_handle(h);
  return r;
}

// Steps 0 (input check and options) to 16 (release), timed one by one.
constexpr int NSTEPS = 17;
const char* step_name[NSTEPS] = {"opts", "scratch", "scale", "match", "graph", "order",
                                 "sfinit", "snpart", "symbfc", "reasm", "costs", "balance",
                                 "sort", "layout", "maxima", "split", "release"};

struct step_run {
  double t[NSTEPS] = {0};
  zx_i64 rows_elems = 0;  // provisional row structure
  zx_idx status = -1;
};

template <int Kind> step_run run_steps(const zxt::kmat<V>& m, const std::vector<zx_idx>& o) {
  step_run s;
  std::uint64_t h = open_handle(m, o);
  if (h == 0) return s;
  hnd_solver* hs = zxt::record(h);
  double c = now();
  auto lap = [&](int k) {
    const double x = now();
    s.t[k] = x - c;
    c = x;
  };
  if (!zx_input_sound<V>(hs)) {
    close_handle(h);
    s.status = ERR_INPUT;
    return s;
  }
  zx_run<V> r{};
  zx_step0_options(hs, r);
  lap(0);
  const zx_idx st = zx_run_steps<Kind>(r, [&](int k) {
    lap(k);
    if (k == 7) s.rows_elems = zx_i64(r.t->nsuper) + 1 + r.t->nofsub;
  });
  c = now();
  s.status = zx_step16_release(r, st);
  lap(16);
  close_handle(h);
  return s;
}

// Bytes the analysis may hold: work arrays, scratch, local arrays, input.
long long budget_bytes(zxt::kind_t k, const zxt::params_t& p, const zxt::kmat<V>& m,
                       const std::vector<zx_idx>& o, zx_i64 rows_elems) {
  const zx_wk_counts c = zxt::pulled_lengths<V>(k, p, m.n, o);
  long long b = 0;
  for (int a = 0; a < ZX_WK_COUNT; ++a) b += c.bytes[a];
  b += c.tmpw_bytes + c.tmpd_bytes;
  const long long ix = sizeof(zx_idx);
  const long long n = m.n, nnz = static_cast<long long>(m.ind.size());
  b += (n + 1) * ix + zx_ind2_room(n, nnz) * ix + rows_elems * ix;
  b += (ZX_NOPTIONS + n + 1 + nnz) * ix + nnz * static_cast<long long>(sizeof(V));
  return b;
}

// ---------------------------------------------------------------------------
// References.

struct ref_run {
  double secs = 0;
  long long peak = 0;
  double lnz = 0;  // CHOLMOD: supernodal storage of L (xsize); MUMPS: INFOG(20), entries in the factors
  bool ok = false;
};

// CHOLMOD on the lower triangle by rows, read as the upper one by columns.
struct cholmod_in {
  std::vector<int> p, i;
  std::vector<double> x;
};

cholmod_in cholmod_of(const zxt::csr& lo) {
  cholmod_in c;
  c.p.assign(lo.ptr.begin(), lo.ptr.end());
  c.i.assign(lo.ind.begin(), lo.ind.end());
  c.x = lo.re;
  return c;
}

ref_run run_cholmod(cholmod_in& in, std::int64_t n) {
  ref_run r;
  cholmod_common cm;
  cholmod_start(&cm);
  cm.nmethods = 1;
  cm.method[0].ordering = CHOLMOD_AMD;
  cm.postorder = 1;
  cm.supernodal = CHOLMOD_SUPERNODAL;
  cholmod_sparse A{};
  A.nrow = A.ncol = static_cast<std::size_t>(n);
  A.nzmax = in.i.size();
  A.p = in.p.data();
  A.i = in.i.data();
  A.x = in.x.data();
  A.stype = 1;
  A.itype = CHOLMOD_INT;
  A.xtype = CHOLMOD_REAL;
  A.dtype = CHOLMOD_DOUBLE;
  A.sorted = 0;
  A.packed = 1;
  const long long base = g_live.load();
  g_peak.store(base);
  const double t0 = now();
  cholmod_factor* L = cholmod_analyze(&A, &cm);
  r.secs = now() - t0;
  r.peak = g_peak.load() - base;
  r.ok = L != nullptr && cm.status == CHOLMOD_OK;
  r.lnz = L != nullptr ? static_cast<double>(L->xsize) : 0;
  cholmod_free_factor(&L, &cm);
  cholmod_finish(&cm);
  return r;
}

// MUMPS on the full matrix in coordinates, 1-based.
struct mumps_in {
  std::vector<MUMPS_INT> irn, jcn;
  std::vector<double> a;
};

mumps_in mumps_of(const zxt::csr& f) {
  mumps_in c;
  for (std::int64_t i = 0; i < f.n; ++i)
    for (std::int64_t q = f.ptr[i]; q < f.ptr[i + 1]; ++q) {
      c.irn.push_back(static_cast<MUMPS_INT>(i + 1));
      c.jcn.push_back(static_cast<MUMPS_INT>(f.ind[q] + 1));
    }
  c.a = f.re;
  return c;
}

ref_run run_mumps(mumps_in& in, std::int64_t n, int icntl6, int* used6) {
  ref_run r;
  DMUMPS_STRUC_C id;
  std::memset(&id, 0, sizeof id);
  id.job = -1;
  id.par = 1;
  id.sym = 0;
  id.comm_fortran = -987654;  // the sequential library's MPI_COMM_WORLD
  dmumps_c(&id);
  if (id.infog[0] < 0) return r;
  id.icntl[0] = -1;  // ICNTL(1..3): no error, diagnostic or global output
  id.icntl[1] = -1;
  id.icntl[2] = -1;
  id.icntl[3] = 0;   // ICNTL(4): print level 0
  id.icntl[5] = icntl6;
  id.icntl[6] = 0;   // ICNTL(7): AMD
  id.icntl[27] = 1;  // ICNTL(28): sequential analysis
  id.n = static_cast<MUMPS_INT>(n);
  id.nz = static_cast<MUMPS_INT>(in.irn.size());
  id.nnz = static_cast<MUMPS_INT8>(in.irn.size());
  id.irn = in.irn.data();
  id.jcn = in.jcn.data();
  id.a = in.a.data();
  id.job = 1;
  const long long base = g_live.load();
  g_peak.store(base);
  const double t0 = now();
  dmumps_c(&id);
  r.secs = now() - t0;
  r.peak = g_peak.load() - base;
  r.ok = id.infog[0] >= 0;
  r.lnz = static_cast<double>(id.infog[19] >= 0 ? id.infog[19] : -1e6 * id.infog[19]);
  if (used6 != nullptr) *used6 = id.infog[22];  // INFOG(23): the ICNTL(6) value used
  id.job = -2;
  dmumps_c(&id);
  return r;
}

// ---------------------------------------------------------------------------
// One comparison of one input.

struct row {
  std::string input, note;
  cmp_t cmp;
  zx_i64 n = 0, nnz = 0;
  double ours = 0, ref = 0;
  long long peak = 0, budget = 0, ref_peak = 0;
  double lnz_ours = 0, lnz_ref = 0;
  zx_i64 status = 0;
  bool ref_ok = false;
  double steps[NSTEPS] = {0};
  int runs = 0;
};

row compare(const input& in, cmp_t c, int runs_arg) {
  row w;
  w.input = in.name;
  w.cmp = c;
  const zxt::csr& a = c == CMP_LL ? in.lower : in.full;
  const zxt::kmat<V> m = zxt::kmat_from_csr<V>(a, 1);
  const std::vector<zx_idx> o = options_of(c, m.n);
  const zxt::kind_t k = c == CMP_LL ? zxt::KIND_LL : zxt::KIND_LU;
  w.n = m.n;
  w.nnz = static_cast<zx_i64>(m.ind.size());
  cholmod_in ci;
  mumps_in mi;
  if (c == CMP_LL)
    ci = cholmod_of(a);
  else
    mi = mumps_of(a);
  int used6 = -1;
  auto ref_once = [&]() {
    return c == CMP_LL ? run_cholmod(ci, a.n) : run_mumps(mi, a.n, c == CMP_LU_MATCH ? 2 : 0, &used6);
  };
  // A first pair decides the number of runs: about two seconds of ours.
  our_run first = run_ours(k, m, o);
  ref_run rfirst = ref_once();
  int runs = runs_arg;
  if (runs <= 0) runs = std::max(5, std::min(31, static_cast<int>(2.0 / std::max(first.secs, 1e-4))));
  std::vector<double> to, tr;
  w.status = first.status;
  w.ref_ok = rfirst.ok;
  w.peak = first.peak;
  w.ref_peak = rfirst.peak;
  for (int i = 0; i < runs; ++i) {
    const our_run x = run_ours(k, m, o);
    const ref_run y = ref_once();
    to.push_back(x.secs);
    tr.push_back(y.secs);
    w.peak = std::max(w.peak, x.peak);
    w.ref_peak = std::max(w.ref_peak, y.peak);
  }
  w.runs = runs;
  w.ours = median(to);
  w.ref = median(tr);
  w.lnz_ours = static_cast<double>(first.params.lnzsize());
  w.lnz_ref = rfirst.lnz;
  if (c != CMP_LL && used6 != (c == CMP_LU_MATCH ? 2 : 0))
    w.note = "MUMPS used ICNTL(6)=" + std::to_string(used6);
  // The steps one by one, as many runs.
  std::vector<double> st[NSTEPS];
  zx_i64 rows_elems = 0;
  for (int i = 0; i < runs; ++i) {
    const step_run s = c == CMP_LL ? run_steps<ZX_ANALYSIS_LL>(m, o) : run_steps<ZX_ANALYSIS_LU>(m, o);
    if (s.status != first.status) w.note += " steps status " + std::to_string(s.status);
    rows_elems = s.rows_elems;
    for (int j = 0; j < NSTEPS; ++j) st[j].push_back(s.t[j]);
  }
  for (int j = 0; j < NSTEPS; ++j) w.steps[j] = median(st[j]);
  if (first.status == 0) w.budget = budget_bytes(k, first.params, m, o, rows_elems);
  return w;
}

double mb(long long b) { return static_cast<double>(b) / (1024.0 * 1024.0); }

const row* find_row(const std::vector<row>& rows, const std::string& name, cmp_t c) {
  for (const row& w : rows)
    if (w.input == name && w.cmp == c) return &w;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string filter = argc > 1 ? argv[1] : "";
  const int runs_arg = argc > 2 ? std::atoi(argv[2]) : 0;
  auto want = [&](const std::string& nm) { return filter.empty() || nm.find(filter) != std::string::npos; };
  std::printf("bench_analysis: library %s, %d-bit indices; references CHOLMOD %d.%d.%d, MUMPS %s\n",
              ZX_MULTI_PROCESS ? "multi-process" : "single-process", int(8 * sizeof(zx_idx)),
              CHOLMOD_MAIN_VERSION, CHOLMOD_SUB_VERSION, CHOLMOD_SUBSUB_VERSION, MUMPS_VERSION);

  std::vector<std::string> files;
  for (const std::string& f : zxt::matrix_names()) files.push_back(f);
  if (files.empty()) std::printf("(matrix folder %s absent: grids only)\n", zxt::matrix_dir().c_str());

  std::vector<row> rows;
  auto run_input = [&](const input& in) {
    for (int c = 0; c < CMP_COUNT; ++c) {
      if (c == CMP_LL && !in.sym) continue;
      rows.push_back(compare(in, static_cast<cmp_t>(c), runs_arg));
      const row& w = rows.back();
      std::fprintf(stderr, "  %-16s %-9s ours %.4f s  %s %.4f s  (%d runs)\n", w.input.c_str(), cmp_name[c],
                   w.ours, ref_name[c], w.ref, w.runs);
    }
  };
  for (const std::string& f : files) {
    input in;
    if (!file_input(f, in) || in.full.n < 1000 || !want(in.name)) continue;
    run_input(in);
  }
  const int grids[][3] = {{1000, 1000, 1}, {1000, 2000, 1}, {60, 60, 60}, {60, 60, 120}, {100, 100, 100}};
  for (const auto& g : grids) {
    input probe;
    probe.name = g[2] > 1 ? "grid" + std::to_string(g[0]) + "x" + std::to_string(g[1]) + "x" + std::to_string(g[2])
                          : "grid" + std::to_string(g[0]) + "x" + std::to_string(g[1]);
    if (!want(probe.name)) continue;
    run_input(grid_input(g[0], g[1], g[2]));
  }

  // Times, memory and factor sizes.
  std::printf("\n%-16s %-9s %9s %10s %10s %10s %7s %9s %9s %7s %9s %11s %11s %s\n", "input", "analysis", "n",
              "nnz", "ours(s)", "ref(s)", "ratio", "peak(MB)", "sum(MB)", "pk/sum", "refpk(MB)", "fac ours",
              "fac ref", "reference");
  for (const row& w : rows) {
    std::printf("%-16s %-9s %9lld %10lld %10.6f %10.6f %7.3f %9.1f %9.1f %7.3f %9.1f %11.4g %11.4g %s%s%s\n",
                w.input.c_str(), cmp_name[w.cmp], static_cast<long long>(w.n), static_cast<long long>(w.nnz),
                w.ours, w.ref, w.ours / w.ref, mb(w.peak), mb(w.budget),
                w.budget > 0 ? double(w.peak) / double(w.budget) : 0.0, mb(w.ref_peak), w.lnz_ours, w.lnz_ref,
                ref_name[w.cmp], w.status != 0 ? (" status " + std::to_string(w.status)).c_str() : "",
                (w.ref_ok ? "" : " REF FAILED"));
    if (!w.note.empty()) std::printf("    note: %s\n", w.note.c_str());
  }

  // Geometric means of the time ratio and of the peak memory ratio.
  std::printf("\n%-9s %-12s %6s %14s %14s %14s\n", "analysis", "reference", "inputs", "geomean ratio",
              "max pk/sum", "geomean pk/sum");
  double gm[CMP_COUNT] = {0}, pkmax[CMP_COUNT] = {0};
  for (int c = 0; c < CMP_COUNT; ++c) {
    double lt = 0, lm = 0, mx = 0;
    int cnt = 0;
    for (const row& w : rows) {
      if (w.cmp != c || w.status != 0 || !w.ref_ok || w.budget == 0) continue;
      lt += std::log(w.ours / w.ref);
      const double pr = double(w.peak) / double(w.budget);
      lm += std::log(pr);
      mx = std::max(mx, pr);
      ++cnt;
    }
    if (cnt == 0) continue;
    gm[c] = std::exp(lt / cnt);
    pkmax[c] = mx;
    std::printf("%-9s %-12s %6d %14.3f %14.3f %14.3f\n", cmp_name[c], ref_name[c], cnt, gm[c], mx,
                std::exp(lm / cnt));
  }

  // Growth when a grid's entries double.
  const char* pairs[][2] = {{"grid1000x1000", "grid1000x2000"}, {"grid60x60x60", "grid60x60x120"}};
  std::printf("\n%-28s %-9s %8s %11s %11s\n", "growth (entries x2)", "analysis", "nnz x", "ours x", "ref x");
  for (const auto& pr : pairs)
    for (int c = 0; c < CMP_COUNT; ++c) {
      const row* a = find_row(rows, pr[0], static_cast<cmp_t>(c));
      const row* b = find_row(rows, pr[1], static_cast<cmp_t>(c));
      if (a == nullptr || b == nullptr) continue;
      std::printf("%-28s %-9s %8.3f %11.3f %11.3f\n", (std::string(pr[0]) + "->" + pr[1]).c_str(), cmp_name[c],
                  double(b->nnz) / double(a->nnz), b->ours / a->ours, b->ref / a->ref);
    }

  // The targets against these figures (printed, not asserted).
  std::printf("\ntargets\n");
  auto target = [](const std::string& what, double value, double limit) {
    std::printf("  %-52s %7.3f  (<= %.2f) %s\n", what.c_str(), value, limit, value <= limit ? "met" : "missed");
  };
  for (int c = 0; c < CMP_COUNT; ++c) {
    if (gm[c] == 0) continue;
    target(std::string(cmp_name[c]) + " / " + ref_name[c] + ", geometric mean", gm[c], 1.0);
    for (const char* g : {"grid1000x1000", "grid100x100x100"}) {
      const row* w = find_row(rows, g, static_cast<cmp_t>(c));
      if (w != nullptr && w->status == 0) target(std::string(cmp_name[c]) + " / " + ref_name[c] + ", " + g, w->ours / w->ref, 1.0);
    }
    target(std::string(cmp_name[c]) + " peak memory / sum of the arrays, largest", pkmax[c], 1.1);
  }
  for (const auto& pr : pairs)
    for (int c = 0; c < CMP_COUNT; ++c) {
      const row* a = find_row(rows, pr[0], static_cast<cmp_t>(c));
      const row* b = find_row(rows, pr[1], static_cast<cmp_t>(c));
      if (a != nullptr && b != nullptr)
        target(std::string(cmp_name[c]) + " growth " + pr[0] + "->" + pr[1], b->ours / a->ours, 2.25);
    }

  // Where the time goes: the share of each step in the sum of the steps, and
  // the sum against the host call.
  std::printf("\nper-step shares (%% of the steps' sum; steps 0 and 16 are the input check and the release)\n");
  std::printf("%-16s %-9s", "input", "analysis");
  for (int j = 0; j < NSTEPS; ++j) std::printf(" %7s", step_name[j]);
  std::printf(" %9s %9s\n", "sum(s)", "call(s)");
  for (const row& w : rows) {
    double sum = 0;
    for (int j = 0; j < NSTEPS; ++j) sum += w.steps[j];
    std::printf("%-16s %-9s", w.input.c_str(), cmp_name[w.cmp]);
    for (int j = 0; j < NSTEPS; ++j) std::printf(" %7.1f", sum > 0 ? 100.0 * w.steps[j] / sum : 0.0);
    std::printf(" %9.4f %9.4f\n", sum, w.ours);
  }
  std::printf("\nper-step seconds on the inputs of 10^6 entries or more\n");
  std::printf("%-16s %-9s", "input", "analysis");
  for (int j = 0; j < NSTEPS; ++j) std::printf(" %7s", step_name[j]);
  std::printf("\n");
  for (const row& w : rows) {
    if (w.nnz < 1000000) continue;
    std::printf("%-16s %-9s", w.input.c_str(), cmp_name[w.cmp]);
    for (int j = 0; j < NSTEPS; ++j) std::printf(" %7.4f", w.steps[j]);
    std::printf("\n");
  }

  return 0;
}
