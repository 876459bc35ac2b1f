// Feeds a stroke to travik one pointer movement at a time, the way an
// application would, and prints the best guess after each movement and the
// final answer.
//
//   embed <dictionary>
#include <travik.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: embed <dictionary>\n");
    return 2;
  }
  // A dictionary file that cannot be read gives a recognizer without words.
  const recognizer rec = make_recognizer(argv[1]);
  rec_state state = init_rec_state(rec);

  // Pointer movements (dx, dy), y pointing up: right four times, then up four times.
  const double moves[][2] = {{4, 0.2}, {5, -0.3}, {4, 0.1}, {3, 0.6},
                             {0.4, 3}, {-0.2, 5}, {0.1, 4}, {-0.3, 4}};
  int step = 0;
  for (const auto& move : moves) {
    update(rec, &state, move[0], move[1]);
    char* guess = get_best_sofar_labeling(rec, &state);  // ours to free
    std::printf("after move %d: %s\n", step++, guess);
    std::free(guess);
  }

  char* answer = get_best_final_labeling(rec, &state);  // once, at the end
  std::printf("final answer: %s\n", answer);
  std::free(answer);

  // Both records are released; every string a read-out gave was freed above.
  free_rec_state(state);
  free_recognizer(rec);
  return 0;
}
