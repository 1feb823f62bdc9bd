// Wall-clock timer.
#include <sys/time.h>

#include "zx_api_gp.h"
#include "zx_time.h"

// Reads the wall clock in seconds; setting the clock back can make the difference of two readings
// negative.
ZX_EXPORT double ZX_UBARE(gettime)(void) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return zx_seconds_of(tv.tv_sec, tv.tv_usec);
}

ZX_EXPORT void ZX_LBARE(gettime)(double* t) { *t = ZX_UBARE(gettime)(); }
