// Runs a fuzz target without libFuzzer: every file named on the command
// line, and every regular file of every directory named, in name order, goes
// once through LLVMFuzzerTestOneInput. A violated property aborts, so the
// exit status tells whether the corpus still passes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (std::filesystem::is_directory(argv[i], error)) {
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
        if (entry.is_regular_file()) names.push_back(entry.path().string());
      if (error) {
        std::fprintf(stderr, "%s: cannot list: %s\n", argv[i], error.message().c_str());
        return 2;
      }
      std::sort(names.begin(), names.end());
      inputs.insert(inputs.end(), names.begin(), names.end());
    } else {
      inputs.push_back(argv[i]);
    }
  }
  std::vector<uint8_t> bytes;
  for (const std::string& path : inputs) {
    if (!read_whole_file(path, &bytes)) {
      std::fprintf(stderr, "%s: cannot read\n", path.c_str());
      return 2;
    }
    // Named before it runs, so the output of a failing run shows which input
    // it was.
    std::fprintf(stderr, "%s (%zu bytes)\n", path.c_str(), bytes.size());
    std::fflush(stderr);
    // An empty vector's data() may be null; libFuzzer never passes null.
    const uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
  }
  std::fprintf(stderr, "%zu inputs passed\n", inputs.size());
  return 0;
}
