#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "points.h"
#include "set_builder.h"
#include "toolkit.h"
#include "travik_gesture.h"
#include "travik_live.h"
#include "travik_math.h"

// ---- Learning from examples ---------------------------------------------------------------

namespace {

// The eight directions in counter-clockwise order from 0, for quantising.
constexpr char directions[] = "R9U7L1D3";

}  // namespace

char* angles_to_word(const double* angles, int count, double run_unit) {
  // Directions of the finite angles, then runs.
  char* word = nullptr;
  size_t used = 0;
  size_t room = 0;
  const double sector = travik_two_pi / 8;
  const bool keep_length = run_unit > 0;
  auto put = [&](char symbol, long times) {
    for (long t = 0; t < times; ++t) {
      if (used + 2 > room) {
        room = room == 0 ? 32 : 2 * room;
        word = reallocate(word, room);
      }
      word[used++] = symbol;
    }
  };
  try {
    char run_symbol = '\0';
    long run = 0;
    for (int i = 0; i <= count; ++i) {
      char symbol = '\0';
      if (i < count) {
        if (!std::isfinite(angles[i])) continue;
        double turn = std::fmod(angles[i], travik_two_pi);
        if (turn < 0) turn += travik_two_pi;
        symbol = directions[static_cast<int>(std::floor(turn / sector + 0.5)) % 8];
      }
      if (symbol == run_symbol) {
        ++run;
        continue;
      }
      if (run > 0) {
        long times = 1;
        if (keep_length) times = std::max(1L, std::lround(static_cast<double>(run) / run_unit));
        put(run_symbol, times);
      }
      run_symbol = symbol;
      run = 1;
    }
    if (word == nullptr) word = allocate<char>(1);
  } catch (...) {
    std::free(word);
    throw;
  }
  word[used] = '\0';
  return word;
}

namespace {

// How many resampled angles the word of an example spans.
int word_angles(learn_options options) {
  const double share = options.word_share;
  if (options.angles <= 0 || !(share > 0 && share < 1)) return options.angles;
  return std::max(1, static_cast<int>(std::lround(options.angles * share)));
}

// The angles of one example as `options` say, in *values (grown as needed;
// *room counts its doubles). Returns their number.
int example_angles(const gesture_example& example, learn_options options, owned<double>* values,
                   int* room) {
  if (!(options.spacing > 0)) {
    return stroke_angles(example.points, example.num_points, word_angles(options), options.y_down,
                         values->block);
  }
  stroke_tracker tracker = make_stroke_tracker(options.spacing, options.y_down);
  int count = 0;
  try {
    for (int i = 0; i <= example.num_points; ++i) {
      const int n = i < example.num_points ? add_stroke_point(&tracker, example.points[i])
                                           : finish_stroke(&tracker);
      if (n > *room - count) {
        if (n > INT_MAX - count) throw std::bad_alloc();
        const int wanted = count + n;
        values->block = reallocate(values->block, wanted);
        *room = wanted;
      }
      if (n == 0) continue;  // no block yet, and memcpy takes no null pointer
      std::memcpy(values->block + count, tracker.angles, sizeof(double) * n);
      count += n;
    }
  } catch (...) {
    free_stroke_tracker(tracker);
    throw;
  }
  free_stroke_tracker(tracker);
  return count;
}

int gestures_with_words(gesture_set set) {
  owned<bool> has_word(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g) has_word[g] = false;
  int count = 0;
  for (int k = 0; k < set.num_words; ++k) {
    count += !has_word[set.gestures[k]];
    has_word[set.gestures[k]] = true;
  }
  return count;
}

// The none weight of learned sets. A gesture's share of a stroke is the
// mean of e^score over its T words, and a new stroke fits only some of
// them, so each further example dilutes the mean a little (T^-dilution),
// while with few examples the best word fits worse (e^(-shortfall / T)).
// Measured on real strokes (subjects 1-3, docs/ACCURACY.md) so that about
// 2 % of the gestures drawn are rejected at T = 1, 3, 5 and 9; the same
// form gives some 0.46 for sets learned from 150 examples of other people.
// Learned words leave the decoder angles to spare and fit a new stroke of
// their gesture better than a hand-written word does, hence a weight above
// the default.
constexpr double learned_none_scale = 9.5;
constexpr double few_examples_shortfall = 3.6;
constexpr double dilution = 0.6;

// The none weight of a set learned from `words` examples that gave a word,
// spread over `gestures` gestures.
double learned_none_weight(int words, int gestures) {
  if (words == 0) return default_none_weight;
  const double per_gesture = static_cast<double>(words) / gestures;
  return learned_none_scale * std::exp(-few_examples_shortfall / per_gesture) *
         std::pow(per_gesture, -dilution);
}

// The tap radius of learned sets as a share of the examples' median reach:
// a user draws a gesture at about the size of its examples, and the
// smallest of 2 880 real strokes reached 0.39 of their median, so an
// eighth leaves a gesture drawn smaller room to spare while a tap's
// jitter stays well inside it.
constexpr double tap_share_of_reach = 0.125;

// The median of values[0 .. count-1] (reordered), 0 for none.
double median_of(double* values, int count) {
  if (count == 0) return 0;
  double* middle = values + count / 2;
  std::nth_element(values, middle, values + count);
  if (count % 2 == 1) return *middle;
  return (*middle + *std::max_element(values, middle)) / 2;
}

// The set learned from `examples`, reading once; gesture_of[i], when given,
// becomes example i's gesture (-1 for none).
gesture_set learn_words(const gesture_example* examples, int count, learn_options options,
                        int* gesture_of) {
  gesture_set set = make_gesture_set();
  const bool tracked = options.spacing > 0;
  set.angles = !tracked && options.angles > 0 ? options.angles : 0;
  try {
    set_builder builder(&set);
    int room = set.angles;
    owned<double> values(room);
    owned<double> reaches(count);
    int words = 0;
    for (int i = 0; i < count; ++i) {
      if (gesture_of != nullptr) gesture_of[i] = -1;
      if (examples[i].gesture == nullptr) continue;
      const int g = builder.gesture(examples[i].gesture);
      if (gesture_of != nullptr) gesture_of[i] = g;
      const int n = example_angles(examples[i], options, &values, &room);
      if (n == 0) continue;
      owned<char> word;
      word.block = angles_to_word(values.block, n, options.run_unit);
      if (word[0] == '\0') continue;
      builder.word(g, word.block, 1);
      reaches[words++] = stroke_reach(examples[i].points, examples[i].num_points);
    }
    set.none_weight = learned_none_weight(words, gestures_with_words(set));
    set.tap_radius = tap_share_of_reach * median_of(reaches.block, words);
  } catch (...) {
    free_gesture_set(set);
    throw;
  }
  return set;
}

// The length of the path through the finite points of `example`, as the live
// reading measures the stroke that it compares with the gesture's size.
double path_length(const gesture_example& example) {
  const double still = still_spacing_share * default_live_options.min_spacing;
  double length = 0;
  const stroke_point* last = nullptr;
  for (int k = 0; k < example.num_points; ++k) {
    const stroke_point* p = &example.points[k];
    if (!finite_point(*p)) continue;
    if (last != nullptr) {
      const double step = std::hypot(p->x - last->x, p->y - last->y);
      if (!moves(step, still)) continue;
      length += step;
    }
    last = p;
  }
  return length;
}

// Gives every gesture of `set` with examples of positive length its size.
void state_sizes(const gesture_example* examples, int count, gesture_set* set) {
  owned<double> sizes;
  sizes.block = gesture_sizes(examples, count, *set);
  for (int g = 0; g < set->num_gestures; ++g)
    if (sizes[g] > 0) set_gesture_size(set, g, sizes[g]);
}

// ---- Choosing the proportion weight ------------------------------------------------------

// The weights a learned set chooses among. The first is kept on ties, so a
// set reads once unless its own examples say otherwise.
constexpr double proportion_candidates[] = {0, 0.25, 0.5};
constexpr int num_candidates = sizeof proportion_candidates / sizeof proportion_candidates[0];

// Each fold is a run of consecutive examples of every gesture, so that
// examples given session by session are read by a set learned from the
// other sessions.
constexpr int validation_folds = 5;

// Sets with more examples of each gesture than this keep 0 unchosen: so many
// come from several people, whose proportions differ more than folds that
// mix the same people show (docs/ACCURACY.md: sets learned from two other
// people lost by the choice).
constexpr int most_validated_examples = 20;

// A held-out example counts a share below this as this, so that one stroke
// drawn like another gesture does not outweigh every other example.
constexpr double least_share = 1e-4;

// Rejection plays no part in which gesture reads an example best.
constexpr gesture_options reading_options = {true, false, default_beam_options};

// How one candidate weight read the held-out examples.
struct validation_score {
  long errors;
  double log_shares;  // of each example's own gesture, summed
};

// Fewer errors first: they are what a user sees; at a handful of examples
// per gesture they are mostly none, and the shares tell the weights apart.
bool reads_better(validation_score a, validation_score b) {
  if (a.errors != b.errors) return a.errors < b.errors;
  return a.log_shares > b.log_shares;
}

// Adds to scores[c] how `rec` under candidate c reads `example` of gesture
// `truth` (-1 when the set lacks it).
void read_held_out(gesture_recognizer rec, int angles, bool y_down, const gesture_example& example,
                   int truth, validation_score* scores) {
  for (int c = 0; c < num_candidates; ++c) {
    rec.proportion_weight = proportion_candidates[c];
    const gesture_result r = recognize_stroke(rec, example.points, example.num_points, angles,
                                              y_down, rec.num_gestures, 0);
    double share = 0;
    for (int m = 0; m < r.count; ++m)
      if (r.matches[m].gesture == truth) share = r.matches[m].confidence;
    scores[c].errors += r.count == 0 || r.matches[0].gesture != truth;
    scores[c].log_shares += std::log(std::fmax(share, least_share));
    free_gesture_result(r);
  }
}

// Adds to `scores` how a set learned from every fold but `fold` reads the
// examples of that fold (fold_of[i] is example i's, -1 for none).
void validate_fold(const gesture_example* examples, int count, const int* fold_of, int fold,
                   learn_options options, validation_score* scores) {
  owned<gesture_example> training(count);
  int used = 0;
  for (int i = 0; i < count; ++i)
    if (fold_of[i] >= 0 && fold_of[i] != fold) training[used++] = examples[i];
  const gesture_set set = learn_words(training.block, used, options, nullptr);
  gesture_recognizer rec{};
  try {
    rec = make_gesture_recognizer(set, reading_options);
    for (int i = 0; i < count; ++i)
      if (fold_of[i] == fold)
        read_held_out(rec, set.angles, options.y_down, examples[i],
                      find_gesture(set, examples[i].gesture), scores);
  } catch (...) {
    free_gesture_recognizer(rec);
    free_gesture_set(set);
    throw;
  }
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

// The candidate weight that reads the examples best when each of `folds`
// folds is read by a set learned from the others; gesture_of[i] is example
// i's gesture (-1 for none), per_gesture[g] the examples of gesture g, each
// at least `folds`.
double validated_proportion_weight(const gesture_example* examples, int count,
                                   const int* gesture_of, const int* per_gesture, int gestures,
                                   int folds, learn_options options) {
  owned<int> seen(gestures);
  for (int g = 0; g < gestures; ++g) seen[g] = 0;
  owned<int> fold_of(count);
  for (int i = 0; i < count; ++i) {
    const int g = gesture_of[i];
    fold_of[i] =
        g < 0 ? -1 : static_cast<int>(static_cast<long long>(seen[g]++) * folds / per_gesture[g]);
  }
  validation_score scores[num_candidates] = {};
  for (int f = 0; f < folds; ++f) validate_fold(examples, count, fold_of.block, f, options, scores);
  int best = 0;
  for (int c = 1; c < num_candidates; ++c)
    if (reads_better(scores[c], scores[best])) best = c;
  return proportion_candidates[best];
}

// The proportion weight of `set`, learned from `examples` (gesture_of as
// above): validated when options.validate_from asks for it and every
// gesture has that many examples, else 0.
double chosen_proportion_weight(const gesture_example* examples, int count, const int* gesture_of,
                                gesture_set set, learn_options options) {
  // Only words that keep durations at a fixed count have an even reading.
  if (options.validate_from <= 0 || set.angles <= 0 || !(options.run_unit > 0) ||
      set.num_gestures == 0)
    return 0;
  owned<int> per_gesture(set.num_gestures);
  for (int g = 0; g < set.num_gestures; ++g) per_gesture[g] = 0;
  for (int i = 0; i < count; ++i)
    if (gesture_of[i] >= 0) ++per_gesture[gesture_of[i]];
  const int fewest = *std::min_element(per_gesture.block, per_gesture.block + set.num_gestures);
  if (fewest < std::max(2, options.validate_from) || fewest > most_validated_examples) return 0;
  return validated_proportion_weight(examples, count, gesture_of, per_gesture.block,
                                     set.num_gestures, std::min(validation_folds, fewest), options);
}

}  // namespace

gesture_set learn_gesture_set(const gesture_example* examples, int count, learn_options options) {
  owned<int> gesture_of(count);
  gesture_set set = learn_words(examples, count, options, gesture_of.block);
  try {
    set.proportion_weight =
        chosen_proportion_weight(examples, count, gesture_of.block, set, options);
    state_sizes(examples, count, &set);
  } catch (...) {
    free_gesture_set(set);
    throw;
  }
  return set;
}

double* gesture_sizes(const gesture_example* examples, int count, gesture_set set) {
  if (set.num_gestures == 0) return nullptr;
  owned<double> sizes(set.num_gestures);
  owned<double> lengths(count > 0 ? count : 0);
  for (int g = 0; g < set.num_gestures; ++g) {
    int found = 0;
    for (int i = 0; i < count; ++i) {
      if (examples[i].gesture == nullptr || std::strcmp(examples[i].gesture, set.names[g]) != 0)
        continue;
      const double length = path_length(examples[i]);
      if (length > 0 && std::isfinite(length)) lengths[found++] = length;
    }
    sizes[g] = median_of(lengths.block, found);
  }
  return sizes.take();
}
