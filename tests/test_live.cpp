// Live recognition: readings per sample, the pen-up answer, commits,
// segments, strokes one after another, odd samples and gesture sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"
#include "travik_toolkit.h"

namespace {

using test_support::File;
using test_support::kInf;
using test_support::kNaN;
using test_support::kPi;
using test_support::same_double;
using test_support::stream_of;
using Points = std::vector<stroke_point>;

// Three gestures of 16 angles: down then right, right then down, and
// right then up; y grows upwards.
gesture_set three_gestures(double tap_radius = 0) {
  gesture_set set = make_gesture_set();
  set.tap_radius = tap_radius;
  add_gesture_word(&set, add_gesture(&set, "ell"), "DDDDDDRRRRRR", 1);
  add_gesture_word(&set, add_gesture(&set, "hook"), "RRRRRRDDDDDD", 1);
  add_gesture_word(&set, add_gesture(&set, "rise"), "RRRRRRUUUUUU", 1);
  set.angles = 16;
  return set;
}

// Samples every 2 units along straight legs from (0, 0), each leg a
// direction in degrees and a length.
Points legs(std::vector<std::pair<double, double>> parts, double scale = 1) {
  Points points{{0, 0}};
  for (const auto& [degrees, length] : parts) {
    const double a = degrees * kPi / 180;
    const int steps = static_cast<int>(length * scale / 2);
    const stroke_point from = points.back();
    for (int i = 1; i <= steps; ++i)
      points.push_back({from.x + 2 * i * std::cos(a), from.y + 2 * i * std::sin(a)});
  }
  return points;
}

const Points kEll = legs({{-90, 200}, {0, 200}});
const Points kHook = legs({{0, 200}, {-90, 200}});
const Points kRise = legs({{0, 200}, {90, 200}});

struct Live {
  explicit Live(gesture_set gestures, live_options options = default_live_options)
      : set(gestures), options(options) {}
  explicit Live(double tap_radius = 0) : Live(three_gestures(tap_radius)) {}
  gesture_set set;
  live_options options;
  gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  live_recognizer live =
      make_live_recognizer(rec, default_gesture_options, set.angles, nullptr, options);
  live_stroke stroke = make_live_stroke(live, false);
  ~Live() {
    free_live_stroke(stroke);
    free_live_recognizer(live);
    free_gesture_recognizer(rec);
    free_gesture_set(set);
  }
  const live_reading& add(stroke_point p) { return *add_live_point(live, &stroke, p); }
  const live_reading& finish() { return *finish_live_stroke(live, &stroke); }
};

double path_length(const Points& points) {
  double length = 0;
  for (size_t i = 1; i < points.size(); ++i)
    length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  return length;
}

// `stroke` with a pen at rest after sample `at`: 300 samples that jitter
// within 0.4 of it, to the right and above, so that the stroke's box stays
// the same when the sample is a corner.
Points with_rest(const Points& stroke, int at) {
  Points rested(stroke.begin(), stroke.begin() + at + 1);
  const stroke_point rest = stroke[at];
  for (int k = 0; k < 300; ++k)
    rested.push_back(
        {rest.x + 0.4 * std::fabs(std::cos(1.7 * k)), rest.y + 0.4 * std::fabs(std::sin(2.3 * k))});
  rested.insert(rested.end(), stroke.begin() + at + 1, stroke.end());
  return rested;
}

void expect_distribution(const live_reading& r) {
  double total = 0;
  for (int g = 0; g <= r.num_gestures; ++g) {
    EXPECT_GE(r.p[g], 0);
    EXPECT_LE(r.p[g], 1);
    total += r.p[g];
  }
  EXPECT_NEAR(total, 1, 1e-12);
}

TEST(LiveReading, EverySampleGivesADistributionAndTheFirstOneNotYet) {
  for (const Points* stroke : {&kEll, &kHook, &kRise}) {
    Live l;
    const live_reading& first = l.add((*stroke)[0]);
    EXPECT_EQ(first.p[first.num_gestures], 1);
    EXPECT_EQ(first.best, -1);
    EXPECT_EQ(first.num_segments, 0);
    for (size_t i = 1; i < stroke->size(); ++i) expect_distribution(l.add((*stroke)[i]));
    expect_distribution(l.finish());
  }
}

// Feeds `points` and returns the best gesture at the first sample at or
// past 90 % of their path.
int best_at_ninety(Live* l, const Points& points) {
  const double total = path_length(points);
  double along = 0;
  int best = -2;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) along += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    const live_reading& r = l->add(points[i]);
    if (best == -2 && along >= 0.9 * total) best = r.best;
  }
  return best;
}

// The answer of every scale: the gesture drawn leads at 90 % of the path,
// for strokes from the smallest the bank reads well to large ones.
TEST(LiveReading, DrawnGestureLeadsNearTheEndAtEveryScale) {
  struct Case {
    std::vector<std::pair<double, double>> parts;
    int gesture;
  };
  const Case cases[] = {
      {{{-90, 200}, {0, 200}}, 0}, {{{0, 200}, {-90, 200}}, 1}, {{{0, 200}, {90, 200}}, 2}};
  for (const Case& c : cases) {
    for (double scale : {0.4, 1.0, 6.0}) {
      Live l;
      EXPECT_EQ(best_at_ninety(&l, legs(c.parts, scale)), c.gesture)
          << "gesture " << c.gesture << " at scale " << scale;
      EXPECT_EQ(l.finish().best, c.gesture);
    }
  }
}

// Eight people's rises turn at different points, eight people's corners
// all alike: each word weighs 1, the corner's word 8. Read by its best
// prefix alone, the rise lost at 90 % of its path to the corner, whose
// word begins as a rise does (a v read as the start of an x); read over
// all its words it leads, as a rise of one word of weight 8 does.
TEST(LiveReading, GestureOfManyWordsWeighsThemAll) {
  for (bool spread : {false, true}) {
    gesture_set set = make_gesture_set();
    const int rise = add_gesture(&set, "rise");
    if (spread) {
      for (const char* word : {"RRRRRUUUUUUU", "RRRRRRUUUUUU", "RRRRRRRUUUUU", "RRRR9UUUUUUU",
                               "RRRRR9UUUUUU", "RRRRRR9UUUUU", "RRRRRRR9UUUU", "RRRRRRRRUUUU"})
        add_gesture_word(&set, rise, word, 1);
    } else {
      add_gesture_word(&set, rise, "RRRRRRUUUUUU", 8);
    }
    add_gesture_word(&set, add_gesture(&set, "corner"), "RRRRUUUULLLL", 8);
    set.angles = 16;
    Live l(set);
    EXPECT_EQ(best_at_ninety(&l, kRise), rise) << (spread ? "many words" : "one word");
  }
}

TEST(LiveReading, PenUpIsTheFinishedStrokeAnswer) {
  for (const Points* stroke : {&kEll, &kHook, &kRise}) {
    Live l;
    for (const stroke_point& p : *stroke) l.add(p);
    const live_reading& r = l.finish();
    const gesture_result expected =
        recognize_stroke(l.rec, stroke->data(), static_cast<int>(stroke->size()), 16, false, 0, 0);
    EXPECT_TRUE(r.final);
    EXPECT_EQ(r.best, expected.best);
    // The gestures' probabilities are their confidences times the chance
    // that the stroke is one of them at all.
    for (int i = 0; i < expected.count; ++i)
      EXPECT_TRUE(same_double((1 - expected.none) * expected.matches[i].confidence,
                              r.p[expected.matches[i].gesture]));
    EXPECT_TRUE(same_double(expected.none, r.p[r.num_gestures]));
    free_gesture_result(expected);
  }
}

TEST(LiveReading, CommitsAtMostOnceAndKeepsIt) {
  for (const Points* stroke : {&kEll, &kHook, &kRise}) {
    Live l;
    int commit = -1;
    int at = -1;
    for (const stroke_point& p : *stroke) {
      const live_reading& r = l.add(p);
      if (commit >= 0) {
        EXPECT_EQ(r.commit, commit);
        EXPECT_EQ(r.committed_at, at);
      }
      commit = r.commit;
      at = r.committed_at;
    }
    const live_reading& r = l.finish();
    if (commit >= 0) {
      EXPECT_EQ(r.commit, commit);
    }
    EXPECT_EQ(r.commit, commit >= 0 ? commit : r.best);
  }
}

// A tap never commits and is none at pen-up, though it is an exact ell.
TEST(LiveReading, TapIsNoneAndNeverCommits) {
  Live l(10);
  for (const stroke_point& p : kEll) EXPECT_EQ(l.add({p.x * 0.02, p.y * 0.02}).commit, -1);
  const live_reading& tap = l.finish();
  EXPECT_EQ(tap.best, -1);
  EXPECT_EQ(tap.commit, -1);
  EXPECT_EQ(tap.p[tap.num_gestures], 1);
  expect_distribution(tap);
  // The same ell drawn at full size is read as ever.
  for (const stroke_point& p : kEll) l.add(p);
  EXPECT_EQ(l.finish().best, 0);
}

gesture_set ell_only() {
  gesture_set set = make_gesture_set();
  add_gesture_word(&set, add_gesture(&set, "ell"), "DDDDDDRRRRRR", 1);
  set.angles = 16;
  return set;
}

// A stroke that begins as a gesture and goes on as none of the set's is
// none at pen-up, and must not commit before it. With one gesture its share
// among the gestures is whole from the first angle, while none, weighed as
// at pen-up, is weak until much is drawn.
TEST(LiveReading, StrokeThatOnlyBeginsAsAGestureDoesNotCommit) {
  for (const Points& stroke : {legs({{-90, 200}, {90, 200}}), legs({{-90, 200}, {180, 200}})}) {
    for (const double against_free_path : {0.0, default_live_options.commit_against_free_path}) {
      live_options options = default_live_options;
      options.commit_against_free_path = against_free_path;
      Live l(ell_only(), options);
      int commit = -1;
      for (const stroke_point& p : stroke) commit = l.add(p).commit;
      EXPECT_EQ(l.finish().best, -1);
      EXPECT_EQ(commit, against_free_path == 0 ? 0 : -1)
          << "against the free path at " << against_free_path;
    }
  }
}

// A gesture that stands out from the free path by its turns still commits
// before pen-up; one of a higher false-accept cost needs more evidence, so
// it commits later.
TEST(LiveReading, GestureDrawnCommitsBeforePenUpTheLaterTheCostlier) {
  const Points square = legs({{0, 150}, {-90, 150}, {180, 150}, {90, 150}});
  int earlier = -1;
  for (const double cost : {1.0, 3.0}) {
    gesture_set set = three_gestures();
    const int g = add_gesture(&set, "square");
    add_gesture_word(&set, g, "RRRDDDLLLUUU", 1);
    set_gesture_cost(&set, g, cost);
    Live l(set);
    int commit = -1;
    int at = -1;
    for (const stroke_point& p : square) {
      const live_reading& r = l.add(p);
      commit = r.commit;
      at = r.committed_at;
    }
    EXPECT_EQ(commit, g) << "cost " << cost;
    EXPECT_LT(at, static_cast<int>(square.size()) - 1) << "cost " << cost;
    EXPECT_GT(at, earlier) << "cost " << cost;
    earlier = at;
  }
}

// Runs of the segments' symbols, and their samples in order.
std::string read_segments(const live_reading& r, int num_samples) {
  std::string symbols;
  int next = 0;
  for (int i = 0; i < r.num_segments; ++i) {
    const live_segment& s = r.segments[i];
    EXPECT_LE(s.first, s.last);
    EXPECT_GE(s.first, next - 1) << "segments overlap";
    EXPECT_LT(s.last, num_samples);
    next = s.last;
    if (symbols.empty() || symbols.back() != s.symbol) symbols += s.symbol;
  }
  return symbols;
}

TEST(LiveReading, SegmentsFollowTheWordOverTheStroke) {
  struct Case {
    const Points* stroke;
    const char* word;
  };
  for (const Case& c : {Case{&kEll, "DR"}, Case{&kHook, "RD"}, Case{&kRise, "RU"}}) {
    Live l;
    const int n = static_cast<int>(c.stroke->size());
    for (int i = 0; i < n; ++i) {
      const live_reading& r = l.add((*c.stroke)[i]);
      if (i == n - 1) {
        EXPECT_EQ(read_segments(r, n), c.word);
      }
    }
    const live_reading& r = l.finish();
    EXPECT_EQ(read_segments(r, n), c.word);
    ASSERT_GT(r.num_segments, 0);
    EXPECT_EQ(r.segments[0].first, 0);
    EXPECT_EQ(r.segments[r.num_segments - 1].last, n - 1);
  }
}

// A pen at rest still reports samples. Those within a pixel of where it
// rests are no path: while drawn and at pen-up, the ell with a rest at its
// corner reads as the ell without one.
TEST(LiveReading, JitterOfAPenAtRestChangesNoReading) {
  const int corner = 100;  // kEll's first sample of its second leg
  const Points rested = with_rest(kEll, corner);
  Live plain;
  Live jittered;
  int j = 0;
  auto expect_same = [](const live_reading& a, const live_reading& b, int i) {
    ASSERT_EQ(a.best, b.best) << i;
    ASSERT_EQ(a.commit, b.commit) << i;
    for (int g = 0; g <= a.num_gestures; ++g) ASSERT_TRUE(same_double(a.p[g], b.p[g])) << i;
  };
  for (int i = 0; i < static_cast<int>(kEll.size()); ++i) {
    const live_reading& a = plain.add(kEll[i]);
    expect_same(a, jittered.add(rested[j]), j);
    ++j;
    // The rest after the corner leaves the corner's reading.
    for (; i == corner && j <= corner + 300; ++j) expect_same(a, jittered.add(rested[j]), j);
  }
  const int n = static_cast<int>(rested.size());
  ASSERT_EQ(j, n);
  expect_same(plain.finish(), jittered.finish(), n);
  EXPECT_EQ(read_segments(jittered.stroke.reading, n), "DR");
  EXPECT_EQ(jittered.stroke.reading.segments[jittered.stroke.reading.num_segments - 1].last, n - 1);
}

// A stroke after others must read as on a fresh stroke: the bank, the
// samples and the commit start afresh at the sample after pen-up.
TEST(LiveReading, StrokeAfterStrokeReadsAsAFreshOne) {
  Live reused;
  for (const stroke_point& p : kRise) reused.add(p);
  reused.finish();
  for (const stroke_point& p : kEll) reused.add(p);
  reused.finish();
  Live fresh;
  for (const stroke_point& p : kHook) {
    const live_reading& a = reused.add(p);
    const live_reading& b = fresh.add(p);
    ASSERT_EQ(a.best, b.best);
    ASSERT_EQ(a.commit, b.commit);
    ASSERT_EQ(a.num_segments, b.num_segments);
    for (int g = 0; g <= a.num_gestures; ++g) ASSERT_TRUE(same_double(a.p[g], b.p[g]));
  }
  EXPECT_EQ(reused.finish().best, fresh.finish().best);
}

TEST(LiveReading, OddSamplesGiveDistributionsAndNoStrokeGivesNone) {
  constexpr double huge = std::numeric_limits<double>::max();
  const Points odd[] = {
      {},
      {{5, 5}},
      {{5, 5}, {5, 5}, {5, 5}},
      {{kNaN, 0}, {0, kInf}, {-kInf, kNaN}},
      {{0, 0}, {huge, 0}, {huge, huge}, {-huge, -huge}},
      {{0, 0}, {kNaN, kNaN}, {100, 0}, {kInf, 0}, {100, -200}, {100, -200}},
  };
  for (const Points& points : odd) {
    Live l;
    for (const stroke_point& p : points) expect_distribution(l.add(p));
    const live_reading& r = l.finish();
    expect_distribution(r);
    if (points.size() < 4) {
      EXPECT_EQ(r.best, -1);
      EXPECT_EQ(r.p[r.num_gestures], 1);
      EXPECT_EQ(r.commit, -1);
    }
  }
  Live twice;
  twice.finish();
  EXPECT_EQ(twice.finish().best, -1);
}

// Sizes that are not positive finite numbers are unknown sizes, and odd
// options fall back: the readings are those without sizes, and a bank of
// one tracker still reads a stroke.
TEST(LiveReading, OddSizesAndOptionsFallBack) {
  gesture_set set = three_gestures();
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const double odd_sizes[] = {kNaN, kInf, -5};
  const live_options odd_options[] = {
      {kNaN, 24, 0.997, 6, 1.0 / 32, 0.95},
      {-1, 24, 0.997, 6, 1.0 / 32, 0.95},
      {4, 0, 0.997, 6, 1.0 / 32, 0.95},
  };
  live_recognizer plain =
      make_live_recognizer(rec, default_gesture_options, set.angles, nullptr, default_live_options);
  live_recognizer sized = make_live_recognizer(rec, default_gesture_options, set.angles, odd_sizes,
                                               default_live_options);
  live_stroke a = make_live_stroke(plain, false);
  live_stroke b = make_live_stroke(sized, false);
  for (const stroke_point& p : kHook) {
    const live_reading& x = *add_live_point(plain, &a, p);
    const live_reading& y = *add_live_point(sized, &b, p);
    for (int g = 0; g <= x.num_gestures; ++g) ASSERT_TRUE(same_double(x.p[g], y.p[g]));
  }
  free_live_stroke(a);
  free_live_stroke(b);
  free_live_recognizer(sized);
  free_live_recognizer(plain);
  for (const live_options& options : odd_options) {
    live_recognizer live =
        make_live_recognizer(rec, default_gesture_options, set.angles, nullptr, options);
    live_stroke stroke = make_live_stroke(live, false);
    int last = -2;
    for (const stroke_point& p : kHook) {
      const live_reading& r = *add_live_point(live, &stroke, p);
      expect_distribution(r);
      last = r.best;
    }
    EXPECT_EQ(last, 1) << "the bank read nothing while the stroke was drawn";
    EXPECT_EQ(finish_live_stroke(live, &stroke)->best, 1);
    free_live_stroke(stroke);
    free_live_recognizer(live);
  }
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

// Every reading before pen-up of `stroke`, its probabilities and progress
// in a row, with the recognizer decoding as `decoding` and the trackers
// narrowed by `tracker_beam` and `tracker_share`.
std::vector<double> readings_while_drawn(const Points& stroke, beam_options decoding,
                                         double tracker_beam, double tracker_share) {
  gesture_set set = three_gestures();
  gesture_options options = default_gesture_options;
  options.decoding = decoding;
  const gesture_recognizer rec = make_gesture_recognizer(set, options);
  live_options live_opts = default_live_options;
  live_opts.tracker_beam = tracker_beam;
  live_opts.tracker_active_share = tracker_share;
  const live_recognizer live = make_live_recognizer(rec, options, set.angles, nullptr, live_opts);
  live_stroke ls = make_live_stroke(live, false);
  std::vector<double> seen;
  for (const stroke_point& p : stroke) {
    const live_reading& r = *add_live_point(live, &ls, p);
    seen.insert(seen.end(), r.p, r.p + r.num_gestures + 1);
    seen.push_back(r.progress);
  }
  free_live_stroke(ls);
  free_live_recognizer(live);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
  return seen;
}

bool same_readings(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_double(a[i], b[i])) return false;
  return true;
}

// The trackers decode with the recognizer's pruning narrowed by the live
// options, never widened; 0 leaves the recognizer's own, and full decoding
// stays full. Each case's two ways read every sample the same, bit for
// bit; where the narrowing should matter, differently from the
// recognizer's pruning left as it is (so the wobbly stroke shows it).
TEST(LiveReading, TrackersPruneAsTheLiveOptionsNarrowTheRecognizers) {
  struct Way {
    beam_options decoding;
    double tracker_beam;
    double tracker_share;
  };
  struct Case {
    Way way;
    Way same_as;
    bool narrows;
  };
  // A cap of 4 and shares of all the states or a quarter of them, so that
  // the share binds on a small set.
  const beam_options capped = {true, 12, 4, 1};
  const beam_options quarter = {true, 12, 4, 0.25};
  const beam_options narrow = {true, 1, 128, 0};
  const beam_options wide = {true, 12, 128, 0};
  const Case cases[] = {
      {{default_beam_options, 0, 0}, {default_beam_options, 12, 1.0 / 16}, false},
      {{default_beam_options, 0, kNaN}, {default_beam_options, kNaN, -1}, false},
      {{wide, 1, 0}, {narrow, 0, 0}, true},
      {{capped, 0, 0.25}, {quarter, 0, 0}, true},
      {{narrow, 12, 0}, {narrow, 0, 0}, false},
      {{quarter, 0, 1}, {quarter, 0, 0}, false},
      {{full_beam_options, 1, 0.25}, {full_beam_options, 0, 0}, false},
  };
  const Points wobbly = legs({{-10, 60}, {10, 60}, {-10, 80}, {-80, 60}, {-100, 60}, {-80, 80}});
  for (const Case& c : cases) {
    const std::vector<double> seen =
        readings_while_drawn(wobbly, c.way.decoding, c.way.tracker_beam, c.way.tracker_share);
    const Way& other = c.same_as;
    EXPECT_TRUE(same_readings(seen, readings_while_drawn(wobbly, other.decoding, other.tracker_beam,
                                                         other.tracker_share)))
        << "beam " << c.way.decoding.beam << ", tracker beam " << c.way.tracker_beam;
    if (c.narrows) {
      EXPECT_FALSE(same_readings(seen, readings_while_drawn(wobbly, c.way.decoding, 0, 0)))
          << "beam " << c.way.decoding.beam << ", tracker beam " << c.way.tracker_beam;
    }
  }
}

TEST(GestureSizes, MedianPathLengthOfEachGesturesExamples) {
  const Points short_line = legs({{0, 100}});
  const Points long_line = legs({{0, 300}});
  const Points longer_line = legs({{0, 400}});
  // A pen at rest adds no length, as it adds none while drawn.
  const Points rested_line = with_rest(long_line, 75);
  const Points dot = {{1, 1}, {1, 1}};
  const gesture_example examples[] = {
      {"ell", short_line.data(), static_cast<int>(short_line.size())},
      {"ell", long_line.data(), static_cast<int>(long_line.size())},
      {"ell", longer_line.data(), static_cast<int>(longer_line.size())},
      {"hook", short_line.data(), static_cast<int>(short_line.size())},
      {"hook", rested_line.data(), static_cast<int>(rested_line.size())},
      {"rise", dot.data(), static_cast<int>(dot.size())},
      {nullptr, long_line.data(), static_cast<int>(long_line.size())},
  };
  gesture_set set = three_gestures();
  double* sizes = gesture_sizes(examples, 7, set);
  ASSERT_NE(sizes, nullptr);
  EXPECT_NEAR(sizes[0], 300, 1e-9);
  EXPECT_NEAR(sizes[1], 200, 1e-9);
  EXPECT_EQ(sizes[2], 0);
  std::free(sizes);
  free_gesture_set(set);
  gesture_set empty = make_gesture_set();
  EXPECT_EQ(gesture_sizes(examples, 7, empty), nullptr);
}

// The readings before pen-up of `stroke` by a live reading of `set` with
// `sizes` (null: those the set states).
std::vector<double> sized_readings(const gesture_set& set, const double* sizes,
                                   const Points& stroke) {
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const live_recognizer live =
      make_live_recognizer(rec, default_gesture_options, set.angles, sizes, default_live_options);
  live_stroke ls = make_live_stroke(live, false);
  std::vector<double> seen;
  for (const stroke_point& p : stroke) {
    const live_reading& r = *add_live_point(live, &ls, p);
    seen.insert(seen.end(), r.p, r.p + r.num_gestures + 1);
  }
  free_live_stroke(ls);
  free_live_recognizer(live);
  free_gesture_recognizer(rec);
  return seen;
}

// A learned set states its gestures' sizes, and its file carries them: the
// set read back is read while drawn as the learned one with its examples'
// sizes, which a set without sizes is not.
TEST(GestureSizes, LearnedSetsFileCarriesThemToTheLiveReading) {
  const Points small_ell = legs({{-90, 200}, {0, 200}}, 0.5);
  const Points large_hook = legs({{0, 200}, {-90, 200}}, 1.5);
  const gesture_example examples[] = {
      {"ell", kEll.data(), static_cast<int>(kEll.size())},
      {"ell", small_ell.data(), static_cast<int>(small_ell.size())},
      {"hook", kHook.data(), static_cast<int>(kHook.size())},
      {"hook", large_hook.data(), static_cast<int>(large_hook.size())},
      {"rise", kRise.data(), static_cast<int>(kRise.size())},
  };
  const gesture_set learned =
      learn_gesture_set(examples, 5, learn_options{16, 1, false, 0, 0.875, 0});
  double* sizes = gesture_sizes(examples, 5, learned);
  const File file = stream_of("");
  ASSERT_TRUE(write_gesture_set(file.get(), learned));
  std::rewind(file.get());
  gesture_set back{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(file.get(), &back, &error)) << error.message;
  for (int g = 0; g < learned.num_gestures; ++g) EXPECT_EQ(gesture_size(back, g), sizes[g]);
  const double unknown[] = {0, 0, 0};
  const Points drawn = legs({{0, 120}, {-90, 140}});
  const std::vector<double> read = sized_readings(back, nullptr, drawn);
  EXPECT_TRUE(same_readings(read, sized_readings(learned, sizes, drawn)));
  EXPECT_FALSE(same_readings(read, sized_readings(back, unknown, drawn)));
  free_gesture_set(back);
  std::free(sizes);
  free_gesture_set(learned);
}

}  // namespace
