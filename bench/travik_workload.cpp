// Writes a seeded workload file for whole-run measurements:
//   travik_workload words COUNT SEED            a dictionary file of COUNT words
//   travik_workload stroke COUNT WORDS SEED     an observation file of COUNT angles
//                                               writing words of that dictionary
// Both files are in the program's formats; numbers are written in full
// precision, so the program reads back exactly the generated values.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "workload.h"

namespace {

int usage() {
  std::fputs(
      "usage: travik_workload words COUNT SEED\n"
      "       travik_workload stroke COUNT WORDS SEED\n",
      stderr);
  return 2;
}

bool parse(const char* text, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && *value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  long count = 0, words = 0, seed = 0;
  if (argc == 4 && std::strcmp(argv[1], "words") == 0 && parse(argv[2], &count) &&
      parse(argv[3], &seed)) {
    const travik_bench::Dictionary dictionary =
        travik_bench::make_dictionary(static_cast<int>(count), static_cast<uint64_t>(seed));
    std::printf("%zu\n", dictionary.words.size());
    for (size_t i = 0; i < dictionary.words.size(); ++i)
      std::printf("%s %.17g\n", dictionary.words[i].c_str(), dictionary.weights[i]);
  } else if (argc == 5 && std::strcmp(argv[1], "stroke") == 0 && parse(argv[2], &count) &&
             parse(argv[3], &words) && parse(argv[4], &seed)) {
    const travik_bench::Dictionary dictionary =
        travik_bench::make_dictionary(static_cast<int>(words), static_cast<uint64_t>(seed));
    const std::vector<double> angles =
        travik_bench::make_stroke(dictionary, static_cast<int>(count), static_cast<uint64_t>(seed));
    std::printf("%zu\n", angles.size());
    for (double angle : angles) std::printf("%.17g\n", angle);
  } else {
    return usage();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
