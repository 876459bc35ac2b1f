/* travik_live.h - recognition while the stroke is drawn: after every pointer
 * sample, how probable each gesture of a set is, whether it is safe to act,
 * and which stretch of the stroke was read as which symbol of the leading
 * word.
 *
 *   gesture_recognizer gr = make_gesture_recognizer(set, default_gesture_options);
 *   live_recognizer lr = make_live_recognizer(gr, default_gesture_options, set.angles,
 *                                             nullptr, default_live_options);
 *   live_stroke ls = make_live_stroke(lr, true);              // y grows downwards
 *   for each pointer sample:
 *     const live_reading* r = add_live_point(lr, &ls, point);
 *     ... r->p[g], r->best, r->commit, r->segments ...
 *   const live_reading* r = finish_live_stroke(lr, &ls);   // pen up
 *   ... the next stroke starts with the next add_live_point ...
 *   free_live_stroke(ls); free_live_recognizer(lr); free_gesture_recognizer(gr);
 *
 * How it works. Words with durations are written for a number of angles per
 * stroke, `angles`, and the finished stroke is resampled to that many; while
 * the stroke is drawn its final length is unknown. So the stroke feeds a
 * bank of trackers whose spacings grow in steps of 2^(1/4) from
 * `min_spacing`: tracker j stands for the hypothesis that the whole stroke
 * will be `angles` spacings long, and decodes its angles with the set's
 * tree, pruned more narrowly than a finished stroke (tracker_beam). For
 * every gesture and every hypothesis still open (the stroke is not yet
 * much longer than it says), the states of the gesture's words that can
 * still finish in the angles left are scored on a length-neutral scale,
 * and those at the depth of its best one are summed, as a finished stroke
 * sums its leaves (states at one depth lead to different words): each
 * advance earns back what it cost against staying, and the fit
 * is taken relative to the best direction of every angle, plus a credit per
 * angle explained and a prior that favours hypotheses further along. Where
 * a gesture's usual size is known (gesture_size: a learned set states the
 * median path length of its examples), the hypotheses near it weigh more.
 * The gesture's probability is its share of all hypotheses. At pen-up the reading is the
 * finished-stroke answer of recognize_stroke, unchanged.
 *
 * Memory comes from malloc and goes back with free; an allocation failure
 * throws std::bad_alloc. A stroke allocates its tables when made and grows
 * only its sample record and the decoders' trails, which later strokes
 * reuse: once a stroke as long as the longest before it has been drawn, a
 * sample allocates nothing. No static state: strokes may be fed from
 * different threads, each stroke by one thread at a time, on one recognizer.
 */
#ifndef TRAVIK_LIVE_H
#define TRAVIK_LIVE_H

#include "travik_beam.h"
#include "travik_gesture.h"
#include "travik_stroke.h"

/* ---- Options ---------------------------------------------------------------- */

/* How strokes are read while they are drawn. */
struct live_options {
  /* The finest spacing of the bank, in the unit of the samples. A stroke
   * shorter than `angles` times it is read on the finest tracker alone,
   * which makes too few angles of it: 4 pixels at 32 angles means strokes
   * of at least 128 pixels of path. Finer spacings read the pointer's
   * pixel steps as directions. */
  double min_spacing;
  /* Trackers in the bank; the coarsest has min_spacing * 2^((n-1)/4). 24
   * from 4 reach strokes of some 7 000 pixels at 32 angles. */
  int num_spacings;
  /* A stroke commits to its best gesture at the first event at which that
   * gesture, read as not yet finished, has at least this share among the
   * gestures, while its probability is at least its false-accept cost times
   * that of none, as `best` requires. 0.99725 rather than 0.997 since the
   * trackers prune more narrowly (below): the smallest step up at which no
   * set committed wrongly more often than before on subjects 1-3 of
   * docs/ACCURACY.md. */
  double commit_probability;
  /* The trackers decode with the recognizer's pruning (its `decoding`)
   * narrowed to this beam, where it is narrower, and to this share of the
   * states for their cap's growth, where it is smaller; the cap's floor
   * (max_active) stays, and full decoding stays full. Pen-up keeps the
   * recognizer's own pruning, so that it gives recognize_stroke's answer.
   * Narrower than a finished stroke needs, because a stroke is read by
   * some twenty trackers of which only a few compete at any sample, and a
   * reading weighs whole gestures rather than one path: at 6 and 1/32
   * instead of 12 and 1/16 the figures at 50, 75 and 90 % of the path and
   * the calibration moved by single strokes and commits came earlier, for
   * a quarter less work per sample (docs/ACCURACY.md, docs/PERFORMANCE.md).
   * 0 or less, or not a number: the recognizer's own, as pen-up decodes. */
  double tracker_beam;
  double tracker_active_share;
  /* A commit also waits until, under the hypothesis that leads it, the
   * gesture is at least this likely against a free path over the same
   * angles, the two weighed evenly and the gesture's false-accept cost
   * (`log_costs`) on top. A stroke that is no gesture begins as some
   * gesture begins, and none, weighed as at pen-up, grows too slowly while
   * little is drawn to hold such a commit back: sets that know their
   * gestures' sizes committed on a quarter of the strokes that are no
   * gesture. The set's none weight, chosen for pen-up, is left out, so that
   * every kind of set needs the same evidence: at 0.95, 0.9 to 2.3 % of the
   * generated strokes of subjects 1-3 of docs/ACCURACY.md commit, against
   * 4 to 29 % without this test, and a fifth fewer real strokes commit
   * before pen-up. 0 (as options written before it have): no such test,
   * the earlier commits, bit for bit; 1, or outside 0 to 1: no commit
   * before pen-up, unless the recognizer has no none. */
  double commit_against_free_path;
};

/* The options measured in docs/ACCURACY.md. */
constexpr live_options default_live_options = {4.0, 24, 0.99725, 6.0, 1.0 / 32, 0.95};

/* ---- Live recognizer ---------------------------------------------------------- */

/* The tables of the live read-out of one gesture recognizer, which it
 * refers to (it must outlive them) and reads only. `angles` is the number
 * of angles per stroke the set's words were written for; `log_sizes[g]`
 * the log of gesture g's usual path length, NaN when unknown. Released
 * with free_live_recognizer. */
struct live_recognizer {
  gesture_recognizer rec;
  int angles;
  live_options options;
  double* offsets;         /* per state: what the read-out adds to its score */
  int* depths;             /* per state: symbols from the root */
  int* pair_first;         /* per state: its pairs are pair_first[k] .. pair_first[k+1]-1, */
                           /* by pair_rest, smallest first */
  int* pair_gesture;       /* a gesture with a word through the state */
  int* pair_rest;          /* the symbols of that gesture's shortest such word below it */
  double* log_sizes;       /* per gesture */
  bool sized;              /* whether any gesture's size is known */
  double* log_drawn;       /* per angle count of a tracker: the log of the share of the stroke */
                           /* it says is drawn */
  double none_offset;      /* what turns a background path's score into none's weight */
  double free_path_offset; /* the same without the none weight */
  double commit_log_odds;  /* the log odds of options.commit_against_free_path */
  bool sums_words;         /* whether two states at one depth carry words of one gesture */
};

/* Builds the live tables of `rec`, made with `options`, for strokes of
 * `angles` angles (the set's `angles`; 0 or less: default_set_angles).
 * `sizes` is null, for the sizes the set states (gesture_size), or holds
 * rec.num_gestures usual path lengths, as gesture_sizes gives them (0,
 * negative or not finite: unknown). */
live_recognizer make_live_recognizer(gesture_recognizer rec, gesture_options options, int angles,
                                     const double* sizes, live_options live);

/* Releases the tables of `rec` (not the gesture recognizer). */
void free_live_recognizer(live_recognizer rec);

/* ---- Readings ------------------------------------------------------------------ */

/* One stretch of the stroke read as one symbol of the leading word: the
 * samples first .. last (indices among the stroke's samples, counting the
 * skipped ones) were read as `symbol`. */
struct live_segment {
  char symbol;
  int first;
  int last;
};

/* What the stroke so far says, after one pointer sample or at pen-up.
 *
 * p[g], for g < num_gestures, is the probability that the finished stroke
 * will be gesture g, given the stroke so far; p[num_gestures] is the
 * probability of "not yet / none": 1 until the stroke gives a first angle,
 * then that of "none of these" (0 when the recognizer does not reject):
 * while drawing, the background path of travik_gesture.h against the
 * gestures under the hypothesis most favourable to them, its prior growing
 * with the share drawn; at pen-up, the finished stroke's (gesture_result's
 * `none`). They sum to 1. Measured on real strokes
 * (docs/ACCURACY.md), the best gesture's probability is calibrated: of the
 * events where it is p, about p are right.
 *
 * `best` is the gesture of the highest probability, -1 before the first
 * angle; at pen-up, -1 also when the stroke is none of these (as
 * recognize_stroke decides it). `commit` is -1 until the stroke
 * commits, then the gesture it committed to, for the rest of the stroke,
 * pen-up included: the toolkit judges that the rest of the stroke will not
 * change the answer and that the stroke is a gesture at all, so an
 * application may act on it. Measured on real strokes (docs/ACCURACY.md,
 * "Read while drawn"), no commit on the strokes of the set's gestures was
 * wrong, and about 1 % (at most 2.3 %) of the strokes that are no gesture
 * commit, where pen-up accepts 0.3 to 0.9 % of them; a gesture of a
 * higher false-accept cost commits later and more rarely. A stroke
 * commits at most once; one that has not committed before pen-up commits
 * to its pen-up answer (none when that is -1). `committed_at` is the sample of
 * commitment (-1 before).
 *
 * `segments` splits the stroke so far along the best path of the leading
 * hypothesis of `best`, in order; none while best is -1. `progress` is how
 * much of the stroke the leading hypothesis says is drawn (0 to about 1.1;
 * 1 at pen-up). `final` marks the pen-up reading, whose p, best and
 * segments are the finished-stroke answer of recognize_stroke at the
 * set's angles (p its probabilities, none included; segments its
 * labeling). Owned by the
 * stroke; valid until its next call. */
struct live_reading {
  int num_gestures;
  double* p;
  int best;
  int commit;
  int committed_at;
  double progress;
  bool final;
  int num_segments;
  live_segment* segments;
};

/* ---- A stroke being drawn -------------------------------------------------------- */

/* One tracker of the bank and its decoding. */
struct live_tracker {
  stroke_tracker tracker;
  beam_state decoder;
  double log_size;            /* the log of the stroke's path length it stands for */
  int count;                  /* angles so far */
  bool open;                  /* the hypothesis still holds */
  double free_fit;            /* sum over its angles of the best direction's log share */
  background_path background; /* the free path over its angles, for none */
  int* angle_sample;          /* the sample at which each angle was completed */
  double* weights;            /* per gesture: the log weight of its hypothesis, -inf for none */
  int* states;                /* per gesture: the state the weight was read from */
  int* reached;               /* the gestures whose weight is finite */
  int num_reached;            /* how many */
  double* shares;             /* per gesture: e^(weight - top_weight), 0 when negligible */
  double share_sum;           /* the sum of the shares */
  double gesture_odds;        /* the log odds of the gestures against none, -inf without none */
  double free_path_weight;    /* the log weight of the free path, without the none weight; */
                              /* -inf without none */
  double top_weight;          /* the largest weight */
  double scale;               /* its shares' factor in the latest reading, 0 left out */
};

/* The bank, the samples so far and the reading of one stroke. The fields
 * are bookkeeping; read only `reading`. Released with free_live_stroke. */
struct live_stroke {
  bool y_down;
  int num_trackers;
  live_tracker* trackers;
  int capacity; /* angles each tracker has room for */
  stroke_point* points;
  double* along; /* path length to each sample */
  int num_points;
  int point_capacity;
  double length;  /* path length so far */
  int last_valid; /* the last sample kept, -1 before one */
  double* final_angles;
  double* final_shares; /* the observation shares of final_angles, 9 per angle */
  beam_state final_decoder;
  double* mass;           /* scratch: per gesture */
  int sharpen_slots;      /* a power of two, at least one per gesture */
  double* sharpen_masses; /* per slot: the last mass sharpened there, 0 for none */
  double* sharpen_powers; /* its power */
  double* state_shares;   /* scratch: per state, the share of the gestures weighed at it */
  unsigned* state_stamps; /* the weighing each state's share is of */
  unsigned stamp;         /* the weighing under way */
  double* word_sums;      /* scratch: per gesture, the sum of its words in a tracker */
  int* word_depths;       /* scratch: per gesture, the depth they are summed at */
  live_reading reading;
};

/* A stroke with no samples yet, for samples in screen coordinates (y grows
 * downwards, flipped as stroke_tracker flips it) when `y_down`. */
live_stroke make_live_stroke(live_recognizer rec, bool y_down);

/* Releases every block of `stroke`. */
void free_live_stroke(live_stroke stroke);

/* Feeds one pointer sample; its time is not needed, since angles are taken
 * by path length. A sample with a coordinate that is not finite, or nearer
 * than a quarter of min_spacing (one pixel by default) to the last sample
 * kept, adds no length but is counted: the jitter of a pen at rest is not
 * read as directions. After a pen-up it begins a new stroke. Returns the
 * reading after the sample. */
const live_reading* add_live_point(live_recognizer rec, live_stroke* stroke, stroke_point point);

/* Ends the stroke (pen up): the finished stroke's reading, with `final`
 * set. Pen-up allocates the finished stroke's result for a moment. */
const live_reading* finish_live_stroke(live_recognizer rec, live_stroke* stroke);

#endif
