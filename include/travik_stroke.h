/* travik_stroke.h - pointer samples to observation angles.
 *
 * A stroke arrives as pointer samples (x, y) in some unit of length, pixels
 * as a rule. The recognizer wants one movement direction per observation,
 * and angles taken between raw neighbouring samples depend on how fast the
 * stroke was drawn and snap to multiples of 45 degrees on short steps. The
 * operations here resample the path by its length instead:
 *
 *   stroke_angles   a finished stroke: resampled to a fixed number of equally
 *                   spaced points, one angle between each two neighbours;
 *   stroke_tracker  a stroke being drawn: one angle each time the path has
 *                   advanced by a fixed distance, so that `update` can run
 *                   per pointer event.
 *
 * Angles are in radians, counter-clockwise from the positive x axis, as
 * `update` takes them. Screen coordinates, in which y grows downwards, are
 * flipped when `y_down` is set.
 *
 * Odd input: a sample with a coordinate that is NaN or infinite is skipped.
 * Repeated samples add no length, and a finished stroke passes over every
 * sample nearer than a hundredth of its size (the longer side of its
 * bounding box) to the last sample kept: a pen or finger at rest still
 * reports samples, and their jitter, summed as path, would read as
 * directions. No angle is ever taken from a zero-length
 * step: a stroke without length (one sample, or all samples at one place)
 * gives no angles. Huge coordinates are fine up to the largest double; only
 * the tracker, which cannot rescale what it has not seen, skips a sample
 * whose step from the last kept one overflows.
 *
 * Memory comes from malloc and goes back with free; an allocation failure
 * throws std::bad_alloc. No static state: trackers may be used from several
 * threads, each by one thread at a time.
 */
#ifndef TRAVIK_STROKE_H
#define TRAVIK_STROKE_H

/* ---- Samples ------------------------------------------------------------ */

/* One pointer sample. The time of the sample is not needed: resampling by
 * length makes the angles independent of drawing speed. */
struct stroke_point {
  double x;
  double y;
};

/* ---- Finished stroke ---------------------------------------------------- */

/* Resamples the path through points[0 .. num_points-1] to count+1 points
 * equally spaced along its length, the first and last samples included, and
 * writes to angles[0 .. count-1] the direction from each resampled point to
 * the next (y flipped first when `y_down`). Returns count, or 0 (writing
 * nothing) when count <= 0 or the path has no length. The angles do not
 * depend on the scale or position of the stroke, and a path that doubles
 * back exactly onto a resampled point takes the direction of the pen there
 * rather than an angle of a zero-length chord. `angles` has room for count
 * doubles. */
int stroke_angles(const stroke_point* points, int num_points, int count, bool y_down,
                  double* angles);

/* How far the stroke gets from where it began: the largest distance of a
 * sample from the first, 0 for a stroke without samples. Samples with a
 * coordinate that is not finite are skipped, as everywhere here. */
double stroke_reach(const stroke_point* points, int num_points);

/* Whether stroke_reach(points, num_points) < radius: every sample lies
 * less than `radius` from the first. It stops at the first that does not,
 * which for most strokes and a tap's radius comes early. */
bool stroke_within(const stroke_point* points, int num_points, double radius);

/* ---- Stroke being drawn ------------------------------------------------- */

/* Turns samples, one at a time, into angles: one each time the path has
 * advanced by `spacing` (same unit as the samples) along its length since
 * the last one, taken as the direction of the chord over that stretch. The
 * angles of the latest call are in angles[0 .. count-1], valid until the
 * next call on the tracker; the other fields are its bookkeeping. Owns
 * `angles`; released with free_stroke_tracker. */
struct stroke_tracker {
  double spacing;
  bool y_down;
  bool started;    /* a first valid sample has arrived */
  double anchor_x; /* where the stretch of the next angle began */
  double anchor_y;
  double last_x; /* the last valid sample, y already flipped */
  double last_y;
  double travelled; /* path length from the anchor to the last sample */
  double* angles;
  int count;
  int capacity;
};

/* A tracker with no samples yet. A spacing that is not a positive finite
 * number gives a tracker that never emits an angle. */
stroke_tracker make_stroke_tracker(double spacing, bool y_down);

/* Feeds one sample. Returns the number of angles it completed (also in
 * tracker->count), stored in tracker->angles; 0 for the first sample, a
 * skipped one, or a step that did not complete a stretch; more than 1 when
 * the step spans several stretches. A step spanning more than 65 536
 * stretches gives 65 536 angles, and the next stretch begins at the sample. */
int add_stroke_point(stroke_tracker* tracker, stroke_point point);

/* The length of the step from the tracker's last sample to `point`, as
 * add_stroke_point measures it (meaningless before a first sample or for
 * a point that is not finite, which add_stroke_point does not measure). */
double stroke_step(const stroke_tracker* tracker, stroke_point point);

/* Like add_stroke_point, but takes the step's length as stroke_step gives
 * it: trackers fed the same samples measure the same steps, so one
 * measurement serves them all. */
int add_stroke_step(stroke_tracker* tracker, stroke_point point, double step);

/* Ends the stroke: emits one last angle, over the stretch since the last
 * one, when that stretch is at least half the spacing long; returns 0 or 1
 * (also in tracker->count). The tracker then starts afresh, as made. */
int finish_stroke(stroke_tracker* tracker);

/* Releases the angle buffer of `tracker`. */
void free_stroke_tracker(stroke_tracker tracker);

#endif
