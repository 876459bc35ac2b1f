/* travik_gesture.h - named gestures over direction words: gesture sets, their
 * file, learning them from examples, and word-level results.
 *
 * A gesture set names gestures ("close_tab") and gives each one or more
 * direction words ("DR") with weights. A gesture recognizer turns the set
 * into a dictionary, decodes angles with the lean decoder of travik_lean.h
 * or the pruned search of travik_beam.h over the same model, and maps the
 * end-of-word states back to gestures:
 *
 *   gesture_recognizer gr = make_gesture_recognizer(set, default_gesture_options);
 *   lean_state st = init_lean_state(gr.model);
 *   for each angle: update(gr.model, &st, angle);
 *     gesture_hints h = reachable_gestures(gr, st.scores, st.num_states, 5.0);
 *   transition(gr.model, &st);   // or get_best_final_labeling(gr.model, &st)
 *   gesture_result r = read_gesture_result(gr, st.scores, st.num_states, 3, 0.5);
 *   ... r.best is a gesture index, or -1 for none ...
 *   free_gesture_result(r); free_lean_state(st); free_gesture_recognizer(gr);
 *
 * or, with the pruned search (which visits only the states a path is in):
 *
 *   beam_state bs = init_beam_state(gr.search, gr.decoding, true);
 *   for each angle: beam_update(gr.search, &bs, angle);
 *     count = beam_reachable_gestures(gr, &bs, 5.0, room);  // room: num_gestures hints
 *   beam_transition(gr.search, &bs);
 *   gesture_result r = read_beam_result(gr, &bs, -HUGE_VAL, 3, 0.5);
 *   free_gesture_result(r); free_beam_state(bs);
 *
 * or, for a finished stroke, recognize_stroke does all of this in one call.
 * A stroke that fits no gesture of the set better than a path that follows
 * the stroke freely is answered "none of these" (see "None of these" below);
 * to read that answer while decoding yourself, step a background_path beside
 * the lean state and pass its score to read_gesture_result.
 *
 * Which angles: words that keep durations (repeated symbols, as learned
 * with run unit 1 or as in examples/unistroke/gestures.txt) are written for
 * a fixed number of angles per stroke, the set's `angles`: resample the
 * finished stroke with stroke_angles. A stroke_tracker's count varies with
 * the size of the stroke; use it for reachable_gestures while the stroke is
 * drawn, or with sets of collapsed words, or learn with the same spacing.
 *
 * Memory comes from malloc and goes back with free; an allocation failure
 * throws std::bad_alloc. Records are plain values: a copy shares what it
 * points to, and exactly one copy is released. Nothing here prints or keeps
 * static state; a gesture recognizer is only read while decoding.
 */
#ifndef TRAVIK_GESTURE_H
#define TRAVIK_GESTURE_H

#include <cstdio>

#include "travik_api.h"
#include "travik_beam.h"
#include "travik_gentree.h"
#include "travik_lean.h"
#include "travik_stroke.h"

/* ---- Gesture sets ---------------------------------------------------------- */

/* Named gestures and their words. Word k is words[k] with weight
 * weights[k] and belongs to gesture gestures[k], whose name is
 * names[gestures[k]]. A gesture's words are distinct; the same word may
 * belong to two gestures (check_gesture_set warns). `angles` is the number
 * of angles per stroke the set was made for (0 when not stated).
 *
 * Rejection ("None of these" below): `none_weight` is how likely a stroke
 * that is no gesture is, beside one gesture of the set, before the stroke
 * is seen; `cost` is what firing a gesture on such a stroke costs, against
 * 1 for missing a gesture that was drawn; gesture g may have a cost of its
 * own in gesture_costs[g] (g < num_gesture_costs, not NaN; see
 * gesture_cost).
 *
 * Proportions: the words a finished stroke reached are read a second time,
 * each stretched evenly over the stroke's angles and compared with them angle
 * by angle; a word's score loses `proportion_weight` times its shortfall
 * against the best-read word, and then all of them gain alike what keeps
 * their total, which none is weighed against, as decoded. The decoder may spend the stays a word
 * leaves it anywhere, which lets a turn come a little early or late but also lets a check's word
 * fit a v; the even reading keeps the proportions of words learned from examples. On real strokes
 * (docs/ACCURACY.md) 0.5 helped sets learned from five or nine of a person's own examples per
 * gesture, and hurt sets learned from one example or from other people; learned sets may choose
 * it from their own examples (learn_options.validate_from); 0, as made, reads nothing twice.
 *
 * Taps: a finished stroke that never gets farther than `tap_radius` (in the
 * strokes' unit) from where it began is a tap, not a gesture, and is none of
 * these whatever its angles say: resampling a few jittering samples to a
 * full stroke's angles would otherwise let them fit a word now and then.
 * 0, as made, sees no taps.
 *
 * Sizes: gesture g's usual path length in the strokes' unit, when known, is
 * gesture_sizes[g] (g < num_gesture_sizes, not NaN; see gesture_size): a
 * set learned from examples states the median of its examples' (see
 * learn_gesture_set), and a stroke read while it is drawn weighs the
 * lengths it may end at by them (travik_live.h). The finished-stroke answer
 * does not use them. Owns the names, the words and the arrays; released
 * with free_gesture_set. */
struct gesture_set {
  int num_gestures;
  char** names;
  int num_words;
  char** words;
  double* weights;
  int* gestures;
  int angles;
  double none_weight;
  double cost;
  double* gesture_costs;
  int num_gesture_costs;
  double proportion_weight;
  double tap_radius;
  double* gesture_sizes;
  int num_gesture_sizes;
};

/* The weight of "none of these" in a set that states none: chosen on real
 * strokes so that hand-written sets reject about 2 % of the gestures drawn
 * (docs/ACCURACY.md). Learned sets state their own (learn_gesture_set). */
constexpr double default_none_weight = 0.39;

/* The false-accept cost of a set that states none: a stray stroke and a
 * missed gesture cost the same. */
constexpr double default_cost = 1;

/* A set without gestures, with the default none weight and cost,
 * proportion weight 0, tap radius 0 and no sizes. */
gesture_set make_gesture_set();

/* The index of the gesture called `name`, added without words when the set
 * has none by that name. The name is looked for among the set's gestures
 * one by one, so building a large set by these calls takes time quadratic
 * in its size; read_gesture_set and learn_gesture_set take time linear in
 * theirs. */
int add_gesture(gesture_set* set, const char* name);

/* The index of the gesture called `name`, or -1. */
int find_gesture(gesture_set set, const char* name);

/* Gives gesture `gesture` the word `word` with `weight`; when the gesture
 * already has the word, its weight grows by `weight` instead. Returns the
 * index of the word. Nothing is checked here (see check_gesture_set). Like
 * add_gesture, it looks through the set's words one by one. */
int add_gesture_word(gesture_set* set, int gesture, const char* word, double weight);

/* Gives gesture `gesture` (an index of the set) a false-accept cost of its
 * own; NaN takes it back to the set's cost. Nothing is checked here. */
void set_gesture_cost(gesture_set* set, int gesture, double cost);

/* The false-accept cost of gesture `gesture`: its own, else the set's. */
double gesture_cost(gesture_set set, int gesture);

/* Gives gesture `gesture` (an index of the set) a usual path length; NaN
 * takes it back to unknown. Nothing is checked here. */
void set_gesture_size(gesture_set* set, int gesture, double size);

/* The usual path length of gesture `gesture`, NaN when the set states none. */
double gesture_size(gesture_set set, int gesture);

/* Releases every block of `set`. */
void free_gesture_set(gesture_set set);

/* ---- Gesture set file ---------------------------------------------------------
 *
 * A text file, one entry per line; `#` begins a comment that runs to the end
 * of the line; blank lines are ignored; items are separated by blanks or
 * tabs:
 *
 *   @angles 16              optional, at most once: angles per stroke
 *   @none 0.39              optional, at most once: the none weight
 *   @cost 1                 optional, at most once: the set's false-accept cost
 *   @cost close_tab 10      optional, once per gesture: a gesture's own cost
 *   @size close_tab 240.5   optional, once per gesture: its usual path length
 *   @proportions 0.5        optional, at most once: the proportion weight
 *   @tap 14                 optional, at most once: the tap radius
 *   close_tab  DR           a word of a gesture, weight 1
 *   circle     7L1D3R9U 2   a word with weight 2
 *
 * A name is any run of bytes without white space that does not begin with
 * `@` or `#`. A weight is a finite number >= 0 in the C locale ("%lf"
 * notation, the whole item). A gesture may have several lines; a repeated
 * name and word adds to that word's weight. A word has at most
 * max_word_length (999) symbols, the longest word the travik program takes
 * in a dictionary. A `@cost` or `@size` line may come before the gesture's
 * words; it adds the gesture. The none weight, costs, proportion weight, tap
 * radius and sizes are finite numbers >= 0 like weights (a size of 0 is
 * unknown). Words are read as they are written
 * (a NUL byte as 0x7f): check_gesture_set says what is wrong with them.
 */

/* Reads a gesture set from `file`, which stays open. On success returns true
 * with the set in *set (the caller frees it); on failure returns false,
 * leaves *set empty and describes the fault with its line number (an entry
 * without a word, more than three items, a word over max_word_length
 * symbols, a weight that is not a finite number >= 0, weights of one word
 * that add up to more than the largest double, an unknown or repeated `@`
 * line, an `@angles` value that is not an integer from 1 to 100000, a none
 * weight, cost, proportion weight, tap radius or size that is not a finite
 * number >= 0). Takes time linear in the file's size. */
bool read_gesture_set(FILE* file, gesture_set* set, load_error* error);

/* Whether write_gesture_set can write `set` so that read_gesture_set gives
 * back the same set: names, words, weights, their order and `angles`. It
 * cannot when a name is empty, begins with `#` or `@` or holds white space,
 * two gestures have one name, a gesture without a cost of its own has no
 * word or its first word comes after the first word of a later gesture, a
 * weight, cost or size is not a finite number >= 0, a word is empty, begins with `#`,
 * holds white space, is over max_word_length symbols, has a weight that is
 * not a finite number >= 0 or is a gesture's word twice, a word's gesture
 * is out of range, or `angles` is outside 0 to 100000. When it cannot,
 * describes the first such fault in *error (when given). Takes time
 * O(n log n) in the set's size. */
bool gesture_set_writable(gesture_set set, load_error* error);

/* Writes `set` to `out` in the format above: `@angles` when stated, `@none`
 * and `@cost` when they differ from the defaults, `@proportions` and `@tap`
 * when not 0, one line per word in index order, then the gestures' own costs and sizes, numbers
 * with 17 significant digits so that reading gives the same doubles. Writes where it is told, like
 * print_tree. Writes nothing and returns false when the set would not read back as itself
 * (gesture_set_writable); else returns false when the stream reports an error. */
bool write_gesture_set(FILE* out, gesture_set set);

/* ---- Checking a set -------------------------------------------------------- */

enum class gesture_issue {
  shared_word,    /* word `word` also belongs to the gesture of word `other` */
  foreign_symbol, /* word `word` holds a byte outside R 9 U 7 L 1 D 3 * */
  empty_word,     /* word `word` has no symbols */
  bad_weight,     /* word `word` has a weight that is not a finite number >= 0 */
  no_words,       /* gesture `gesture` has no word the recognizer can use */
  too_long,       /* word `word` has more symbols than the set's `angles`: a
                     stroke of that many angles can never complete it */
  named_none,     /* gesture `gesture` is called "none", as programs answer a
                     stroke that is no gesture of the set */
};

/* One finding: its kind, the word and gesture concerned (-1 where none
 * applies), the other word of a shared word (else -1), and one line of text
 * naming them. */
struct gesture_warning {
  gesture_issue issue;
  int gesture;
  int word;
  int other;
  char message[256];
};

/* The findings of check_gesture_set, in order of the words; released with
 * free_gesture_warnings. */
struct gesture_warnings {
  gesture_warning* items;
  int count;
};

/* Looks for what would make a set recognise badly: two gestures with the
 * same word (the recognizer cannot tell them apart on it: it splits the
 * word's share between them by weight), words with a symbol outside the
 * alphabet, without symbols or with a weight that is not a finite number
 * >= 0 (the recognizer leaves them out), gestures left without a usable
 * word and, when the set states its angles per stroke, words with more
 * symbols than that (every symbol takes at least one angle, so such a word
 * is never recognised), and a gesture called "none", whose answers would
 * read as "no gesture". Returns the findings as data; prints nothing. Takes
 * time O(n log n) in the set's size. */
gesture_warnings check_gesture_set(gesture_set set);

/* Releases the findings. */
void free_gesture_warnings(gesture_warnings warnings);

/* ---- From a set to a dictionary ------------------------------------------------ */

/* How a set becomes a dictionary, and how its recognizer decodes. */
struct gesture_options {
  /* Multiply each word's weight by 9 to the power of its length. Every
   * further symbol of a word costs a path one advance (0.1) where it would
   * otherwise have stayed (0.9), a factor 1/9 whatever the angles say, so
   * without this short words win. The factor cancels that exactly for words
   * without `*`. It is applied in log space and scaled so that the largest
   * adjusted weight is 1: words whose adjusted weight falls below the
   * smallest double (some 320 symbols shorter than the longest word at equal
   * weights) get weight 0 and cannot be recognised. */
  bool length_neutral;
  /* Answer "none of these" when the stroke fits no gesture well enough (see
   * "None of these"). Needs length-neutral weights: with plain ones every
   * word pays for its length and nothing would be accepted, so it is off
   * there. */
  bool reject;
  /* The pruning of recognize_angles and recognize_stroke (and what
   * `decoding` of the recognizer says to other callers); full_beam_options
   * gives the lean decoder's answers. */
  beam_options decoding;
};

/* Length-neutral weights and rejection on, decoded with the default
 * pruning. */
constexpr gesture_options default_gesture_options = {true, true, default_beam_options};

/* Angles per stroke for a set that states none: the count the hand-written
 * sets (examples/unistroke/gestures.txt) are written for. */
constexpr int default_set_angles = 16;

/* The dictionary of `set`: its usable words (not empty, symbols of
 * R 9 U 7 L 1 D 3 * only, weight a finite number >= 0) in index order,
 * weighted as `options` say and normalised. A word of two gestures appears
 * twice. The caller frees it with free_stringdist. */
stringdist gesture_dictionary(gesture_set set, gesture_options options);

/* ---- Gesture recognizer -------------------------------------------------------- */

/* The recognizer of the dictionary of one set, its lean tables, the search
 * tables over them and the pruning asked for (`decoding`), and the map
 * from end-of-word states back to gestures: the leaf with node id k carries
 * the entries leaf_first[k] .. leaf_first[k+1]-1 (none for other nodes),
 * each a gesture (entry_gesture) and the share of the leaf's weight that
 * belongs to it (entry_share: its weight of the word over the total of the
 * leaf's entries, equal shares when that is 0). `names` are copies of the set's names.
 *
 * For rejection: `rejects` says whether it is on; a leaf's score plus
 * `log_scale` is the log of the probability of the stroke and the leaf's
 * word under the set's weights, on the footing of background_score;
 * `log_none` is the log of the set's none weight and log_costs[g] that of
 * gesture g's false-accept cost; `tap_radius` is the set's. sizes[g] is gesture_size(set, g),
 * for the live read-out. Owns everything; the set may be released first. Released with
 * free_gesture_recognizer. */
struct gesture_recognizer {
  recognizer rec;
  lean_model model;
  beam_model search;
  beam_options decoding;
  int num_states;
  int num_gestures;
  char** names;
  int* leaf_first;
  int* entry_gesture;
  double* entry_share;
  bool rejects;
  double proportion_weight;
  double tap_radius;
  double log_scale;
  double log_none;
  double* log_costs;
  double* sizes;
};

/* Builds the recognizer of gesture_dictionary(set, options). */
gesture_recognizer make_gesture_recognizer(gesture_set set, gesture_options options);

/* Releases every block of `rec`. */
void free_gesture_recognizer(gesture_recognizer rec);

/* ---- Word-level results -------------------------------------------------------- */

/* One gesture of a result. `confidence` is the gesture's share, in [0, 1],
 * of the total over every end-of-word state reached: each reached state
 * counts with e^score, and a state shared by several gestures is split
 * between them by their weights of the word. It measures how much better
 * the gesture explains the stroke than the other gestures of the set do,
 * not whether the stroke is a gesture of the set at all: a scribble that
 * fits one gesture a little less badly than the others gets a high
 * confidence. Measured on real strokes (docs/ACCURACY.md), answers with a
 * confidence of 0.9 or more were right 99.7 % of the time. `score` is the
 * natural log score of the gesture's best end-of-word state (the Viterbi
 * score of its best path, a sum of log probabilities), for callers who
 * compare strokes of one length. */
struct gesture_match {
  int gesture;
  double confidence;
  double score;
};

/* The gestures of a stroke, best first (higher confidence, then lower
 * index). `best` is matches[0].gesture, or -1 for none: no end-of-word state
 * was reached (the stroke is shorter than every word), the first confidence
 * is below the threshold asked for, or the stroke was rejected as none of
 * these. `reached` counts the end-of-word states that were reached. `none`
 * is the probability that the stroke is none of these, in [0, 1] (0 when
 * rejection is off); gesture g's probability is (1 - none) times its
 * confidence. Owns `matches`; released with free_gesture_result. */
struct gesture_result {
  int best;
  int count;
  gesture_match* matches;
  int reached;
  double none;
};

/* Reads the gestures from the scores of a decoding state of rec.model (or
 * of rec.rec) after the final read-out: the extra transition of
 * get_best_final_labeling, or transition, has been applied. A state counts
 * as reached when its score is a number above -1e9. Lists every gesture
 * with a reached state, at most `max_matches` of them when that is above
 * 0; `best` is -1 when the first confidence is below `min_confidence` (0
 * accepts every reached gesture; NaN accepts none). `num_states` must be
 * rec.num_states, else nothing is reached. The caller frees the result. */
gesture_result read_gesture_result(gesture_recognizer rec, const double* scores, int num_states,
                                   int max_matches, double min_confidence);

/* Like read_gesture_result, but with rejection (when rec.rejects): `background`
 * is the background_score of the same angles. The first gesture g is `best`
 * only when, besides the threshold, its probability is at least its
 * false-accept cost times the probability of none: firing it is expected to
 * cost no more than missing it. A background that is not a number above
 * -infinity rejects nothing. */
gesture_result read_gesture_result(gesture_recognizer rec, const double* scores, int num_states,
                                   double background, int max_matches, double min_confidence);

/* Like read_gesture_result with a background, for a beam state of
 * rec.search after its final transition: only the active states are read,
 * so the work follows them, not the tree. With full_beam_options the result
 * is read_gesture_result's for the lean decoder's state, bit for bit; with
 * pruning, a gesture whose states all fell out of the beam is not listed
 * (its confidence would have been tiny), and `reached` and the mass
 * against none count only the leaves still active. The caller frees the
 * result. */
gesture_result read_beam_result(gesture_recognizer rec, const beam_state* state, double background,
                                int max_matches, double min_confidence);

/* Releases the matches of `result`. */
void free_gesture_result(gesture_result result);

/* One gesture that a stroke being drawn may still become: reachable from a
 * state whose score is `gap` (>= 0, natural log) below the best state's. */
struct gesture_hint {
  int gesture;
  double gap;
};

/* Hints in order of gap, then gesture index; released with
 * free_gesture_hints. */
struct gesture_hints {
  gesture_hint* items;
  int count;
};

/* While a stroke is being drawn (before the final read-out): the gestures
 * whose words can still be completed from the best states so far, that is
 * from every state whose score is within `margin` of the best score
 * (margin 0 or less: the best state alone; ties all count). Each gesture is
 * listed once, with the gap of its best such state. A fresh state (best
 * state the root) lists every gesture with gap 0; a state no path reached
 * never counts, and scores that are all unreached or NaN give no hints.
 * The caller frees the result. */
gesture_hints reachable_gestures(gesture_recognizer rec, const double* scores, int num_states,
                                 double margin);

/* Like reachable_gestures, for a beam state of rec.search, reading only
 * its active states; into `items`, which has room for rec.num_gestures
 * hints, in the same order. Returns their number. Allocates nothing. With
 * full_beam_options the hints are reachable_gestures' for the lean
 * decoder's state. */
int beam_reachable_gestures(gesture_recognizer rec, const beam_state* state, double margin,
                            gesture_hint* items);

/* Releases the hints. */
void free_gesture_hints(gesture_hints hints);

/* Decodes `count` angles with a fresh beam state of rec.search, pruned as
 * rec.decoding says, and a fresh background path, both from the same
 * shares of each angle; applies the final transition and reads the result
 * with rejection as read_beam_result does. With full_beam_options that is
 * the lean decoder's result, bit for bit. No angles reach nothing: `best`
 * is -1. */
gesture_result recognize_angles(gesture_recognizer rec, const double* angles, int count,
                                int max_matches, double min_confidence);

/* Recognizes a finished stroke in one call: stroke_angles with `angles`
 * angles (y flipped when `y_down`), then recognize_angles, then
 * reject_tap. A stroke without length gives no angles, so nothing is
 * reached and `best` is -1. */
gesture_result recognize_stroke(gesture_recognizer rec, const stroke_point* points, int num_points,
                                int angles, bool y_down, int max_matches, double min_confidence);

/* Whether a stroke is a tap for `rec`: rejection is on, the set has a tap
 * radius, and stroke_reach of the samples is below it. */
bool is_tap(gesture_recognizer rec, const stroke_point* points, int num_points);

/* Makes *result, the answer to the stroke of `points`, none of these when
 * the stroke is a tap: `best` -1 and `none` 1, so that every gesture's
 * probability is 0. The matches stay as decoded, for callers who rank the
 * gestures whatever the answer. For callers that decode the angles
 * themselves (recognize_angles, the live session does it at pen-up). */
void reject_tap(gesture_recognizer rec, const stroke_point* points, int num_points,
                gesture_result* result);

/* ---- None of these ----------------------------------------------------------------
 *
 * A stroke is "none of these" when a path that follows it freely explains
 * it better than the set's gestures do. The background path is a Viterbi
 * search over the eight directions, scored like the words of a
 * length-neutral set (the same likelihood per angle, 0.95 for the first
 * step and 0.9 for every further one) but free to turn: a turn of 45
 * degrees costs 0.5 (natural log), each further 45 degrees of the same turn
 * 1 more. A gesture word pays nothing for its turns, but it must take them
 * where its word says; so a stroke of a gesture fits its word about as well
 * as the free path does, while a scribble, a line or a shape the set does
 * not have fits the free path better than any word.
 *
 * "None" then competes with the gestures as one more hypothesis: its prior
 * weight is the set's none weight against 1 for a gesture of average
 * weight, and a gesture fires when its probability is at least its
 * false-accept cost times that of none. Raising a cost (or the none weight)
 * rejects more strokes, both those that are no gesture and, fewer, those
 * that are; docs/ACCURACY.md has the curve.
 *
 * The path takes the same angles as the lean state, in the same order.
 */

/* The best free paths so far, one per direction of the last angle. A plain
 * value without blocks. */
struct background_path {
  double scores[8];
  int count; /* angles taken */
};

/* A path before the first angle. */
background_path make_background_path();

/* Takes one angle (radians, any range); an angle that is not finite is
 * skipped. */
void update_background(background_path* path, double angle);

/* Like update_background, for an angle whose log shares are given, in the
 * order of beam_shares (the first eight are used); shares that are not
 * numbers are skipped. */
void update_background_shares(background_path* path, const double shares[9]);

/* The log score of the best free path with the final step that the final
 * transition gives the words, comparable with the leaf scores of a
 * gesture recognizer plus its log_scale; -infinity before the first angle. */
double background_score(background_path path);

/* ---- Learning from examples ------------------------------------------------------ */

/* The word of one example: each angle quantised to the nearest of the eight
 * directions, runs of the same direction collapsed. With `run_unit` 0 (or
 * less, or not a number) every run becomes one symbol; with run_unit u > 0
 * a run of r angles becomes max(1, round(r / u)) symbols, which keeps a
 * coarse duration (each symbol is a state that must be visited for at least
 * one observation). Non-finite angles are skipped. A new NUL-terminated
 * block the caller frees; the empty string for no angles. */
char* angles_to_word(const double* angles, int count, double run_unit);

/* One labelled example stroke. */
struct gesture_example {
  const char* gesture;
  const stroke_point* points;
  int num_points;
};

/* How examples become words. */
struct learn_options {
  int angles;      /* angles per example (stroke_angles) */
  double run_unit; /* as for angles_to_word */
  bool y_down;     /* screen coordinates */
  double spacing;  /* above 0: angles from a stroke_tracker with this spacing
                      (and finish_stroke) instead of `angles` resampled ones */
  /* The share of `angles` that a word spans: each example is resampled to
   * max(1, round(angles * word_share)) angles for its word, while the set
   * states `angles`. Below 1 the decoder has angles to spend staying in a
   * symbol, so a turn may come a little earlier or later than in the
   * example; at 1 a word of run unit 1 is matched angle by angle. Values
   * that are not in (0, 1) count as 1. Not used with a spacing. */
  double word_share;
  /* From this many examples of every gesture (at least 2; 0: never) up to 20, a set
   * whose words keep durations at a fixed count (run unit above 0, no
   * spacing) chooses its proportion weight among 0, 0.25 and 0.5 from its
   * own examples: they are cut into five folds (fewer when a gesture has
   * fewer examples), each a run of consecutive examples of every gesture; a
   * set learned from the other folds reads each example of a fold under
   * every weight; the weight that gets the fewest examples wrong wins, then
   * the one that gives them the larger mean log share of their own gesture,
   * then the smaller. Sets with more examples keep 0: they were learned from
   * several people in the measurements (docs/ACCURACY.md), where the choice
   * lost. It recognises every example three times with sets learned from
   * some 4/5 of them. */
  int validate_from;
};

/* A set learned from `count` examples: one gesture per distinct label in
 * order of first appearance, each word the angles_to_word of one example,
 * weighted by how many of the gesture's examples gave it. The set's
 * `angles` is options.angles (0 when learned with a spacing). An example
 * without length adds its gesture but no word; one with a null label is
 * skipped. The none weight follows the number of examples T per gesture
 * (the mean over gestures with words), 9.5 e^(-3.6 / T) T^-0.6: measured
 * on real strokes to reject about 2 % of the gestures drawn at T from 1 to
 * 9 (the more words a gesture has, the fewer of them fit a new stroke).
 * The tap radius is an eighth of the median stroke_reach of the examples
 * that gave a word, in their unit, and each gesture's size their median
 * path length (gesture_sizes; none for a gesture without examples of
 * positive length). The proportion weight is 0 unless options.validate_from
 * chooses it. The defaults below learned best on real strokes. The caller
 * frees the set. */
gesture_set learn_gesture_set(const gesture_example* examples, int count, learn_options options);

/* The usual path length of each gesture of `set`: the median path length
 * of its examples among `examples` (matched by name), 0 for a gesture
 * without examples of positive length. A path is measured as the live
 * reading measures a stroke (travik_live.h): a sample nearer than a pixel
 * to the last one kept, as a pen at rest reports, adds no length. A new
 * block of set.num_gestures doubles the caller frees; null for a set without
 * gestures. */
double* gesture_sizes(const gesture_example* examples, int count, gesture_set set);

/* The learning settings that did best on real strokes (docs/ACCURACY.md):
 * 32 resampled angles per example, run unit 1, words of 28 of the 32. */
constexpr int default_learned_angles = 32;
constexpr double default_run_unit = 1;
constexpr double default_word_share = 0.875;
/* Sets learned from five or more examples of each gesture choose their
 * proportion weight; from one to three, the choice did not help. */
constexpr int default_validate_from = 5;

#endif
