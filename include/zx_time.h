// Conversion of a clock reading to seconds, kept apart from the clock so it
// can be checked on fixed readings.
#ifndef ZX_TIME_H
#define ZX_TIME_H

// Seconds and microseconds, each converted to double before the sum.
inline double zx_seconds_of(long long sec, long long usec) {
  return static_cast<double>(sec) + static_cast<double>(usec) * 1e-6;
}

#endif  // ZX_TIME_H
