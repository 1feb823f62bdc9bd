// Option indices and codes, statuses, kernel info codes, supernode types.
#ifndef ZX_CODES_H
#define ZX_CODES_H

#include "zx_build.h"

// Option indices, 1-based: options(k) is the k-th element of the array.
enum : int {
  OPT_BASE = 1,
  OPT_ORDERING = 3,
  OPT_MATCHING = 4,
  OPT_SCALING = 5,
  OPT_SNWIDTH = 12,
  OPT_LBRATIO = 13,
  OPT_NPART = 53,
  OPT_NOSPLIT = 54,
  OPT_NPART_MP = 55,
  OPT_N = 63
};
enum : int { ZX_NOPTIONS = 64 };

// Option codes.
enum : int {
  BASE_ZERO = 1012,
  ORDER_AMD = 1017,
  ORDER_METIS = 1018,
  ORDER_NATURAL = 1019,
  MATCH_AUTO = 1021,
  MATCH_ON = 1022,
  SCALE_ON = 1026,
  SCALE_OFF = 1027
};

// Statuses returned by the entry points and the drivers.
enum : int {
  ERR_NONE = 0,
  ERR_METIS_LOAD = 8,
  ERR_SCALING = 16,
  ERR_MATCHING = 32,
  ERR_INPUT = 64,         // the call or its input breaks the calling contract
  ERR_UNSUPPORTED = 128,  // the request names something this library does not hold
  ERR_NOMEM = 256,
  ERR_METIS_INPUT = 10000,
  ERR_METIS = 11000
};

// Kernel info codes.
enum : int {
  INFO_EQUIL_PASS1 = 4010,
  INFO_EQUIL_PASS2 = 4020,
  INFO_MATCH = 5000  // 5000 + j: list j cannot be matched
};

// Supernode types.
enum : int {
  SNTYPE_CHAIN = 1,
  SNTYPE_PLAIN = 2,
  SNTYPE_BOUNDARY = 3,
  SNTYPE_DIST = 4
};

#endif  // ZX_CODES_H
