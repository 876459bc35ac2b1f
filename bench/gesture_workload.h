// Workloads of the gesture benchmarks, shared by the native benchmark and
// the WebAssembly timing program: the shared strokes split as `evaluate`
// splits them, learned sets beside Protractor with the same templates, and
// the live path of a pointer stroke with the read-outs a page shows.
#ifndef TRAVIK_BENCH_GESTURE_WORKLOAD_H
#define TRAVIK_BENCH_GESTURE_WORKLOAD_H

#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "splits.h"
#include "stroke_file.h"
#include "template_matchers.h"
#include "travik_gesture.h"
#include "travik_live.h"

namespace travik_bench {

// Training examples per gesture of the learned sets, and the gestures of
// the seeded live sets.
constexpr int learned_examples[] = {1, 3, 9};
constexpr int synthetic_sizes[] = {1000, 10000};

// The strokes of a stroke file, grouped by subject and speed.
struct StrokeData {
  std::vector<stroke> strokes;
  labelled_strokes labelled;
};

// Reads `path`; false when it cannot be opened.
bool load_strokes(const char* path, StrokeData* data);

// One split of one group: a set learned from `examples` strokes of each
// gesture, decoded pruned and in full, Protractor with the same strokes as
// templates, and the test strokes (one per gesture).
struct Trial {
  gesture_recognizer pruned{};
  gesture_recognizer full{};
  template_matcher protractor = make_template_matcher(template_method::protractor);
  std::vector<const stroke*> tests;
  Trial() = default;
  Trial(const Trial&) = delete;
  Trial& operator=(const Trial&) = delete;
  ~Trial();
};

// The trials of one split (seed 1) of every group.
std::vector<std::unique_ptr<Trial>> make_trials(const StrokeData& data, int examples);

// A gesture recognizer and pointer strokes to follow live.
struct LiveSet {
  std::string name;
  gesture_recognizer rec{};
  int angles = 0;  // the set's angles per stroke
  std::vector<std::vector<stroke_point>> strokes;
  LiveSet() = default;
  LiveSet(const LiveSet&) = delete;
  LiveSet& operator=(const LiveSet&) = delete;
  ~LiveSet();
  long events() const;
};

// The hand-written set at `path`, on every 20th of `strokes`.
std::unique_ptr<LiveSet> hand_written_live(const char* path, const std::vector<stroke>& strokes);

// The set learned from `examples` strokes of each gesture of the first
// group, on every stroke of that group.
std::unique_ptr<LiveSet> learned_live(const StrokeData& data, int examples);

// `gestures` gestures of one word each, the seeded dictionary of
// workload.h, on 20 pointer strokes that write words of it: 40 pixels per
// symbol, a sample every 3 pixels with half a pixel of noise.
std::unique_ptr<LiveSet> synthetic_live(int gestures);

// The live sets of the benchmarks: the hand-written set at `set_path` on
// every 20th of `strokes`, with `data` the set learned from 9 examples of
// each gesture, and the seeded sets of synthetic_sizes; a set that cannot
// be made is left out.
std::vector<std::unique_ptr<LiveSet>> live_sets(const char* set_path,
                                                const std::vector<stroke>& strokes,
                                                const StrokeData* data);

// The live path of a page, with the pruned search: per pointer sample the
// tracker (at follow's default spacing), one decoding step per angle,
// and, when an angle was added, the best labeling so far and the gestures
// reachable within follow's default margin. Allocates nothing per event
// once warm.
class LiveDecoder {
 public:
  explicit LiveDecoder(const gesture_recognizer& rec);
  LiveDecoder(const LiveDecoder&) = delete;
  LiveDecoder& operator=(const LiveDecoder&) = delete;
  ~LiveDecoder();
  // Follows one stroke; returns a checksum of the read-outs.
  long follow(const std::vector<stroke_point>& points);

 private:
  const gesture_recognizer& rec_;
  beam_state state_;
  stroke_tracker tracker_;
  std::vector<gesture_hint> hints_;
};

// The live session of travik_live.h on a set: per pointer sample the
// bank's decoding and its reading (distribution, commit, segments), and the
// pen-up reading at the end of each stroke.
class LiveSession {
 public:
  LiveSession(const gesture_recognizer& rec, int angles);
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;
  ~LiveSession();
  // Follows one stroke and lifts the pen; returns a checksum of the readings.
  long follow(const std::vector<stroke_point>& points);

 private:
  live_recognizer live_;
  live_stroke stroke_;
};

// The same page path with the lean decoder, as the page did before the
// pruned search: every event reads the labeling and the hints out anew.
long follow_with_lean(const gesture_recognizer& rec, const std::vector<stroke_point>& points);

}  // namespace travik_bench

#endif
