// Test support: Matrix Market reader for the matrices under ../shared/matrices
// and small builders of compressed-row patterns. Header-only, test use only.
#ifndef ZX_TEST_MTX_H
#define ZX_TEST_MTX_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zxt {

// One stored entry, 0-based.
struct mtx_entry {
  std::int64_t row, col;
  double re, im;
};

struct mtx_file {
  std::int64_t nrows = 0, ncols = 0;
  std::string field;     // real, complex, integer, pattern
  std::string symmetry;  // general, symmetric, hermitian, skew-symmetric
  std::vector<mtx_entry> entries;  // as stored (one triangle for the symmetric kinds)
  bool ok = false;
};

inline std::string matrix_dir() {
#ifdef ZX_MATRIX_DIR
  return ZX_MATRIX_DIR;
#else
  return "../shared/matrices";
#endif
}

inline bool file_exists(const std::string& path) {
  std::ifstream f(path);
  return f.good();
}

// Names of the matrix files listed in INDEX.tsv (empty when the folder is absent).
inline std::vector<std::string> matrix_names() {
  std::vector<std::string> names;
  std::ifstream f(matrix_dir() + "/INDEX.tsv");
  std::string line;
  bool header = true;
  while (std::getline(f, line)) {
    if (header) { header = false; continue; }
    std::string name = line.substr(0, line.find('\t'));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline mtx_file read_mtx(const std::string& path) {
  mtx_file m;
  std::ifstream f(path);
  if (!f) return m;
  std::string line;
  if (!std::getline(f, line)) return m;
  {
    std::istringstream h(line);
    std::string banner, object, format;
    h >> banner >> object >> format >> m.field >> m.symmetry;
    m.field = lower(m.field);
    m.symmetry = lower(m.symmetry);
    if (lower(format) != "coordinate") return m;
  }
  while (std::getline(f, line)) {
    if (!line.empty() && line[0] != '%') break;
  }
  std::int64_t nz = 0;
  {
    std::istringstream s(line);
    s >> m.nrows >> m.ncols >> nz;
  }
  m.entries.reserve(static_cast<std::size_t>(nz));
  for (std::int64_t k = 0; k < nz; ++k) {
    mtx_entry e{0, 0, 1.0, 0.0};
    if (!(f >> e.row >> e.col)) return m;
    if (m.field == "complex") f >> e.re >> e.im;
    else if (m.field != "pattern") f >> e.re;
    e.row -= 1;
    e.col -= 1;
    m.entries.push_back(e);
  }
  m.ok = true;
  return m;
}

inline bool is_symmetric_kind(const mtx_file& m) { return m.symmetry != "general"; }

// The full matrix: for the symmetric kinds every off-diagonal entry is
// mirrored (conjugated for hermitian, negated for skew-symmetric).
inline std::vector<mtx_entry> full_entries(const mtx_file& m) {
  std::vector<mtx_entry> out = m.entries;
  if (!is_symmetric_kind(m)) return out;
  for (const mtx_entry& e : m.entries) {
    if (e.row == e.col) continue;
    mtx_entry t{e.col, e.row, e.re, e.im};
    if (m.symmetry == "hermitian") t.im = -t.im;
    if (m.symmetry == "skew-symmetric") { t.re = -t.re; t.im = -t.im; }
    out.push_back(t);
  }
  return out;
}

// Compressed rows of a list of entries, rows in increasing order, entries of
// a row in the order given. ptr and ind are 0-based.
struct csr {
  std::int64_t n = 0;
  std::vector<std::int64_t> ptr, ind;
  std::vector<double> re, im;
};

inline csr to_csr(std::int64_t n, const std::vector<mtx_entry>& es) {
  csr c;
  c.n = n;
  c.ptr.assign(static_cast<std::size_t>(n + 1), 0);
  for (const mtx_entry& e : es) c.ptr[static_cast<std::size_t>(e.row + 1)]++;
  for (std::int64_t i = 0; i < n; ++i) c.ptr[i + 1] += c.ptr[i];
  std::vector<std::int64_t> pos(c.ptr.begin(), c.ptr.end() - 1);
  c.ind.resize(es.size());
  c.re.resize(es.size());
  c.im.resize(es.size());
  for (const mtx_entry& e : es) {
    std::size_t p = static_cast<std::size_t>(pos[static_cast<std::size_t>(e.row)]++);
    c.ind[p] = e.col;
    c.re[p] = e.re;
    c.im[p] = e.im;
  }
  return c;
}

// The lower triangle (row >= col) of the full matrix, for the symmetric kinds
// the stored triangle mirrored to lower where needed.
inline std::vector<mtx_entry> lower_entries(const mtx_file& m) {
  std::vector<mtx_entry> out;
  for (const mtx_entry& e : full_entries(m))
    if (e.row >= e.col) out.push_back(e);
  return out;
}

// 5-point grid of nx * ny vertices, or 7-point when nz > 1: full symmetric
// pattern with diagonal, 0-based rows in natural order.
inline csr grid_pattern(std::int64_t nx, std::int64_t ny, std::int64_t nz = 1) {
  std::vector<mtx_entry> es;
  auto id = [&](std::int64_t x, std::int64_t y, std::int64_t z) { return (z * ny + y) * nx + x; };
  for (std::int64_t z = 0; z < nz; ++z)
    for (std::int64_t y = 0; y < ny; ++y)
      for (std::int64_t x = 0; x < nx; ++x) {
        std::int64_t v = id(x, y, z);
        if (z > 0) es.push_back({v, id(x, y, z - 1), -1, 0});
        if (y > 0) es.push_back({v, id(x, y - 1, z), -1, 0});
        if (x > 0) es.push_back({v, id(x - 1, y, z), -1, 0});
        es.push_back({v, v, nz > 1 ? 6.0 : 4.0, 0});
        if (x + 1 < nx) es.push_back({v, id(x + 1, y, z), -1, 0});
        if (y + 1 < ny) es.push_back({v, id(x, y + 1, z), -1, 0});
        if (z + 1 < nz) es.push_back({v, id(x, y, z + 1), -1, 0});
      }
  return to_csr(nx * ny * nz, es);
}

}  // namespace zxt

#endif  // ZX_TEST_MTX_H
