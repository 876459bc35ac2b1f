// Uses the installed library the way an application does: a dictionary built
// in memory, strokes fed as angles and as displacements, the read-outs, and
// every release. Exits with 1 and a message when an answer is not the
// expected one.
#include <travik.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int failures = 0;

void expect_text(const char* what, char* actual, const char* expected) {
  if (actual == nullptr || std::strcmp(actual, expected) != 0) {
    std::fprintf(stderr, "%s: got \"%s\", expected \"%s\"\n", what,
                 actual == nullptr ? "(null)" : actual, expected);
    ++failures;
  }
  std::free(actual);
}

char* copy(const char* text) {
  char* block = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (block != nullptr) std::strcpy(block, text);
  return block;
}

}  // namespace

int main() {
  // Two words that share their first symbol, as the dictionary file
  // "2 RU 1 RD 1" would give them.
  stringdist dist{};
  dist.count = 2;
  dist.strings = static_cast<char**>(std::malloc(2 * sizeof(char*)));
  dist.probs = static_cast<double*>(std::malloc(2 * sizeof(double)));
  if (dist.strings == nullptr || dist.probs == nullptr) return 1;
  dist.strings[0] = copy("RU");
  dist.strings[1] = copy("RD");
  dist.probs[0] = 0.5;
  dist.probs[1] = 0.5;
  const recognizer rec = make_recognizer(dist);
  free_stringdist(dist);  // the recognizer keeps nothing of it

  // Right, right, up, up: as angles, then as displacements.
  const double angles[] = {0.0, 0.1, 1.5, 1.6};
  rec_state state = init_rec_state(rec);
  for (double angle : angles) update(rec, &state, angle);
  // The guess need not be a whole word yet, but it has one symbol per angle.
  char* guess = get_best_sofar_labeling(rec, &state);
  if (guess == nullptr || std::strlen(guess) != 4) {
    std::fprintf(stderr, "best so far: got \"%s\", expected 4 symbols\n", guess ? guess : "(null)");
    ++failures;
  }
  std::free(guess);
  expect_text("final answer (angles)", get_best_final_labeling(rec, &state), "RRUU");
  free_rec_state(state);

  const double moves[][2] = {{3, 0}, {2, 0.2}, {0.1, -2}, {0, -3}};
  state = init_rec_state(rec);
  for (const auto& move : moves) update(rec, &state, move[0], move[1]);
  expect_text("final answer (displacements)", get_best_final_labeling(rec, &state), "RRDD");
  free_rec_state(state);

  free_recognizer(rec);
  if (failures == 0) std::puts("consumer: ok");
  return failures == 0 ? 0 : 1;
}
