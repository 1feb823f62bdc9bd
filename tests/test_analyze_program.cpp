// The example program zx_analyze, run as a child process on this build's
// library: on small files and grids it reports what a direct analysis through
// the host calls gives, and a bad flag or file ends it with one line on
// stderr and exit status 2, nothing on stdout.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zx_analysis_fixture.h"

#ifdef ZX_ANALYZE_PATH

namespace {

const char* lib_flag() { return ZX_MULTI_PROCESS ? "mpi" : ZX_INDEX64 ? "sp64" : "sp"; }

// A file of the test's own, unique to this build and process.
std::string temp_file(const std::string& name) {
  return ::testing::TempDir() + "zx_analyze_" + lib_flag() + "_" + std::to_string(getpid()) + "_" + name;
}

std::string write_temp(const std::string& name, const std::string& text) {
  const std::string path = temp_file(name);
  std::ofstream(path) << text;
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct ran {
  int rc = -1;
  std::string out, err;
};

// Runs zx_analyze on this build's library with the given arguments (and an
// optional environment prefix such as "LD_LIBRARY_PATH= ").
ran run_program(const std::string& args, const std::string& env = "") {
  ran r;
  const std::string err = temp_file("stderr");
  const std::string cmd = env + ZX_ANALYZE_PATH + std::string(" --lib ") + lib_flag() + " " + args + " 2>" + err;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, got);
  const int st = pclose(p);
  r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = slurp(err);
  std::remove(err.c_str());
  return r;
}

// The first number after "key": in the program's JSON (NaN when absent).
double json_num(const std::string& j, const std::string& key) {
  const std::size_t at = j.find("\"" + key + "\": ");
  if (at == std::string::npos) return NAN;
  return std::strtod(j.c_str() + at + key.size() + 4, nullptr);
}

zx_i64 json_int(const std::string& j, const std::string& key) {
  const std::size_t at = j.find("\"" + key + "\": ");
  if (at == std::string::npos) return -1;
  return std::strtoll(j.c_str() + at + key.size() + 4, nullptr, 10);
}

// The matrix the program should send, built by the test's own reader:
// general files in full, symmetric files mirrored for lu, and for ll and lc
// a symmetric file's stored (lower) triangle or a general file's lower one.
template <class V> zxt::kmat<V> expected_matrix(const zxt::mtx_file& f, zxt::kind_t k, zx_idx base) {
  const std::vector<zxt::mtx_entry> es =
      k == zxt::KIND_LU ? zxt::full_entries(f) : zxt::lower_entries(f);
  return zxt::kmat_from_csr<V>(zxt::to_csr(f.nrows, es), base);
}

std::vector<zx_idx> expected_options(zx_idx n, zx_idx base, zx_idx ordering, zx_idx parts, zxt::kind_t k) {
  std::vector<zx_idx> o = zxt::analysis_options(n, base);
  o[OPT_ORDERING - 1] = ordering;
  o[OPT_MATCHING - 1] = k == zxt::KIND_LU ? MATCH_AUTO : 0;
  o[OPT_LBRATIO - 1] = 2;
  o[OPT_NPART - 1] = parts;
  o[OPT_NPART_MP - 1] = parts;
  return o;
}

// The numbers of the JSON array after "key": [.
std::vector<double> json_list(const std::string& j, const std::string& key) {
  std::vector<double> v;
  std::size_t at = j.find("\"" + key + "\": [");
  if (at == std::string::npos) return v;
  const char* p = j.c_str() + at + key.size() + 5;
  while (*p != ']' && *p != '\0') {
    char* e = nullptr;
    v.push_back(std::strtod(p, &e));
    if (e == p) break;
    p = e;
    while (*p == ',' || *p == ' ') ++p;
  }
  return v;
}

// The program's JSON against a direct analysis of the same matrix: params,
// the byte length of every pull (the library's own layout), the total cost
// and each part's load read from the handle's records.
template <class V>
void expect_same(const std::string& json, zxt::kind_t k, const zxt::kmat<V>& m, const std::vector<zx_idx>& opts,
                 bool packed) {
  std::uint64_t h = 0;
  const zxt::analysis_result d = zxt::run_analysis<V>(k, m, opts, packed, &h);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(json_int(json, "status"), 0);
  EXPECT_EQ(json_int(json, "n"), zx_i64(m.n));
  EXPECT_EQ(json_int(json, "sent_nnz"), zx_i64(m.ind.size()));
  static const char* const names[] = {"nnz", "ldulen", "nsuper", "nofsub", "lnzsize", "maxrow", "maxblk", "lvldist",
                                      "nlevel", "sndcap", "nbnd"};
  static const int at[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
  for (int q = 0; q < (ZX_MULTI_PROCESS ? 11 : 9); ++q)
    EXPECT_EQ(json_int(json, names[q]), d.params.v[at[q]]) << names[q];
  EXPECT_EQ(json.find("\"scaled\": true") != std::string::npos, d.params.scaled() != 0);
  static const char* const wk[ZX_WK_COUNT] = {"wk_i1", "wk_i2", "wk_i3", "wk_i4", "wk_i5",
                                              "wk_l1", "wk_l2", "wk_r1", "wk_d1"};
  // Lengths, then the bytes themselves through their FNV-1a fingerprints.
  const std::size_t prints = json.find("\"fingerprints\"");
  ASSERT_NE(prints, std::string::npos);
  for (int a = 0; a < ZX_WK_COUNT; ++a) {
    if (a == ZX_WK_I5 && !ZX_MULTI_PROCESS) continue;
    EXPECT_EQ(json_int(json, wk[a]), zx_i64(d.wk[a].size())) << wk[a];
    std::uint64_t f = 14695981039346656037ull;
    for (unsigned char c : d.wk[a]) f = (f ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(f));
    EXPECT_NE(json.find("\"" + std::string(wk[a]) + "\": \"" + hex + "\"", prints), std::string::npos) << wk[a];
  }
  const hnd_solver* r = zxt::record(h);
  const zx_i64 ns = r->sntree->nsuper;
  const double* flops = r->frontstat->flops;
  double total = 0.0;
  for (zx_i64 s = 0; s < ns; ++s)
    if (r->sntree->parent[s] <= 0) total += flops[s];
  EXPECT_EQ(json_num(json, "flops"), total);
  const zx_idx parts = opts[(ZX_MULTI_PROCESS ? OPT_NPART_MP : OPT_NPART) - 1];
  std::vector<double> load(static_cast<std::size_t>(parts), 0.0);
  for (zx_idx q = 0; q < parts; ++q)
    for (zx_idx s = r->lbsched->parthead[q]; s > 0; s = r->lbsched->rootnext[s - 1]) load[q] += flops[s - 1];
  EXPECT_EQ(json_list(json, "part_load"), load);
  EXPECT_NE(json.find("\"check\": \"ok\""), std::string::npos);
  zxt::free_memory(h);
  zxt::finalize(h);
}

struct file_case {
  const char* name;
  const char* text;  // a Matrix Market file
  const char* args;
  zxt::kind_t kind;
  int prec;          // 0 rd, 1 rs, 2 cd, 3 cs
  zx_idx base, ordering, parts;
  bool packed;
};

const char* const GENERAL =
    "%%MatrixMarket matrix coordinate real general\n"
    "% rows 3 and 5 have no diagonal entry; the matching moves one there\n"
    "6 6 14\n"
    "1 1 4.0\n1 2 -1.0\n2 1 -1.5\n2 2 4.0\n2 4 0.25\n3 5 2.0\n4 3 1.0\n"
    "4 4 5.0\n5 3 3.0\n5 6 1e-3\n6 6 2.0\n6 1 -0.5\n3 1 0.5\n4 2 7.0\n";
const char* const SYMMETRIC =
    "%%MatrixMarket matrix coordinate integer symmetric\n"
    "5 5 9\n1 1 4\n2 1 -1\n2 2 4\n3 2 -1\n3 3 4\n4 1 2\n4 4 9\n5 3 1\n5 5 3\n";
const char* const HERMITIAN =
    "%%MatrixMarket matrix coordinate complex hermitian\n"
    "4 4 6\n1 1 2.0 0.0\n2 1 1.0 -1.0\n2 2 3.0 0.0\n3 3 1.0 0.0\n4 2 0.0 2.0\n4 4 5.0 0.0\n";
const char* const PATTERN =
    "%%MatrixMarket matrix coordinate pattern general\n"
    "4 4 7\n1 1\n1 3\n2 2\n3 1\n3 3\n4 2\n4 4\n";

const file_case FILE_CASES[] = {
    {"general_lu", GENERAL, "--json", zxt::KIND_LU, 0, 0, 0, 1, false},
    {"general_lu_amd_packed_base1", GENERAL, "--json --ordering amd --packed --base 1 --parts 2", zxt::KIND_LU, 0, 1,
     ORDER_AMD, 2, true},
    {"general_as_ll_rs", GENERAL, "--json --kind ll --prec rs --ordering natural", zxt::KIND_LL, 1, 0,
     ORDER_NATURAL, 1, false},
    {"symmetric_ll_parts", SYMMETRIC, "--json --parts 3 --ordering metis", zxt::KIND_LL, 0, 0, ORDER_METIS, 3, false},
    {"symmetric_as_lu", SYMMETRIC, "--json --kind lu", zxt::KIND_LU, 0, 0, 0, 1, false},
    {"hermitian_lu_cd", HERMITIAN, "--json --kind lu --ordering amd", zxt::KIND_LU, 2, 0, ORDER_AMD, 1, false},
    {"hermitian_lc_cs", HERMITIAN, "--json --kind lc --prec cs --base 1", zxt::KIND_LC, 3, 1, 0, 1, false},
    {"pattern_lu_packed", PATTERN, "--json --packed --parts 2", zxt::KIND_LU, 0, 0, 0, 2, true},
};

template <class V> void check_file_case(const file_case& c) {
  const std::string path = write_temp(std::string(c.name) + ".mtx", c.text);
  const ran r = run_program(path + " " + c.args);
  const zxt::mtx_file f = zxt::read_mtx(path);
  std::remove(path.c_str());
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_TRUE(f.ok);
  const zxt::kmat<V> m = expected_matrix<V>(f, c.kind, c.base);
  expect_same<V>(r.out, c.kind, m, expected_options(m.n, c.base, c.ordering, c.parts, c.kind), c.packed);
}

TEST(AnalyzeProgram, FilesAsADirectAnalysis) {
  for (const file_case& c : FILE_CASES) {
    SCOPED_TRACE(c.name);
    switch (c.prec) {
      case 0: check_file_case<double>(c); break;
      case 1: check_file_case<float>(c); break;
      case 2: check_file_case<zx_cd>(c); break;
      default: check_file_case<zx_cs>(c); break;
    }
  }
}

TEST(AnalyzeProgram, GridsAsADirectAnalysis) {
  struct grid_case {
    const char* args;
    std::int64_t nx, ny, nz;
    zxt::kind_t kind;
    zx_idx ordering;
  };
  const grid_case cases[] = {
      {"--grid 6x5x4 --ordering amd", 6, 5, 4, zxt::KIND_LU, ORDER_AMD},
      {"--grid 9x7 --kind ll --parts 4", 9, 7, 1, zxt::KIND_LL, 0},
      {"--grid 3", 3, 3, 3, zxt::KIND_LU, 0},
  };
  for (const grid_case& c : cases) {
    SCOPED_TRACE(c.args);
    const ran r = run_program(std::string(c.args) + " --json");
    ASSERT_EQ(r.rc, 0) << r.err;
    zxt::kmat<double> full = zxt::kmat_from_csr<double>(zxt::grid_pattern(c.nx, c.ny, c.nz), 0);
    const zxt::kmat<double> m = c.kind == zxt::KIND_LU ? full : zxt::lower_triangle(full, 0);
    const zx_idx parts = c.kind == zxt::KIND_LL ? 4 : 1;
    expect_same<double>(r.out, c.kind, m, expected_options(m.n, 0, c.ordering, parts, c.kind), false);
  }
}

// A request the program refuses: exit status 2, one line on stderr naming
// the problem, nothing on stdout.
TEST(AnalyzeProgram, BadFlagsAndFiles) {
  struct bad_case {
    const char* file;  // text of the input file, or null for none
    const char* args;
    const char* says;  // a piece of the one line on stderr
  };
  const bad_case cases[] = {
      {nullptr, "--ordering foo", "--ordering: expected amd, metis, natural or auto"},
      {nullptr, "--bogus", "unknown option '--bogus'"},
      {nullptr, "--parts 0", "--parts: expected an integer"},
      {nullptr, "--parts", "--parts needs a value"},
      {nullptr, "--balance 4", "--balance"},
      {nullptr, "--grid 4x0", "--grid"},
      {nullptr, "--grid 3 --kind lc", "--kind lc needs a complex precision"},
      {nullptr, "--grid 3 --kind ll --matching on", "--matching applies to the lu analysis only"},
      {nullptr, "/nonexistent/zx_no_such.mtx", "cannot open"},
      {"not a matrix\n", "", "not a Matrix Market file"},
      {"%%MatrixMarket matrix array real general\n2 2\n1\n2\n3\n4\n", "", "is not 'coordinate'"},
      {"%%MatrixMarket matrix coordinate real general\n2 3 1\n1 1 1\n", "", "not square"},
      {"%%MatrixMarket matrix coordinate real general\n2 2 1\n3 1 1\n", "", "outside the 2 x 2 matrix"},
      {"%%MatrixMarket matrix coordinate real general\n2 2 3\n1 1 1\n2 2 1\n", "", "ends after 2 of 3 entries"},
      {"%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 1\n2 2 1\n", "", "more entries than"},
      {"%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 one\n", "", "bad value 'one'"},
      {"%%MatrixMarket matrix coordinate real symmetric\n3 3 2\n2 1 1\n1 3 1\n", "", "both sides of the diagonal"},
      {"%%MatrixMarket matrix coordinate complex general\n2 2 1\n1 1 1\n", "--prec cd", "missing imaginary part"},
      {"%%MatrixMarket matrix coordinate complex general\n2 2 1\n1 1 1 0\n", "--prec rd", "holds complex values"},
      {"%%MatrixMarket matrix coordinate real general\n2 2 1\n1 1 1\n", "--grid 3", "exclude each other"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string path;
    if (c.file != nullptr) path = write_temp("bad.mtx", c.file);
    const ran r = run_program(path + " " + c.args);
    if (!path.empty()) std::remove(path.c_str());
    EXPECT_EQ(r.rc, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // nosplit is an option of the multi-process library alone.
  const ran r = run_program("--grid 3 --nosplit --json");
  EXPECT_EQ(r.rc, ZX_MULTI_PROCESS ? 0 : 2) << r.err;
}

// A status of the library is reported by name, with exit status 1.
TEST(AnalyzeProgram, StatusesByName) {
  const std::string singular = write_temp(
      "singular.mtx", "%%MatrixMarket matrix coordinate real general\n3 3 3\n1 1 1\n1 2 1\n3 3 1\n");
  const ran m = run_program(singular + " --matching on --json");
  std::remove(singular.c_str());
  EXPECT_EQ(m.rc, 1);
  EXPECT_EQ(json_int(m.out, "status"), ERR_MATCHING);
  EXPECT_NE(m.out.find("\"status_name\": \"ERR_MATCHING\""), std::string::npos) << m.out;
  // Without the build's METIS directory on the loader's path.
  const ran l = run_program("--grid 4 --ordering metis", "LD_LIBRARY_PATH= ");
  EXPECT_EQ(l.rc, 1);
  EXPECT_NE(l.out.find("status     ERR_METIS_LOAD (8)"), std::string::npos) << l.out;
  const ran h = run_program("--help");
  EXPECT_EQ(h.rc, 0);
  EXPECT_EQ(h.out.rfind("usage: zx_analyze", 0), 0u);
}

}  // namespace

#endif  // ZX_ANALYZE_PATH
