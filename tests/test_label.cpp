#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "travik_api.h"
#include "travik_gentree.h"
#include "travik_label.h"
#include "travik_lean.h"
#include "travik_observation.h"
#include "written_out_step.h"

namespace {

using namespace test_support;

constexpr double kUnreached = -1e9;
// The stay probability of the root and of childless nodes: 1.0 - 0.95 in
// double arithmetic, a few ulps above the double nearest 0.05.
constexpr double kEndStay = 0.050000000000000044;

// The recognizer of the single word R...R of num_nodes - 2 symbols: the path
// ^ R ... R $. Built node by node, since building it from the word recurses
// once per symbol. Released with free_recognizer.
recognizer make_chain(int num_nodes) {
  auto* nodes = static_cast<prefix_tree**>(std::malloc(num_nodes * sizeof(prefix_tree*)));
  auto* tree = static_cast<prefix_tree*>(std::malloc(sizeof(prefix_tree)));
  prefix_tree* node = tree;
  for (int k = 0; k < num_nodes; ++k) {
    nodes[k] = node;
    const bool last = k == num_nodes - 1;
    *node = prefix_tree{
        k == 0 ? '^' : (last ? '$' : 'R'), k, k - 1, 0, nullptr, nullptr, nullptr, nullptr};
    if (last) break;
    node->num_children = 1;
    node->child_chars = static_cast<char*>(std::malloc(1));
    node->child_chars[0] = k + 1 == num_nodes - 1 ? '$' : 'R';
    node->child_ids = static_cast<int*>(std::malloc(sizeof(int)));
    node->child_ids[0] = k + 1;
    node->child_probs = static_cast<double*>(std::malloc(sizeof(double)));
    node->child_probs[0] = 1.0;
    node->children = static_cast<prefix_tree*>(std::malloc(sizeof(prefix_tree)));
    node = node->children;
  }
  return recognizer{tree, nodes};
}

// A copy of `state` after the written-out transition, update or condition;
// released with free_rec_state.
rec_state written_out_transition(recognizer rec, const rec_state& state) {
  rec_state expected = clone(state);
  travik_reference::written_out_scratch scratch;
  travik_reference::written_out_transition(rec, &expected, &scratch);
  return expected;
}

rec_state written_out_update(recognizer rec, const rec_state& state, double angle) {
  rec_state expected = clone(state);
  travik_reference::written_out_scratch scratch;
  travik_reference::written_out_update(rec, &expected, angle, &scratch);
  return expected;
}

rec_state written_out_condition(const rec_state& state, double angle) {
  rec_state expected = clone(state);
  travik_reference::written_out_condition(&expected, angle);
  return expected;
}

std::string node_symbols(recognizer rec, int num_states) {
  std::string symbols;
  for (int k = 0; k < num_states; ++k) symbols += rec.nodes[k]->ch;
  return symbols;
}

// Up to 12 words of up to 6 symbols over the directions and `*`, the empty
// word and repeated words included. Zero weights are common; one dictionary
// in three also has weights above 1, negative, infinite or NaN, which reach
// the root's child probabilities unchanged.
Words random_words(Random& r) {
  constexpr char alphabet[] = "R9U7L1D3*";
  const double plain[] = {0.0, 0.0, 0.125, 0.5, 1.0, 0.3};
  const double wild[] = {0.0, 2.5, 7.0, 1e300, 1e-300, -0.5, kInf, kNaN};
  const bool odd_weights = r.below(3) == 0;
  Words words;
  const int count = static_cast<int>(r.below(13));
  for (int w = 0; w < count; ++w) {
    std::string word;
    const int length = static_cast<int>(r.below(7));
    for (int c = 0; c < length; ++c) word += alphabet[r.below(9)];
    const double weight = odd_weights && r.below(2) == 0 ? wild[r.below(8)] : plain[r.below(6)];
    words.emplace_back(word, weight);
  }
  return words;
}

// Mostly ordinary angles; some huge or several turns out; in a `poisoned`
// sequence now and then one that is not finite.
double random_angle(Random& r, bool poisoned) {
  const double finite[] = {0.0, -0.0, kPi / 2, kPi, 2 * kPi, -2 * kPi, 1e300, -1e300, 1e-20, 4e6};
  const double non_finite[] = {kNaN, kInf, -kInf};
  if (poisoned && r.below(40) == 0) return non_finite[r.below(3)];
  if (r.below(6) == 0) return finite[r.below(10)];
  return r.uniform(-10, 10);
}

double random_component(Random& r, bool poisoned) {
  const double special[] = {0.0, -0.0, 1.0, -1.0, 1e300, -1e300, kInf, -kInf};
  if (poisoned && r.below(40) == 0) return kNaN;
  if (r.below(5) == 0) return special[r.below(8)];
  return r.uniform(-5, 5);
}

std::string describe(const Words& words) {
  std::ostringstream text;
  for (const auto& [word, weight] : words) text << '"' << word << "\" " << weight << "  ";
  return text.str();
}

// ---- transition and update against the written-out step ----

TEST(Transition, MatchesTheWrittenOutStepOnRandomDictionaries) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    Random r(seed);
    const Words words = random_words(r);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + describe(words));
    const bool poisoned = seed % 4 == 0;
    const recognizer rec = make_rec(words);
    rec_state state = init_rec_state(rec);
    // 230 steps: the label buffers fill at 100 and at 200.
    for (int step = 0; step < 230; ++step) {
      rec_state expected{};
      const uint32_t op = r.below(6);
      std::string what;
      if (op == 0) {
        expected = written_out_transition(rec, state);
        transition(rec, &state);
        what = "transition";
      } else if (op == 1) {
        // condition without a transition before it
        const double angle = random_angle(r, poisoned);
        expected = written_out_condition(state, angle);
        condition(&state, angle);
        what = "condition " + std::to_string(angle);
      } else if (op == 5) {
        const double dx = random_component(r, poisoned);
        const double dy = random_component(r, poisoned);
        expected = written_out_update(rec, state, std::atan2(dy, dx));
        update(rec, &state, dx, dy);
        what = "update dx " + std::to_string(dx) + " dy " + std::to_string(dy);
      } else {
        const double angle = random_angle(r, poisoned);
        expected = written_out_update(rec, state, angle);
        update(rec, &state, angle);
        what = "update " + std::to_string(angle);
      }
      const bool same = same_state(state, expected);
      free_rec_state(expected);
      ASSERT_TRUE(same) << "step " << step << ", " << what;
    }
    free_rec_state(state);
    free_recognizer(rec);
  }
}

// ---- hand-set states ----

// The single word RU: ids 0 ^, 1 R, 2 U, 3 $, every child probability 1.
// A state built by hand with full label buffers (capacity = len = 2), so
// the step must also grow them.
TEST(Transition, EveryStateTakesItsParentsLabelFromBeforeTheStep) {
  const recognizer rec = make_rec({{"RU", 1.0}});
  ASSERT_EQ(count_nodes(*rec.tree), 4);
  rec_state state{};
  state.num_states = 4;
  state.capacity = 2;
  state.len = 2;
  state.log_probs = static_cast<double*>(std::malloc(4 * sizeof(double)));
  state.labels = static_cast<char**>(std::malloc(4 * sizeof(char*)));
  state.state_chars = static_cast<char*>(std::malloc(4));
  const double scores[] = {0, -5, kUnreached, kUnreached};
  const char* labels[] = {"^^", "RR", "RU", "U$"};
  for (int k = 0; k < 4; ++k) {
    state.log_probs[k] = scores[k];
    state.labels[k] = static_cast<char*>(std::malloc(2));
    std::memcpy(state.labels[k], labels[k], 2);
    state.state_chars[k] = "^RU$"[k];
  }

  transition(rec, &state);

  EXPECT_EQ(state.len, 3);
  EXPECT_EQ(state.capacity, 4);
  EXPECT_EQ(state.log_probs[0], std::log(0.050000000000000044));
  EXPECT_EQ(state.log_probs[1], std::log(0.95));
  EXPECT_EQ(state.log_probs[2], -5 + std::log(0.1));
  EXPECT_EQ(state.log_probs[3], -1e9 + std::log(0.1));
  const char* after[] = {"^^^", "^^R", "RRU", "RU$"};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::string(state.labels[k], 3), after[k]) << k;
  EXPECT_EQ(std::string(state.state_chars, 4), "^RU$");
  free_rec_state(state);
  free_recognizer(rec);
}

// Root weights as given: R 0.75, U 0.25, L 0 (ids 0 ^, 1 L, 2 $, 3 R, 4 $,
// 5 U, 6 $).
TEST(Transition, FirstStepOfAFreshState) {
  const recognizer rec = make_rec({{"R", 0.75}, {"U", 0.25}, {"L", 0.0}});
  rec_state state = init_rec_state(rec);
  ASSERT_EQ(state.num_states, 7);
  transition(rec, &state);
  EXPECT_EQ(state.len, 1);
  EXPECT_EQ(state.log_probs[0], std::log(kEndStay));
  EXPECT_EQ(state.log_probs[3], std::log(0.95) + std::log(0.75));
  EXPECT_EQ(state.log_probs[5], std::log(0.95) + std::log(0.25));
  // L's advance candidate is -inf, so it stays where no path has been.
  EXPECT_EQ(state.log_probs[1], std::log(0.9) + kUnreached);
  for (int k : {2, 4, 6}) EXPECT_LT(state.log_probs[k], kUnreached) << k;
  for (int k = 0; k < 7; ++k) EXPECT_EQ(state.labels[k][0], "^L$R$U$"[k]) << k;
  free_rec_state(state);
  free_recognizer(rec);
}

// Ties and NaN comparisons advance. Root weights R 1, U 0 (ids 0 ^, 1 R,
// 2 $, 3 U, 4 $); one step from len 1 with the labels ^ R $ U $.
TEST(Transition, EqualCandidatesAndNaNAdvance) {
  const recognizer rec = make_rec({{"R", 1.0}, {"U", 0.0}});
  ASSERT_EQ(count_nodes(*rec.tree), 5);

  // A finite exact tie for state 2: stay = log(kEndStay) + 0 against
  // advance = (s1 + log(0.1)) + log(1).
  double tie_s1 = std::log(kEndStay) - std::log(0.1);
  for (int tries = 0; tries < 64 && tie_s1 + std::log(0.1) != std::log(kEndStay); ++tries)
    tie_s1 = std::nextafter(tie_s1, tie_s1 + std::log(0.1) < std::log(kEndStay) ? kInf : -kInf);
  ASSERT_EQ(tie_s1 + std::log(0.1), std::log(kEndStay));

  struct Case {
    const char* name;
    double scores[5];
    int state;
    bool advances;
  };
  const Case cases[] = {
      {"both candidates -inf", {0, -1, -1, -kInf, -1}, 3, true},
      {"advance -inf, stay finite", {0, -1, -1, -3, -1}, 3, false},
      {"own score NaN", {0, -1, -1, kNaN, -1}, 3, true},
      {"parent score NaN", {kNaN, -1, -1, -1, -1}, 1, true},
      {"finite tie", {0, tie_s1, 0, -1, -1}, 2, true},
      {"advance just below the tie", {0, tie_s1 - 1e-12, 0, -1, -1}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_state state = init_rec_state(rec);
    state.len = 1;
    for (int k = 0; k < 5; ++k) {
      state.log_probs[k] = c.scores[k];
      state.labels[k][0] = "^R$U$"[k];
    }
    const rec_state expected_state = written_out_transition(rec, state);
    const std::string labels_before = "^R$U$";
    transition(rec, &state);
    const int i = c.state;
    const int p = rec.nodes[i]->parent;
    const char from = labels_before[c.advances ? p : i];
    EXPECT_EQ(std::string(state.labels[i], 2), (std::string{from, rec.nodes[i]->ch}));
    const prefix_tree& parent = *rec.nodes[p];
    const double expected =
        c.advances ? (c.scores[p] + std::log(travik_reference::leave_probability(parent, p))) +
                         std::log(parent.child_probs[i == 3 ? 1 : 0])
                   : std::log(travik_reference::stay_probability(*rec.nodes[i], i)) + c.scores[i];
    EXPECT_TRUE(same_double(state.log_probs[i], expected))
        << state.log_probs[i] << " vs " << expected;
    EXPECT_TRUE(same_state(state, expected_state));
    free_rec_state(expected_state);
    free_rec_state(state);
  }
  free_recognizer(rec);
}

// The `*` node's own stay (0.99) and leave (0.01) probabilities, beside the
// inner and end ones. Word *R: ids 0 ^, 1 *, 2 R, 3 $.
TEST(Transition, StarNodesStayAndLeaveWithTheirOwnProbabilities) {
  const recognizer rec = make_rec({{"*R", 1.0}});
  rec_state state = init_rec_state(rec);
  state.len = 1;
  const double scores[] = {-50, -2, -30, -4};
  for (int k = 0; k < 4; ++k) {
    state.log_probs[k] = scores[k];
    state.labels[k][0] = "^*R$"[k];
  }
  transition(rec, &state);
  EXPECT_EQ(state.log_probs[1], std::log(0.99) + -2.0);                  // stays
  EXPECT_EQ(state.log_probs[2], (-2 + std::log(0.01)) + std::log(1.0));  // leaves *
  EXPECT_EQ(state.log_probs[3], std::log(kEndStay) + -4.0);              // stays
  EXPECT_EQ(std::string(state.labels[2], 2), "*R");
  free_rec_state(state);
  free_recognizer(rec);
}

TEST(Transition, LabelBuffersDoubleWhenFullAndKeepTheirSymbols) {
  const recognizer rec = make_rec({{"RU", 0.5}, {"R9L", 0.25}, {"*", 0.25}});
  rec_state state = init_rec_state(rec);
  for (int step = 0; step < 401; ++step) {
    if (state.len == 100 || state.len == 200 || state.len == 400) {
      EXPECT_EQ(state.capacity, state.len) << "buffers grow only in the step that needs room";
    }
    const double angle = 0.05 * step;
    const rec_state expected = written_out_update(rec, state, angle);
    update(rec, &state, angle);
    const bool same = same_state(state, expected);
    free_rec_state(expected);
    ASSERT_TRUE(same) << "step " << step;
  }
  EXPECT_EQ(state.capacity, 800);
  free_rec_state(state);
  free_recognizer(rec);
}

// ---- condition ----

TEST(Condition, AddsEachSymbolsLogLikelihoodAndLeavesLabelsAlone) {
  const recognizer rec = make_rec({{"R9U7", 0.25}, {"L1D3", 0.25}, {"*R", 0.5}});
  const double angles[] = {0.0, 1.0, -2.5, 7 * kPi, 1e300, -1e300, kNaN, kInf, -kInf};
  for (double angle : angles) {
    SCOPED_TRACE(angle);
    rec_state state = init_rec_state(rec);
    for (int k = 0; k < 3; ++k) transition(rec, &state);
    const rec_state expected = written_out_condition(state, angle);
    condition(&state, angle);
    EXPECT_TRUE(same_state(state, expected));
    free_rec_state(expected);
    EXPECT_EQ(std::string(state.state_chars, state.num_states),
              node_symbols(rec, state.num_states));
    if (std::isfinite(angle)) {
      // The root's `^` takes a uniform share, 1/11 of the whole.
      EXPECT_NEAR(state.log_probs[0], 3 * std::log(kEndStay) + std::log(1.0 / 11), 1e-12);
    } else {
      for (int k = 0; k < state.num_states; ++k) EXPECT_TRUE(std::isnan(state.log_probs[k])) << k;
    }
    free_rec_state(state);
  }
  free_recognizer(rec);
}

// ---- the shared scratch ----

// Steps a small state, then chains around the scratch's size; "" when the
// scratch is 0 before the first step, holds 1000 states after it and grows
// to twice any larger state, every step meanwhile giving the written-out
// result; otherwise the first fault. Meaningful only in a process in which
// no step has run yet.
std::string scratch_fault() {
  if (transition_scratch_size() != 0)
    return "scratch of " + std::to_string(transition_scratch_size()) + " before the first step";
  const recognizer small = make_rec({{"RU", 1.0}});
  rec_state small_state = init_rec_state(small);
  transition(small, &small_state);
  constexpr int first_size = 1000;
  std::string fault;
  if (transition_scratch_size() != first_size)
    fault = "scratch of " + std::to_string(transition_scratch_size()) + " after the first step";

  struct Step {
    int num_states;
    int size_after;
  };
  constexpr int grown = 2 * (first_size + 1);
  const Step steps[] = {
      {first_size, first_size},   // exactly as many states as the scratch holds
      {first_size + 1, grown},    // one more: grows to twice the state
      {first_size + 500, grown},  // fits the grown scratch
      {grown, grown},             // exactly fills it
      {grown + 1, 2 * (grown + 1)},
  };
  for (const Step& s : steps) {
    if (!fault.empty()) break;
    const std::string where = "chain of " + std::to_string(s.num_states) + " states: ";
    const recognizer rec = make_chain(s.num_states);
    rec_state state = init_rec_state(rec);
    for (int k = 0; k < 3 && fault.empty(); ++k) {
      const rec_state expected = written_out_update(rec, state, 0.1 * k);
      update(rec, &state, 0.1 * k);
      const ::testing::AssertionResult same = same_state(state, expected);
      if (!same) fault = where + "step " + std::to_string(k) + ": " + same.message();
      free_rec_state(expected);
    }
    if (fault.empty() && transition_scratch_size() != s.size_after)
      fault = where + "scratch of " + std::to_string(transition_scratch_size()) + ", expected " +
              std::to_string(s.size_after);
    free_rec_state(state);
    free_recognizer(rec);

    // The small state goes on stepping through the grown scratch.
    const rec_state expected = written_out_transition(small, small_state);
    transition(small, &small_state);
    const ::testing::AssertionResult same = same_state(small_state, expected);
    if (fault.empty() && !same) fault = where + "small state after it: " + same.message();
    free_rec_state(expected);
  }
  free_rec_state(small_state);
  free_recognizer(small);
  return fault;
}

// The scratch belongs to the whole process, so the test runs in a process
// of its own, the test program started afresh (not forked from this one,
// in which other tests may have stepped already): the same check whatever
// ran before, in any order and on every repetition.
TEST(TransitionScratch, StartsAt1000AndGrowsToTwiceALargerState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string fault = scratch_fault();
        std::fputs(fault.c_str(), stderr);
        std::exit(fault.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

// ---- the lean decoder against the records ----

::testing::AssertionResult same_scores(const rec_state& state, const lean_state& lean) {
  if (lean.len != state.len) return ::testing::AssertionFailure() << "len " << lean.len;
  for (int k = 0; k < state.num_states; ++k)
    if (!same_double(lean.scores[k], state.log_probs[k]))
      return ::testing::AssertionFailure() << "score of state " << k << " differs";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_sofar(recognizer rec, const rec_state& state, lean_model model,
                                      const lean_state& lean) {
  char* expected = get_best_sofar_labeling(rec, &state);
  char* actual = get_best_sofar_labeling(model, &lean);
  const bool same = std::strcmp(expected, actual) == 0;
  auto result = same ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure()
                           << "\"" << actual << "\", expected \"" << expected << "\"";
  std::free(expected);
  std::free(actual);
  return result;
}

// Same scores bit for bit and the same labelings after every step, over
// random dictionaries (zero, huge, negative, infinite and NaN weights among
// them) and observations (NaN, infinities and huge values among them), with
// strokes long enough for the move rows to grow several times.
TEST(LeanDecoder, GivesTheScoresAndLabelingsOfTheRecords) {
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    Random r(seed);
    const Words words = random_words(r);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + describe(words));
    const bool poisoned = seed % 4 == 0;
    const recognizer rec = make_rec(words);
    rec_state state = init_rec_state(rec);
    const lean_model model = make_lean_model(rec);
    lean_state lean = init_lean_state(model);
    ASSERT_TRUE(same_sofar(rec, state, model, lean));
    const int steps = static_cast<int>(r.below(300));
    for (int step = 0; step < steps; ++step) {
      if (r.below(4) == 0) {
        const double dx = random_component(r, poisoned);
        const double dy = random_component(r, poisoned);
        update(rec, &state, dx, dy);
        update(model, &lean, dx, dy);
      } else {
        const double angle = random_angle(r, poisoned);
        update(rec, &state, angle);
        update(model, &lean, angle);
      }
      ASSERT_TRUE(same_scores(state, lean)) << "step " << step;
      ASSERT_TRUE(same_sofar(rec, state, model, lean)) << "step " << step;
    }
    // Two final read-outs: each applies one more transition.
    for (int round = 0; round < 2; ++round) {
      char* expected = get_best_final_labeling(rec, &state);
      char* actual = get_best_final_labeling(model, &lean);
      EXPECT_STREQ(actual, expected) << "round " << round;
      EXPECT_EQ(std::strlen(actual), static_cast<size_t>(steps + round));
      EXPECT_TRUE(same_scores(state, lean));
      std::free(expected);
      std::free(actual);
    }
    free_lean_state(lean);
    free_rec_state(state);
    free_recognizer(rec);
    free_lean_model(model);  // refers to nothing in the recognizer
  }
}

TEST(LeanDecoder, ReadsOutTheWorkedExamples) {
  struct Case {
    Words words;
    std::vector<double> angles;
    std::vector<std::string> sofar;
    std::string final_labeling;
  };
  const Case cases[] = {
      {{{"RU", 1.0}}, {0.0, 1.57}, {"R", "RR"}, "RU"},
      {{{"3D", 1.0}}, {5.8, 5.23}, {"3", "33"}, "3D"},
      {{{"RU", 1.0}}, {0.0}, {"R"}, "^"},
      {{{"RU", 1.0}}, {}, {}, ""},
      {{}, {0.0, 1.0}, {"^", "^^"}, "^^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.words));
    const recognizer rec = make_rec(c.words);
    const lean_model model = make_lean_model(rec);
    free_recognizer(rec);
    lean_state lean = init_lean_state(model);
    for (size_t t = 0; t < c.angles.size(); ++t) {
      update(model, &lean, c.angles[t]);
      char* guess = get_best_sofar_labeling(model, &lean);
      EXPECT_EQ(guess, c.sofar[t]);
      std::free(guess);
    }
    char* answer = get_best_final_labeling(model, &lean);
    EXPECT_EQ(answer, c.final_labeling);
    std::free(answer);
    free_lean_state(lean);
    free_lean_model(model);
  }
}

}  // namespace
