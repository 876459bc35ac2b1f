/*
 * Checks the recognizer through its calls: dictionaries come from memory or from a file, states
 * are stepped with updates or filled in by hand, and the two read-outs are compared with known
 * words or with a separate scan written here. A typical test builds a recognizer, makes a state
 * for it, feeds it angles, reads the answer and releases both. The final read-out advances the
 * state it is given, so the order of calls in a test decides which lengths and answers are
 * expected. The last part reads counts and values from text streams, ending with a run in a child
 * process under a memory cap.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "travik_api.h"
#include "travik_gentree.h"
#include "travik_label.h"
#include "travik_lean.h"

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#endif
#ifndef RUNNING_ON_VALGRIND
// The valgrind header supplies this macro; where the header is absent, 0 keeps the run-time check
// in the last test compiling.
#define RUNNING_ON_VALGRIND 0
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a predefined macro, while clang answers through
// __has_feature, so both are asked.
#define TRAVIK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRAVIK_TEST_ASAN 1
#endif
#endif
#ifndef TRAVIK_TEST_ASAN
// Defined in every build, so the last test can use it in an ordinary if instead of an #if.
#define TRAVIK_TEST_ASAN 0
#endif

namespace {

using namespace test_support;

// Both the score a fresh state gives to all nodes but the root and the bar a score must exceed to
// win a scan.
constexpr double kUnreached = -1e9;

// The best state written out: from state 0 at -1e9, upwards, strictly
// greater scores only.
int best_state(recognizer rec, const rec_state& state, bool childless_only) {
  // State 0 is also the answer when nothing scores above -1e9, even if state 0 itself was filtered
  // out or scores NaN.
  int best = 0;
  double best_score = kUnreached;
  for (int k = 0; k < state.num_states; ++k) {
    if (childless_only && rec.nodes[k]->num_children != 0) continue;
    // The strict comparison settles two cases: a tie keeps the lower id, and NaN compares false
    // and so never wins.
    if (state.log_probs[k] > best_score) {
      best = k;
      best_score = state.log_probs[k];
    }
  }
  return best;
}

// Sets `state` (made for `rec`) to `len` symbols with the given scores and
// labels.
void set_state(rec_state* state, int len, const std::vector<double>& scores,
               const std::vector<std::string>& labels) {
  // A failed ASSERT returns from this helper alone; the calling test carries on with the state as
  // it was.
  ASSERT_EQ(static_cast<int>(scores.size()), state->num_states);
  ASSERT_LE(len, state->capacity);
  state->len = len;
  for (int k = 0; k < state->num_states; ++k) {
    state->log_probs[k] = scores[k];
    // Labels are plain symbols without a terminator, so exactly len bytes are copied and each
    // given string needs at least that many.
    std::memcpy(state->labels[k], labels[k].data(), len);
  }
}

// ---- recognizer and fresh state ----

TEST(Recognizer, FreshStateOfTheWordRU) {
  // One word of two symbols gives four nodes in a chain: the root ^, then R, U and the end marker
  // $.
  const recognizer rec = make_rec({{"RU", 1.0}});
  const rec_state state = init_rec_state(rec);
  EXPECT_EQ(state.num_states, 4);
  EXPECT_EQ(state.capacity, 100);
  EXPECT_EQ(state.len, 0);
  EXPECT_EQ(std::string(state.state_chars, 4), "^RU$");
  EXPECT_EQ(state.log_probs[0], 0.0);
  // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(state.log_probs[0]));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(state.log_probs[k], -1000000000.0) << k;
  free_rec_state(state);
  free_recognizer(rec);
}

// Counting the nodes: the root, R with U and D below it and an end for each (5), L and its end
// (2), and *, 9, 7 and an end (4), which makes 12. RU and RD share the one R.
TEST(Recognizer, NodeTableAndStateFollowTheTree) {
  const recognizer rec = make_rec({{"RU", 0.5}, {"RD", 0.25}, {"L", 0.25}, {"*97", 0.0}});
  const int n = count_nodes(*rec.tree);
  ASSERT_EQ(n, 12);
  EXPECT_EQ(rec.nodes[0], rec.tree);
  const rec_state state = init_rec_state(rec);
  ASSERT_EQ(state.num_states, n);
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(rec.nodes[k]->id, k);
    EXPECT_EQ(state.state_chars[k], rec.nodes[k]->ch) << k;
    EXPECT_EQ(state.log_probs[k], k == 0 ? 0.0 : kUnreached) << k;
  }
  // Every node is in the table at the address its parent holds it.
  for (int k = 0; k < n; ++k) {
    // The transition code finds a child's position from its address offset within the parent's
    // children array. That shortcut depends on the table pointing at these very records and not at
    // copies; otherwise it has to search the ids.
    const prefix_tree& node = *rec.nodes[k];
    for (int j = 0; j < node.num_children; ++j)
      EXPECT_EQ(rec.nodes[node.child_ids[j]], &node.children[j]);
  }
  free_rec_state(state);
  free_recognizer(rec);
}

// Weights go in as given; the caller's distribution is neither normalised
// nor released, and the tree keeps nothing of it.
TEST(Recognizer, FromDistributionKeepsWeightsAndLeavesTheDistribution) {
  // U is given first, yet the children come out as R, then U. The checks below therefore also show
  // that each weight moved along with its symbol.
  stringdist dist = make_dist({{"U", 6.0}, {"R", 2.0}});
  const recognizer rec = make_recognizer(dist);
  ASSERT_EQ(dist.count, 2);
  EXPECT_STREQ(dist.strings[0], "U");
  EXPECT_STREQ(dist.strings[1], "R");
  EXPECT_EQ(dist.probs[0], 6.0);
  EXPECT_EQ(dist.probs[1], 2.0);

  // The distribution still builds the same tree after the first one.
  const recognizer again = make_recognizer(dist);
  // Released before either tree is inspected, so the checks below run when the caller's strings
  // and weights no longer exist.
  free_stringdist(dist);
  for (const recognizer& r : {rec, again}) {
    const prefix_tree& root = *r.tree;
    ASSERT_EQ(root.num_children, 2);
    EXPECT_EQ(root.child_chars[0], 'R');
    EXPECT_EQ(root.child_probs[0], 2.0);
    EXPECT_EQ(root.child_chars[1], 'U');
    EXPECT_EQ(root.child_probs[1], 6.0);
    EXPECT_EQ(count_nodes(root), 5);
  }
  // The other recognizer is still used further down, which requires that the two trees share no
  // memory.
  free_recognizer(again);

  // Released the other way round: recognizer first.
  stringdist second = make_dist({{"L", 3.0}});
  const recognizer third = make_recognizer(second);
  free_recognizer(third);
  EXPECT_STREQ(second.strings[0], "L");
  EXPECT_EQ(second.probs[0], 3.0);
  free_stringdist(second);

  rec_state state = init_rec_state(rec);
  // Before the observation counts, R stands at log 0.95 + log 2 = 0.64 and U at log 0.95 + log 6 =
  // 1.74. The angle 0 has to outweigh that lead of 1.10 for R to be the answer.
  update(rec, &state, 0.0);
  EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)), "R");
  free_rec_state(state);
  free_recognizer(rec);
}

TEST(Recognizer, FromPathNormalisesTheFile) {
  // The weights 1, 1 and 2 add up to 4, so L gets 2/4 = 0.5 and R gets 1/4 + 1/4 = 0.5; within R,
  // each branch holds half. The temporary file object is gone after this statement, so loading
  // must be complete by then.
  const recognizer rec = make_recognizer(TempFile("3\nRU 1\nRD 1\nL 2\n").c_str());
  ASSERT_EQ(count_nodes(*rec.tree), 8);
  const prefix_tree& root = *rec.tree;
  ASSERT_EQ(root.num_children, 2);
  EXPECT_EQ(root.child_chars[0], 'L');
  EXPECT_EQ(root.child_probs[0], 0.5);
  EXPECT_EQ(root.child_probs[1], 0.5);
  // Ids go down a branch before moving to the next one: ^ is 0, L is 1, the end of L is 2, and so
  // R is 3.
  const prefix_tree& r = *rec.nodes[3];
  ASSERT_EQ(r.ch, 'R');
  ASSERT_EQ(r.num_children, 2);
  EXPECT_EQ(r.child_probs[0], 0.5);
  EXPECT_EQ(r.child_probs[1], 0.5);
  free_recognizer(rec);
}

// A root without children counts as an end state, so the final read-out can choose it and both
// read-outs agree.
TEST(Recognizer, MissingFileGivesTheRootAlone) {
  const recognizer rec = make_recognizer("/nonexistent/travik/words.txt");
  EXPECT_EQ(count_nodes(*rec.tree), 1);
  EXPECT_EQ(rec.nodes[0], rec.tree);
  EXPECT_EQ(rec.tree->ch, '^');
  // No node has the id -1. The transition loop stops before state 0, so this parent is not looked
  // up there.
  EXPECT_EQ(rec.tree->parent, -1);
  EXPECT_EQ(rec.tree->num_children, 0);
  rec_state state = init_rec_state(rec);
  EXPECT_EQ(state.num_states, 1);
  EXPECT_EQ(state.log_probs[0], 0.0);
  update(rec, &state, 1.0);
  update(rec, &state, 1.0);
  EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)), "^^");
  EXPECT_EQ(take(get_best_final_labeling(rec, &state)), "^^");
  free_rec_state(state);
  free_recognizer(rec);
}

// All transitions in the process share one scratch array for the new scores. Stepping one state
// between steps of another shows that nothing leaks through it.
TEST(Recognizer, StatesOfOneRecognizerEvolveIndependently) {
  const recognizer rec = make_rec({{"RU", 0.5}, {"L", 0.5}});
  rec_state a = init_rec_state(rec);
  rec_state b = init_rec_state(rec);
  const rec_state fresh = clone(b);
  for (double angle : {0.0, 0.1, 1.5}) update(rec, &a, angle);
  EXPECT_TRUE(same_state(b, fresh));
  const rec_state a_before = clone(a);
  for (double angle : {3.1, 3.0}) update(rec, &b, angle);
  EXPECT_TRUE(same_state(a, a_before));
  EXPECT_EQ(take(get_best_final_labeling(rec, &a)), "RRU");
  EXPECT_EQ(take(get_best_final_labeling(rec, &b)), "LL");
  // Each of the four states owns its own buffers; the loop copies just the structs, whose pointers
  // are enough to release them.
  for (const rec_state& s : {a, b, fresh, a_before}) free_rec_state(s);
  free_recognizer(rec);
}

TEST(Recognizer, StateMayBeReleasedAfterItsRecognizer) {
  const recognizer rec = make_rec({{"RU", 1.0}});
  rec_state state = init_rec_state(rec);
  // Room for 100 symbols runs out when the next step begins at len 100. The buffers then double to
  // 200, which also covers the remaining steps up to 120.
  for (int k = 0; k < 120; ++k) update(rec, &state, 0.01 * k);
  free_recognizer(rec);
  EXPECT_EQ(state.capacity, 200);
  free_rec_state(state);
}

// ---- read-outs ----

struct Sequence {
  const char* name;
  Words words;
  std::vector<double> angles;
  std::vector<const char*> so_far;  // after each update
  // Has as many symbols as there are angles: the extra transition adds one and the read-out drops
  // it again.
  const char* final_answer;
};

TEST(Labeling, ShortRuns) {
  // With one observation on RU the final answer is ^: reaching $ takes three advances, but just
  // two transitions have run. No end then scores above -1e9 and the scan falls back to the root,
  // whose label is all ^. The NaN rows end in the root for the same reason, since NaN never beats
  // the starting score.
  const Sequence runs[] = {
      {"RU", {{"RU", 1.0}}, {0.0, 1.57}, {"R", "RR"}, "RU"},
      {"RU, one observation", {{"RU", 1.0}}, {0.0}, {"R"}, "^"},
      {"RU, none", {{"RU", 1.0}}, {}, {}, ""},
      {"3D", {{"3D", 1.0}}, {5.8, 5.23}, {"3", "33"}, "3D"},
      {"no words", {}, {0.0, kNaN, 1e300}, {"^", "^^", "^^^"}, "^^^"},
      {"NaN makes every score NaN", {{"RU", 1.0}}, {0.0, 1.57, kNaN}, {"R", "RR", "^^^"}, "^^^"},
      {"infinite angle", {{"R", 1.0}}, {0.0, kInf}, {"R", "^^"}, "^^"},
  };
  for (const Sequence& run : runs) {
    SCOPED_TRACE(run.name);
    const recognizer rec = make_rec(run.words);
    rec_state state = init_rec_state(rec);
    EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)), "");
    for (size_t t = 0; t < run.angles.size(); ++t) {
      update(rec, &state, run.angles[t]);
      EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)), run.so_far[t]) << "after " << t + 1;
    }
    // Taken before the final read-out, because that call lengthens the state by one.
    const int len = state.len;
    EXPECT_EQ(take(get_best_final_labeling(rec, &state)), run.final_answer);
    EXPECT_EQ(state.len, len + 1);
    free_rec_state(state);
    free_recognizer(rec);
  }
}

TEST(Labeling, SoFarLeavesTheStateAlone) {
  const recognizer rec = make_rec({{"RU", 0.5}, {"L", 0.5}});
  rec_state state = init_rec_state(rec);
  for (double angle : {0.0, 0.2, 1.4}) update(rec, &state, angle);
  const rec_state before = clone(state);
  // Staying in R (0.9) still beats leaving for U (0.1) at 1.4 radians.
  EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)), "RRR");
  EXPECT_TRUE(same_state(state, before));
  free_rec_state(before);
  free_rec_state(state);
  free_recognizer(rec);
}

TEST(Labeling, FinalAppliesATransitionEachTime) {
  const recognizer rec = make_rec({{"RU", 1.0}});
  rec_state state = init_rec_state(rec);
  // With no observations the answer is 1 - 1 = 0 symbols long, but the state still moves on to len
  // 1.
  EXPECT_EQ(take(get_best_final_labeling(rec, &state)), "");
  EXPECT_EQ(state.len, 1);
  update(rec, &state, 0.0);
  update(rec, &state, 1.57);
  // The state so far has one extra transition; two updates, so three symbols.
  const std::string first = take(get_best_final_labeling(rec, &state));
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(state.len, 4);
  // The extra transition of the first call stays in the state. This one takes len from 4 to 5, so
  // the answer has 5 - 1 = 4 symbols.
  const std::string second = take(get_best_final_labeling(rec, &state));
  EXPECT_EQ(second.size(), 4u);
  EXPECT_EQ(state.len, 5);
  update(rec, &state, 1.57);
  EXPECT_EQ(state.len, 6);
  // The so-far read-out returns all symbols of the state, including those added by the two final
  // read-outs.
  EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)).size(), 6u);
  free_rec_state(state);
  free_recognizer(rec);
}

TEST(Labeling, FinalTwiceGivesNThenNPlusOneSymbols) {
  const recognizer rec = make_rec({{"RU", 0.5}, {"L", 0.5}});
  rec_state state = init_rec_state(rec);
  for (double angle : {0.0, 0.1, 1.5, 1.6}) update(rec, &state, angle);
  EXPECT_EQ(take(get_best_final_labeling(rec, &state)), "RRUU");
  // U's path into the end (0.9 then 0.1) beats the end's own stay (0.1 then
  // 0.05), so the second answer holds one more U.
  EXPECT_EQ(take(get_best_final_labeling(rec, &state)), "RRUUU");
  free_rec_state(state);
  free_recognizer(rec);
}

// The so-far scan over every state of the RU tree (ids 0 ^, 1 R, 2 U, 3 $),
// with the labels ^^, RR, RU, U$.
TEST(Labeling, SoFarTakesTheFirstStrictlyBestState) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    int best;
  };
  // The expected winner is an id. In the row just above -1e9, state 2 holds the next double
  // towards zero, about 0.0000001 higher, and that is enough to win. In the row exactly at -1e9,
  // states 1 and 3 beat the root's -2e9 but not the starting score, so the root is returned.
  const Case cases[] = {
      {"tie keeps the lower id", {0, 0, -1, -1}, 0},
      {"tie between later states", {-7, -3, -3, -5}, 1},
      {"the last state", {-7, -3, -4, -1}, 3},
      {"exactly -1e9 never wins", {-2e9, -1e9, -3e9, -1e9}, 0},
      {"everything below -1e9", {-5e9, -2e9, -3e9, -kInf}, 0},
      {"just above -1e9", {-2e9, -1e9, std::nextafter(-1e9, 0.0), -1e9}, 2},
      {"NaN never wins", {kNaN, -5, kNaN, -5}, 1},
      {"every score NaN", {kNaN, kNaN, kNaN, kNaN}, 0},
      {"infinities", {-kInf, kInf, kInf, kNaN}, 1},
      {"huge", {-1e300, 1e300, -1e300, 1e299}, 1},
  };
  const recognizer rec = make_rec({{"RU", 1.0}});
  // The four labels differ, so the returned text tells which state was chosen.
  const std::vector<std::string> labels = {"^^", "RR", "RU", "U$"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_state state = init_rec_state(rec);
    set_state(&state, 2, c.scores, labels);
    EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)), labels[c.best]);
    free_rec_state(state);
  }
  free_recognizer(rec);
}

// The final scan over the end states only, after the extra transition.
// Words R and U with weight 1 each (ids 0 ^, 1 R, 2 $, 3 U, 4 $); from len 1
// with the labels ^ R $ U $, an advancing end state reads R or U, one that
// stays reads $.
TEST(Labeling, FinalTakesTheFirstStrictlyBestEndState) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    const char* answer;
  };
  // In the tied row each end is entered from a symbol at 0, giving 0 + log 0.1 = -2.30, and the
  // lower id wins with R. In the row with an end that stays, -2 + log 0.05 = -5.00 beats an
  // advance from about -1e9, so its old label $ is kept. An end at -1e9 only gets lower by
  // staying, hence the rows that fall back to the root.
  const Case cases[] = {
      // R and U themselves score higher than both ends but are not ends.
      {"tied ends keep the lower id", {0, 0, kUnreached, 0, kUnreached}, "R"},
      {"the later end scores higher", {0, -1, kUnreached, 0, kUnreached}, "U"},
      {"an end that stays", {0, kUnreached, -2, kUnreached, kUnreached}, "$"},
      {"NaN never wins", {0, kNaN, kUnreached, 0, kUnreached}, "U"},
      {"every end NaN: the root", {0, kNaN, kUnreached, kNaN, kUnreached}, "^"},
      {"no end reached: the root", {0, kUnreached, kUnreached, kUnreached, kUnreached}, "^"},
      {"no end reached, root below -1e9", {-3e9, kUnreached, kUnreached, -2e9, kUnreached}, "^"},
  };
  const recognizer rec = make_rec({{"R", 1.0}, {"U", 1.0}});
  ASSERT_EQ(count_nodes(*rec.tree), 5);
  const std::vector<std::string> labels = {"^", "R", "$", "U", "$"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_state state = init_rec_state(rec);
    set_state(&state, 1, c.scores, labels);
    EXPECT_EQ(take(get_best_final_labeling(rec, &state)), c.answer);
    EXPECT_EQ(state.len, 2);
    free_rec_state(state);
  }
  free_recognizer(rec);
}

// Both read-outs against the written-out scan, on random dictionaries and
// observations; the final read-out also against a transition of a copy.
TEST(Labeling, ReadOutsMatchTheScanOnRandomRuns) {
  // Nine symbols followed by the string terminator; the index drawn from 9 below keeps the
  // terminator out of the words.
  constexpr char alphabet[] = "R9U7L1D3*";
  // Fixed seeds make each run repeatable, and the trace names the seed of a failing one.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random r(seed);
    Words words;
    const int count = static_cast<int>(r.below(10));
    // Weights are not normalised here. Words sharing a first symbol can add up to more than 1,
    // which takes the transition past its shortcut for probabilities in [0, 1].
    const double weights[] = {0.0, 0.25, 0.5, 1.0};
    for (int w = 0; w < count; ++w) {
      std::string word;
      const int length = 1 + static_cast<int>(r.below(5));
      for (int c = 0; c < length; ++c) word += alphabet[r.below(9)];
      words.emplace_back(word, weights[r.below(4)]);
    }
    const recognizer rec = make_rec(words);
    rec_state state = init_rec_state(rec);
    const int steps = static_cast<int>(r.below(12));
    for (int t = 0; t < steps; ++t) {
      if (r.below(2) == 0) {
        update(rec, &state, r.uniform(-4, 4));
      } else {
        update(rec, &state, r.uniform(-1, 1), r.uniform(-1, 1));
      }
      const int best = best_state(rec, state, false);
      // The label has no terminator, so its length is passed explicitly; after step t the state
      // holds t + 1 symbols.
      EXPECT_EQ(take(get_best_sofar_labeling(rec, &state)), std::string(state.labels[best], t + 1))
          << "after " << t + 1;
    }
    // The final read-out changes its state, so the expected answer comes from a copy put through
    // one transition by hand. Afterwards the state must equal that copy.
    rec_state copy = clone(state);
    transition(rec, &copy);
    const int best = best_state(rec, copy, true);
    // Leaves out the symbol of the extra transition, so a run without any steps expects an empty
    // answer.
    const std::string expected(copy.labels[best], copy.len - 1);
    EXPECT_EQ(take(get_best_final_labeling(rec, &state)), expected);
    EXPECT_EQ(expected.size(), static_cast<size_t>(steps));
    EXPECT_TRUE(same_state(state, copy));
    free_rec_state(copy);
    free_rec_state(state);
    free_recognizer(rec);
  }
}

// ---- update with a displacement ----

TEST(Update, DisplacementConditionsOnAtan2OfDyDx) {
  struct Case {
    double dx, dy;
  };
  // Signed zeros pick the side: atan2(0, -0.0) is pi, atan2(0, 0) is 0 and atan2(-0.0, -1) is -pi.
  // With 1e300 twice the angle is still pi/4, although squaring either value would overflow.
  const Case cases[] = {{0, 1},       {1, 0},        {-1, 0},   {0, -1},        {-0.0, 0.0},
                        {0, 0},       {-1, -0.0},    {3, 4},    {1e300, 1e300}, {1e-300, -1},
                        {kInf, kInf}, {-kInf, 0},    {1, kInf}, {kNaN, 1},      {1, kNaN},
                        {-1e300, 1},  {-kInf, -kInf}};
  const recognizer rec = make_rec({{"RU", 0.25}, {"L3", 0.25}, {"*D", 0.25}, {"97", 0.25}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    rec_state by_displacement = init_rec_state(rec);
    rec_state by_angle = init_rec_state(rec);
    for (int k = 0; k < 3; ++k) {
      update(rec, &by_displacement, c.dx, c.dy);
      // The argument order differs on purpose of the two interfaces: atan2 takes y first, update
      // takes dx first.
      update(rec, &by_angle, std::atan2(c.dy, c.dx));
    }
    EXPECT_TRUE(same_state(by_displacement, by_angle));
    free_rec_state(by_displacement);
    free_rec_state(by_angle);
  }

  // dx comes first: (0, 1) is straight up, (1, 0) right, (-1, 0) left.
  const struct { double dx, dy, angle; } named[] = {{0, 1, kPi / 2}, {1, 0, 0.0}, {-1, 0, kPi}};
  // These angles are written out rather than computed with atan2, so swapping dx and dy in both
  // places would not go unnoticed.
  for (const auto& c : named) {
    SCOPED_TRACE(c.angle);
    rec_state by_displacement = init_rec_state(rec);
    rec_state by_angle = init_rec_state(rec);
    update(rec, &by_displacement, c.dx, c.dy);
    update(rec, &by_angle, c.angle);
    EXPECT_TRUE(same_state(by_displacement, by_angle));
    free_rec_state(by_displacement);
    free_rec_state(by_angle);
  }
  free_recognizer(rec);
}

// ---- observation file ----

TEST(ObservationFile, CountInPercentINotation) {
  struct Case {
    const char* text;
    int count;
  };
  // The prefix selects the base: 010 is octal 8 and 0x1A is 16 + 10 = 26. Text that does not begin
  // with a number is accepted and counts as 0.
  const Case cases[] = {
      {"12", 12},
      {"0x1A", 26},
      {"0X1a", 26},
      {"010", 8},
      {"+3", 3},
      {"-7", -7},
      {"0", 0},
      {" \t\r\n\v\f 5 1 2", 5},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"0x7fffffff", INT_MAX},
      {"017777777777", INT_MAX},
      {"", 0},
      {"abc", 0},
      {"\n\n", 0},
      {"x12", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const File file = stream_of(c.text);
    ASSERT_NE(file.get(), nullptr);
    // A start value that no row expects, so a count left unwritten fails the comparison, even in
    // the rows that expect 0.
    int count = 77;
    load_error error{};
    EXPECT_TRUE(read_observation_count(file.get(), &count, &error));
    EXPECT_EQ(count, c.count);
  }
}

TEST(ObservationFile, CountOutsideInt32IsRefused) {
  // Octal 020000000000 is 2 to the power 31, one more than the largest count. The last text is
  // minus 2 to the power 32, whose low 32 bits are all zero, so cutting it down to 32 bits would
  // pass it off as 0.
  const char* texts[] = {
      "2147483648",  "-2147483649", "0x80000000", "020000000000", "99999999999999999999999",
      "-0x100000000"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const File file = stream_of(text);
    int count = 0;
    load_error error{};
    EXPECT_FALSE(read_observation_count(file.get(), &count, &error));
    EXPECT_NE(error.message[0], '\0');
  }
}

TEST(ObservationFile, ReadsTheCountedValues) {
  struct Case {
    const char* text;
    int count;
    std::vector<double> values;
  };
  // Reading ends once the count is met, which is why the word after the fourth number causes no
  // error under a count of 2.
  const Case cases[] = {
      {"0 1.57 3.14", 3, {0.0, 1.57, 3.14}},
      {"1e-3\n-2.5E2\t\t1e300\n", 3, {1e-3, -2.5e2, 1e300}},
      {"1 2 3 4 five", 2, {1, 2}},
      {"-1e300 .5 7.", 3, {-1e300, 0.5, 7.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const File file = stream_of(c.text);
    double* values = nullptr;
    load_error error{};
    ASSERT_TRUE(read_observations(file.get(), c.count, &values, &error)) << error.message;
    ASSERT_NE(values, nullptr);
    for (int k = 0; k < c.count; ++k) EXPECT_EQ(values[k], c.values[k]) << k;
    std::free(values);
  }
}

TEST(ObservationFile, ManyValues) {
  constexpr int kCount = 5000;
  std::string text;
  // Multiples of 0.25 from -600 to 649.75 are exact in binary and fit the six decimals of
  // to_string, so they must read back equal.
  for (int k = 0; k < kCount; ++k) text += std::to_string(k * 0.25 - 600) + (k % 7 ? " " : "\n");
  const File file = stream_of(text);
  double* values = nullptr;
  load_error error{};
  ASSERT_TRUE(read_observations(file.get(), kCount, &values, &error)) << error.message;
  for (int k = 0; k < kCount; ++k) ASSERT_EQ(values[k], k * 0.25 - 600) << k;
  std::free(values);
}

TEST(ObservationFile, NoValuesForACountOfZeroOrLess) {
  for (int count : {0, -1, INT_MIN}) {
    SCOPED_TRACE(count);
    const File file = stream_of("1 2 3");
    // The pointer starts out non-null, so the check below proves that the call itself cleared it.
    double sentinel = 0;
    double* values = &sentinel;
    load_error error{};
    EXPECT_TRUE(read_observations(file.get(), count, &values, &error));
    EXPECT_EQ(values, nullptr);
  }
}

TEST(ObservationFile, MissingOrUnusableValueNamesItsPosition) {
  struct Case {
    const char* text;
    int count;
    const char* position;
  };
  // Positions count from 1. Values that are not finite are refused, whether spelled out as nan or
  // inf or reached by overflow as with 1e999. Three values under the largest count fail at
  // observation 4, where the text ends.
  const Case cases[] = {
      {"0 1", 3, "observation 3"},         {"", 1, "observation 1"},
      {"0 x 1", 3, "observation 2"},       {"nan", 1, "observation 1"},
      {"0 inf", 2, "observation 2"},       {"0 0 -infinity", 3, "observation 3"},
      {"1e999", 1, "observation 1"},       {"0 -1e999", 2, "observation 2"},
      {"1 2 3", INT_MAX, "observation 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const File file = stream_of(c.text);
    double sentinel = 0;
    double* values = &sentinel;
    load_error error{};
    EXPECT_FALSE(read_observations(file.get(), c.count, &values, &error));
    EXPECT_EQ(values, nullptr);
    EXPECT_NE(std::strstr(error.message, c.position), nullptr) << error.message;
  }
}

// In a child process with the address space capped at 1 GiB above what it
// already maps: reads three values under the count 2147483647 and exits 0
// when that fails cleanly, 2 when memory ran out.
[[noreturn]] void read_huge_count_with_capped_memory() {
  long pages = 0;
  // The first field of statm is the total mapped size in pages, not in bytes.
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // Exit code 3 means the cap could not be set up, which keeps it apart from the outcomes 0, 1 and
  // 2 of the read itself.
  if (pages <= 0) std::_Exit(3);
  // Pages times page size gives the bytes mapped now; the added 1 GiB is ample for three values
  // but far below the 16 GiB that the full count would take.
  const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{1} << 30);
  // The hard limit is lowered along with the soft one, and an ordinary process cannot raise it
  // again, so this must run in a process of its own.
  const rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  const File file = stream_of("1 2 3");
  double* values = nullptr;
  load_error error{};
  bool ok = true;
  try {
    ok = read_observations(file.get(), INT_MAX, &values, &error);
  } catch (...) {
    // _Exit ends the child at once, without destructors or exit handlers, so the code alone
    // carries the result to the parent.
    std::_Exit(2);
  }
  // Success needs both signs of a clean failure: the call returned false and left no block behind.
  // Anything else exits with 1.
  std::_Exit(!ok && values == nullptr ? 0 : 1);
}

// Regression: room for the count must not be taken before the values arrive;
// 2147483647 doubles are 16 GiB.
TEST(ObservationFileDeathTest, HugeCountDoesNotAllocateUpFront) {
  if (TRAVIK_TEST_ASAN || RUNNING_ON_VALGRIND)
    GTEST_SKIP() << "an address-space cap does not work under the sanitizer or valgrind";
  // EXPECT_EXIT runs the call in a child process and compares its exit code, so the cap does not
  // reach the tests that follow.
  EXPECT_EXIT(read_huge_count_with_capped_memory(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
