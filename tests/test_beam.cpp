#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "travik_beam.h"
#include "travik_lean.h"
#include "travik_observation.h"

namespace {

using namespace test_support;

// Words over the directions and `*`, sharing prefixes often, with weights
// that are mostly plain and now and then zero, huge or not a number.
Words random_words(Random& r) {
  constexpr char alphabet[] = "R9U7L1D3*";
  const double weights[] = {1.0, 0.5, 0.25, 3.0, 0.0, 1e-300, 1e300, kNaN};
  Words words;
  const int count = 1 + static_cast<int>(r.below(20));
  for (int w = 0; w < count; ++w) {
    std::string word = words.empty() || r.below(2) == 0 ? "" : words[r.below(w)].first;
    word = word.substr(0, r.below(static_cast<uint32_t>(word.size()) + 1));
    const int extra = 1 + static_cast<int>(r.below(8));
    for (int c = 0; c < extra; ++c) word += alphabet[r.below(9)];
    words.emplace_back(word, r.below(5) == 0 ? weights[r.below(8)] : weights[0]);
  }
  return words;
}

// Angles mostly in a few turns either side, now and then one that is not
// finite when `poisoned`.
double random_angle(Random& r, bool poisoned) {
  const double special[] = {0.0, kPi, -kTwoPi, 1e300, kNaN, kInf};
  if (r.below(50) == 0) return special[r.below(poisoned ? 6 : 4)];
  return r.uniform(-10, 10);
}

struct Decoders {
  recognizer rec;
  lean_model lean;
  beam_model beam;
  explicit Decoders(const Words& words)
      : rec(make_rec(words)), lean(make_lean_model(rec)), beam(make_beam_model(lean)) {}
  ~Decoders() {
    free_beam_model(beam);
    free_lean_model(lean);
    free_recognizer(rec);
  }
};

bool reached(double score) { return score > -1e9; }

// Every state a path reached in `lean` is active in `beam` with the same
// score bit for bit; every other state is not active.
::testing::AssertionResult same_reached(const lean_state& lean, const beam_state& beam) {
  if (lean.len != beam.len) return ::testing::AssertionFailure() << "len " << beam.len;
  int count = 0;
  for (int k = 0; k < lean.num_states; ++k) {
    if (!reached(lean.scores[k])) {
      if (beam.scores[k] != -HUGE_VAL)
        return ::testing::AssertionFailure() << "state " << k << " is active, unreached";
      continue;
    }
    ++count;
    if (!same_double(lean.scores[k], beam.scores[k]))
      return ::testing::AssertionFailure()
             << "state " << k << ": " << SameBits(lean.scores[k], beam.scores[k]).message();
  }
  if (count != beam.num_active)
    return ::testing::AssertionFailure() << beam.num_active << " active, " << count << " reached";
  return ::testing::AssertionSuccess();
}

// Pruning off: the lean decoder's scores and labelings after every step and
// at the final read-out, on random dictionaries and strokes (not-a-number
// weights and angles among them), also after a reset.
TEST(BeamSearch, UnprunedGivesTheLeanDecodersScoresAndLabelings) {
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    Random r(seed);
    const Words words = random_words(r);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Decoders d(words);
    beam_state beam = init_beam_state(d.beam, full_beam_options, true);
    for (int round = 0; round < 2; ++round) {
      lean_state lean = init_lean_state(d.lean);
      const int steps = static_cast<int>(r.below(120));
      for (int step = 0; step < steps; ++step) {
        const double angle = random_angle(r, seed % 4 == 0);
        update(d.lean, &lean, angle);
        beam_update(d.beam, &beam, angle);
        ASSERT_TRUE(same_reached(lean, beam)) << "step " << step;
        char* expected = get_best_sofar_labeling(d.lean, &lean);
        EXPECT_STREQ(beam_labeling(d.beam, &beam), expected) << "step " << step;
        std::free(expected);
      }
      char* expected = get_best_final_labeling(d.lean, &lean);
      char* actual = beam_final_labeling(d.beam, &beam);
      EXPECT_STREQ(actual, expected);
      EXPECT_TRUE(same_reached(lean, beam));
      std::free(expected);
      std::free(actual);
      free_lean_state(lean);
      reset_beam_state(&beam);
    }
    free_beam_state(beam);
  }
}

// The best-state rule of the lean decoder: ties keep the lower id.
TEST(BeamSearch, BestStateTiesKeepTheLowerId) {
  const Decoders d({{"RU", 1.0}, {"RD", 1.0}});
  beam_state beam = init_beam_state(d.beam, full_beam_options, true);
  // At angle 0 the two second symbols U and D score alike.
  for (int t = 0; t < 3; ++t) beam_update(d.beam, &beam, 0.0);
  lean_state lean = init_lean_state(d.lean);
  for (int t = 0; t < 3; ++t) update(d.lean, &lean, 0.0);
  char* expected = get_best_sofar_labeling(d.lean, &lean);
  EXPECT_STREQ(beam_labeling(d.beam, &beam), expected);
  std::free(expected);
  free_lean_state(lean);
  free_beam_state(beam);
}

// After every step no active state's merit is more than the beam, widened
// by the priors' spread, below the best and there are at most max_active of them, or the share of
// the states when that is more.
TEST(BeamSearch, PruningKeepsTheBestStatesWithinTheBeam) {
  const beam_options cases[] = {{true, 3.0, 0, 0}, {true, 1e9, 5, 0},    {true, 6.0, 12, 0},
                                {true, 0.0, 1, 0}, {true, 1e9, 5, 0.25}, {true, 1e9, 40, 0.01}};
  for (const beam_options& options : cases) {
    SCOPED_TRACE("beam " + std::to_string(options.beam) + ", at most " +
                 std::to_string(options.max_active));
    Random r(7);
    const Decoders d(random_words(r));
    beam_state beam = init_beam_state(d.beam, options, false);
    for (int step = 0; step < 60; ++step) {
      beam_update(d.beam, &beam, r.uniform(-4, 4));
      double best = -HUGE_VAL;
      double worst = HUGE_VAL;
      for (int a = 0; a < beam.num_active; ++a) {
        const int k = beam.active[a];
        const double merit = beam.scores[k] + d.beam.nodes[k].advance_credit;
        best = std::max(best, merit);
        worst = std::min(worst, merit);
      }
      ASSERT_GT(beam.num_active, 0);
      if (options.max_active > 0) {
        const int share = static_cast<int>(std::ceil(options.active_share * beam.num_states));
        ASSERT_LE(beam.num_active, std::max(options.max_active, share));
      }
      ASSERT_GE(worst, best - (options.beam + d.beam.prior_spread));
      int active_states = 0;
      for (int k = 0; k < beam.num_states; ++k) active_states += beam.scores[k] != -HUGE_VAL;
      ASSERT_EQ(active_states, beam.num_active);
    }
    free_beam_state(beam);
  }
}

// The cap keeps exactly the max_active highest merits of the states the
// beam alone keeps, ties going to the earlier found: two searches stepped
// alike, the last step with and without the cap. Guards the ranking of the
// merits by bins, which must give the same cut as ranking them all.
TEST(BeamSearch, CapKeepsTheHighestMeritsOfTheBeam) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Random r(seed);
    const Decoders d(random_words(r));
    const beam_options beam_only = {true, seed % 2 == 0 ? 8.0 : 1e9, 0, 0};
    beam_options capped = beam_only;
    capped.max_active = 1 + static_cast<int>(r.below(12));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", at most " + std::to_string(capped.max_active));
    beam_state wide = init_beam_state(d.beam, beam_only, false);
    beam_state narrow = init_beam_state(d.beam, beam_only, false);
    const int steps = 1 + static_cast<int>(r.below(20));
    for (int step = 0; step < steps; ++step) {
      const double angle = r.uniform(-4, 4);
      narrow.options = step + 1 == steps ? capped : beam_only;
      beam_update(d.beam, &wide, angle);
      beam_update(d.beam, &narrow, angle);
    }
    std::vector<int> expected(wide.active, wide.active + wide.num_active);
    const auto merit = [&](int k) { return wide.scores[k] + d.beam.nodes[k].advance_credit; };
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return merit(a) > merit(b); });
    if (static_cast<int>(expected.size()) > capped.max_active) expected.resize(capped.max_active);
    std::vector<int> kept(narrow.active, narrow.active + narrow.num_active);
    std::sort(expected.begin(), expected.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, expected);
    for (int k : kept) EXPECT_TRUE(same_double(narrow.scores[k], wide.scores[k])) << k;
    free_beam_state(wide);
    free_beam_state(narrow);
  }
}

// The table of shares agrees with the exact shares to 1e-7 over several
// turns either side, and not-finite angles give not-a-number either way.
TEST(BeamShares, TabulatedSharesAreCloseToTheExactOnes) {
  const Decoders d({{"R", 1.0}});
  double worst = 0;
  for (int i = -20000; i <= 20000; ++i) {
    const double angle = i * 0.00123;
    double exact[9];
    double table[9];
    beam_shares(d.beam, angle, true, exact);
    beam_shares(d.beam, angle, false, table);
    for (int k = 0; k < 9; ++k) worst = std::max(worst, std::fabs(exact[k] - table[k]));
  }
  EXPECT_LT(worst, 1e-7);
  EXPECT_GT(worst, 0);  // interpolated, not the exact values
  double exact[256];
  log_shares_given_obs(2.0, exact);
  double shares[9];
  beam_shares(d.beam, 2.0, true, shares);
  for (int k = 0; k < 9; ++k)
    EXPECT_TRUE(SameBits(exact[static_cast<unsigned char>("R9U7L1D3*"[k])], shares[k]));
  for (double angle : {kNaN, kInf, -kInf})
    for (bool exact_shares : {true, false}) {
      beam_shares(d.beam, angle, exact_shares, shares);
      for (double share : shares) EXPECT_TRUE(std::isnan(share));
    }
}

}  // namespace
