#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_support.h"
#include "travik_stroke.h"

namespace {

using test_support::kInf;
using test_support::kNaN;
using test_support::kPi;

using Points = std::vector<stroke_point>;

// stroke_angles into a vector; entries past the returned count keep a
// sentinel, so a call that writes more than it reports shows.
std::vector<double> resample(const Points& points, int count, bool y_down = false,
                             int* returned = nullptr) {
  std::vector<double> angles(count > 0 ? count : 1, 99.0);
  const int n =
      stroke_angles(points.data(), static_cast<int>(points.size()), count, y_down, angles.data());
  if (returned != nullptr) *returned = n;
  for (int i = n; i < static_cast<int>(angles.size()); ++i) EXPECT_EQ(angles[i], 99.0) << i;
  angles.resize(n);
  return angles;
}

// Feeds every point to a fresh tracker, then finishes; all angles in order.
std::vector<double> track(const Points& points, double spacing, bool y_down = false) {
  stroke_tracker tracker = make_stroke_tracker(spacing, y_down);
  std::vector<double> angles;
  for (const stroke_point& p : points) {
    const int n = add_stroke_point(&tracker, p);
    EXPECT_EQ(n, tracker.count);
    angles.insert(angles.end(), tracker.angles, tracker.angles + n);
  }
  const int n = finish_stroke(&tracker);
  angles.insert(angles.end(), tracker.angles, tracker.angles + n);
  free_stroke_tracker(tracker);
  return angles;
}

// ---- Finished stroke ----------------------------------------------------------

TEST(StrokeAngles, EqualSpacingAlongThePathWhateverTheSampling) {
  // Right 10, then up 10, sampled at the corners only and at 13 uneven
  // points: the resampled points fall on multiples of 5 along the path.
  const Points corners{{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(resample(corners, 4), (std::vector<double>{0, 0, kPi / 2, kPi / 2}));
  const Points dense{{0, 0},    {0.5, 0}, {1, 0},  {4, 0},     {7.5, 0},  {10, 0}, {10, 1},
                     {10, 1.5}, {10, 6},  {10, 7}, {10, 9.25}, {10, 9.5}, {10, 10}};
  const std::vector<double> angles = resample(dense, 4);
  ASSERT_EQ(angles.size(), 4u);
  const double expected[] = {0, 0, kPi / 2, kPi / 2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(angles[i], expected[i], 1e-12) << i;
}

TEST(StrokeAngles, ChordAcrossACornerPointsBetweenTheSides) {
  // Right 3, up 3 in one angle: the chord runs from (0,0) to (3,3).
  EXPECT_EQ(resample({{0, 0}, {3, 0}, {3, 3}}, 1), std::vector<double>{std::atan2(3.0, 3.0)});
}

TEST(StrokeAngles, ScreenCoordinatesFlipY) {
  const Points down_the_screen{{5, 10}, {5, 20}};
  EXPECT_EQ(resample(down_the_screen, 2, true), (std::vector<double>{-kPi / 2, -kPi / 2}));
  EXPECT_EQ(resample(down_the_screen, 2, false), (std::vector<double>{kPi / 2, kPi / 2}));
}

TEST(StrokeAngles, ScaleAndPositionDoNotMatter) {
  // The same zigzag small, huge (near the largest double) and tiny.
  const Points shape{{0, 0}, {1, 2}, {3, 1}, {4, 4}, {2, 5}};
  const std::vector<double> reference = resample(shape, 9);
  ASSERT_EQ(reference.size(), 9u);
  for (double scale : {1e300, 1.7e308 / 8, 1e-300}) {
    Points scaled;
    for (const stroke_point& p : shape) scaled.push_back({p.x * scale - scale, p.y * scale});
    const std::vector<double> angles = resample(scaled, 9);
    ASSERT_EQ(angles.size(), 9u) << scale;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(angles[i], reference[i], 1e-9) << scale << " " << i;
  }
}

TEST(StrokeAngles, RepeatedAndNonFinitePointsAreSkipped) {
  const Points clean{{0, 0}, {4, 0}, {4, 3}, {8, 3}};
  const std::vector<double> reference = resample(clean, 6);
  const Points noisy{{kNaN, 1}, {0, 0}, {0, 0}, {4, 0}, {kInf, 0}, {4, 0},      {4, -kInf},
                     {4, 3},    {4, 3}, {4, 3}, {8, 3}, {8, 3},    {kNaN, kNaN}};
  EXPECT_EQ(resample(noisy, 6), reference);
}

TEST(StrokeAngles, JitterOfAPenAtRestIsNoPath) {
  // Down 100 and right 100, a sample every 2 units, and at the corner a pen
  // at rest: 300 samples that jitter by 0.4, under a hundredth of the
  // stroke's size. They add no path. Jitter of 3 units is movement again.
  Points drawn;
  for (int i = 0; i <= 50; ++i) drawn.push_back({0, -2.0 * i});
  for (int i = 1; i <= 50; ++i) drawn.push_back({2.0 * i, -100});
  const std::vector<double> reference = resample(drawn, 32);
  for (double jitter : {0.4, 3.0}) {
    Points rested(drawn.begin(), drawn.begin() + 51);
    // Inside the corner, so that the stroke's box stays the same.
    for (int k = 0; k < 300; ++k)
      rested.push_back(
          {jitter * std::fabs(std::cos(1.7 * k)), -100 + jitter * std::fabs(std::sin(2.3 * k))});
    rested.insert(rested.end(), drawn.begin() + 51, drawn.end());
    if (jitter < 1)
      EXPECT_EQ(resample(rested, 32), reference);
    else
      EXPECT_NE(resample(rested, 32), reference);
  }
}

TEST(StrokeReach, FarthestSampleFromTheFirstFiniteOne) {
  struct Case {
    const char* name;
    Points points;
    double reach;
  };
  const Case cases[] = {
      {"no samples", {}, 0},
      {"one sample", {{3, 4}}, 0},
      {"out and back", {{1, 1}, {4, 5}, {1, 1}}, 5},
      {"odd samples skipped", {{kNaN, 0}, {1, 1}, {kInf, 9}, {4, 5}, {1, -kInf}}, 5},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.points.size());
    EXPECT_EQ(stroke_reach(c.points.data(), n), c.reach) << c.name;
    // The early-stopping test agrees with the reach at, around and beyond it.
    for (const double radius : {c.reach, c.reach + 1e-9, c.reach - 1e-9, 0.0, -1.0, 1e300, kNaN})
      EXPECT_EQ(stroke_within(c.points.data(), n, radius), c.reach < radius)
          << c.name << " " << radius;
  }
}

TEST(StrokeAngles, NoLengthGivesNoAngles) {
  struct Case {
    const char* name;
    Points points;
    int count;
  };
  const Case cases[] = {
      {"no points", {}, 5},
      {"one point", {{3, 4}}, 5},
      {"one point repeated", {{3, 4}, {3, 4}, {3, 4}}, 5},
      {"one finite point", {{3, 4}, {kNaN, 0}, {0, kInf}}, 5},
      {"all non-finite", {{kNaN, 0}, {kInf, 1}, {-kInf, 2}}, 5},
      {"count 0", {{0, 0}, {1, 0}}, 0},
      {"count negative", {{0, 0}, {1, 0}}, -3},
  };
  for (const Case& c : cases) {
    int returned = -1;
    EXPECT_TRUE(resample(c.points, c.count, false, &returned).empty()) << c.name;
    EXPECT_EQ(returned, 0) << c.name;
  }
}

TEST(StrokeAngles, PathBackOntoItselfTakesThePensDirection) {
  // Round a 4-3-5 triangle back to the start in one angle: the chord has no
  // length, and halfway along (6 of 12) the pen is going up.
  EXPECT_EQ(resample({{0, 0}, {4, 0}, {4, 3}, {0, 0}}, 1), std::vector<double>{kPi / 2});
  // Out and straight back: two chords, right then left.
  EXPECT_EQ(resample({{0, 0}, {10, 0}, {0, 0}}, 2), (std::vector<double>{0, kPi}));
}

TEST(StrokeAngles, ManyAnglesFromFewPointsStayFinite) {
  const std::vector<double> angles = resample({{0, 0}, {1, 1}, {2, 0}}, 1000);
  ASSERT_EQ(angles.size(), 1000u);
  for (int i = 0; i < 500; ++i) EXPECT_NEAR(angles[i], kPi / 4, 1e-9) << i;
  for (int i = 500; i < 1000; ++i) EXPECT_NEAR(angles[i], -kPi / 4, 1e-9) << i;
}

// ---- Stroke being drawn ---------------------------------------------------------

TEST(StrokeTracker, OneAngleEachSpacingOfPath) {
  // Right 10 and up 10 at the corners only: each step spans two stretches
  // of 5, emitted by the sample that completes them.
  stroke_tracker tracker = make_stroke_tracker(5, false);
  EXPECT_EQ(add_stroke_point(&tracker, {0, 0}), 0);
  ASSERT_EQ(add_stroke_point(&tracker, {10, 0}), 2);
  EXPECT_EQ(tracker.angles[0], 0);
  EXPECT_EQ(tracker.angles[1], 0);
  ASSERT_EQ(add_stroke_point(&tracker, {10, 10}), 2);
  EXPECT_EQ(tracker.angles[0], kPi / 2);
  EXPECT_EQ(tracker.angles[1], kPi / 2);
  EXPECT_EQ(finish_stroke(&tracker), 0);
  free_stroke_tracker(tracker);
}

TEST(StrokeTracker, StretchesCarryOverSmallSteps) {
  // Steps of 1 with spacing 2.5: angles at path lengths 2.5, 5 and 7.5,
  // from the samples at 3, 5 and 8.
  stroke_tracker tracker = make_stroke_tracker(2.5, false);
  std::vector<int> emitted;
  for (int x = 0; x <= 9; ++x) emitted.push_back(add_stroke_point(&tracker, {double(x), 0}));
  EXPECT_EQ(emitted, (std::vector<int>{0, 0, 0, 1, 0, 1, 0, 0, 1, 0}));
  free_stroke_tracker(tracker);
}

TEST(StrokeTracker, ChordAcrossACorner) {
  // Right 3, up 4: the stretch of 5 ends at the corner's far side, (3, 2).
  EXPECT_EQ(track({{0, 0}, {3, 0}, {3, 4}}, 5), std::vector<double>{std::atan2(2.0, 3.0)});
}

TEST(StrokeTracker, FinishEmitsALastStretchOfHalfTheSpacing) {
  struct Case {
    double end;
    size_t angles;
  };
  // Spacing 4: a stretch of 2 or more left over at the end gives one more.
  const Case cases[] = {{1.9, 0}, {2, 1}, {3.9, 1}, {4, 1}, {5.9, 1}, {6, 2}, {9.99, 2}};
  for (const Case& c : cases) EXPECT_EQ(track({{0, 0}, {c.end, 0}}, 4).size(), c.angles) << c.end;
}

TEST(StrokeTracker, FinishStartsAfresh) {
  stroke_tracker tracker = make_stroke_tracker(1, false);
  add_stroke_point(&tracker, {0, 0});
  EXPECT_EQ(add_stroke_point(&tracker, {0, 3}), 3);
  EXPECT_EQ(finish_stroke(&tracker), 0);
  // The next sample begins a new stroke: it emits nothing, and the step from
  // (0, 3) is never taken.
  EXPECT_EQ(add_stroke_point(&tracker, {100, 100}), 0);
  ASSERT_EQ(add_stroke_point(&tracker, {99, 100}), 1);
  EXPECT_EQ(tracker.angles[0], kPi);
  free_stroke_tracker(tracker);
}

TEST(StrokeTracker, ScreenCoordinatesFlipY) {
  EXPECT_EQ(track({{0, 0}, {0, 2}}, 1, true), (std::vector<double>{-kPi / 2, -kPi / 2}));
  EXPECT_EQ(track({{0, 0}, {0, 2}}, 1, false), (std::vector<double>{kPi / 2, kPi / 2}));
}

TEST(StrokeTracker, OddSamplesAddNothing) {
  const std::vector<double> reference = track({{0, 0}, {2, 0}, {2, 2}}, 1);
  // Repeats, NaN and infinite samples, and a step whose length overflows.
  const std::vector<double> noisy =
      track({{0, 0}, {0, 0}, {kNaN, 5}, {2, 0}, {2, kInf}, {-1.5e308, 1.5e308}, {2, 0}, {2, 2}}, 1);
  EXPECT_EQ(noisy, reference);
  // A first sample that is not finite does not start the stroke.
  EXPECT_EQ(track({{kNaN, 0}, {0, 0}, {2, 0}, {2, 2}}, 1), reference);
}

TEST(StrokeTracker, TrackersFedTheSameSamplesShareOneStep) {
  // The live bank measures each step once, on one of its trackers, for all
  // of them: every tracker must emit exactly what it would alone, odd
  // samples and screen coordinates included.
  const Points points{{0, 0},   {0, 0}, {3, 1}, {kNaN, 5}, {7, -2}, {9, 10}, {-1.5e308, 1e308},
                      {2, 2.5}, {2, 9}};
  const double spacings[] = {1, 2.5, 7};
  std::vector<stroke_tracker> trackers;
  for (double spacing : spacings) trackers.push_back(make_stroke_tracker(spacing, true));
  std::vector<std::vector<double>> angles(trackers.size());
  for (const stroke_point& p : points) {
    const double step = stroke_step(&trackers.back(), p);
    for (size_t j = 0; j < trackers.size(); ++j) {
      const int n = add_stroke_step(&trackers[j], p, step);
      angles[j].insert(angles[j].end(), trackers[j].angles, trackers[j].angles + n);
    }
  }
  for (size_t j = 0; j < trackers.size(); ++j) {
    const int n = finish_stroke(&trackers[j]);
    angles[j].insert(angles[j].end(), trackers[j].angles, trackers[j].angles + n);
    EXPECT_EQ(angles[j], track(points, spacings[j], true)) << spacings[j];
    free_stroke_tracker(trackers[j]);
  }
}

TEST(StrokeTracker, SpacingThatIsNoPositiveNumberNeverEmits) {
  for (double spacing : {0.0, -1.0, kNaN, kInf, -kInf})
    EXPECT_TRUE(track({{0, 0}, {5, 0}, {5, 5}, {100, 100}}, spacing).empty()) << spacing;
}

TEST(StrokeTracker, AWildJumpIsCapped) {
  // A jump of a million spacings emits the documented 65 536 angles, and the
  // stroke goes on from the far sample.
  stroke_tracker tracker = make_stroke_tracker(1, false);
  add_stroke_point(&tracker, {0, 0});
  ASSERT_EQ(add_stroke_point(&tracker, {1e6, 0}), 65536);
  for (int i = 0; i < tracker.count; ++i) ASSERT_EQ(tracker.angles[i], 0) << i;
  ASSERT_EQ(add_stroke_point(&tracker, {1e6, 1}), 1);
  EXPECT_EQ(tracker.angles[0], kPi / 2);
  free_stroke_tracker(tracker);
}

}  // namespace
