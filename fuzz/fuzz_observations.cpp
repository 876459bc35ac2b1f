// Fuzz target: the observation file readers. A readable count is the one
// read_count sees; accepted values are finite, exactly as many as counted,
// and the very numbers "%lf" reads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "travik_api.h"
#include "travik_gentree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = fuzz::open_bytes(data, size);
  int expected_count = 0;
  const count_status status = read_count(file, &expected_count);
  std::fclose(file);

  file = fuzz::open_bytes(data, size);
  int count = -12345;
  load_error error{};
  const bool counted = read_observation_count(file, &count, &error);
  FUZZ_CHECK(std::memchr(error.message, '\0', sizeof error.message) != nullptr);
  if (status == count_status::out_of_range) {
    FUZZ_CHECK(!counted);
    FUZZ_CHECK(error.message[0] != '\0');
    std::fclose(file);
    return 0;
  }
  FUZZ_CHECK(counted);
  FUZZ_CHECK(error.message[0] == '\0');
  FUZZ_CHECK(count == (status == count_status::ok ? expected_count : 0));

  double* values = reinterpret_cast<double*>(1);
  const bool read = read_observations(file, count, &values, &error);
  std::fclose(file);
  FUZZ_CHECK(std::memchr(error.message, '\0', sizeof error.message) != nullptr);
  if (!read) {
    FUZZ_CHECK(values == nullptr);
    FUZZ_CHECK(error.message[0] != '\0');
    FUZZ_CHECK(count > 0);
    return 0;
  }
  FUZZ_CHECK(error.message[0] == '\0');
  if (count <= 0) {
    FUZZ_CHECK(values == nullptr);
    return 0;
  }
  FUZZ_CHECK(values != nullptr);

  // The same values once more with the C library: every one of the `count`
  // entries is touched and must be the number "%lf" reads at its place.
  file = fuzz::open_bytes(data, size);
  int again = 0;
  FUZZ_CHECK(read_count(file, &again) == count_status::ok && again == count);
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK(std::isfinite(values[i]));
    double reference = 0;
    FUZZ_CHECK(std::fscanf(file, "%lf", &reference) == 1);
    FUZZ_CHECK(fuzz::same_double(values[i], reference));
  }
  std::fclose(file);
  std::free(values);
  return 0;
}
