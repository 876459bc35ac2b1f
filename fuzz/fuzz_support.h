// Helpers shared by the fuzz targets: checks that survive NDEBUG, and input
// bytes read as a stream.
#ifndef TRAVIK_FUZZ_SUPPORT_H
#define TRAVIK_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "same_double.h"

// Aborts with the failed condition when `condition` does not hold. Unlike
// assert it stays in every build, so a release replay still checks.
#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

namespace fuzz {

// A read-only stream over `size` bytes of `data` (NUL bytes included). The
// bytes must outlive the stream; close it with fclose.
inline FILE* open_bytes(const uint8_t* data, size_t size) {
  FILE* file = nullptr;
  if (size > 0) file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (file == nullptr) file = std::fopen("/dev/null", "r");
  FUZZ_CHECK(file != nullptr);
  return file;
}

// Two computations that must agree bit for bit may each produce some NaN.
using travik_reference::same_double;

// Takes bytes off the front of the input.
class byte_reader {
 public:
  byte_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t remaining() const { return size_; }

  bool take(void* out, size_t n) {
    if (size_ < n) return false;
    std::memcpy(out, data_, n);
    data_ += n;
    size_ -= n;
    return true;
  }

  const uint8_t* data() const { return data_; }

  void skip(size_t n) {
    if (n > size_) n = size_;
    data_ += n;
    size_ -= n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace fuzz

#endif
