// A stand-in for METIS 5.1 for the tests of the METIS binding: one behaviour
// per library, chosen when it is compiled.
//
//   FAKE_IDX64         index integers of 64 bits (else 32)
//   FAKE_HAS_DEFAULTS  exports METIS_SetDefaultOptions
//   FAKE_HAS_NODEND    exports METIS_NodeND
//   FAKE_STATUS        what METIS_NodeND returns
//   FAKE_RESULT        what it writes: 0 the reverse order (perm(k) = iperm(k)
//                      = n + 1 - k), 1 zeros, 2 a perm with a repeated entry
//
// The library tells the test what happened through a trace: one letter per
// event written to the file descriptor named by ZX_FAKE_METIS_TRACE_FD (when
// set): L loaded, D METIS_SetDefaultOptions, N METIS_NodeND, U unloaded, and
// a letter for every fault of the call that METIS_NodeND sees:
//   o  an option slot other than 6 and 17 changed after the defaults, or
//      slot 6 or 17 not 1
//   w  a vertex-weight array passed
//   g  n below 1, xadj not starting at 1 or decreasing, a neighbour out of
//      1..n or a vertex in its own list
//   r  a neighbour repeated within one list
//   p  perm or iperm missing
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

#if FAKE_IDX64
typedef std::int64_t idx_t;
#else
typedef std::int32_t idx_t;
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const int kOptions = 40;

void note(char c) {
  const char* fd = std::getenv("ZX_FAKE_METIS_TRACE_FD");
  if (fd == nullptr) return;
  if (write(std::atoi(fd), &c, 1) != 1) std::abort();
}

__attribute__((constructor)) void on_load() { note('L'); }
__attribute__((destructor)) void on_unload() { note('U'); }

// The default of option slot i: recognisable, so a changed slot shows.
idx_t default_option(int i) { return 1000 + i; }

bool options_as_expected(const idx_t* options) {
  for (int i = 0; i < kOptions; ++i) {
    const idx_t want = (i == 6 || i == 17) ? 1 : default_option(i);
    if (options[i] != want) return false;
  }
  return true;
}

// Checks the graph and reports each kind of fault once.
void check_graph(idx_t n, const idx_t* xadj, const idx_t* adjncy) {
  if (n < 1 || xadj[0] != 1) {
    note('g');
    return;
  }
  bool bad = false, repeated = false;
  idx_t* seen = static_cast<idx_t*>(std::calloc(static_cast<std::size_t>(n), sizeof(idx_t)));
  for (idx_t v = 1; v <= n && !bad; ++v) {
    if (xadj[v] < xadj[v - 1]) {
      bad = true;
      break;
    }
    for (idx_t p = xadj[v - 1]; p < xadj[v]; ++p) {
      const idx_t u = adjncy[p - 1];
      if (u < 1 || u > n || u == v) {
        bad = true;
        break;
      }
      if (seen[u - 1] == v) repeated = true;
      seen[u - 1] = v;
    }
  }
  std::free(seen);
  if (bad) note('g');
  if (repeated) note('r');
}

}  // namespace

#if FAKE_HAS_DEFAULTS
FAKE_EXPORT int METIS_SetDefaultOptions(idx_t* options) {
  note('D');
  for (int i = 0; i < kOptions; ++i) options[i] = default_option(i);
  return 1;
}
#endif

#if FAKE_HAS_NODEND
// Declared to return 64 bits with the upper half set: METIS returns an int,
// so a caller that reads more than the low 32 bits of the result sees a
// different number (on x86-64 and AArch64 the int is the low half of the
// return register).
FAKE_EXPORT std::int64_t METIS_NodeND(idx_t* nvtxs, idx_t* xadj, idx_t* adjncy, idx_t* vwgt,
                                      idx_t* options, idx_t* perm, idx_t* iperm) {
  note('N');
  if (!options_as_expected(options)) note('o');
  if (vwgt != nullptr) note('w');
  const idx_t n = *nvtxs;
  check_graph(n, xadj, adjncy);
  if (perm == nullptr || iperm == nullptr) {
    note('p');
  } else {
    for (idx_t k = 1; k <= n; ++k) {
      perm[k - 1] = FAKE_RESULT == 1 ? 0 : n + 1 - k;
      iperm[k - 1] = FAKE_RESULT == 1 ? 0 : n + 1 - k;
    }
    if (FAKE_RESULT == 2 && n >= 2) perm[n - 1] = perm[0];
  }
  const std::uint64_t upper = std::uint64_t(0x5a5a5a5a) << 32;
  return static_cast<std::int64_t>(upper | static_cast<std::uint32_t>(FAKE_STATUS));
}
#endif
