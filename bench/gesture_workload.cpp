/*
 * Builds the inputs of the gesture benchmarks and runs strokes through three decoding paths.
 * Stroke files are grouped and split, the training strokes become a gesture set, and the set
 * becomes a recognizer owned by a Trial or a LiveSet; the set itself is freed as soon as its
 * recognizers exist. A Trial keeps pointers to its test strokes, so the StrokeData must outlive
 * it, whereas a LiveSet copies the points it needs. The follow functions take one stroke at a time
 * and return a checksum built from what they read out.
 */
#include "gesture_workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "workload.h"

namespace travik_bench {

namespace {

// Shared by make_trials and learned_live, so both draw their splits from the same seed.
constexpr uint64_t split_seed = 1;
constexpr uint64_t synthetic_seed = 20240601;
constexpr int synthetic_strokes = 20;
constexpr double symbol_length = 40;
constexpr double sample_step = 3;
constexpr double sample_noise = 0.5;

gesture_set learn_from(const std::vector<const stroke*>& training) {
  const std::vector<gesture_example> examples = examples_of(training);
  const learn_options options{default_learned_angles, default_run_unit,     true, 0,
                              default_word_share,     default_validate_from};
  return learn_gesture_set(examples.data(), static_cast<int>(examples.size()), options);
}

// Does not release `set`: the caller does, which lets make_trials build two recognizers from one
// learned set.
gesture_recognizer recognizer_of(gesture_set set, beam_options decoding) {
  gesture_options options = default_gesture_options;
  options.decoding = decoding;
  return make_gesture_recognizer(set, options);
}

// A pointer stroke that writes `word`: a segment per symbol.
std::vector<stroke_point> trace_word(const std::string& word, Random* random) {
  // The stroke starts with a noise-free point at the origin, so even an empty word yields one
  // point.
  std::vector<stroke_point> points{{0, 0}};
  double x = 0;
  double y = 0;
  for (char symbol : word) {
    const double angle = direction_of(symbol);
    // Runs over 3, 6, ..., 39, since 42 would exceed 40: 13 samples and 39 pixels per symbol. A
    // word of two symbols therefore gives 1 + 26 = 27 points.
    for (double walked = sample_step; walked <= symbol_length; walked += sample_step) {
      x += sample_step * std::cos(angle);
      y -= sample_step * std::sin(angle);  // screen y grows downwards
      // The noise goes into the stored point only, not into x and y, so errors do not add up along
      // the stroke. Braces evaluate left to right, which fixes that the x noise is drawn before
      // the y noise.
      points.push_back(
          stroke_point{x + sample_noise * random->normal(), y + sample_noise * random->normal()});
    }
  }
  return points;
}

}  // namespace

bool load_strokes(const char* path, StrokeData* data) {
  // Opening the file once beforehand lets an unopenable path return false with `data` untouched.
  FILE* probe = std::fopen(path, "r");
  if (probe == nullptr) return false;
  std::fclose(probe);
  data->strokes = read_strokes(path);
  // Must follow the assignment above: the groups refer to strokes by pointer, so replacing or
  // resizing `strokes` later would leave them dangling.
  data->labelled = group_strokes(data->strokes);
  return true;
}

Trial::~Trial() {
  free_gesture_recognizer(pruned);
  free_gesture_recognizer(full);
}

std::vector<std::unique_ptr<Trial>> make_trials(const StrokeData& data, int examples) {
  std::vector<std::unique_ptr<Trial>> trials;
  for (const split_trial& split : draw_splits(data.labelled, examples, 1, split_seed)) {
    auto trial = std::make_unique<Trial>();
    const gesture_set set = learn_from(split.training);
    trial->pruned = recognizer_of(set, default_beam_options);
    trial->full = recognizer_of(set, full_beam_options);
    free_gesture_set(set);
    // The templates are the strokes the set was learned from, each labelled with its gesture's
    // index in the shared gesture list, so both methods work from equal examples.
    for (const stroke* s : split.training)
      add_template(&trial->protractor, gesture_index(data.labelled.gestures, s->gesture),
                   s->points.data(), static_cast<int>(s->points.size()));
    trial->tests = split.tests;
    trials.push_back(std::move(trial));
  }
  return trials;
}

LiveSet::~LiveSet() { free_gesture_recognizer(rec); }

// Counts pointer samples over all strokes, one event per point, whether or not a sample leads to a
// new angle.
long LiveSet::events() const {
  long count = 0;
  for (const std::vector<stroke_point>& s : strokes) count += static_cast<long>(s.size());
  return count;
}

std::unique_ptr<LiveSet> hand_written_live(const char* path, const std::vector<stroke>& strokes) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return nullptr;
  gesture_set set{};
  load_error error{};
  const bool read = read_gesture_set(file, &set, &error);
  // Closed before the result is tested, so the failing path releases the file too.
  std::fclose(file);
  if (!read) return nullptr;
  auto live = std::make_unique<LiveSet>();
  live->name = "hand-written";
  // A set without a positive angle count of its own falls back to the default.
  live->angles = set.angles > 0 ? set.angles : default_set_angles;
  live->rec = recognizer_of(set, default_beam_options);
  free_gesture_set(set);
  // Takes indices 0, 20, 40 and so on: 45 strokes give 3, and a non-empty list gives at least one.
  for (size_t i = 0; i < strokes.size(); i += 20) live->strokes.push_back(strokes[i].points);
  return live;
}

std::unique_ptr<LiveSet> learned_live(const StrokeData& data, int examples) {
  const std::vector<split_trial> splits = draw_splits(data.labelled, examples, 1, split_seed);
  // Without a split there is nothing to learn from; live_sets drops the null result.
  if (splits.empty()) return nullptr;
  auto live = std::make_unique<LiveSet>();
  live->name = "learned T=" + std::to_string(examples);
  const gesture_set set = learn_from(splits[0].training);
  live->angles = set.angles;
  live->rec = recognizer_of(set, default_beam_options);
  free_gesture_set(set);
  // Takes the whole group, so the strokes followed include the ones the set was learned from.
  for (const std::vector<const stroke*>& list : data.labelled.groups[splits[0].group].by_gesture)
    for (const stroke* s : list) live->strokes.push_back(s->points);
  return live;
}

std::unique_ptr<LiveSet> synthetic_live(int gestures) {
  const Dictionary dictionary = make_dictionary(gestures, synthetic_seed);
  gesture_set set = make_gesture_set();
  // Word k becomes the only word of gesture "g" followed by k, and keeps its dictionary weight.
  for (size_t k = 0; k < dictionary.words.size(); ++k) {
    const std::string name = "g" + std::to_string(k);
    add_gesture_word(&set, add_gesture(&set, name.c_str()), dictionary.words[k].c_str(),
                     dictionary.weights[k]);
  }
  auto live = std::make_unique<LiveSet>();
  live->name = std::to_string(gestures) + " gestures";
  live->angles = default_set_angles;
  live->rec = recognizer_of(set, default_beam_options);
  free_gesture_set(set);
  // A fresh generator, so the strokes do not depend on how many draws the dictionary consumed.
  Random random(synthetic_seed);
  for (int s = 0; s < synthetic_strokes; ++s) {
    // below takes a remainder by the word count, so `gestures` must be at least 1.
    const std::string& word = dictionary.words[random.below(dictionary.words.size())];
    live->strokes.push_back(trace_word(word, &random));
  }
  return live;
}

std::vector<std::unique_ptr<LiveSet>> live_sets(const char* set_path,
                                                const std::vector<stroke>& strokes,
                                                const StrokeData* data) {
  std::vector<std::unique_ptr<LiveSet>> sets;
  sets.push_back(hand_written_live(set_path, strokes));
  if (data != nullptr) sets.push_back(learned_live(*data, 9));
  for (int size : synthetic_sizes) sets.push_back(synthetic_live(size));
  // The makers above may have pushed null; removing those here keeps the order of the rest and
  // spares callers a check.
  sets.erase(std::remove(sets.begin(), sets.end(), nullptr), sets.end());
  return sets;
}

// Keeps a reference to `rec`, which must outlive the decoder. The hint buffer has one slot per
// gesture and is allocated once, here, so that follow can reuse it.
LiveDecoder::LiveDecoder(const gesture_recognizer& rec)
    : rec_(rec),
      state_(init_beam_state(rec.search, rec.decoding, true)),
      tracker_(make_stroke_tracker(default_follow_spacing, true)),
      hints_(rec.num_gestures) {}

LiveDecoder::~LiveDecoder() {
  free_beam_state(state_);
  free_stroke_tracker(tracker_);
}

long LiveDecoder::follow(const std::vector<stroke_point>& points) {
  // The same state serves stroke after stroke, so what the previous one left must go before the
  // first angle.
  reset_beam_state(&state_);
  long checksum = 0;
  for (const stroke_point& p : points) {
    const int added = add_stroke_point(&tracker_, p);
    // One point can add no angle or several. Without a new angle the decoder has not moved, so the
    // read-outs would only repeat.
    if (added == 0) continue;
    for (int k = 0; k < added; ++k) beam_update(rec_.search, &state_, tracker_.angles[k]);
    const char* labeling = beam_labeling(rec_.search, &state_);
    const int hints = beam_reachable_gestures(rec_, &state_, default_margin, hints_.data());
    // Folding the first label character and the hint count into the result gives both read-outs a
    // use that reaches the caller.
    checksum += labeling[0] + hints;
  }
  finish_stroke(&tracker_);
  return checksum;
}

// The stroke is made from live_, which works because members are initialised in declaration order
// and live_ is declared first.
LiveSession::LiveSession(const gesture_recognizer& rec, int angles)
    : live_(make_live_recognizer(rec, default_gesture_options, angles, nullptr,
                                 default_live_options)),
      stroke_(make_live_stroke(live_, true)) {}

// Released in reverse order of creation: the stroke goes before the recognizer it was made from.
LiveSession::~LiveSession() {
  free_live_stroke(stroke_);
  free_live_recognizer(live_);
}

long LiveSession::follow(const std::vector<stroke_point>& points) {
  long checksum = 0;
  for (const stroke_point& p : points) checksum += add_live_point(live_, &stroke_, p)->best;
  // The pen-up reading is added last and is taken even when `points` is empty.
  return checksum + finish_live_stroke(live_, &stroke_)->best;
}

// Decodes on rec.model instead of rec.search, and creates and frees its state and tracker within
// each call, so no state carries over between strokes.
long follow_with_lean(const gesture_recognizer& rec, const std::vector<stroke_point>& points) {
  lean_state state = init_lean_state(rec.model);
  stroke_tracker tracker = make_stroke_tracker(default_follow_spacing, true);
  long checksum = 0;
  for (const stroke_point& p : points) {
    const int added = add_stroke_point(&tracker, p);
    for (int k = 0; k < added; ++k) update(rec.model, &state, tracker.angles[k]);
    // Reached even when the point added no angle, unlike in LiveDecoder::follow. The labeling and
    // the hints are new for each point and must be freed before the next.
    char* labeling = get_best_sofar_labeling(rec.model, &state);
    const gesture_hints hints =
        reachable_gestures(rec, state.scores, state.num_states, default_margin);
    checksum += labeling[0] + hints.count;
    std::free(labeling);
    free_gesture_hints(hints);
  }
  free_stroke_tracker(tracker);
  free_lean_state(state);
  return checksum;
}

}  // namespace travik_bench
