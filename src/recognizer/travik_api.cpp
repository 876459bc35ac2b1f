#include "travik_api.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/alloc.h"
#include "model.h"
#include "travik_label.h"
#include "travik_lean.h"

namespace {

constexpr int first_label_capacity = 100;

// The first `length` symbols of the label of state `k`, NUL-terminated, in a
// new block.
char* copy_label(const rec_state* state, int k, int length) {
  char* text = allocate<char>(static_cast<size_t>(length) + 1);
  std::memcpy(text, state->labels[k], length);
  text[length] = '\0';
  return text;
}

}  // namespace

// ---- Recognizer and decoding state ---------------------------------------------

recognizer make_recognizer(stringdist dist) {
  prefix_tree* tree = allocate<prefix_tree>(1);
  try {
    *tree = make_prefix_tree(dist);
  } catch (...) {
    std::free(tree);
    throw;
  }
  prefix_tree** nodes = nullptr;
  try {
    nodes = allocate<prefix_tree*>(count_nodes(*tree));
    index_tree(tree, nodes);
  } catch (...) {
    std::free(nodes);
    free_tree(*tree);
    std::free(tree);
    throw;
  }
  return recognizer{tree, nodes};
}

recognizer make_recognizer(const char* path) {
  const stringdist dist = get_dist_from_file(path);
  const recognizer rec = make_recognizer(dist);
  free_stringdist(dist);
  return rec;
}

rec_state init_rec_state(recognizer rec) {
  const int n = count_nodes(*rec.tree);
  rec_state state{};
  state.num_states = n;
  state.capacity = first_label_capacity;
  state.len = 0;
  try {
    state.log_probs = allocate<double>(n);
    state.labels = allocate<char*>(n);
    for (int k = 0; k < n; ++k) state.labels[k] = nullptr;
    state.state_chars = allocate<char>(n);
    for (int k = 0; k < n; ++k) {
      state.labels[k] = allocate<char>(first_label_capacity);
      state.state_chars[k] = rec.nodes[k]->ch;
      state.log_probs[k] = unreached_score;
    }
  } catch (...) {
    // What was allocated goes back; labels not yet allocated are null.
    if (state.labels == nullptr) state.num_states = 0;
    free_rec_state(state);
    throw;
  }
  // Every path begins in the root, with probability 1.
  state.log_probs[0] = 0;
  return state;
}

void free_rec_state(rec_state state) {
  std::free(state.log_probs);
  std::free(state.state_chars);
  for (int k = 0; k < state.num_states; ++k) std::free(state.labels[k]);
  std::free(state.labels);
}

void free_recognizer(recognizer rec) {
  std::free(rec.nodes);
  free_tree(*rec.tree);
  std::free(rec.tree);
}

// ---- Decoding ------------------------------------------------------------------------

void update(recognizer rec, rec_state* state, double angle) {
  transition(rec, state);
  condition(state, angle);
}

void update(recognizer rec, rec_state* state, double dx, double dy) {
  const double angle = std::atan2(dy, dx);
  transition(rec, state);
  condition(state, angle);
}

// ---- Read-outs ------------------------------------------------------------------------

char* get_best_sofar_labeling(recognizer, const rec_state* state) {
  const int best = best_state(state->log_probs, state->num_states, [](int) { return true; });
  return copy_label(state, best, state->len);
}

char* get_best_final_labeling(recognizer rec, rec_state* state) {
  transition(rec, state);
  // The extra transition wrote the end node's own `$`, which is not part of
  // the answer.
  const int best = best_state(state->log_probs, state->num_states,
                              [&](int k) { return rec.nodes[k]->num_children == 0; });
  return copy_label(state, best, state->len - 1);
}

// ---- Observation file ------------------------------------------------------------------

bool read_observation_count(FILE* file, int* count, load_error* error) {
  *count = 0;
  if (read_count(file, count) != count_status::out_of_range) return true;
  std::snprintf(error->message, sizeof error->message,
                "observation count does not fit a 32-bit signed integer");
  return false;
}

bool read_observations(FILE* file, int count, double** values, load_error* error) {
  *values = nullptr;
  double* array = nullptr;
  int room = 0;
  for (int i = 0; i < count; ++i) {
    double value = 0;
    const char* fault = nullptr;
    if (std::fscanf(file, "%lf", &value) != 1)
      fault = "is missing or not a number";
    else if (!std::isfinite(value))
      fault = "is not finite";
    if (fault != nullptr) {
      std::free(array);
      std::snprintf(error->message, sizeof error->message, "observation %d of %d %s", i + 1, count,
                    fault);
      return false;
    }
    // Room grows with the values that arrive, so a huge count in a short
    // file costs nothing.
    if (i == room) {
      const int wanted = room == 0 ? 1024 : (room > INT_MAX / 2 ? INT_MAX : room * 2);
      room = wanted < count ? wanted : count;
      array = reallocate(array, room);
    }
    array[i] = value;
  }
  *values = array;
  return true;
}

// ---- Command line --------------------------------------------------------------------------

namespace {

constexpr char usage_text[] = "Proper usage: \n\ttravik.exe <dictionary> <data> [-v]";

// Writes the program's one line about a failure to standard error, after
// what standard output already holds, and gives the exit status.
int fail(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("travik: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 1;
}

// Reads the observation file, printing the reading messages of verbose mode.
// Returns 0 with the values, or the exit status of a failure.
int load_observations(const char* path, bool verbose, int* count, double** values) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return fail("%s: cannot open: %s", path, std::strerror(errno));
  load_error error{};
  bool ok = read_observation_count(file, count, &error);
  if (ok) {
    if (verbose) std::printf("Reading %i data points...\n", *count);
    ok = read_observations(file, *count, values, &error);
  }
  const int read_errno = errno;
  const bool unreadable = std::ferror(file) != 0;
  std::fclose(file);
  if (unreadable) {
    std::free(*values);
    *values = nullptr;
    return fail("%s: cannot read: %s", path, std::strerror(read_errno));
  }
  if (!ok) return fail("%s: %s", path, error.message);
  return 0;
}

// Reads the dictionary with the checked reader. Returns 0 with the
// distribution, or the exit status of a failure.
int load_dictionary(const char* path, stringdist* dist) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return fail("%s: cannot open: %s", path, std::strerror(errno));
  load_error error{};
  const bool ok = read_dictionary(file, dist, &error);
  const int read_errno = errno;
  const bool unreadable = std::ferror(file) != 0;
  std::fclose(file);
  if (unreadable) {
    free_stringdist(*dist);
    *dist = stringdist{nullptr, nullptr, 0};
    return fail("%s: cannot read: %s", path, std::strerror(read_errno));
  }
  if (!ok) return fail("%s: %s", path, error.message);
  return 0;
}

// Decodes with the lean decoder: its scores and labelings are exactly those
// of a rec_state fed the same observations, without copying labels, so the
// run's cost per step does not grow with the stroke's length. The lean model
// refers to nothing in the recognizer, which is released at once.
void recognize(recognizer rec, bool verbose, int count, const double* observations) {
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
}

// Writes out what standard output still buffers; a failed write is the
// run's failure.
int finish_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail("standard output: %s", std::strerror(errno));
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 3) {
    std::puts(usage_text);
    return finish_output();
  }
  const char* dictionary_path = argv[1];
  const char* data_path = argv[2];
  const bool verbose = argc > 3 && std::strcmp(argv[3], "-v") == 0;

  if (verbose) std::printf("Reading observations from file %s...\n", data_path);
  int count = 0;
  double* observations = nullptr;
  if (const int status = load_observations(data_path, verbose, &count, &observations))
    return status;

  if (verbose) std::printf("Reading dictionary from file %s\n", dictionary_path);
  stringdist dist{nullptr, nullptr, 0};
  if (const int status = load_dictionary(dictionary_path, &dist)) {
    std::free(observations);
    return status;
  }
  // The checked distribution is already normalised, so building from it is
  // what building from the path does.
  const recognizer rec = make_recognizer(dist);
  free_stringdist(dist);
  recognize(rec, verbose, count, observations);
  std::free(observations);
  return finish_output();
}

}  // namespace

int travik_main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}
