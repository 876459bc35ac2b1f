// Bit-for-bit equality of two doubles, shared by the tests, the benchmark and
// the fuzz targets.
#ifndef TRAVIK_TESTS_SAME_DOUBLE_H
#define TRAVIK_TESTS_SAME_DOUBLE_H

#include <cmath>
#include <cstring>

namespace travik_reference {

// Same bits, except that any NaN matches any NaN: which sign and payload a
// NaN takes depends on the order of the operands, which the compiler may
// choose.
inline bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace travik_reference

#endif
