// travik_lean_run <dictionary> <data> [-v]: the program's run, with the same
// output, decoded by the lean decoder instead of the records. For comparing
// whole-run time and memory; reads the files with the same checked readers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "travik_api.h"
#include "travik_gentree.h"
#include "travik_label.h"

namespace {

int fail(const char* path, const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "travik_lean_run: %s: %s\n", path, what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: travik_lean_run <dictionary> <data> [-v]\n", stderr);
    return 2;
  }
  const char* dictionary_path = argv[1];
  const char* data_path = argv[2];
  const bool verbose = argc > 3 && std::strcmp(argv[3], "-v") == 0;

  if (verbose) std::printf("Reading observations from file %s...\n", data_path);
  FILE* data = std::fopen(data_path, "r");
  if (data == nullptr) return fail(data_path, "cannot open");
  load_error error{};
  int count = 0;
  double* observations = nullptr;
  bool ok = read_observation_count(data, &count, &error);
  if (ok) {
    if (verbose) std::printf("Reading %i data points...\n", count);
    ok = read_observations(data, count, &observations, &error);
  }
  std::fclose(data);
  if (!ok) return fail(data_path, error.message);

  if (verbose) std::printf("Reading dictionary from file %s\n", dictionary_path);
  FILE* words = std::fopen(dictionary_path, "r");
  if (words == nullptr) return fail(dictionary_path, "cannot open");
  stringdist dist{nullptr, nullptr, 0};
  ok = read_dictionary(words, &dist, &error);
  std::fclose(words);
  if (!ok) return fail(dictionary_path, error.message);

  // The lean model keeps nothing of the recognizer, which goes at once.
  const recognizer rec = make_recognizer(dist);
  free_stringdist(dist);
  const lean_model model = make_lean_model(rec);
  free_recognizer(rec);
  lean_state state = init_lean_state(model);
  for (int p = 0; p < count; ++p) {
    update(model, &state, observations[p]);
    if (verbose) {
      char* guess = get_best_sofar_labeling(model, &state);
      std::printf("best guess, %i: %s\n", p, guess);
      std::free(guess);
    }
  }
  char* answer = get_best_final_labeling(model, &state);
  std::printf("final answer:\n  %s\n", answer);
  std::free(answer);
  free_lean_state(state);
  free_lean_model(model);
  std::free(observations);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
