// zx_analyze: one analysis request as the accelerator side makes it, run on
// the host through the host calls of one of the three libraries.
//
// The program loads the chosen library by path, looks the entry points up by
// name (as the host-call mechanism does), and runs: init, the separate
// transfers (or the packed one), the analysis entry point of the requested
// kind and precision, params, every work-array pull with its byte length
// computed here from params, n, nnz and the options, free, finalize. It then
// reads what the accelerator would read from the pulled arrays (the costs,
// the tree, the schedule) and prints a summary, or one JSON object.
//
// It uses nothing of the library but its exported names and the codes of the
// calling contract, which it spells out itself below.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::int64_t (*hostcall)(std::uint64_t, const void*, std::int64_t, void*, std::int64_t);

// ---------------------------------------------------------------------------
// The calling contract: option indices (1-based), option codes, statuses.
enum : int {
  OPT_BASE = 1, OPT_ORDERING = 3, OPT_MATCHING = 4, OPT_SCALING = 5, OPT_SNWIDTH = 12,
  OPT_LBRATIO = 13, OPT_NPART = 53, OPT_NOSPLIT = 54, OPT_NPART_MP = 55, OPT_N = 63
};
enum : int { NOPTIONS = 64 };
enum : int {
  BASE_ZERO = 1012, ORDER_AMD = 1017, ORDER_METIS = 1018, ORDER_NATURAL = 1019,
  MATCH_AUTO = 1021, MATCH_ON = 1022, SCALE_ON = 1026, SCALE_OFF = 1027
};

const char* status_name(std::int64_t s) {
  switch (s) {
    case 0: return "ERR_NONE";
    case 8: return "ERR_METIS_LOAD";
    case 16: return "ERR_SCALING";
    case 32: return "ERR_MATCHING";
    case 64: return "ERR_INPUT";
    case 128: return "ERR_UNSUPPORTED";
    case 256: return "ERR_NOMEM";
    case 10000: return "ERR_METIS_INPUT";
    case 11000: return "ERR_METIS";
    default: return "unknown status";
  }
}

// Exit codes: 0 the analysis succeeded; 1 a host call answered a nonzero
// status; 2 the request could not be made (flag, file, library).
enum : int { EXIT_OK = 0, EXIT_STATUS = 1, EXIT_USAGE = 2 };

[[noreturn]] void die(const std::string& msg) {
  std::fprintf(stderr, "zx_analyze: %s\n", msg.c_str());
  std::exit(EXIT_USAGE);
}

// ---------------------------------------------------------------------------
// The libraries.
struct lib_info {
  const char* flag;
  const char* file;
  const char* prefix;
  int index_bytes;
  bool multi;
  const char* what;
};

const lib_info LIBS[] = {
    {"mpi", "libzarnex_gp_mpi_openmp.so", "MZX_", 4, true, "multi-process, 32-bit indices"},
    {"sp", "libzarnex_gp_openmp.so", "ZX_", 4, false, "single-process, 32-bit indices"},
    {"sp64", "libzarnex_gp_openmp_i64.so", "ZX_", 8, false, "single-process, 64-bit indices"},
};

enum kind_t : int { KIND_LU = 0, KIND_LL = 1, KIND_LC = 2 };
const char* const KIND_NAMES[] = {"lu", "ll", "lc"};

// Precisions: name, bytes of a value, bytes of its real type, complex or not.
struct prec_info {
  const char* name;
  int value_bytes, real_bytes;
  bool complex;
};
const prec_info PRECS[] = {{"rd", 8, 8, false}, {"rs", 4, 4, false}, {"cd", 16, 8, true}, {"cs", 8, 4, true}};

// The work arrays in pull order, with the bytes of one element (0: index
// integer of the build).
struct wk_info {
  const char* name;
  int elem_bytes;
};
enum : int { WK_I1, WK_I2, WK_I3, WK_I4, WK_I5, WK_L1, WK_L2, WK_R1, WK_D1, WK_COUNT };
const wk_info WKS[WK_COUNT] = {{"wk_i1", 0}, {"wk_i2", 0}, {"wk_i3", 0}, {"wk_i4", 0}, {"wk_i5", 4},
                               {"wk_l1", 8}, {"wk_l2", 8}, {"wk_r1", -1}, {"wk_d1", 8}};

// Entry points bound from the loaded library.
struct api {
  const lib_info* lib;
  const prec_info* prec;
  std::string init_name, free_name, finalize_name, select_name, options_name, a_ptr_name,
      a_ind_name, a_val_name, unpack_name, params_name, analysis_name, pull_name[WK_COUNT];
  hostcall init, free_memory, finalize, select, options, a_ptr, a_ind, a_val, unpack, params,
      analysis, pull[WK_COUNT];
};

std::string exe_dir() {
  std::vector<char> buf(4096);
  ssize_t len = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (len <= 0) return ".";
  std::string p(buf.data(), static_cast<std::size_t>(len));
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

hostcall bind(void* dl, const std::string& name, const std::string& path) {
  void* f = dlsym(dl, name.c_str());
  if (f == nullptr) die(path + " has no entry point " + name);
  return reinterpret_cast<hostcall>(f);
}

void load_api(api& a, const lib_info* lib, const prec_info* prec, kind_t kind) {
  a.lib = lib;
  a.prec = prec;
  const std::string path = exe_dir() + "/" + lib->file;
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    const char* e = dlerror();
    die("cannot load " + path + ": " + (e != nullptr ? e : "unknown error"));
  }
  const std::string up = lib->prefix, p = std::string("_") + prec->name;
  a.init_name = up + "init_handle_gp";
  a.free_name = up + "free_memory_gp";
  a.finalize_name = up + "finalize_handle_gp";
  a.select_name = up + "hnd_solver_ac2gp" + p;
  a.options_name = up + "options_ac2gp" + p;
  a.a_ptr_name = up + "a_ptr_ac2gp" + p;
  a.a_ind_name = up + "a_ind_ac2gp" + p;
  a.a_val_name = up + "a_val_ac2gp" + p;
  a.unpack_name = up + "preprocess_unpack_gp" + p;
  a.params_name = up + "params_gp2ac" + p;
  a.analysis_name = up + "preprocess_kernel_" + KIND_NAMES[kind] + "_gp" + p;
  for (int k = 0; k < WK_COUNT; ++k) a.pull_name[k] = up + WKS[k].name + "_gp2ac" + p;
  a.init = bind(dl, a.init_name, path);
  a.free_memory = bind(dl, a.free_name, path);
  a.finalize = bind(dl, a.finalize_name, path);
  a.select = bind(dl, a.select_name, path);
  a.options = bind(dl, a.options_name, path);
  a.a_ptr = bind(dl, a.a_ptr_name, path);
  a.a_ind = bind(dl, a.a_ind_name, path);
  a.a_val = bind(dl, a.a_val_name, path);
  a.unpack = bind(dl, a.unpack_name, path);
  a.params = bind(dl, a.params_name, path);
  a.analysis = bind(dl, a.analysis_name, path);
  for (int k = 0; k < WK_COUNT; ++k) a.pull[k] = bind(dl, a.pull_name[k], path);
}

// ---------------------------------------------------------------------------
// The request, from the command line.
struct request {
  std::string file;                 // empty: the generated grid
  std::int64_t grid[3] = {60, 60, 60};
  bool grid_given = false;
  const lib_info* lib = &LIBS[0];
  const prec_info* prec = nullptr;  // null: from the file (cd for complex, else rd)
  int kind = -1;                    // -1: lu for general input, ll for symmetric files
  int ordering = 0, matching = MATCH_AUTO, scaling = 0;
  const char *ordering_name = "auto", *matching_name = "auto", *scaling_name = "auto";
  bool matching_given = false;
  std::int64_t parts = 1, width = 0, balance = 2, base = 0;
  bool nosplit = false, packed = false, json = false;
};

void usage(std::FILE* f) {
  std::fputs(
      "usage: zx_analyze [FILE.mtx] [options]\n"
      "\n"
      "Runs one analysis through the host calls, as the accelerator side does:\n"
      "init, transfers, analysis, params, every work-array pull, free, finalize.\n"
      "FILE is a Matrix Market coordinate file (real, integer, complex or pattern;\n"
      "general, symmetric, hermitian or skew-symmetric); a symmetric file is sent\n"
      "as its stored triangle. Without FILE a 3-D 7-point grid is generated.\n"
      "\n"
      "  --lib mpi|sp|sp64        library: multi-process (default), single-process,\n"
      "                           single-process with 64-bit indices\n"
      "  --kind lu|ll|lc          analysis (default: lu for general input, ll for\n"
      "                           symmetric files; lc needs cd or cs)\n"
      "  --prec rd|rs|cd|cs       precision (default: cd for complex files, else rd)\n"
      "  --ordering amd|metis|natural|auto   options(3) (default auto)\n"
      "  --matching on|auto|off   options(4), lu only (default auto)\n"
      "  --scaling on|auto|off    options(5) (default auto)\n"
      "  --parts P                number of parts, options(53) and options(55) (default 1)\n"
      "  --nosplit                options(54) = 1: no split storage (mpi only)\n"
      "  --width W                supernode width limit, options(12); 0: the library's\n"
      "                           default (default 0)\n"
      "  --balance 1|2|3          balance ratio, options(13) (default 2)\n"
      "  --base 0|1               index base of the row pointers and indices (default 0)\n"
      "  --packed                 one packed transfer instead of the separate ones\n"
      "  --grid NX[xNY[xNZ]]      the generated grid (default 60x60x60; one number N\n"
      "                           gives N x N x N, two give a 2-D 5-point grid)\n"
      "  --json                   print the results as one JSON object\n"
      "  --help                   this text\n"
      "\n"
      "METIS orderings need the METIS libraries of the build on the loader's path:\n"
      "  export LD_LIBRARY_PATH=$PWD/build/metis\n"
      "Exit status: 0 success, 1 a host call answered a nonzero status, 2 a bad\n"
      "flag, file or library.\n",
      f);
}

std::int64_t parse_int(const std::string& flag, const std::string& v, std::int64_t lo, std::int64_t hi) {
  errno = 0;
  char* end = nullptr;
  long long x = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || errno == ERANGE || x < lo || x > hi)
    die(flag + ": expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi) +
        ", got '" + v + "'");
  return x;
}

// One of a list of words, with the code that goes with it.
int pick(const std::string& flag, const std::string& v, const char* const* words, const int* codes, int count,
         const char** chosen) {
  std::string list;
  for (int k = 0; k < count; ++k) {
    if (v == words[k]) {
      if (chosen != nullptr) *chosen = words[k];
      return codes[k];
    }
    list += (k == 0 ? "" : k + 1 == count ? " or " : ", ") + std::string(words[k]);
  }
  die(flag + ": expected " + list + ", got '" + v + "'");
}

void parse_grid(request& r, const std::string& v) {
  std::int64_t d[3] = {0, 0, 0};
  int count = 0;
  std::size_t at = 0;
  while (true) {
    std::size_t x = v.find('x', at);
    if (count == 3) die("--grid: expected NX, NXxNY or NXxNYxNZ, got '" + v + "'");
    d[count++] = parse_int("--grid", v.substr(at, x == std::string::npos ? std::string::npos : x - at), 1,
                           100000000);
    if (x == std::string::npos) break;
    at = x + 1;
  }
  if (count == 1) d[1] = d[2] = d[0];
  if (count == 2) d[2] = 1;
  // 7 entries per vertex at most; keep n and the entries well inside 64 bits.
  if (d[0] * d[1] > (std::int64_t(1) << 40) / d[2]) die("--grid: " + v + " has too many vertices");
  for (int k = 0; k < 3; ++k) r.grid[k] = d[k];
  r.grid_given = true;
}

request parse_args(int argc, char** argv) {
  request r;
  static const char* const on_auto_off[] = {"on", "auto", "off"};
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k], v;
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      if (!r.file.empty()) die("more than one input file: '" + r.file + "' and '" + a + "'");
      r.file = a;
      continue;
    }
    std::size_t eq = a.find('=');
    bool has_value = eq != std::string::npos;
    if (has_value) {
      v = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    auto value = [&]() -> const std::string& {
      if (!has_value) {
        if (k + 1 >= argc) die(a + " needs a value");
        v = argv[++k];
        has_value = true;
      }
      return v;
    };
    // Flags that take no value, and flags that take an integer in a range.
    auto set_switch = [&](const std::string& f) {
      static const char* const names[] = {"--nosplit", "--packed", "--json"};
      bool* const fields[] = {&r.nosplit, &r.packed, &r.json};
      for (int q = 0; q < 3; ++q) {
        if (f != names[q]) continue;
        if (has_value) die(f + " takes no value");
        *fields[q] = true;
        return true;
      }
      return false;
    };
    auto set_number = [&](const std::string& f) {
      static const char* const names[] = {"--parts", "--width", "--balance", "--base"};
      static const std::int64_t lo[] = {1, 0, 1, 0}, hi[] = {1000000, 1000000000, 3, 1};
      std::int64_t* const fields[] = {&r.parts, &r.width, &r.balance, &r.base};
      for (int q = 0; q < 4; ++q) {
        if (f != names[q]) continue;
        *fields[q] = parse_int(f, value(), lo[q], hi[q]);
        return true;
      }
      return false;
    };
    if (a == "--help") {
      usage(stdout);
      std::exit(EXIT_OK);
    } else if (a == "--lib") {
      static const char* const w[] = {"mpi", "sp", "sp64"};
      static const int c[] = {0, 1, 2};
      r.lib = &LIBS[pick(a, value(), w, c, 3, nullptr)];
    } else if (a == "--kind") {
      static const int c[] = {KIND_LU, KIND_LL, KIND_LC};
      r.kind = pick(a, value(), KIND_NAMES, c, 3, nullptr);
    } else if (a == "--prec") {
      static const char* const w[] = {"rd", "rs", "cd", "cs"};
      static const int c[] = {0, 1, 2, 3};
      r.prec = &PRECS[pick(a, value(), w, c, 4, nullptr)];
    } else if (a == "--ordering") {
      static const char* const w[] = {"amd", "metis", "natural", "auto"};
      static const int c[] = {ORDER_AMD, ORDER_METIS, ORDER_NATURAL, 0};
      r.ordering = pick(a, value(), w, c, 4, &r.ordering_name);
    } else if (a == "--matching") {
      static const int c[] = {MATCH_ON, MATCH_AUTO, 0};
      r.matching = pick(a, value(), on_auto_off, c, 3, &r.matching_name);
      r.matching_given = true;
    } else if (a == "--scaling") {
      static const int c[] = {SCALE_ON, 0, SCALE_OFF};
      r.scaling = pick(a, value(), on_auto_off, c, 3, &r.scaling_name);
    } else if (a == "--grid") {
      parse_grid(r, value());
    } else if (set_switch(a) || set_number(a)) {
    } else {
      die("unknown option '" + a + "' (see --help)");
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// The input: stored entries, 0-based, as the file holds them.
struct input {
  std::string source;    // file name, or the grid
  std::string field;     // real, integer, complex, pattern
  std::string symmetry;  // general, symmetric, hermitian, skew-symmetric
  std::int64_t n = 0;
  std::vector<std::int64_t> row, col;
  std::vector<double> re, im;  // im only for complex input
  bool symmetric() const { return symmetry != "general"; }
  bool complex() const { return field == "complex"; }
};

// The 7-point grid (5-point when NZ = 1): every row holds its neighbours below
// and above and its diagonal, in the order z-1, y-1, x-1, diagonal, x+1, y+1,
// z+1; diagonal 6 (4 in 2-D), neighbours -1. Stored in full, as a general matrix.
input make_grid(const std::int64_t* g) {
  input in;
  const std::int64_t nx = g[0], ny = g[1], nz = g[2];
  in.source = "grid " + std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz);
  in.field = "real";
  in.symmetry = "general";
  in.n = nx * ny * nz;
  const std::size_t cap = static_cast<std::size_t>(7 * in.n);
  in.row.reserve(cap);
  in.col.reserve(cap);
  in.re.reserve(cap);
  auto add = [&](std::int64_t r, std::int64_t c, double v) {
    in.row.push_back(r);
    in.col.push_back(c);
    in.re.push_back(v);
  };
  const double diag = nz > 1 ? 6.0 : 4.0;
  for (std::int64_t z = 0; z < nz; ++z)
    for (std::int64_t y = 0; y < ny; ++y)
      for (std::int64_t x = 0; x < nx; ++x) {
        const std::int64_t v = (z * ny + y) * nx + x;
        if (z > 0) add(v, v - nx * ny, -1.0);
        if (y > 0) add(v, v - nx, -1.0);
        if (x > 0) add(v, v - 1, -1.0);
        add(v, v, diag);
        if (x + 1 < nx) add(v, v + 1, -1.0);
        if (y + 1 < ny) add(v, v + nx, -1.0);
        if (z + 1 < nz) add(v, v + nx * ny, -1.0);
      }
  return in;
}

// A cursor over the text of a file that knows its line.
struct text {
  const std::string* path;
  const char* p;
  const char* end;
  std::int64_t line = 1;

  [[noreturn]] void fail(const std::string& msg) const {
    die(*path + ":" + std::to_string(line) + ": " + msg);
  }
  // Skips blanks and tabs, not line ends.
  void blanks() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
  }
  bool at_line_end() {
    blanks();
    return p >= end || *p == '\n';
  }
  void next_line() {
    while (p < end && *p != '\n') ++p;
    if (p < end) {
      ++p;
      ++line;
    }
  }
  std::string word() {
    blanks();
    const char* s = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    return std::string(s, static_cast<std::size_t>(p - s));
  }
  // A number ends at a blank or a line end; read in place (the text ends
  // with a NUL, so strtoll and strtod stop there).
  bool ends_here(const char* e) const {
    return e >= end || *e == ' ' || *e == '\t' || *e == '\r' || *e == '\n';
  }
  [[noreturn]] void bad(const char* what) {
    if (at_line_end()) fail(std::string("missing ") + what);
    fail(std::string("bad ") + what + " '" + word() + "'");
  }
  std::int64_t integer(const char* what) {
    blanks();
    if (at_line_end()) bad(what);
    errno = 0;
    char* e = nullptr;
    const long long x = std::strtoll(p, &e, 10);
    if (e == p || !ends_here(e) || errno == ERANGE) bad(what);
    p = e;
    return x;
  }
  double number(const char* what) {
    blanks();
    if (at_line_end()) bad(what);
    char* e = nullptr;
    const double x = std::strtod(p, &e);
    if (e == p || !ends_here(e)) bad(what);
    p = e;
    return x;
  }
};

std::string lowercase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) die("cannot open " + path + ": " + std::strerror(errno));
  std::string s;
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) die("cannot read " + path);
  return s;
}

// A Matrix Market coordinate file, checked entry by entry: square, indices
// in range, exactly the declared number of entries, and for the symmetric
// kinds one triangle only (a skew-symmetric file stores no diagonal).
input read_matrix_market(const std::string& path) {
  const std::string data = read_file(path);
  input in;
  in.source = path;
  text t{&path, data.data(), data.data() + data.size()};
  if (lowercase(t.word()) != "%%matrixmarket") t.fail("not a Matrix Market file (no %%MatrixMarket banner)");
  const std::string object = lowercase(t.word()), format = lowercase(t.word());
  in.field = lowercase(t.word());
  in.symmetry = lowercase(t.word());
  if (object != "matrix") t.fail("object '" + object + "' is not 'matrix'");
  if (format != "coordinate") t.fail("format '" + format + "' is not 'coordinate' (dense files are not read)");
  if (in.field != "real" && in.field != "integer" && in.field != "complex" && in.field != "pattern")
    t.fail("field '" + in.field + "' is not real, integer, complex or pattern");
  if (in.symmetry != "general" && in.symmetry != "symmetric" && in.symmetry != "hermitian" &&
      in.symmetry != "skew-symmetric")
    t.fail("symmetry '" + in.symmetry + "' is not general, symmetric, hermitian or skew-symmetric");
  t.next_line();
  while (t.p < t.end && (t.at_line_end() || *t.p == '%')) t.next_line();
  if (t.p >= t.end) t.fail("no size line");
  const std::int64_t rows = t.integer("row count"), cols = t.integer("column count");
  const std::int64_t nnz = t.integer("entry count");
  if (!t.at_line_end()) t.fail("the size line has more than three numbers");
  if (rows != cols) t.fail("the matrix is not square (" + std::to_string(rows) + " x " + std::to_string(cols) + ")");
  if (rows < 1) t.fail("the matrix has no rows");
  if (nnz < 0) t.fail("negative entry count");
  in.n = rows;
  // The declared count sizes nothing before the entries are there: a file
  // cannot ask for more memory than its text could fill.
  const std::size_t guess = static_cast<std::size_t>(std::min<std::int64_t>(nnz, std::int64_t(data.size() / 4 + 1)));
  in.row.reserve(guess);
  in.col.reserve(guess);
  in.re.reserve(guess);
  if (in.complex()) in.im.reserve(guess);
  const bool pattern = in.field == "pattern";
  bool lower = false, upper = false;
  for (std::int64_t k = 0; k < nnz; ++k) {
    t.next_line();
    while (t.p < t.end && (t.at_line_end() || *t.p == '%')) t.next_line();
    if (t.p >= t.end)
      t.fail("the file ends after " + std::to_string(k) + " of " + std::to_string(nnz) + " entries");
    const std::int64_t i = t.integer("row index"), j = t.integer("column index");
    if (i < 1 || i > rows || j < 1 || j > cols)
      t.fail("entry (" + std::to_string(i) + ", " + std::to_string(j) + ") outside the " + std::to_string(rows) +
             " x " + std::to_string(cols) + " matrix");
    double re = 1.0, im = 0.0;
    if (!pattern) re = t.number("value");
    if (in.complex()) im = t.number("imaginary part");
    if (!t.at_line_end()) t.fail("more numbers than a " + in.field + " entry holds");
    if (in.symmetric()) {
      lower = lower || i > j;
      upper = upper || i < j;
      if (lower && upper) t.fail(in.symmetry + " file stores entries on both sides of the diagonal");
      if (i == j && in.symmetry == "skew-symmetric") t.fail("skew-symmetric file stores a diagonal entry");
    }
    in.row.push_back(i - 1);
    in.col.push_back(j - 1);
    in.re.push_back(re);
    if (in.complex()) in.im.push_back(im);
  }
  t.next_line();
  while (t.p < t.end && (t.at_line_end() || *t.p == '%')) t.next_line();
  if (t.p < t.end) t.fail("more entries than the " + std::to_string(nnz) + " the size line declares");
  return in;
}

// ---------------------------------------------------------------------------
// The matrix as sent: compressed rows in the index integer I and the chosen
// base, values in the precision's wire form.
template <class I> struct sent {
  std::vector<I> ptr, ind;
  std::vector<unsigned char> val;
  std::int64_t nnz = 0;
  const char* form = "";
};

// Visits every sent entry in order. lu: the stored entries, and for the
// symmetric kinds then the mirror of every off-diagonal one (conjugated for
// hermitian, negated for skew-symmetric). ll, lc: a symmetric file's stored
// triangle as it is; of general input the lower triangle (row >= column).
template <class F> void each_sent(const input& in, int kind, F f) {
  const std::size_t m = in.row.size();
  const bool cplx = in.complex();
  for (std::size_t k = 0; k < m; ++k)
    if (kind == KIND_LU || in.symmetric() || in.row[k] >= in.col[k])
      f(in.row[k], in.col[k], in.re[k], cplx ? in.im[k] : 0.0);
  if (kind != KIND_LU || !in.symmetric()) return;
  const double sre = in.symmetry == "skew-symmetric" ? -1.0 : 1.0;
  const double sim = in.symmetry == "symmetric" ? 1.0 : -1.0;
  for (std::size_t k = 0; k < m; ++k)
    if (in.row[k] != in.col[k]) f(in.col[k], in.row[k], sre * in.re[k], cplx ? sim * in.im[k] : 0.0);
}

void put_value(unsigned char* dst, const prec_info& p, double re, double im) {
  if (p.real_bytes == 8) {
    std::memcpy(dst, &re, 8);
    if (p.complex) std::memcpy(dst + 8, &im, 8);
  } else {
    const float r = static_cast<float>(re), i = static_cast<float>(im);
    std::memcpy(dst, &r, 4);
    if (p.complex) std::memcpy(dst + 4, &i, 4);
  }
}

// Rows by a counting pass and a placing pass; within a row the entries keep
// the visiting order.
template <class I> sent<I> make_sent(const input& in, int kind, const prec_info& p, std::int64_t base) {
  sent<I> s;
  const std::int64_t n = in.n;
  const std::int64_t limit = static_cast<std::int64_t>(sizeof(I) == 4 ? INT32_MAX : INT64_MAX);
  if (n >= limit) die("order " + std::to_string(n) + " does not fit the library's 32-bit indices; use --lib sp64");
  std::vector<std::int64_t> cnt(static_cast<std::size_t>(n) + 1, 0);
  each_sent(in, kind, [&](std::int64_t r, std::int64_t, double, double) { ++cnt[static_cast<std::size_t>(r) + 1]; });
  for (std::int64_t i = 0; i < n; ++i) cnt[i + 1] += cnt[i];
  s.nnz = cnt[static_cast<std::size_t>(n)];
  if (s.nnz + base > limit)
    die(std::to_string(s.nnz) + " entries do not fit the library's 32-bit indices; use --lib sp64");
  s.ptr.resize(static_cast<std::size_t>(n) + 1);
  for (std::int64_t i = 0; i <= n; ++i) s.ptr[i] = static_cast<I>(cnt[i] + base);
  s.ind.resize(static_cast<std::size_t>(s.nnz));
  s.val.resize(static_cast<std::size_t>(s.nnz) * static_cast<std::size_t>(p.value_bytes));
  each_sent(in, kind, [&](std::int64_t r, std::int64_t c, double re, double im) {
    const std::size_t q = static_cast<std::size_t>(cnt[static_cast<std::size_t>(r)]++);
    s.ind[q] = static_cast<I>(c + base);
    put_value(s.val.data() + q * static_cast<std::size_t>(p.value_bytes), p, re, im);
  });
  s.form = kind == KIND_LU ? (in.symmetric() ? "full matrix, mirrored from the stored triangle" : "full matrix")
                           : (in.symmetric() ? "stored triangle" : "lower triangle");
  return s;
}

// ---------------------------------------------------------------------------
// Work-array lengths as the accelerator side computes them: from params
// (nnz, nsuper, nofsub, sndcap), n and its own options (the parts).
struct wk_sizes {
  std::int64_t n, nnz, ns, NS, P, MP, K;
  std::int64_t bytes[WK_COUNT];
};

wk_sizes work_array_sizes(const api& a, int kind, std::int64_t n, const std::int64_t* params,
                          const std::vector<std::int64_t>& opts) {
  wk_sizes z{};
  const bool lu = kind == KIND_LU, mp = a.lib->multi;
  const std::int64_t w = a.lib->index_bytes, V = a.prec->value_bytes;
  z.n = n;
  z.nnz = params[0];
  z.ns = params[2];
  z.NS = params[3];
  // Parts: options(55) in the multi-process library, options(53) in the
  // others; the per-part pieces have room for the larger of the two there.
  const std::int64_t o53 = opts[OPT_NPART - 1], o55 = opts[OPT_NPART_MP - 1];
  z.P = mp ? o55 : o53;
  z.MP = mp ? (o53 > o55 ? o53 : o55) : o53;
  z.K = mp ? params[10] : 0;
  const std::int64_t ns = z.ns, nnz = z.nnz;
  // wk_i1: [mperm, imperm] (lu), perm, iperm, lduptr (n+1 each), lduind, ldupos (nnz each), diagpos.
  z.bytes[WK_I1] = ((lu ? 2 * n : 0) + 3 * (n + 1) + 2 * nnz + n) * w;
  // wk_i2: snode (n), xsuper (n+1).
  z.bytes[WK_I2] = (n + (n + 1)) * w;
  // wk_i3: parent, fson, brothr, nchild (ns each), colpos (n).
  z.bytes[WK_I3] = (4 * ns + n) * w;
  // wk_i4: xlindx (ns+1), lindx (NS), sntype, snowner (ns each), parthead (MP),
  // rootnext (ns), xpart (MP+1), xlevel (ns+1), schedord (ns); the
  // multi-process library appends lducnt (n) and ldupart (P+1).
  z.bytes[WK_I4] = ((ns + 1) + z.NS + 2 * ns + z.MP + ns + (z.MP + 1) + (ns + 1) + ns + (mp ? n + z.P + 1 : 0)) * w;
  // wk_i5 (multi-process only, 32-bit): bndlist (K), xsndblk (ns+1), sndsup, sndlen (K each).
  z.bytes[WK_I5] = mp ? (z.K + (ns + 1) + 2 * z.K) * 4 : 0;
  // wk_l1 (64-bit): xlnz (n+1), lnzpart (MP+1).
  z.bytes[WK_L1] = ((n + 1) + (z.MP + 1)) * 8;
  // wk_l2 (64-bit): pnlspare, ldsn, lensn (ns each).
  z.bytes[WK_L2] = 3 * ns * 8;
  // wk_r1, in values: s_ind, [s_ptr] (lu) as reals, valspare, diagscl, sval,
  // lduscl; (4n + 2nnz) values for lu, (3n + 2nnz) for ll and lc.
  z.bytes[WK_R1] = ((lu ? 4 : 3) * n + 2 * nnz) * V;
  // wk_d1 (double): flops, dblspare (ns each).
  z.bytes[WK_D1] = 2 * ns * 8;
  return z;
}

// FNV-1a, 64 bits: a fingerprint of a pulled array, to compare runs.
std::uint64_t fingerprint(const std::vector<unsigned char>& a) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : a) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Element e of a pulled array of T.
template <class T> T elem(const std::vector<unsigned char>& a, std::int64_t e) {
  T x;
  std::memcpy(&x, a.data() + static_cast<std::size_t>(e) * sizeof(T), sizeof(T));
  return x;
}

// ---------------------------------------------------------------------------
// One request through the host calls.
struct call_time {
  std::string name;
  double seconds;
};

struct outcome {
  std::int64_t status = 0;
  std::string failed_call;  // the host call that answered the nonzero status
  int nparams = 0;
  std::int64_t params[12] = {0};
  std::vector<call_time> times;
  wk_sizes sizes{};
  std::vector<unsigned char> wk[WK_COUNT];
  // What the program reads from the pulled arrays.
  double flops = 0.0;             // sum of flops over the roots of the tree
  std::vector<double> part_load;  // per part, the summed flops of its subtree roots
  double upper = 0.0;             // flops - sum of part loads: the upper levels' own cost
  double imbalance = 0.0, cv = 0.0;
  std::string check;              // empty, or the first inconsistency found in the arrays
};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct session {
  outcome& o;
  // Runs one host call, records its time, and keeps the first nonzero status.
  bool call(hostcall f, const std::string& name, const void* in, std::int64_t in_size, void* out,
            std::int64_t out_size) {
    const double t0 = now();
    const std::int64_t st = f(0, in, in_size, out, out_size);
    o.times.push_back({name, now() - t0});
    if (st != 0 && o.status == 0) {
      o.status = st;
      o.failed_call = name;
    }
    return st == 0;
  }
};

template <class T> void append(std::vector<unsigned char>& b, const T* p, std::size_t count) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
  b.insert(b.end(), s, s + count * sizeof(T));
}

// Reads the tree, the costs and the schedule from the pulled arrays.
template <class I> void read_results(outcome& o) {
  const wk_sizes& z = o.sizes;
  const std::int64_t ns = z.ns, n = z.n;
  const std::vector<unsigned char>&i2 = o.wk[WK_I2], &i3 = o.wk[WK_I3], &i4 = o.wk[WK_I4], &d1 = o.wk[WK_D1];
  // Pieces: xsuper after snode in wk_i2; parent first in wk_i3; in wk_i4
  // xlindx, lindx, sntype, snowner, parthead, rootnext, xpart, ...
  const std::int64_t at_xsuper = n, at_lindx = ns + 1, at_parthead = at_lindx + z.NS + 2 * ns,
                     at_rootnext = at_parthead + z.MP, at_xpart = at_rootnext + ns;
  auto note = [&](const std::string& m) {
    if (o.check.empty()) o.check = m;
  };
  if (ns < 1) note("nsuper < 1");
  if (ns >= 1 && elem<I>(i2, at_xsuper + ns) != n + 1) note("xsuper(nsuper+1) is not n+1");
  if (ns >= 1 && elem<I>(i4, ns) != z.NS + 1) note("xlindx(nsuper+1) is not nofsub+1");
  std::int64_t maxrow = 0;
  for (std::int64_t s = 0; s < ns; ++s) {
    const std::int64_t len = std::int64_t(elem<I>(i4, s + 1)) - std::int64_t(elem<I>(i4, s));
    if (len > maxrow) maxrow = len;
    if (elem<I>(i3, s) <= 0) o.flops += elem<double>(d1, s);
  }
  if (maxrow != o.params[5]) note("maxrow differs from the longest row list in xlindx");
  // Part loads: part q's subtree roots run from parthead(q) along rootnext;
  // each root's flops is the cost of its whole subtree.
  o.part_load.assign(static_cast<std::size_t>(z.P), 0.0);
  double sum = 0.0, sq = 0.0, top = 0.0;
  for (std::int64_t q = 0; q < z.P; ++q) {
    std::int64_t r = elem<I>(i4, at_parthead + q), steps = 0;
    while (r > 0) {
      if (r > ns || ++steps > ns) {
        note("a subtree list of parthead/rootnext leaves the supernodes");
        break;
      }
      o.part_load[q] += elem<double>(d1, r - 1);
      r = elem<I>(i4, at_rootnext + r - 1);
    }
    sum += o.part_load[q];
    sq += o.part_load[q] * o.part_load[q];
    if (o.part_load[q] > top) top = o.part_load[q];
  }
  if (elem<I>(i4, at_xpart) != 1) note("xpart(0) is not 1");
  o.upper = o.flops - sum;
  const double mean = sum / double(z.P);
  double var = sq / double(z.P) - mean * mean;
  if (var < 0.0) var = 0.0;
  o.imbalance = mean > 0.0 ? top / mean : NAN;
  o.cv = mean > 0.0 ? std::sqrt(var) / mean : NAN;
}

template <class I>
outcome run(const api& a, int kind, const sent<I>& m, std::int64_t n, const std::vector<std::int64_t>& opts,
            bool packed) {
  outcome o;
  session s{o};
  const std::int64_t w = sizeof(I), V = a.prec->value_bytes;
  std::vector<I> options(opts.begin(), opts.end());
  std::uint64_t h = 0;
  if (!s.call(a.init, a.init_name, nullptr, 0, &h, 8)) return o;
  bool sent_ok;
  if (packed) {
    // Handle, 64 options, row pointers, indices, values, end to end.
    std::vector<unsigned char> buf;
    buf.reserve(static_cast<std::size_t>(8 + (NOPTIONS + n + 1 + m.nnz) * w + m.nnz * V));
    append(buf, &h, 1);
    append(buf, options.data(), options.size());
    append(buf, m.ptr.data(), m.ptr.size());
    append(buf, m.ind.data(), m.ind.size());
    append(buf, m.val.data(), m.val.size());
    sent_ok = s.call(a.unpack, a.unpack_name, buf.data(), std::int64_t(buf.size()), nullptr, 0);
  } else {
    sent_ok = s.call(a.select, a.select_name, &h, 8, nullptr, 0) &&
              s.call(a.options, a.options_name, options.data(), NOPTIONS * w, nullptr, 0) &&
              s.call(a.a_ptr, a.a_ptr_name, m.ptr.data(), (n + 1) * w, nullptr, 0) &&
              s.call(a.a_ind, a.a_ind_name, m.ind.data(), m.nnz * w, nullptr, 0) &&
              s.call(a.a_val, a.a_val_name, m.val.data(), m.nnz * V, nullptr, 0);
  }
  if (sent_ok && s.call(a.analysis, a.analysis_name, &h, 8, nullptr, 0)) {
    o.nparams = a.lib->multi ? 12 : 10;
    std::int64_t buf[12] = {0};
    s.call(a.params, a.params_name, &h, 8, buf, o.nparams * 8);
    std::memcpy(o.params, buf, sizeof buf);
    o.sizes = work_array_sizes(a, kind, n, o.params, opts);
    bool pulled = true;
    for (int k = 0; k < WK_COUNT && pulled; ++k) {
      if (k == WK_I5 && !a.lib->multi) continue;
      o.wk[k].resize(static_cast<std::size_t>(o.sizes.bytes[k]));
      pulled = s.call(a.pull[k], a.pull_name[k], &h, 8, o.wk[k].data(), o.sizes.bytes[k]);
    }
    if (pulled) read_results<I>(o);
  }
  s.call(a.free_memory, a.free_name, &h, 8, nullptr, 0);
  s.call(a.finalize, a.finalize_name, &h, 8, nullptr, 0);
  return o;
}

// ---------------------------------------------------------------------------
// Output.
std::string json_string(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      r += b;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r + "\"";
}

// Finite doubles exactly (17 digits), times to 9 digits; null otherwise.
std::string json_double(double x, int digits = 17) {
  if (!std::isfinite(x)) return "null";
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", digits, x);
  return b;
}

struct report {
  const request* rq;
  const api* a;
  const input* in;
  int kind;
  std::int64_t sent_nnz;
  const char* form;
  double input_seconds;
  const outcome* o;
};

const char* const PARAM_NAMES[12] = {"nnz",     "ldulen", "nsuper", "nofsub",  "lnzsize", "maxrow",
                                     "maxblk",  "scaled", "lvldist", "nlevel", "sndcap",  "nbnd"};

void print_json(const report& r) {
  const request& q = *r.rq;
  const outcome& o = *r.o;
  std::printf("{\"library\": %s, \"build\": %s, \"input\": %s, \"field\": %s, \"symmetry\": %s,\n",
              json_string(r.a->lib->file).c_str(), json_string(r.a->lib->what).c_str(),
              json_string(r.in->source).c_str(), json_string(r.in->field).c_str(),
              json_string(r.in->symmetry).c_str());
  std::printf(" \"kind\": \"%s\", \"precision\": \"%s\", \"sent\": %s, \"sent_nnz\": %" PRId64 ",\n",
              KIND_NAMES[r.kind], r.a->prec->name, json_string(r.form).c_str(), r.sent_nnz);
  std::printf(" \"options\": {\"ordering\": \"%s\", \"matching\": %s, \"scaling\": \"%s\", \"parts\": %" PRId64
              ", \"nosplit\": %s, \"width\": %" PRId64 ", \"balance\": %" PRId64 ", \"base\": %" PRId64
              ", \"packed\": %s},\n",
              q.ordering_name, r.kind == KIND_LU ? json_string(q.matching_name).c_str() : "null", q.scaling_name,
              q.parts, q.nosplit ? "true" : "false", q.width, q.balance, q.base, q.packed ? "true" : "false");
  std::printf(" \"status\": %" PRId64 ", \"status_name\": \"%s\", \"failed_call\": %s,\n", o.status,
              status_name(o.status), o.status == 0 ? "null" : json_string(o.failed_call).c_str());
  if (o.status == 0 && o.nparams > 0) {
    std::printf(" \"n\": %" PRId64 ", \"params\": {", r.in->n);
    for (int k = 0; k < o.nparams; ++k)
      std::printf("%s\"%s\": %" PRId64, k == 0 ? "" : ", ", PARAM_NAMES[k], o.params[k]);
    std::printf("},\n \"nnz\": %" PRId64 ", \"nsuper\": %" PRId64 ", \"lnzsize\": %" PRId64 ", \"maxrow\": %" PRId64
                ", \"maxblk\": %" PRId64 ", \"scaled\": %s,\n",
                o.params[0], o.params[2], o.params[4], o.params[5], o.params[6], o.params[7] != 0 ? "true" : "false");
    std::printf(" \"flops\": %s, \"part_load\": [", json_double(o.flops).c_str());
    for (std::size_t k = 0; k < o.part_load.size(); ++k)
      std::printf("%s%s", k == 0 ? "" : ", ", json_double(o.part_load[k]).c_str());
    std::printf("], \"upper_levels\": %s, \"imbalance\": %s, \"cv\": %s, \"check\": %s,\n",
                json_double(o.upper).c_str(), json_double(o.imbalance).c_str(), json_double(o.cv).c_str(),
                o.check.empty() ? "\"ok\"" : json_string(o.check).c_str());
    std::printf(" \"pulled_bytes\": {");
    bool first = true;
    for (int k = 0; k < WK_COUNT; ++k) {
      if (k == WK_I5 && !r.a->lib->multi) continue;
      std::printf("%s\"%s\": %" PRId64, first ? "" : ", ", WKS[k].name, o.sizes.bytes[k]);
      first = false;
    }
    std::printf("},\n \"fingerprints\": {");
    first = true;
    for (int k = 0; k < WK_COUNT; ++k) {
      if (k == WK_I5 && !r.a->lib->multi) continue;
      std::printf("%s\"%s\": \"%016" PRIx64 "\"", first ? "" : ", ", WKS[k].name, fingerprint(o.wk[k]));
      first = false;
    }
    std::printf("},\n");
  }
  std::printf(" \"input_seconds\": %s, \"times\": {", json_double(r.input_seconds, 9).c_str());
  double total = 0.0;
  for (std::size_t k = 0; k < o.times.size(); ++k) {
    std::printf("%s%s: %s", k == 0 ? "" : ", ", json_string(o.times[k].name).c_str(),
                json_double(o.times[k].seconds, 9).c_str());
    total += o.times[k].seconds;
  }
  std::printf("}, \"host_call_seconds\": %s}\n", json_double(total, 9).c_str());
}

void print_text(const report& r) {
  const request& q = *r.rq;
  const outcome& o = *r.o;
  std::printf("library    %s (%s)\n", r.a->lib->file, r.a->lib->what);
  std::printf("input      %s: %s %s, n %" PRId64 ", %zu stored entries\n", r.in->source.c_str(), r.in->field.c_str(),
              r.in->symmetry.c_str(), r.in->n, r.in->row.size());
  std::printf("request    %s, %s, %s: %" PRId64 " entries, base %" PRId64 ", %s\n", KIND_NAMES[r.kind],
              r.a->prec->name, r.form, r.sent_nnz, q.base, q.packed ? "packed transfer" : "separate transfers");
  std::printf("options    ordering %s, matching %s, scaling %s, parts %" PRId64 ", width %" PRId64
              "%s, balance %" PRId64 "%s\n",
              q.ordering_name, r.kind == KIND_LU ? q.matching_name : "(not read)", q.scaling_name, q.parts, q.width,
              q.width == 0 ? " (library default)" : "", q.balance, q.nosplit ? ", nosplit" : "");
  std::printf("status     %s (%" PRId64 ")", status_name(o.status), o.status);
  if (o.status != 0) std::printf(" from %s", o.failed_call.c_str());
  std::printf("\n");
  if (o.status == 0 && o.nparams > 0) {
    std::printf("n          %" PRId64 "\n", r.in->n);
    std::printf("nnz        %" PRId64 "\n", o.params[0]);
    std::printf("nsuper     %" PRId64 "\n", o.params[2]);
    std::printf("lnzsize    %" PRId64 "\n", o.params[4]);
    std::printf("maxrow     %" PRId64 "\n", o.params[5]);
    std::printf("maxblk     %" PRId64 "\n", o.params[6]);
    std::printf("flops      %.6e (flops of wk_d1 summed over the tree's roots)\n", o.flops);
    std::printf("scaled     %s\n", o.params[7] != 0 ? "yes" : "no");
    std::printf("params    ");
    for (int k = 0; k < o.nparams; ++k) std::printf(" %s %" PRId64, PARAM_NAMES[k], o.params[k]);
    std::printf("\n");
    std::printf("load       per part, the flops of its subtree roots (parthead, rootnext):\n");
    for (std::size_t k = 0; k < o.part_load.size(); ++k)
      std::printf("  part %-4zu %.6e  %5.1f%%\n", k, o.part_load[k],
                  o.flops > 0.0 ? 100.0 * o.part_load[k] / o.flops : 0.0);
    std::printf("  upper    %.6e  %5.1f%%  (the supernodes above the subtrees)\n", o.upper,
                o.flops > 0.0 ? 100.0 * o.upper / o.flops : 0.0);
    std::printf("imbalance  %.4f (largest part load / mean part load), cv %.4f\n", o.imbalance, o.cv);
    std::printf("check      %s\n", o.check.empty() ? "ok (xsuper, xlindx, maxrow, xpart, subtree lists)"
                                                   : ("FAILED: " + o.check).c_str());
  }
  std::printf("times      input %.3f ms (read or generate, and the compressed rows)\n", 1e3 * r.input_seconds);
  double total = 0.0;
  for (const call_time& c : o.times) {
    std::printf("  %-36s %12.3f ms\n", c.name.c_str(), 1e3 * c.seconds);
    total += c.seconds;
  }
  std::printf("  %-36s %12.3f ms\n", "all host calls", 1e3 * total);
}

template <class I> int analyze(const request& q, const input& in, int kind, double t_read) {
  api a;
  load_api(a, q.lib, q.prec, static_cast<kind_t>(kind));
  const double t0 = now();
  const sent<I> m = make_sent<I>(in, kind, *q.prec, q.base);
  const double t_input = t_read + (now() - t0);
  std::vector<std::int64_t> opts(NOPTIONS, 0);
  opts[OPT_BASE - 1] = q.base == 0 ? BASE_ZERO : 0;
  opts[OPT_ORDERING - 1] = q.ordering;
  opts[OPT_MATCHING - 1] = kind == KIND_LU ? q.matching : 0;
  opts[OPT_SCALING - 1] = q.scaling;
  opts[OPT_SNWIDTH - 1] = q.width;
  opts[OPT_LBRATIO - 1] = q.balance;
  opts[OPT_NPART - 1] = q.parts;
  opts[OPT_NOSPLIT - 1] = q.nosplit ? 1 : 0;
  opts[OPT_NPART_MP - 1] = q.parts;
  opts[OPT_N - 1] = in.n;
  const outcome o = run<I>(a, kind, m, in.n, opts, q.packed);
  const report r{&q, &a, &in, kind, m.nnz, m.form, t_input, &o};
  if (q.json)
    print_json(r);
  else
    print_text(r);
  std::fflush(stdout);
  if (o.status == 8)
    std::fprintf(stderr,
                 "zx_analyze: the library could not load %s: put the build's METIS directory on the loader's "
                 "path (export LD_LIBRARY_PATH=$PWD/build/metis)\n",
                 q.lib->index_bytes == 8 ? "libmetis_gp_i64.so.5" : "libmetis_gp.so.5");
  if (o.status == 32)
    std::fprintf(stderr, "zx_analyze: no matching puts an entry on every diagonal place (the pattern is "
                         "structurally singular); --matching off analyses it unmatched\n");
  if (o.status == 16)
    std::fprintf(stderr, "zx_analyze: the equilibration failed (a row or column without a nonzero entry); "
                         "--scaling auto goes on unscaled\n");
  if (o.status != 0) return EXIT_STATUS;
  if (!o.check.empty()) {
    std::fprintf(stderr, "zx_analyze: the pulled arrays are inconsistent: %s\n", o.check.c_str());
    return EXIT_STATUS;
  }
  return EXIT_OK;
}

int main_checked(int argc, char** argv) {
  request q = parse_args(argc, argv);
  if (!q.file.empty() && q.grid_given) die("--grid and an input file exclude each other");
  if (q.file.empty()) {
    // The grid's size is known before it is made: refuse early what 32-bit
    // indices cannot hold (lu sends every entry, ll and lc the lower half),
    // and what would not fit the machine's memory: about 200 bytes per entry
    // for the entries, the matrix as sent, the library's copy and its work.
    const std::int64_t nx = q.grid[0], ny = q.grid[1], nz = q.grid[2], n = nx * ny * nz;
    const std::int64_t off = 2 * ((nx - 1) * ny * nz + nx * (ny - 1) * nz + nx * ny * (nz - 1));
    const std::int64_t nnz = n + (q.kind == KIND_LL || q.kind == KIND_LC ? off / 2 : off);
    const std::string name = std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz);
    if (q.lib->index_bytes == 4 && (n >= INT32_MAX || nnz >= INT32_MAX))
      die("the " + name + " grid does not fit the library's 32-bit indices; use --lib sp64");
    const double need = 200.0 * double(n + off);
    const double have = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
    if (have > 0.0 && need > have)
      die("the " + name + " grid needs about " + std::to_string(std::int64_t(need / 1e9)) + " GB, more than the " +
          std::to_string(std::int64_t(have / 1e9)) + " GB of this machine");
  }
  const double t0 = now();
  const input in = q.file.empty() ? make_grid(q.grid) : read_matrix_market(q.file);
  const double t_read = now() - t0;
  if (q.prec == nullptr) q.prec = &PRECS[in.complex() ? 2 : 0];
  if (in.complex() && !q.prec->complex)
    die(in.source + " holds complex values: use --prec cd or --prec cs");
  const int kind = q.kind >= 0 ? q.kind : (in.symmetric() ? KIND_LL : KIND_LU);
  if (kind == KIND_LC && !q.prec->complex) die("--kind lc needs a complex precision (--prec cd or cs)");
  if (kind != KIND_LU && q.matching_given) die("--matching applies to the lu analysis only");
  if (q.nosplit && !q.lib->multi) die("--nosplit applies to the multi-process library (--lib mpi) only");
  if (q.lib->index_bytes == 8) return analyze<std::int64_t>(q, in, kind, t_read);
  return analyze<std::int32_t>(q, in, kind, t_read);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return main_checked(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zx_analyze: out of memory\n");
  } catch (const std::length_error&) {
    std::fprintf(stderr, "zx_analyze: the input is too large for this machine\n");
  }
  return EXIT_USAGE;
}
