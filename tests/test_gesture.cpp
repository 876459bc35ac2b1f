/*
 * Exercises the gesture layer from end to end: text files and example strokes become a
 * gesture_set, a gesture_recognizer is built from the set, and angles or stroke points are decoded
 * into a ranked gesture_result. Words are spelt with the directions R 9 U 7 L 1 D 3,
 * counter-clockwise from right in steps of 45 degrees, and with *. Gestures are known by the index
 * at which their set first met the name. Settings are put on a set before its recognizer is made,
 * and a decoder state driven by hand gets its angles, then one closing transition, before its
 * final result is read. Expected values come from arithmetic small enough to follow by hand, or
 * from a second decoder run over the same stroke. Sets, recognizers, states and results are plain
 * structs, released by hand with their free_ functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "travik_api.h"
#include "travik_beam.h"
#include "travik_gesture.h"
#include "travik_label.h"
#include "travik_lean.h"

namespace {

using test_support::File;
using test_support::kInf;
using test_support::kNaN;
using test_support::kPi;
using test_support::Random;
using test_support::stream_of;
using test_support::take;

// One word line of a gesture set, in the order a set file gives it. Both strings are only pointed
// to, so text built at run time has to outlive the Entry.
struct Entry {
  const char* name;
  const char* word;
  double weight;
};

// Relies on add_gesture returning the existing index for a known name: a repeated name adds
// another word to the same gesture, and indices follow first appearance. Entries a, b, a therefore
// give gestures 0 and 1 and words 0, 1 and 2. The caller frees the set.
gesture_set make_set(const std::vector<Entry>& entries) {
  gesture_set set = make_gesture_set();
  for (const Entry& e : entries)
    add_gesture_word(&set, add_gesture(&set, e.name), e.word, e.weight);
  return set;
}

// The angles of a stroke that makes `runs` of (direction, count).
std::vector<double> angles_of(const std::vector<std::pair<double, int>>& runs) {
  std::vector<double> angles;
  // Uses the (position, count, value) form of insert, hence run.second before run.first. The runs
  // {0, 4}, {kPi / 4, 1} give five angles in radians: four zeros, then one of 45 degrees.
  for (const auto& run : runs) angles.insert(angles.end(), run.second, run.first);
  return angles;
}

// Decodes `angles` as recognize_angles does and reads the result.
gesture_result decode(const gesture_recognizer& rec, const std::vector<double>& angles,
                      int max_matches = 0, double min_confidence = 0) {
  // With the defaults the whole list of matches is kept and no minimum confidence is asked for.
  // The caller frees the result.
  return recognize_angles(rec, angles.data(), static_cast<int>(angles.size()), max_matches,
                          min_confidence);
}

// A result without an accepted gesture has best -1, which must not be used as an index into
// rec.names. The word returned here is the same one that check_gesture_set objects to as the name
// of a real gesture.
std::string best_name(const gesture_recognizer& rec, const gesture_result& r) {
  return r.best >= 0 ? rec.names[r.best] : "none";
}

// ---- Gesture sets and their file --------------------------------------------------

TEST(GestureSet, AddingNamesAndWords) {
  gesture_set set = make_gesture_set();
  EXPECT_EQ(add_gesture(&set, "close_tab"), 0);
  EXPECT_EQ(add_gesture(&set, "reload"), 1);
  // Adding a known name creates nothing and hands back the index from the first time, which
  // make_set depends on.
  EXPECT_EQ(add_gesture(&set, "close_tab"), 0);
  EXPECT_EQ(find_gesture(set, "reload"), 1);
  EXPECT_EQ(find_gesture(set, "missing"), -1);
  EXPECT_EQ(add_gesture_word(&set, 0, "DR", 1), 0);
  EXPECT_EQ(add_gesture_word(&set, 1, "DR", 2), 1);    // the same word, another gesture
  EXPECT_EQ(add_gesture_word(&set, 0, "DR", 0.5), 0);  // the same word again: merged
  ASSERT_EQ(set.num_words, 2);
  // 1 + 0.5 from the two additions of DR to gesture 0. The sum is exact in binary, so plain
  // equality is enough. The DR of gesture 1 keeps its own weight, because words are merged per
  // gesture and not across the set.
  EXPECT_EQ(set.weights[0], 1.5);
  EXPECT_EQ(set.weights[1], 2);
  EXPECT_EQ(set.gestures[1], 1);
  free_gesture_set(set);
}

TEST(GestureSetFile, ReadsEntriesCommentsAndSettings) {
  // The text mixes what the reader has to tolerate: blank lines, leading blanks, tabs or runs of
  // blanks between fields, a carriage return before the line break, and a last line without a
  // break. In c#sharp the # stands inside a name and starts no comment, unlike the # that follows
  // a blank.
  const File file = stream_of(
      "# a comment line\n"
      "\n"
      "@angles 24   # trailing comment\n"
      "close_tab\tDR\n"
      "  reload  LU9 0.25\r\n"
      "close_tab DR 2\n"
      "close_tab 3R 1e-3 # comment\n"
      "c#sharp R\n"
      "last_line_without_break UU 4");
  gesture_set set{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(file.get(), &set, &error)) << error.message;
  EXPECT_STREQ(error.message, "");
  EXPECT_EQ(set.angles, 24);
  // Without @none, @cost and @proportions lines, the defaults.
  EXPECT_EQ(set.none_weight, default_none_weight);
  EXPECT_EQ(set.proportion_weight, 0);
  EXPECT_EQ(gesture_cost(set, 0), default_cost);
  ASSERT_EQ(set.num_gestures, 4);
  EXPECT_STREQ(set.names[0], "close_tab");
  EXPECT_STREQ(set.names[1], "reload");
  EXPECT_STREQ(set.names[2], "c#sharp");
  EXPECT_STREQ(set.names[3], "last_line_without_break");
  ASSERT_EQ(set.num_words, 5);
  // The first weight is 3 because the line without a weight counts as 1 and the later close_tab DR
  // line adds 2 to it. That merged line makes no entry of its own, so seven word lines' worth of
  // reading would be wrong to expect: the five words here stand in order of first appearance.
  const Entry expected[] = {{"close_tab", "DR", 3},
                            {"reload", "LU9", 0.25},
                            {"close_tab", "3R", 1e-3},
                            {"c#sharp", "R", 1},
                            {"last_line_without_break", "UU", 4}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_STREQ(set.names[set.gestures[k]], expected[k].name) << k;
    EXPECT_STREQ(set.words[k], expected[k].word) << k;
    EXPECT_EQ(set.weights[k], expected[k].weight) << k;
  }
  free_gesture_set(set);
}

TEST(GestureSetFile, RefusesMalformedLines) {
  // One refused text with the exact message. Line numbers in the messages start at 1 and name the
  // line at which reading stopped, so a repeated setting is reported at its second occurrence.
  struct Case {
    std::string text;
    const char* message;
  };
  // The weight cases pin down that the whole field has to be a number: 1x and 0,5 start with valid
  // digits and are refused all the same. 1e999 is well formed but too large for a double, so it is
  // refused like inf.
  const Case cases[] = {
      {"a R\nlonely\n", "line 2: gesture \"lonely\" has no word"},
      {"a R 1 extra\n", "line 1: more than a name, a word and a weight"},
      {"a R nan\n", "line 1: weight \"nan\" is not a finite number >= 0"},
      {"a R inf\n", "line 1: weight \"inf\" is not a finite number >= 0"},
      {"a R 1e999\n", "line 1: weight \"1e999\" is not a finite number >= 0"},
      {"a R -1\n", "line 1: weight \"-1\" is not a finite number >= 0"},
      {"a R 1x\n", "line 1: weight \"1x\" is not a finite number >= 0"},
      {"a R 0,5\n", "line 1: weight \"0,5\" is not a finite number >= 0"},
      {"@angles 0\n", "line 1: @angles needs one integer from 1 to 100000"},
      {"@angles 100001\n", "line 1: @angles needs one integer from 1 to 100000"},
      {"@angles 16.5\n", "line 1: @angles needs one integer from 1 to 100000"},
      {"@angles\n", "line 1: @angles needs one integer from 1 to 100000"},
      {"@angles 16 32\n", "line 1: @angles needs one integer from 1 to 100000"},
      {"@angles 16\n@angles 16\n", "line 2: @angles given twice"},
      {"@none 1\n@none 2\n", "line 2: @none given twice"},
      {"@proportions 1\n@proportions 1\n", "line 2: @proportions given twice"},
      {"@proportions -0.5\n", "line 1: @proportions needs one weight, a finite number >= 0"},
      {"@tap 8\n@tap 8\n", "line 2: @tap given twice"},
      {"@tap -8\n", "line 1: @tap needs one radius, a finite number >= 0"},
      {"@cost 1\n@cost 2\n", "line 2: @cost given twice"},
      {"@cost a 1\n@cost a 2\n", "line 2: @cost of \"a\" given twice"},
      {"@size a 90\n@size a 90\n", "line 2: @size of \"a\" given twice"},
      {"@size 90\n", "line 1: @size needs a gesture name and a path length, a finite number >= 0"},
      {"@size a -90\n",
       "line 1: @size needs a gesture name and a path length, a finite number >= 0"},
      {"@none -1\n", "line 1: @none needs one weight, a finite number >= 0"},
      {"@none\n", "line 1: @none needs one weight, a finite number >= 0"},
      {"@none a 1\n", "line 1: @none needs one weight, a finite number >= 0"},
      {"@cost inf\n",
       "line 1: @cost needs a cost (or a gesture name and a cost), a finite number >= 0"},
      {"@cost a b 1\n",
       "line 1: @cost needs a cost (or a gesture name and a cost), a finite number >= 0"},
      {"@sigma 2\n", "line 1: unknown setting \"@sigma\""},
      // Regression: words of any length were taken, and travik refuses a
      // dictionary with a word over 999 bytes.
      {"a R\nb " + std::string(1000, 'R') + "\n", "line 2: word is longer than 999 symbols"},
      // Regression: a cost line gave a gesture a name no word line can hold.
      {"@cost @a 2\n", "line 1: gesture name \"@a\" begins with @"},
      // Regression: a repeated word's weights summed to infinity.
      {"a R 1e308\na R 1e308\n",
       "line 2: the weights of word \"R\" of gesture \"a\" add up to more than the largest double"},
  };
  for (const Case& c : cases) {
    // The trace is cut to 40 characters, since one of the texts holds a word of 1000 symbols.
    SCOPED_TRACE(c.text.substr(0, 40));
    const File file = stream_of(c.text);
    gesture_set set{};
    load_error error{};
    EXPECT_FALSE(read_gesture_set(file.get(), &set, &error)) << c.text;
    EXPECT_STREQ(error.message, c.message) << c.text;
    // A failed read leaves an empty set, even when lines before the bad one were valid, as in the
    // text whose second line is the lonely one. Freeing that empty set has to work too, so callers
    // can free without asking whether reading succeeded.
    EXPECT_EQ(set.num_gestures, 0) << c.text;
    EXPECT_EQ(set.num_words, 0) << c.text;
    EXPECT_EQ(set.names, nullptr) << c.text;
    free_gesture_set(set);
  }
}

TEST(GestureSetFile, NoneWeightAndCosts) {
  // The cost of reload comes before the general cost on purpose: the later general line must not
  // overwrite the cost a gesture has of its own.
  const File file = stream_of("@none 0.5\n@cost reload 10\n@cost 2\nclose_tab DR\nreload LU\n");
  gesture_set set{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(file.get(), &set, &error)) << error.message;
  EXPECT_EQ(set.none_weight, 0.5);
  // A cost line adds its gesture.
  ASSERT_EQ(set.num_gestures, 2);
  EXPECT_STREQ(set.names[0], "reload");
  EXPECT_EQ(gesture_cost(set, 0), 10);
  // Gesture 1 is close_tab, which has no cost line, so gesture_cost falls back on the set's 2.
  EXPECT_EQ(gesture_cost(set, 1), 2);
  free_gesture_set(set);
}

// Regression: "@proportions -0" was read as -0 and written as nothing, which
// reads as 0, so the set read back was another.
TEST(GestureSetFile, NegativeZeroSettingsReadBackAsThemselves) {
  const File file = stream_of("@proportions -0\n@tap -0\na R -0\n");
  gesture_set set{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(file.get(), &set, &error)) << error.message;
  const File copy = stream_of("");
  ASSERT_TRUE(write_gesture_set(copy.get(), set));
  // Writing leaves the position at the end of the stream. Without the rewind the second read would
  // find nothing and return an empty set.
  std::rewind(copy.get());
  gesture_set back{};
  ASSERT_TRUE(read_gesture_set(copy.get(), &back, &error)) << error.message;
  for (const double value : {back.proportion_weight, back.tap_radius, back.weights[0]}) {
    EXPECT_EQ(value, 0);
    // -0 compares equal to 0, so the check before this one cannot tell them apart. Only the sign
    // bit shows whether the minus survived the round trip.
    EXPECT_TRUE(std::signbit(value));
  }
  free_gesture_set(back);
  free_gesture_set(set);
}

TEST(GestureSetFile, EmptyFileIsAnEmptySet) {
  const File file = stream_of("# nothing but a comment\n\n");
  gesture_set set{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(file.get(), &set, &error));
  EXPECT_EQ(set.num_gestures, 0);
  EXPECT_EQ(set.num_words, 0);
  EXPECT_EQ(set.angles, 0);
  free_gesture_set(set);
}

TEST(GestureSetFile, WritingThenReadingGivesTheSameSet) {
  // The weights are picked to be hard to print: 0.1 and 1.0 / 3 have no finite binary form and
  // need up to 17 significant digits to come back as the same double, 1e-300 needs an exponent,
  // and 0 must not be dropped as if it were missing. The gestures get the indices a 0, b 1 and c
  // 2.
  gesture_set set = make_set({{"a", "RU", 0.1},
                              {"b", "7L1", 1.0 / 3},
                              {"a", "R", 1e-300},
                              {"c", "D", 123456789.125},
                              {"b", "*", 0}});
  set.angles = 40;
  set.none_weight = 0.125;
  set.cost = 3;
  set.proportion_weight = 0.75;
  set.tap_radius = 14.3;
  // Only gesture 2 gets a cost and only gesture 1 a size. The others show the two fallbacks after
  // reading: gesture 0 costs the set's 3, and its size is NaN, which stands for not stated.
  set_gesture_cost(&set, 2, 1e-3);
  set_gesture_size(&set, 1, 243.7);
  const File file = stream_of("");
  ASSERT_TRUE(write_gesture_set(file.get(), set));
  std::rewind(file.get());
  gesture_set back{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(file.get(), &back, &error)) << error.message;
  EXPECT_EQ(back.angles, 40);
  EXPECT_EQ(back.none_weight, 0.125);
  EXPECT_EQ(back.proportion_weight, 0.75);
  EXPECT_EQ(back.tap_radius, 14.3);
  EXPECT_EQ(gesture_cost(back, 0), 3);
  EXPECT_EQ(gesture_cost(back, 2), 1e-3);
  EXPECT_TRUE(std::isnan(gesture_size(back, 0)));
  EXPECT_EQ(gesture_size(back, 1), 243.7);
  ASSERT_EQ(back.num_words, set.num_words);
  for (int k = 0; k < set.num_words; ++k) {
    EXPECT_STREQ(back.words[k], set.words[k]);
    EXPECT_STREQ(back.names[back.gestures[k]], set.names[set.gestures[k]]);
    EXPECT_EQ(back.weights[k], set.weights[k]) << k;  // the same doubles
  }
  free_gesture_set(back);
  free_gesture_set(set);
}

// A gesture that a cost or size line brings in before its first word, or
// without any word, keeps its place; the other gestures' follow the words.
TEST(GestureSetFile, GesturesBroughtInByTheirCostOrSizeKeepTheirPlace) {
  // Each text is already in the form the writer produces, so reading and writing must return it
  // byte for byte. In the first, a is gesture 0 through its cost line although b has the first
  // word, so that line has to stay above the words. The cost of lonely, which has no word, can
  // follow them. In the second, b enters by its word, and its cost and size lines come after the
  // words.
  const char* const texts[] = {
      "@cost a 2\nb R 1\na U 1\n@cost lonely 0.5\n",
      "@size a 120\nb R 1\na U 1\n@cost b 3\n@size b 80.5\n",
      "@cost a 2\n@size a 120\nb R 1\na U 1\n",
  };
  for (const char* text : texts) {
    const File file = stream_of(text);
    gesture_set set{};
    load_error error{};
    ASSERT_TRUE(read_gesture_set(file.get(), &set, &error)) << error.message;
    EXPECT_STREQ(set.names[0], "a");
    char* written = nullptr;
    size_t size = 0;
    // open_memstream allocates the buffer and sets written and size when the stream is flushed or
    // closed, so neither may be used before the fclose. The buffer then belongs to the caller and
    // is released with free.
    FILE* out = open_memstream(&written, &size);
    ASSERT_TRUE(write_gesture_set(out, set));
    std::fclose(out);
    EXPECT_EQ(std::string(written, size), text);
    std::free(written);
    free_gesture_set(set);
  }
}

TEST(GestureSetFile, WordsOf999SymbolsAreRead) {
  // 999 symbols is the longest word the reader takes. One symbol more is among the malformed lines
  // above.
  const File file = stream_of("a " + std::string(999, 'U') + "\n");
  gesture_set set{};
  load_error error{};
  ASSERT_TRUE(read_gesture_set(file.get(), &set, &error)) << error.message;
  EXPECT_EQ(std::strlen(set.words[0]), 999u);
  free_gesture_set(set);
}

// Replaces name `g` of `set` by `name`.
void rename(gesture_set* set, int g, const char* name) {
  // Names are allocated with malloc, so the old one is freed and the new one comes from strdup,
  // ready for free_gesture_set to release. Going round add_gesture skips its look-up of known
  // names, which lets a set hold one name twice.
  std::free(set->names[g]);
  set->names[g] = strdup(name);
}

// Regression: learn wrote a gesture named #x as a comment line (its strokes
// were then recognised as another gesture) and one with a blank as a set
// that every command refused, both with exit status 0.
TEST(GestureSetFile, OnlySetsThatReadBackAreWritten) {
  // spoil is a plain function pointer, which the lambdas convert to because they capture nothing.
  // It damages a set that was writable before, so the refusal can only come from that damage. A
  // null message means the exact text is not compared, just that there is one.
  struct Case {
    const char* what;
    void (*spoil)(gesture_set* set);
    const char* message;
  };
  const Case cases[] = {
      {"comment name", [](gesture_set* s) { rename(s, 1, "#x"); },
       "gesture \"#x\": the name begins with # or @"},
      {"setting name", [](gesture_set* s) { rename(s, 0, "@angles"); },
       "gesture \"@angles\": the name begins with # or @"},
      {"blank in a name", [](gesture_set* s) { rename(s, 0, "a b"); },
       "gesture \"a b\": the name holds white space"},
      {"tab in a name", [](gesture_set* s) { rename(s, 0, "a\tb"); },
       "gesture \"a\tb\": the name holds white space"},
      {"empty name", [](gesture_set* s) { rename(s, 1, ""); }, "gesture \"\": the name is empty"},
      {"one name twice", [](gesture_set* s) { rename(s, 1, "a"); },
       "gestures 0 and 1 are both called \"a\""},
      {"gesture without words", [](gesture_set* s) { add_gesture(s, "c"); },
       "gesture \"c\" has no word"},
      {"later gesture first",
       [](gesture_set* s) {
         // Swapping the owners gives the first word to gesture 1. A reader numbers gestures by
         // first appearance, so b would come back as gesture 0 and a as gesture 1, which is a
         // different set.
         s->gestures[0] = 1;
         s->gestures[1] = 0;
       },
       "gesture \"b\" has a word before any of gesture \"a\""},
      {"word twice",
       [](gesture_set* s) {
         // Handing the second R to gesture 0 makes the duplicate but takes away the only word of
         // gesture 1. The U added next gives it a word again, so the duplicate is the one thing
         // left to complain about.
         s->gestures[1] = 0;
         add_gesture_word(s, 1, "U", 1);
       },
       "gesture \"a\" has the word \"R\" twice"},
      {"comment word", [](gesture_set* s) { s->words[1][0] = '#'; },
       "gesture \"b\": word \"#\" begins with #"},
      {"blank in a word", [](gesture_set* s) { add_gesture_word(s, 1, "R U", 1); },
       "gesture \"b\": word \"R U\" holds white space"},
      {"empty word", [](gesture_set* s) { add_gesture_word(s, 1, "", 1); },
       "gesture \"b\": word \"\" is empty"},
      {"long word",
       [](gesture_set* s) { add_gesture_word(s, 1, std::string(1000, 'D').c_str(), 1); }, nullptr},
      {"NaN weight", [](gesture_set* s) { s->weights[0] = kNaN; },
       "gesture \"a\": word \"R\" has a weight that is not a finite number >= 0"},
      {"negative weight", [](gesture_set* s) { s->weights[0] = -1; }, nullptr},
      {"negative size", [](gesture_set* s) { set_gesture_size(s, 1, -1); },
       "gesture \"b\": the size is not a finite number >= 0"},
      {"infinite size", [](gesture_set* s) { set_gesture_size(s, 0, kInf); }, nullptr},
      {"infinite weight", [](gesture_set* s) { s->weights[0] = kInf; }, nullptr},
      {"gesture out of range", [](gesture_set* s) { s->gestures[1] = 2; },
       "word 1 belongs to no gesture"},
      {"angles out of range", [](gesture_set* s) { s->angles = 100001; },
       "@angles 100001 is not from 1 to 100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gesture_set set = make_set({{"a", "R", 1}, {"b", "R", 2}});
    c.spoil(&set);
    load_error error{};
    EXPECT_FALSE(gesture_set_writable(set, &error));
    if (c.message != nullptr) {
      EXPECT_STREQ(error.message, c.message);
    }
    EXPECT_NE(error.message[0], '\0');
    const File file = stream_of("");
    // Writing has to refuse whatever gesture_set_writable refuses, and before the first byte, so
    // that no half-written file is left. The position 0 checked next is the evidence.
    EXPECT_FALSE(write_gesture_set(file.get(), set));
    EXPECT_EQ(std::ftell(file.get()), 0);  // nothing written
    free_gesture_set(set);
  }
  // The same set without damage passes, which shows that the refusals above come from the spoil
  // functions and not from the starting set.
  gesture_set set = make_set({{"a", "R", 1}, {"b", "R", 2}});
  load_error error{};
  EXPECT_TRUE(gesture_set_writable(set, &error));
  EXPECT_STREQ(error.message, "");
  free_gesture_set(set);
}

// ---- Checking a set -------------------------------------------------------------

TEST(CheckGestureSet, CleanSetHasNoFindings) {
  // A word may hold * beside the directions, and one gesture may have several words. Neither is
  // reported.
  const gesture_set set = make_set({{"a", "RU", 1}, {"b", "RD", 1}, {"b", "R*D", 1}});
  const gesture_warnings found = check_gesture_set(set);
  EXPECT_EQ(found.count, 0);
  free_gesture_warnings(found);
  free_gesture_set(set);
}

TEST(CheckGestureSet, ReportsEachProblemWithItsWords) {
  // Indices follow first appearance: v 0, check 1, bad 2, heavy 3, caret 4, none 5, and empty,
  // added below without a word, 6. The words are numbered 0 to 8 in the order listed.
  gesture_set set = make_set({{"v", "39", 1},
                              {"check", "39", 2},
                              {"bad", "RxU", 1},
                              {"bad", "R$", 1},
                              {"bad", "", 1},
                              {"heavy", "U", kNaN},
                              {"check", "3999", 1},
                              {"caret", "39", 1},
                              {"none", "D", 1}});
  add_gesture(&set, "empty");
  const gesture_warnings found = check_gesture_set(set);
  struct Expected {
    gesture_issue issue;
    int gesture;
    int word;
    int other;
    const char* message;
  };
  // Findings about words come first, in word order, and those about gestures follow, in gesture
  // order. A shared word is reported against the first gesture that has it, so caret is paired
  // with v and not with check. Since bad and heavy have nothing but rejected words, they are
  // listed again as having no usable word. -1 marks an index that does not apply.
  const Expected expected[] = {
      {gesture_issue::shared_word, 1, 1, 0, "gestures \"v\" and \"check\" share the word \"39\""},
      {gesture_issue::foreign_symbol, 2, 2, -1,
       "gesture \"bad\": word \"RxU\" holds the byte 0x78, which is not one of R 9 U 7 L 1 D 3 *"},
      {gesture_issue::foreign_symbol, 2, 3, -1,
       "gesture \"bad\": word \"R$\" holds the byte 0x24, which is not one of R 9 U 7 L 1 D 3 *"},
      {gesture_issue::empty_word, 2, 4, -1, "gesture \"bad\": empty word"},
      {gesture_issue::bad_weight, 3, 5, -1,
       "gesture \"heavy\": word \"U\" has a weight that is not a finite number >= 0"},
      {gesture_issue::shared_word, 4, 7, 0, "gestures \"v\" and \"caret\" share the word \"39\""},
      {gesture_issue::no_words, 2, -1, -1, "gesture \"bad\" has no usable word"},
      {gesture_issue::no_words, 3, -1, -1, "gesture \"heavy\" has no usable word"},
      {gesture_issue::named_none, 5, -1, -1,
       "gesture \"none\" has the name of the answer for no gesture, so the two cannot be told "
       "apart"},
      {gesture_issue::no_words, 6, -1, -1, "gesture \"empty\" has no usable word"},
  };
  // The count is asserted before the loop, because a larger one would run past the end of
  // expected.
  ASSERT_EQ(found.count, static_cast<int>(std::size(expected)));
  for (int i = 0; i < found.count; ++i) {
    EXPECT_EQ(found.items[i].issue, expected[i].issue) << i;
    EXPECT_EQ(found.items[i].gesture, expected[i].gesture) << i;
    EXPECT_EQ(found.items[i].word, expected[i].word) << i;
    EXPECT_EQ(found.items[i].other, expected[i].other) << i;
    EXPECT_STREQ(found.items[i].message, expected[i].message) << i;
  }
  free_gesture_warnings(found);
  free_gesture_set(set);
}

// Regression: learn -r 0.5 wrote 64-symbol words under @angles 32, which no
// stroke can complete, and the check found nothing.
TEST(CheckGestureSet, WordsLongerThanTheAnglesPerStroke) {
  gesture_set set = make_set({{"a", "RRRR", 1}, {"b", "RRRRU", 1}});
  // The limit is inclusive. RRRR has exactly 4 symbols, one for each angle, and passes, while
  // RRRRU needs a fifth angle that a stroke of 4 does not have.
  set.angles = 4;
  const gesture_warnings found = check_gesture_set(set);
  ASSERT_EQ(found.count, 1);
  EXPECT_EQ(found.items[0].issue, gesture_issue::too_long);
  EXPECT_EQ(found.items[0].gesture, 1);
  EXPECT_EQ(found.items[0].word, 1);
  EXPECT_STREQ(found.items[0].message,
               "gesture \"b\": word \"RRRRU\" has 5 symbols, more than the set's 4 angles per "
               "stroke, so it is never recognised");
  free_gesture_warnings(found);
  set.angles = 0;  // not stated: nothing to compare with
  const gesture_warnings none = check_gesture_set(set);
  EXPECT_EQ(none.count, 0);
  free_gesture_warnings(none);
  free_gesture_set(set);
}

// ---- From a set to a dictionary -------------------------------------------------------

TEST(GestureDictionary, LengthNeutralWeightsGrowByNinePerSymbol) {
  const gesture_set set = make_set({{"a", "R", 1}, {"b", "RU", 1}, {"c", "RUL", 2}});
  const stringdist neutral = gesture_dictionary(set, default_gesture_options);
  ASSERT_EQ(neutral.count, 3);
  // 9 : 81 : 2 x 729 of 1548.
  const double total = 9 + 81 + 2 * 729;
  EXPECT_NEAR(neutral.probs[0], 9 / total, 1e-15);
  EXPECT_NEAR(neutral.probs[1], 81 / total, 1e-15);
  EXPECT_NEAR(neutral.probs[2], 1458 / total, 1e-15);
  // The first flag turns length-neutral weighting off and the second rejection. What is left are
  // the weights 1, 1 and 2 over their sum 4, fractions a double holds exactly, so these are
  // compared with EXPECT_EQ.
  const stringdist plain =
      gesture_dictionary(set, gesture_options{false, false, default_beam_options});
  EXPECT_EQ(plain.probs[0], 0.25);
  EXPECT_EQ(plain.probs[1], 0.25);
  EXPECT_EQ(plain.probs[2], 0.5);
  free_stringdist(neutral);
  free_stringdist(plain);
  free_gesture_set(set);
}

TEST(GestureDictionary, LongWordsDoNotOverflow) {
  // 9^400 is far beyond the largest double; the weights are relative to the
  // longest word, and a word 400 symbols shorter falls to 0.
  const std::string long_word(400, 'R');
  // One symbol more means a factor of 9, so the two long words share the probability 1 : 9, which
  // is 0.1 and 0.9. Relative to the longest word, R gets 9^-400, about 1e-382 and below the
  // smallest positive double. It becomes 0 but keeps its place, so the count is still 3.
  const std::string longer_word(401, 'R');
  const gesture_set set =
      make_set({{"a", long_word.c_str(), 1}, {"b", longer_word.c_str(), 1}, {"c", "R", 1}});
  const stringdist dist = gesture_dictionary(set, default_gesture_options);
  ASSERT_EQ(dist.count, 3);
  EXPECT_NEAR(dist.probs[0], 0.1, 1e-15);
  EXPECT_NEAR(dist.probs[1], 0.9, 1e-15);
  EXPECT_EQ(dist.probs[2], 0);
  free_stringdist(dist);
  free_gesture_set(set);
}

TEST(GestureDictionary, LeavesOutWordsTheRecognizerCannotUse) {
  // Only R and L survive. The others hold a foreign symbol, are empty, or have a weight that is
  // infinite or negative. Shares are taken over the survivors alone, 1 and 3 of 4, since a dropped
  // infinite weight counted in the sum would ruin them all.
  const gesture_set set = make_set({{"a", "R", 1},
                                    {"a", "R^", 1},
                                    {"b", "", 1},
                                    {"b", "U", kInf},
                                    {"b", "D", -1},
                                    {"b", "L", 3}});
  const stringdist dist =
      gesture_dictionary(set, gesture_options{false, false, default_beam_options});
  ASSERT_EQ(dist.count, 2);
  EXPECT_STREQ(dist.strings[0], "R");
  EXPECT_STREQ(dist.strings[1], "L");
  EXPECT_EQ(dist.probs[0], 0.25);
  EXPECT_EQ(dist.probs[1], 0.75);
  free_stringdist(dist);
  free_gesture_set(set);
}

// ---- Word-level results -------------------------------------------------------------

TEST(GestureResult, LengthNeutralWeightsLetLongerWordsWin) {
  // The fault the weighting guards against: a stroke that goes right, up-right
  // and up is read as the two-symbol word, because the third symbol costs
  // ln 9 more. With the weighting the word that fits every angle wins.
  const gesture_set set = make_set({{"bracket", "RU", 1}, {"brace", "R9U", 1}});
  const std::vector<double> angles = angles_of({{0, 4}, {kPi / 4, 1}, {kPi / 2, 4}});
  // Both recognizers come from the same set and read the same nine angles, so the weighting flag
  // is the only thing that can change the answer.
  const gesture_recognizer plain =
      make_gesture_recognizer(set, gesture_options{false, false, default_beam_options});
  const gesture_recognizer neutral = make_gesture_recognizer(set, default_gesture_options);
  const gesture_result p = decode(plain, angles);
  const gesture_result n = decode(neutral, angles);
  EXPECT_EQ(best_name(plain, p), "bracket");
  EXPECT_EQ(best_name(neutral, n), "brace");
  free_gesture_result(p);
  free_gesture_result(n);
  free_gesture_recognizer(plain);
  free_gesture_recognizer(neutral);
  free_gesture_set(set);
}

TEST(GestureResult, ConfidenceIsTheShareOfEachEndOfWordState) {
  const gesture_set set =
      make_set({{"right_up", "RU", 1}, {"right_down", "RD", 1}, {"left", "L", 1}, {"up", "U", 1}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const std::vector<double> angles = angles_of({{0.1, 3}, {1.2, 3}});
  lean_state state = init_lean_state(rec.model);
  // Drives the decoder by hand instead of through recognize_angles, because the check below needs
  // the raw scores of the states.
  for (double a : angles) update(rec.model, &state, a);
  // The last step of a stroke, taken once after the final angle and before the end-of-word scores
  // are read. The hints shown while drawing are read without it.
  transition(rec.model, &state);
  const gesture_result r = read_gesture_result(rec, state.scores, state.num_states, 0, 0);

  // The shares by hand: e^score of each leaf over their sum.
  std::vector<double> leaf_scores;
  std::vector<int> leaf_gesture;
  // The entries of state k are those from leaf_first[k] up to but not including leaf_first[k + 1],
  // so a state that ends no word has an empty range. Reading k + 1 needs one element more in
  // leaf_first than there are states.
  for (int k = 0; k < rec.num_states; ++k)
    for (int e = rec.leaf_first[k]; e < rec.leaf_first[k + 1]; ++e) {
      leaf_scores.push_back(state.scores[k]);
      leaf_gesture.push_back(rec.entry_gesture[e]);
    }
  ASSERT_EQ(leaf_scores.size(), 4u);
  // Scores are logarithms and can be far below zero, where exp would underflow to 0. Subtracting
  // the largest first makes the best leaf contribute exactly 1 and leaves the ratios unchanged:
  // scores of -800 and -801 count as 1 and about 0.37.
  double top = -HUGE_VAL;
  for (double s : leaf_scores) top = std::fmax(top, s);
  double total = 0;
  for (double s : leaf_scores) total += std::exp(s - top);

  EXPECT_EQ(r.reached, 4);
  ASSERT_EQ(r.count, 4);
  EXPECT_EQ(best_name(rec, r), "right_up");
  double sum = 0;
  for (int i = 0; i < r.count; ++i) {
    const gesture_match& m = r.matches[i];
    if (i > 0) {
      EXPECT_GE(r.matches[i - 1].confidence, m.confidence);
    }
    for (size_t j = 0; j < leaf_gesture.size(); ++j)
      if (leaf_gesture[j] == m.gesture) {
        EXPECT_NEAR(m.confidence, std::exp(leaf_scores[j] - top) / total, 1e-15);
        EXPECT_EQ(m.score, leaf_scores[j]);
      }
    sum += m.confidence;
  }
  EXPECT_NEAR(sum, 1, 1e-15);
  free_gesture_result(r);
  free_lean_state(state);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

TEST(GestureResult, BothDecodersGiveTheSameGesturesAndTheLabelingSpellsTheWord) {
  const gesture_set set =
      make_set({{"l", "RU", 1}, {"z", "RLR", 1}, {"square", "RULD", 1}, {"hook", "R9U7", 1}});
  gesture_options options = default_gesture_options;
  // Pruning is switched off because the results are compared for exact equality. A pruned search
  // may drop gestures and rounds its scores a little differently.
  options.decoding = full_beam_options;
  const gesture_recognizer rec = make_gesture_recognizer(set, options);
  const std::vector<double> angles = angles_of({{0, 3}, {kPi / 2, 3}, {kPi, 2}, {-kPi / 2, 3}});
  rec_state state = init_rec_state(rec.rec);
  for (double a : angles) update(rec.rec, &state, a);
  // Keep this ahead of read_gesture_result. The call is given the state by pointer, and no
  // separate transition is made here for the rec_state, as is done for a lean_state.
  const std::string labeling = take(get_best_final_labeling(rec.rec, &state));
  const gesture_result slow = read_gesture_result(rec, state.log_probs, state.num_states, 0, 0);
  const gesture_result lean = decode(rec, angles);
  // Just the matches are compared, not none: the slow result is read without a background score,
  // while decode goes through the rejecting recognizer. That the confidences still agree shows
  // that rejection leaves the gestures' shares among themselves alone.
  ASSERT_EQ(slow.count, lean.count);
  for (int i = 0; i < slow.count; ++i) {
    EXPECT_EQ(slow.matches[i].gesture, lean.matches[i].gesture);
    EXPECT_EQ(slow.matches[i].confidence, lean.matches[i].confidence);
    EXPECT_EQ(slow.matches[i].score, lean.matches[i].score);
  }
  EXPECT_EQ(best_name(rec, lean), "square");
  // One symbol per angle, 3 + 3 + 2 + 3 = 11. Collapsing the runs gives RULD, the word of the
  // square.
  EXPECT_EQ(labeling, "RRRUUULLDDD");
  free_gesture_result(slow);
  free_gesture_result(lean);
  free_rec_state(state);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

TEST(GestureResult, SharedWordIsSplitByWeight) {
  // One end-of-word state for both gestures: its whole share is split 3 : 1.
  const gesture_set set = make_set({{"check", "39", 1}, {"v", "39", 3}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const gesture_result r = decode(rec, angles_of({{-kPi / 4, 2}, {kPi / 4, 2}}));
  // reached counts end-of-word states and count counts gestures, so one shared state gives 1 and
  // 2. Both matches carry that state's score, and only the confidence tells them apart.
  EXPECT_EQ(r.reached, 1);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(best_name(rec, r), "v");
  EXPECT_EQ(r.matches[0].confidence, 0.75);
  EXPECT_EQ(r.matches[1].gesture, 0);
  EXPECT_EQ(r.matches[1].confidence, 0.25);
  EXPECT_EQ(r.matches[0].score, r.matches[1].score);
  free_gesture_result(r);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

TEST(GestureResult, NoneWhenNothingIsReachedOrTheConfidenceIsLow) {
  // Each symbol takes at least one angle, so the number of angles decides what can be reached:
  // three reach neither word, four equal ones reach RRRR, and a fifth one up reaches RRRRU as
  // well.
  const gesture_set set = make_set({{"long", "RRRR", 1}, {"longer", "RRRRU", 1}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  struct Case {
    const char* name;
    std::vector<double> angles;
    int max_matches;
    double min_confidence;
    int best;
    int count;
  };
  const std::vector<double> four_right = angles_of({{0, 4}});
  // best and count vary independently. With a single word reached its confidence is 1, and a
  // threshold of 1 accepts it, so the comparison includes equality. A NaN threshold accepts
  // nothing, yet the match stays in the list. Limiting the list to one match changes count from 2
  // to 1 but not best. An angle that is NaN or infinite leaves nothing reached, even with good
  // angles on both sides of it.
  const Case cases[] = {
      {"no angles", {}, 0, 0, -1, 0},
      {"shorter than every word", angles_of({{0, 3}}), 0, 0, -1, 0},
      {"one word reached", four_right, 0, 0, 0, 1},
      {"threshold met", four_right, 0, 1, 0, 1},
      {"threshold not a number", four_right, 0, kNaN, -1, 1},
      {"both reached", angles_of({{0, 4}, {kPi / 2, 1}}), 0, 0, 1, 2},
      {"both reached, one shown", angles_of({{0, 4}, {kPi / 2, 1}}), 1, 0, 1, 1},
      {"both reached, threshold above the best", angles_of({{0, 4}, {kPi / 2, 1}}), 0, 0.9999999,
       -1, 2},
      {"not a number", {0, 0, kNaN, 0, 0}, 0, 0, -1, 0},
      {"infinite", {0, 0, kInf, 0, 0}, 0, 0, -1, 0},
      // Four equal angles are a straight line, which no word of turns fits.
      {"huge", {1e300, 1e300, 1e300, 1e300}, 0, 0, -1, 1},
  };
  for (const Case& c : cases) {
    const gesture_result r = decode(rec, c.angles, c.max_matches, c.min_confidence);
    EXPECT_EQ(r.best, c.best) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
    for (int i = 0; i < r.count; ++i) {
      EXPECT_GE(r.matches[i].confidence, 0) << c.name;
      EXPECT_LE(r.matches[i].confidence, 1) << c.name;
    }
    free_gesture_result(r);
  }
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

TEST(GestureResult, ScoresOfAnotherSizeReachNothing) {
  const gesture_set set = make_set({{"a", "R", 1}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const double scores[] = {0, 0, 0, 0, 0, 0};
  // Scores whose number differs from the recognizer's states belong to some other model, and both
  // readers answer with an empty result. One size too many and one too few are tried. Zeros are
  // good scores, so anything actually read from them would show up as a match.
  const gesture_result r = read_gesture_result(rec, scores, rec.num_states + 1, 0, 0);
  EXPECT_EQ(r.best, -1);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.matches, nullptr);
  const gesture_hints h = reachable_gestures(rec, scores, rec.num_states - 1, 0);
  EXPECT_EQ(h.count, 0);
  free_gesture_hints(h);
  free_gesture_result(r);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

TEST(GestureResult, EmptySetReachesNothing) {
  const gesture_set set = make_gesture_set();
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  // Without words the tree is just its root, which ends no word, so angles can be decoded but
  // reach nothing.
  EXPECT_EQ(rec.num_states, 1);
  const gesture_result r = decode(rec, {0, 1, 2});
  EXPECT_EQ(r.best, -1);
  EXPECT_EQ(r.reached, 0);
  free_gesture_result(r);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

// Both words fit six angles right then six up exactly when the decoder may
// stay anywhere (five R, then three U with four stays, or two R with four
// stays, then six U); only the even reading sees that the stroke turns at
// half its length, as the first word does (five of its eight symbols R)
// and the second (two of eight) does not.
TEST(GestureResult, EvenReadingTellsWordsApartByTheirProportions) {
  const std::vector<double> angles = angles_of({{0.0, 6}, {kPi / 2, 6}});
  struct Case {
    double weight;
    std::string best;
    bool tie;
  };
  // At weight 0 the two words tie exactly, and the gesture that comes first in the set is listed
  // first.
  const Case cases[] = {{0, "half", true}, {0.5, "half", false}, {4, "half", false}};
  // Filled in by the case of weight 0, which therefore has to stay first. Starting from NaN makes
  // the EXPECT_NEAR below fail if no such case has run before it.
  double none_without = NAN;
  for (const Case& c : cases) {
    gesture_set set = make_set({{"half", "RRRRRUUU", 1}, {"quarter", "RRUUUUUU", 1}});
    set.proportion_weight = c.weight;
    const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
    const gesture_result r = decode(rec, angles);
    ASSERT_EQ(r.count, 2) << c.weight;
    EXPECT_EQ(best_name(rec, r), c.best) << c.weight;
    EXPECT_EQ(r.matches[0].confidence == r.matches[1].confidence, c.tie) << c.weight;
    // Stretched evenly, the first word misses one angle, the second three.
    if (!c.tie) {
      // Spread evenly over twelve angles, the two R of the second word cover 2 / 8 x 12 = 3 of
      // them, so three of the six angles right fall on its U. The five R of the first word cover
      // 7.5, close to the true turn after six.
      EXPECT_GT(r.matches[0].confidence, 0.75) << c.weight;
    }
    // The reading divides the gestures' share anew; the stroke is no more
    // likely none for it (a set with proportions once rejected 6 % of its
    // own gestures against 2 % without).
    if (c.weight == 0) none_without = r.none;
    EXPECT_GT(r.none, 0) << c.weight;
    EXPECT_NEAR(r.none, none_without, 1e-12) << c.weight;
    free_gesture_result(r);
    free_gesture_recognizer(rec);
    free_gesture_set(set);
  }
}

// ---- While drawing ----------------------------------------------------------------------

TEST(ReachableGestures, FollowTheBestStates) {
  const gesture_set set = make_set({{"right_up", "RU", 1},
                                    {"right_down", "RD", 1},
                                    {"left_down", "LD", 1},
                                    {"also_right_up", "RU9", 1}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  lean_state state = init_lean_state(rec.model);

  // Reads the hints from the state as it stands, with no transition, so that drawing can go on
  // afterwards. A gap is how far a gesture's best state lies behind the leading one: it is not
  // negative, stays within the margin and grows along the list. The names are copied into strings,
  // so the list outlives the freed hints.
  auto hints_now = [&](double margin) {
    const gesture_hints h = reachable_gestures(rec, state.scores, state.num_states, margin);
    std::vector<std::pair<std::string, double>> list;
    for (int i = 0; i < h.count; ++i) {
      EXPECT_GE(h.items[i].gap, 0);
      // The comparison is also false for NaN, so a NaN margin is checked like 0, just as a
      // negative one is.
      EXPECT_LE(h.items[i].gap, margin > 0 ? margin : 0);
      if (i > 0) {
        EXPECT_LE(h.items[i - 1].gap, h.items[i].gap);
      }
      list.emplace_back(rec.names[h.items[i].gesture], h.items[i].gap);
    }
    free_gesture_hints(h);
    return list;
  };
  // Before any angle the root is best: everything is reachable.
  auto fresh = hints_now(0);
  ASSERT_EQ(fresh.size(), 4u);
  for (const auto& h : fresh) EXPECT_EQ(h.second, 0);

  // 0.05 radians is almost exactly right, so the leading state lies below R and the three gestures
  // whose words begin with R remain, at equal gaps and in the order of the set.
  for (int i = 0; i < 3; ++i) update(rec.model, &state, 0.05);
  auto right = hints_now(0);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[0].first, "right_up");
  EXPECT_EQ(right[1].first, "right_down");
  EXPECT_EQ(right[2].first, "also_right_up");
  // A wide margin takes in the left path too, with its gap.
  auto wide = hints_now(1e6);
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[3].first, "left_down");
  EXPECT_GT(wide[3].second, 0);
  EXPECT_EQ(hints_now(kNaN), right);
  EXPECT_EQ(hints_now(-5), right);

  // After two angles up the leading path has left R for U. At margin 0 left_down must not come
  // back, since its word starts in the opposite direction.
  update(rec.model, &state, kPi / 2);
  update(rec.model, &state, kPi / 2);
  auto up = hints_now(0);
  ASSERT_GE(up.size(), 1u);
  EXPECT_EQ(up[0].first, "right_up");
  for (const auto& h : up) EXPECT_NE(h.first, "left_down");

  // Scores that are all NaN give no hints.
  update(rec.model, &state, kNaN);
  EXPECT_TRUE(hints_now(100).empty());
  free_lean_state(state);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

// ---- Pruned decoding -------------------------------------------------------------------

::testing::AssertionResult same_result(const gesture_result& expected,
                                       const gesture_result& actual) {
  // The counts are compared first, so the loop below cannot read past the shorter list. Returning
  // an AssertionResult instead of a bool lets EXPECT_TRUE print which match differs.
  if (expected.best != actual.best || expected.count != actual.count ||
      expected.reached != actual.reached || !test_support::same_double(expected.none, actual.none))
    return ::testing::AssertionFailure()
           << "best " << actual.best << " count " << actual.count << " reached " << actual.reached
           << ", expected " << expected.best << " " << expected.count << " " << expected.reached;
  for (int i = 0; i < expected.count; ++i) {
    const gesture_match& e = expected.matches[i];
    const gesture_match& a = actual.matches[i];
    if (e.gesture != a.gesture || !test_support::same_double(e.confidence, a.confidence) ||
        !test_support::same_double(e.score, a.score))
      return ::testing::AssertionFailure() << "match " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

// Sets of words over the directions, sharing prefixes, a word now and then
// in two gestures or with weight 0, and strokes of random length.
gesture_set random_set(Random& r) {
  // The array also holds the terminating zero, so symbols are drawn with below(9) and not with the
  // size of the array.
  constexpr char alphabet[] = "R9U7L1D3*";
  gesture_set set = make_gesture_set();
  const int words = 1 + static_cast<int>(r.below(24));
  std::vector<std::string> made;
  for (int w = 0; w < words; ++w) {
    // About half of the words start from one made earlier and the rest from nothing. The first
    // word has none to start from, and testing made.empty() first keeps below from being asked for
    // an index into an empty vector.
    std::string word =
        made.empty() || r.below(2) == 1 ? "" : made[r.below(static_cast<uint32_t>(made.size()))];
    // Cuts the start to a random prefix, anything from nothing to the whole word. Words then
    // branch off inside other words, or extend them, which gives the tree inner nodes that are
    // ends of words as well.
    word = word.substr(0, r.below(static_cast<uint32_t>(word.size()) + 1));
    // At least one symbol is added, so a word is never empty, which the dictionary would leave
    // out.
    const int extra = 1 + static_cast<int>(r.below(10));
    for (int c = 0; c < extra; ++c) word += alphabet[r.below(9)];
    made.push_back(word);
    // Eight names for up to 24 words, so gestures collect several words and the same word can turn
    // up under two of them.
    const std::string name = "g" + std::to_string(r.below(8));
    add_gesture_word(&set, add_gesture(&set, name.c_str()), word.c_str(),
                     r.below(6) == 0 ? 0.0 : 1.0 + r.below(3));
  }
  return set;
}

// Pruning off: the lean decoder's result with the background path, every
// confidence, score and none bit for bit, and its hints after every angle.
TEST(PrunedDecoding, UnprunedGivesTheLeanDecodersResultsAndHints) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random r(seed);
    const gesture_set set = random_set(r);
    // The seeds run through all four combinations of weighting and rejection: seed 1 weights
    // without rejecting, 2 does both, 3 neither, and 6 rejects without weighting.
    const gesture_recognizer rec = make_gesture_recognizer(
        set, gesture_options{seed % 3 != 0, seed % 2 == 0, full_beam_options});
    // From 0 to 39 angles, so strokes without any angle occur too. The range from -10 to 10 goes
    // beyond a full turn on both sides, which makes both decoders reduce the angles.
    std::vector<double> angles(r.below(40));
    for (double& a : angles) a = r.uniform(-10, 10);
    lean_state lean = init_lean_state(rec.model);
    background_path background = make_background_path();
    beam_state beam = init_beam_state(rec.search, full_beam_options, false);
    // beam_reachable_gestures writes into the caller's array and returns how many hints it wrote.
    // A gesture is listed once at most, so one place per gesture is enough, and the array can be
    // reused after every angle.
    std::vector<gesture_hint> room(rec.num_gestures);
    for (double a : angles) {
      // All three states take the same angle before the hints are compared. The background path is
      // kept separately because the lean decoder does not score it, and it is needed for the final
      // none.
      update(rec.model, &lean, a);
      update_background(&background, a);
      beam_update(rec.search, &beam, a);
      const gesture_hints expected = reachable_gestures(rec, lean.scores, lean.num_states, 3.0);
      const int count = beam_reachable_gestures(rec, &beam, 3.0, room.data());
      ASSERT_EQ(count, expected.count);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(room[i].gesture, expected.items[i].gesture);
        EXPECT_TRUE(test_support::same_double(room[i].gap, expected.items[i].gap));
      }
      free_gesture_hints(expected);
    }
    // Taken after the loop and not inside it, since the hints at every angle are those of an
    // unfinished stroke.
    transition(rec.model, &lean);
    const gesture_result expected = read_gesture_result(rec, lean.scores, lean.num_states,
                                                        background_score(background), 0, 0.3);
    // recognize_angles decodes the whole stroke afresh and takes its own closing step, so this
    // covers the one-call path, while the beam driven by hand covers the hints. The minimum
    // confidence of 0.3 is the same on both sides, as it decides best.
    const gesture_result actual = decode(rec, angles, 0, 0.3);
    EXPECT_TRUE(same_result(expected, actual));
    free_gesture_result(expected);
    free_gesture_result(actual);
    free_beam_state(beam);
    free_lean_state(lean);
    free_gesture_recognizer(rec);
    free_gesture_set(set);
  }
}

// With the default pruning the answer stays the full decoder's, and the
// gestures it still lists keep their scores and confidences; the ones it
// leaves out had fallen far behind. Guards also against the fault of
// ranking paths by their prefix's share of the tree, which length-neutral
// weights make largest by far for long words: beside a long word, the
// paths into collapsed words (a symbol per run) fell out of the beam at the
// first angle, and the dash and the v were read as none. With plain weights
// a word's prior falls by ln 9 per symbol, and the search, which counts it
// from the first angle, pruned the hook before its turn was drawn.
TEST(PrunedDecoding, DefaultPruningKeepsTheAnswerOfTheseStrokes) {
  struct Case {
    const char* name;
    bool length_neutral;
    std::vector<Entry> words;
    std::vector<std::vector<double>> strokes;
  };
  // The strokes need not match a word: the last of the first case is a line at 1 radian, where the
  // two decoders merely have to agree. In the plain case the hook is 13 symbols longer than the
  // dash, so its prior is lower by a factor of 9^13, and its first turn comes after eight angles
  // that fit the dash just as well.
  const Case cases[] = {
      {"words of two angles per symbol",
       true,
       {{"l", "RRRUUU", 1},
        {"z", "RRLLRR", 1},
        {"square", "RRUULLDD", 1},
        {"hook", "RR99UU77", 1},
        {"v", "33399", 1}},
       {angles_of({{0, 3}, {kPi / 2, 3}}), angles_of({{0.2, 2}, {kPi, 2}, {-0.1, 2}}),
        angles_of({{0, 2}, {kPi / 2, 2}, {kPi, 2}, {-kPi / 2, 2}}),
        angles_of({{-kPi / 4, 3}, {kPi / 4, 2}}), angles_of({{1.0, 8}})}},
      {"collapsed words beside a long one",
       true,
       {{"dash", "L", 1}, {"v", "39", 1}, {"zigzag", "R3R3R3R3R3R3", 1}},
       {angles_of({{kPi, 16}}), angles_of({{-kPi / 4, 8}, {kPi / 4, 8}}),
        angles_of({{0, 2},
                   {-kPi / 4, 2},
                   {0, 2},
                   {-kPi / 4, 2},
                   {0, 2},
                   {-kPi / 4, 2},
                   {0, 2},
                   {-kPi / 4, 2},
                   {0, 2},
                   {-kPi / 4, 2},
                   {0, 2},
                   {-kPi / 4, 2}})}},
      {"plain weights, a long word beside a short one",
       false,
       {{"dash", "L", 1}, {"hook", "LLLLLLLUUUUUUU", 1}},
       {angles_of({{kPi, 8}, {kPi / 2, 16}}), angles_of({{kPi, 16}})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gesture_set set = make_set(c.words);
    gesture_options options = default_gesture_options;
    options.length_neutral = c.length_neutral;
    gesture_options full = options;
    full.decoding = full_beam_options;
    // Same set and same weighting, so any difference between the two results comes from the
    // pruning alone.
    const gesture_recognizer pruned = make_gesture_recognizer(set, options);
    const gesture_recognizer exact = make_gesture_recognizer(set, full);
    for (size_t s = 0; s < c.strokes.size(); ++s) {
      SCOPED_TRACE("stroke " + std::to_string(s));
      const gesture_result a = decode(pruned, c.strokes[s], 0, 0);
      const gesture_result b = decode(exact, c.strokes[s], 0, 0);
      EXPECT_EQ(best_name(pruned, a), best_name(exact, b));
      // The pruned list may be shorter, but it has to be the head of the full one: the loop
      // compares place by place, so a gesture left out in the middle would shift the rest and
      // fail. This bound also keeps b's list from being read past its end.
      ASSERT_LE(a.count, b.count);
      for (int i = 0; i < a.count; ++i) {
        EXPECT_EQ(a.matches[i].gesture, b.matches[i].gesture);
        // The pruned search scores angles from a table, within 1e-7 each.
        EXPECT_NEAR(a.matches[i].score, b.matches[i].score, 1e-5);
        // At 1e-7 per angle the longest strokes here, 24 angles, drift by about 2.4e-6 in score,
        // within the 1e-5 allowed above. Confidences get a wider bound, because the share of the
        // gestures left out is spread over those that remain.
        EXPECT_NEAR(a.matches[i].confidence, b.matches[i].confidence, 1e-4);
      }
      free_gesture_result(a);
      free_gesture_result(b);
    }
    free_gesture_recognizer(pruned);
    free_gesture_recognizer(exact);
    free_gesture_set(set);
  }
}

// ---- Finished strokes -------------------------------------------------------------------

TEST(RecognizeStroke, ScreenStrokeToGesture) {
  // Screen coordinates: right, then up the screen (y decreasing).
  const gesture_set set = make_set({{"right_up", "RU", 1}, {"right_down", "RD", 1}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  const stroke_point points[] = {{10, 100}, {40, 101}, {70, 100}, {71, 70}, {70, 40}};
  // The flag after the 16 angles says that y grows downwards. The same five points read the other
  // way in the next call turn down instead of up, so the two results check the flag and nothing
  // else.
  const gesture_result screen = recognize_stroke(rec, points, 5, 16, true, 0, 0);
  const gesture_result maths = recognize_stroke(rec, points, 5, 16, false, 0, 0);
  EXPECT_EQ(best_name(rec, screen), "right_up");
  EXPECT_EQ(best_name(rec, maths), "right_down");
  EXPECT_GT(screen.matches[0].confidence, 0.99);
  // A single point has no direction, so there are no angles and nothing is reached. This gives an
  // empty list, not an error.
  const gesture_result dot = recognize_stroke(rec, points, 1, 16, true, 0, 0);
  EXPECT_EQ(dot.best, -1);
  EXPECT_EQ(dot.count, 0);
  free_gesture_result(screen);
  free_gesture_result(maths);
  free_gesture_result(dot);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

// ---- None of these ----------------------------------------------------------------------

TEST(Rejection, StrokesThatAreNoGestureAreNone) {
  // An L turn and a v at 16 angles; rejection is on by default.
  const gesture_set set = make_set({{"l_turn", "RRRRRRUUUUUU", 1}, {"v", "333333999999", 1}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  ASSERT_TRUE(rec.rejects);
  struct Case {
    const char* name;
    std::vector<double> angles;
    const char* best;
  };
  // Every stroke has 16 angles, more than the 12 symbols of either word, so none is refused for
  // being too short. The backward L is the turn drawn from its end: down, then left.
  const Case cases[] = {
      {"an L turn", angles_of({{0, 8}, {kPi / 2, 8}}), "l_turn"},
      {"a v", angles_of({{-kPi / 4, 8}, {kPi / 4, 8}}), "v"},
      {"a straight line", angles_of({{0, 16}}), "none"},
      {"the L turn backwards", angles_of({{-kPi / 2, 8}, {kPi, 8}}), "none"},
      {"a zigzag", angles_of({{0, 2}, {kPi, 2}, {0, 2}, {kPi, 2}, {0, 2}, {kPi, 2}, {0, 4}}),
       "none"},
  };
  for (const Case& c : cases) {
    const gesture_result r = decode(rec, c.angles, 0, 0);
    EXPECT_EQ(best_name(rec, r), c.best) << c.name;
    // The first gesture's probability and none's are in proportion to the
    // decision: a rejected stroke is more likely none than the gesture.
    const double first = (1 - r.none) * r.matches[0].confidence;
    // The gestures share 1 - none among them. With none 0.4 and a first confidence of 0.9 the
    // gesture has 0.54 and wins; with none 0.6 it has 0.36 and the answer is none. A tie goes to
    // the gesture.
    EXPECT_EQ(first >= r.none, r.best >= 0) << c.name;
    EXPECT_GT(r.none, 0) << c.name;
    EXPECT_LT(r.none, 1) << c.name;
    free_gesture_result(r);
  }
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

// A tap is no gesture, however well its jitter happens to fit a word: here
// the stroke is an exact L turn, drawn too small to be anything but a tap.
TEST(Rejection, StrokesWithinTheTapRadiusAreNone) {
  gesture_set set = make_set({{"l_turn", "RRRRRRUUUUUU", 1}, {"v", "333333999999", 1}});
  // An exact L turn with legs of the given size, 41 points in all. The second loop starts at 1 so
  // that the corner is not entered twice. The end is the farthest point from the start.
  const auto turn_of_size = [](double size) {
    std::vector<stroke_point> points;
    for (int i = 0; i <= 20; ++i) points.push_back({size * i / 20, 0});
    for (int i = 1; i <= 20; ++i) points.push_back({size, size * i / 20});
    return points;
  };
  struct Case {
    const char* name;
    double tap_radius;
    bool reject;
    double size;  // the stroke reaches size * sqrt(2) from its start
    const char* best;
  };
  // The distance from the start decides, not the path length. Size 5 reaches 7.07 and lies within
  // the radius of 10, though its path is exactly 10 long. Size 7.1 reaches 10.04 and is read as a
  // gesture. With rejection off the radius has no effect.
  const Case cases[] = {
      {"no radius: read as drawn", 0, true, 5, "l_turn"},
      {"within the radius", 10, true, 5, "none"},
      {"just beyond it", 10, true, 7.1, "l_turn"},
      {"rejection off", 10, false, 5, "l_turn"},
  };
  for (const Case& c : cases) {
    // Set before the recognizer is made, and a new recognizer is made for each case, because the
    // recognizer and not the set is what the stroke is read with.
    set.tap_radius = c.tap_radius;
    const gesture_recognizer rec =
        make_gesture_recognizer(set, gesture_options{true, c.reject, default_beam_options});
    const std::vector<stroke_point> points = turn_of_size(c.size);
    const int n = static_cast<int>(points.size());
    const gesture_result r = recognize_stroke(rec, points.data(), n, 16, false, 0, 0);
    EXPECT_EQ(best_name(rec, r), c.best) << c.name;
    // is_tap has to give the same verdict as recognize_stroke, including for a recognizer that
    // does not reject, where it is false however small the stroke is.
    EXPECT_EQ(is_tap(rec, points.data(), n), std::strcmp(c.best, "none") == 0) << c.name;
    if (r.best < 0) {
      // Certainly none, and the gestures still ranked as decoded.
      EXPECT_EQ(r.none, 1) << c.name;
      ASSERT_GT(r.count, 0) << c.name;
      EXPECT_EQ(std::string(rec.names[r.matches[0].gesture]), "l_turn") << c.name;
    }
    free_gesture_result(r);
    free_gesture_recognizer(rec);
  }
  free_gesture_set(set);
}

TEST(Rejection, CostsAndOptionsDecide) {
  gesture_set set = make_set({{"l_turn", "RRRRRRUUUUUU", 1}, {"v", "333333999999", 1}});
  const std::vector<double> line = angles_of({{0, 16}});
  const std::vector<double> turn = angles_of({{0, 8}, {kPi / 2, 8}});
  struct Case {
    const char* name;
    double cost;
    double l_turn_cost;  // NaN: the set's
    bool reject;
    // A reference, so the cases do not copy the angles. line and turn are declared before the
    // table and outlive it.
    const std::vector<double>& angles;
    const char* best;
  };
  const Case cases[] = {
      // A line right is closer to the v's diagonals than to the L's turn up.
      {"cost 0 fires on anything", 0, kNaN, true, line, "v"},
      {"rejection off", 1, kNaN, false, line, "v"},
      {"the default accepts a turn", 1, kNaN, true, turn, "l_turn"},
      {"a huge cost rejects it", 1e30, kNaN, true, turn, "none"},
      {"unless the gesture's own cost is low", 1e30, 1, true, turn, "l_turn"},
      {"a gesture's own high cost rejects it", 1, 1e30, true, turn, "none"},
  };
  for (const Case& c : cases) {
    set.cost = c.cost;
    // The set is shared by all cases, so this call also clears the cost left by the case before:
    // NaN puts the gesture back on the set's general cost.
    set_gesture_cost(&set, 0, c.l_turn_cost);
    const gesture_recognizer rec =
        make_gesture_recognizer(set, gesture_options{true, c.reject, default_beam_options});
    const gesture_result r = decode(rec, c.angles, 0, 0);
    EXPECT_EQ(best_name(rec, r), c.best) << c.name;
    // none is a probability and stays above 0 whenever rejection is on, even at cost 0, where it
    // cannot win. It is exactly 0 just when rejection is off.
    EXPECT_EQ(r.none == 0, !c.reject) << c.name;
    free_gesture_result(r);
    free_gesture_recognizer(rec);
  }
  free_gesture_set(set);
}

TEST(Rejection, BackgroundPathSkipsAnglesThatAreNotFinite) {
  background_path fresh = make_background_path();
  // With no angle seen there is no path to score, and minus infinity stands for that.
  EXPECT_EQ(background_score(fresh), -HUGE_VAL);
  background_path plain = make_background_path();
  background_path odd = make_background_path();
  for (double angle : {0.0, 0.1, 1.6}) update_background(&plain, angle);
  // The same three finite angles with others put before and between them. Skipped angles neither
  // count nor break the path, so the score must equal the plain one exactly.
  for (double angle : {kNaN, 0.0, kInf, 0.1, -kInf, 1.6}) update_background(&odd, angle);
  EXPECT_EQ(odd.count, 3);
  EXPECT_EQ(background_score(odd), background_score(plain));
  EXPECT_TRUE(std::isfinite(background_score(plain)));
}

TEST(Rejection, ReadingWithoutABackgroundRejectsNothing) {
  const gesture_set set = make_set({{"l_turn", "RRRRRRUUUUUU", 1}, {"v", "333333999999", 1}});
  const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
  lean_state state = init_lean_state(rec.model);
  for (double angle : angles_of({{0, 16}})) update(rec.model, &state, angle);
  transition(rec.model, &state);
  // Minus infinity is the score of a path without angles. Both values mean that there is nothing
  // to weigh the gestures against, so the line right, which decode rejects for a set of these
  // words, is read as the nearer gesture.
  for (double background : {-HUGE_VAL, kNaN}) {
    const gesture_result r =
        read_gesture_result(rec, state.scores, state.num_states, background, 0, 0);
    EXPECT_EQ(r.best, 1);  // the v, nearer to a line right than the L turn
    EXPECT_EQ(r.none, 0);
    free_gesture_result(r);
  }
  free_lean_state(state);
  free_gesture_recognizer(rec);
  free_gesture_set(set);
}

// ---- Learning from examples -------------------------------------------------------------

TEST(AnglesToWord, QuantisesAndCollapses) {
  const double deg = kPi / 180;
  struct Case {
    const char* name;
    std::vector<double> angles;
    // The number of angles that one symbol stands for. 0, a negative unit and NaN all collapse
    // each run to a single symbol.
    double run_unit;
    const char* word;
  };
  // A direction covers 22.5 degrees to either side, so 22.4 is still R, 22.6 is already 9, and
  // -22.6 is 3. In radians 1.6 is about 92 degrees, a U, and 3.2 about 183, an L. Skipped angles
  // do not end a run: the two zeros around a NaN make one R. With unit 2 the runs of 3, 1 and 5
  // give 1.5, 0.5 and 2.5, rounded up to 2, 1 and 3 symbols.
  const Case cases[] = {
      {"eight directions",
       {0, 45 * deg, 90 * deg, 135 * deg, kPi, 225 * deg, 270 * deg, 315 * deg},
       0,
       "R9U7L1D3"},
      {"nearest direction",
       {22.4 * deg, 22.6 * deg, -22.4 * deg, -22.6 * deg, 359 * deg},
       0,
       "R9R3R"},
      {"any range", {2 * kPi, -kPi / 2, 7 * kPi, 1e6 * 2 * kPi}, 0, "RDLR"},
      {"runs collapse", {0, 0, 0, 1.6, 1.6, 0}, 0, "RUR"},
      {"not a number is skipped", {0, kNaN, 0, kInf, 1.6}, 0, "RU"},
      {"no angles", {}, 0, ""},
      {"only non-finite", {kNaN, -kInf}, 1, ""},
      {"unit 1 keeps every angle", {0, 0, 0, 1.6, 1.6, 0}, 1, "RRRUUR"},
      {"unit 2 halves, rounding half up, at least one",
       {0, 0, 0, 1.6, 3.2, 3.2, 3.2, 3.2, 3.2},
       2,
       "RRULLL"},
      {"unit not a number collapses", {0, 0, 1.6}, kNaN, "RU"},
      {"unit negative collapses", {0, 0, 1.6}, -2, "RU"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(take(angles_to_word(c.angles.data(), static_cast<int>(c.angles.size()), c.run_unit)),
              c.word)
        << c.name;
}

TEST(LearnGestureSet, OneWordPerExampleWeightedByFrequency) {
  // Two "l" examples that make the same word, one that differs, a "z", an
  // example without length and one without a label.
  const stroke_point l1[] = {{0, 0}, {10, 0}, {10, 10}};
  // The first stroke moved by 5 and drawn twice as large. Its directions are the same, so it gives
  // the same word and raises that word's weight to 2.
  const stroke_point l2[] = {{5, 5}, {25, 5}, {25, 25}};
  const stroke_point l3[] = {{0, 0}, {10, 0}, {10, -10}};
  const stroke_point z[] = {{0, 0}, {10, 0}, {0, 0.01}, {10, 0.01}};
  const stroke_point dot[] = {{3, 3}, {3, 3}};
  const gesture_example examples[] = {{"l", l1, 3}, {"z", z, 4},     {"l", l2, 3},
                                      {"l", l3, 3}, {"dot", dot, 2}, {nullptr, l1, 3}};
  // The options in order are the angles per stroke, the run unit, whether y grows downwards, the
  // tracker's spacing, the word share and the number of examples from which validation starts.
  // Here runs collapse and the last step is off.
  const gesture_set set = learn_gesture_set(examples, 6, learn_options{4, 0, false, 0, 1, 0});
  EXPECT_EQ(set.angles, 4);
  // The example without length still brings in its gesture, dot, but no word for it. The example
  // without a label brings in neither.
  ASSERT_EQ(set.num_gestures, 3);
  EXPECT_STREQ(set.names[0], "l");
  EXPECT_STREQ(set.names[1], "z");
  EXPECT_STREQ(set.names[2], "dot");
  ASSERT_EQ(set.num_words, 3);
  EXPECT_STREQ(set.words[0], "RU");
  EXPECT_EQ(set.weights[0], 2);
  EXPECT_STREQ(set.words[1], "RLR");
  EXPECT_STREQ(set.words[2], "RD");
  // Words stand in order of first appearance, so the second word of l comes after that of z, but
  // belongs to gesture 0.
  EXPECT_EQ(set.gestures[2], 0);
  free_gesture_set(set);

  // Run unit 1 keeps the duration of every run; y down flips the turn.
  const gesture_set kept = learn_gesture_set(examples, 1, learn_options{4, 1, true, 0, 1, 0});
  ASSERT_EQ(kept.num_words, 1);
  EXPECT_STREQ(kept.words[0], "RRDD");
  free_gesture_set(kept);

  // A word share below 1 makes the word of fewer angles than the set states;
  // shares outside (0, 1) make it of all of them.
  struct Share {
    double share;
    const char* word;
  };
  // A share of 0.5 makes the word from 4 of the 8 angles and 0.75 from 6. The set goes on stating
  // 8, because that is how many angles a stroke is to be read with.
  const Share shares[] = {{0.5, "RRDD"},   {0.75, "RRRDDD"},  {1, "RRRRDDDD"},
                          {0, "RRRRDDDD"}, {1.5, "RRRRDDDD"}, {NAN, "RRRRDDDD"}};
  for (const Share& c : shares) {
    const gesture_set shared =
        learn_gesture_set(examples, 1, learn_options{8, 1, true, 0, c.share, 0});
    EXPECT_EQ(shared.angles, 8) << c.share;
    ASSERT_EQ(shared.num_words, 1) << c.share;
    EXPECT_STREQ(shared.words[0], c.word) << c.share;
    free_gesture_set(shared);
  }

  // With a spacing the tracker makes the angles: 20 of path at spacing 5.
  const gesture_set tracked =
      learn_gesture_set(examples, 1, learn_options{99, 1, false, 5, 0.5, 0});
  // The number of angles now depends on the length of the path, so the set states none, and the 99
  // asked for is ignored. 20 / 5 gives four angles, and all four are in the word: the share of 0.5
  // is not applied either.
  EXPECT_EQ(tracked.angles, 0);
  ASSERT_EQ(tracked.num_words, 1);
  EXPECT_STREQ(tracked.words[0], "RRUU");
  free_gesture_set(tracked);
}

// The tap radius follows the size the examples were drawn at: an eighth of
// the median distance they get from their start; each gesture's size is the
// median path length of its examples.
TEST(LearnGestureSet, TapRadiusAndSizesFollowTheExamples) {
  const stroke_point small[] = {{0, 0}, {30, 0}, {30, 40}};    // reaches 50
  const stroke_point middle[] = {{0, 0}, {80, 0}, {0, 0}};     // reaches 80
  const stroke_point large[] = {{0, 0}, {0, 300}, {10, 300}};  // reaches ~300
  const stroke_point still[] = {{5, 5}, {5, 5}};               // gives no word
  const gesture_example examples[] = {
      {"a", small, 3}, {"b", large, 3}, {"a", middle, 3}, {"c", still, 2}};
  const learn_options options{8, 1, false, 0, 1, 0};
  const gesture_set three = learn_gesture_set(examples, 4, options);
  // The example that does not move is left out, so the median is that of 50, 80 and about 300. The
  // middle stroke counts with 80, its farthest point, although it ends where it began.
  EXPECT_EQ(three.tap_radius, 80.0 / 8);
  // With an even number the median is the mean of the middle two: the path lengths 70 and 160 give
  // 115.
  EXPECT_EQ(gesture_size(three, 0), (70 + 160) / 2);
  EXPECT_EQ(gesture_size(three, 1), 300 + 10);
  EXPECT_TRUE(std::isnan(gesture_size(three, 2)));  // no example of any length
  free_gesture_set(three);
  const gesture_set two = learn_gesture_set(examples, 2, options);
  // The first two examples reach 50 and about 300.17. Their mean divided by 8 is about 21.9.
  EXPECT_DOUBLE_EQ(two.tap_radius, (50 + std::hypot(10, 300)) / 2 / 8);
  free_gesture_set(two);
  const gesture_set none = learn_gesture_set(examples + 3, 1, options);
  // Without an example that moves there is no size to go by, and a radius of 0 takes nothing for a
  // tap.
  EXPECT_EQ(none.tap_radius, 0);
  free_gesture_set(none);
}

// Guards against the none weight that rose with every example: a set learned
// from 150 examples per gesture stated 2.46 and rejected a third of the
// strokes of a person it had not seen.
TEST(LearnGestureSet, NoneWeightRisesWithTheFirstExamplesThenFalls) {
  const stroke_point l[] = {{0, 0}, {10, 0}, {10, 10}};
  const auto none_weight = [&](int per_gesture) {
    // Copies of one stroke, so that the number of examples is all that differs between the calls.
    const std::vector<gesture_example> examples(static_cast<size_t>(per_gesture),
                                                gesture_example{"l", l, 3});
    const gesture_set set =
        learn_gesture_set(examples.data(), per_gesture, learn_options{8, 1, false, 0, 1, 0});
    const double weight = set.none_weight;
    free_gesture_set(set);
    return weight;
  };
  // Just the shape is checked: up from 1 to 5 examples, and down from 9 to 150. Where the peak
  // lies is left open.
  EXPECT_LT(none_weight(1), none_weight(5));
  EXPECT_GT(none_weight(9), none_weight(150));
  EXPECT_LT(none_weight(150), 0.5);
}

// A v turns halfway along its path and a check a third of the way; the
// stays a learned word leaves let each fit the other, and only the even
// reading keeps them apart, so consistent examples of both choose it.
TEST(LearnGestureSet, ValidationChoosesTheEvenReadingForConsistentExamples) {
  constexpr int most = 21;
  std::vector<std::vector<stroke_point>> strokes;
  std::vector<gesture_example> examples;
  strokes.reserve(2 * most);
  for (int i = 0; i < most; ++i) {
    // Runs through -0.4, -0.2, 0, 0.2 and 0.4, so five examples of a gesture differ a little while
    // the corners of the two gestures, around 5 and around 3, stay apart.
    const double shift = 0.2 * (i % 5) - 0.4;
    strokes.push_back({{0, 10}, {5 + shift, 0}, {10, 10}});
    strokes.push_back({{0, 4}, {3 + shift, 0}, {10, 10}});
  }
  // The examples point into the strokes, so they are made once all strokes are in place, and
  // strokes has to outlive them. The gestures alternate, v at even places, so the first 2 * n
  // examples are n of each.
  for (int i = 0; i < 2 * most; ++i)
    examples.push_back(gesture_example{i % 2 == 0 ? "v" : "check", strokes[i].data(), 3});
  struct Case {
    const char* name;
    int per_gesture;
    learn_options options;
    double weight;
  };
  const learn_options chosen{32, 1, false, 0, default_word_share, default_validate_from};
  learn_options fewer = chosen;
  fewer.validate_from = 6;
  learn_options never = chosen;
  never.validate_from = 0;
  learn_options collapsed = chosen;
  collapsed.run_unit = 0;
  learn_options tracked = chosen;
  tracked.spacing = 2;
  // Validation runs from validate_from examples per gesture up to and including twenty, and 0
  // turns it off. Five are too few when six are asked for. It also needs words that keep their
  // durations and a fixed number of angles, so collapsed words and a tracker spacing leave the
  // weight at 0.
  const Case cases[] = {{"five of each", 5, chosen, 0.5},
                        {"twenty of each", 20, chosen, 0.5},
                        {"fewer than asked for", 5, fewer, 0},
                        {"not asked for", 5, never, 0},
                        {"more than twenty, as from several people", 21, chosen, 0},
                        {"collapsed words", 5, collapsed, 0},
                        {"tracked angles", 5, tracked, 0}};
  for (const Case& c : cases) {
    const gesture_set set = learn_gesture_set(examples.data(), 2 * c.per_gesture, c.options);
    EXPECT_EQ(set.proportion_weight, c.weight) << c.name;
    free_gesture_set(set);
  }
}

TEST(LearnGestureSet, LearnedSetRecognisesItsExamples) {
  const stroke_point l[] = {{0, 0}, {10, 0}, {10, 10}};
  const stroke_point v[] = {{0, 10}, {5, 0}, {10, 10}};
  const stroke_point check[] = {{0, 4}, {3, 0}, {10, 10}};
  const gesture_example examples[] = {{"l", l, 3}, {"v", v, 3}, {"check", check, 3}};
  for (double run_unit : {0.0, 1.0}) {
    const gesture_set set = learn_gesture_set(
        examples, 3, learn_options{32, run_unit, false, 0, default_word_share, 0});
    const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
    for (const gesture_example& e : examples) {
      // Read with the 32 angles the set was learned with. The default word share makes the words
      // from a part of them, which leaves the decoder angles to stay on.
      const gesture_result r = recognize_stroke(rec, e.points, e.num_points, 32, false, 0, 0);
      // Collapsed words cannot tell v from check; durations can.
      if (run_unit > 0 || std::strcmp(e.gesture, "l") == 0) {
        EXPECT_EQ(best_name(rec, r), e.gesture) << run_unit;
      }
      free_gesture_result(r);
    }
    free_gesture_recognizer(rec);
    free_gesture_set(set);
  }
}

}  // namespace
