// Word distributions and the dictionary readers: loading, normalisation
// and conditioning.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "travik_gentree.h"

namespace {

using namespace std::string_literals;
using namespace test_support;

// ---- Helpers -------------------------------------------------------------

void ExpectDist(const stringdist& dist, const std::vector<std::string>& words,
                const std::vector<double>& probs) {
  // ASSERT_EQ leaves only this helper, not the calling test. A caller that indexes the words or
  // weights afterwards has to check the count again itself.
  ASSERT_EQ(dist.count, static_cast<int>(words.size()));
  EXPECT_EQ(WordsOf(dist), words);
  ExpectDoubles(ProbsOf(dist), probs);
}

// Selects the reader in Load, so one table of texts can run through all of them and must give the
// same distribution each time.
enum class Loader { kStream, kPath, kChecked };
constexpr Loader kAllLoaders[] = {Loader::kStream, Loader::kPath, Loader::kChecked};
// For texts that the checked reader refuses, such as malformed files, non-finite weights or bytes
// outside its alphabet. Load may be given kChecked only with text that reader accepts.
constexpr Loader kLenientLoaders[] = {Loader::kStream, Loader::kPath};

const char* NameOf(Loader loader) {
  switch (loader) {
    case Loader::kStream:
      return "read_stringdist";
    case Loader::kPath:
      return "get_dist_from_file";
    case Loader::kChecked:
      return "read_dictionary";
  }
  // Reached only by a value that is none of the enumerators; it gives every path a return value.
  return "?";
}

// Loads `text` through one of the three readers; the checked reader must
// accept it.
stringdist Load(Loader loader, const std::string& text) {
  switch (loader) {
    case Loader::kStream:
      // The temporary stream lives until the end of the full return expression, so it is still
      // open while the reader runs. It is gone once Load returns, so a test that looks at the
      // stream position must keep its own File.
      return read_stringdist(stream_of(text).get());
    case Loader::kPath:
      // The TempFile is a temporary too. Splitting this into two statements that keep only the
      // c_str() pointer would leave that pointer dangling.
      return get_dist_from_file(TempFile(text, "dictionary").c_str());
    case Loader::kChecked:
      return read_accepted(text);
  }
  return stringdist{nullptr, nullptr, 0};
}

// ---- Loading ---------------------------------------------------------------

TEST(LoadDictionary, NormalisesTheWeights) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
    std::vector<double> probs;
  };
  // Expected values are weight over total. For "2 R 0.5e1 U 15E-1" the weights are 5 and 1.5, the
  // total is 6.5 and R gets 5 / 6.5. In "2 R 1 U -1" the total is 0, so both words get 1 / 2
  // instead of a division by zero.
  const Case cases[] = {
      {"2\nR 1\nU 3\n", {"R", "U"}, {0.25, 0.75}},
      {"3\nRU 0.5\nRD 0.25\nL 0.25\n", {"RU", "RD", "L"}, {0.5, 0.25, 0.25}},
      {"3 R 0 U 0 L 0", {"R", "U", "L"}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {"2 R 1 U -1", {"R", "U"}, {0.5, 0.5}},
      // A repeated word stays two entries with their own weights.
      {"2 RU 1 RU 3", {"RU", "RU"}, {0.25, 0.75}},
      // Weights are decimal numbers: a leading zero is no octal prefix.
      {"2 R 007 U 1", {"R", "U"}, {0.875, 0.125}},
      {"2 R 0.5e1 U 15E-1", {"R", "U"}, {5.0 / 6.5, 1.5 / 6.5}},
      {"2 R +.5 U 1.", {"R", "U"}, {0.5 / 1.5, 1.0 / 1.5}},
  };
  for (Loader loader : kAllLoaders) {
    for (const Case& c : cases) {
      // The trace holds until the end of the loop body and tells which reader and which text a
      // failure belongs to.
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + c.text + "\"");
      Dist dist(Load(loader, c.text));
      ExpectDist(dist.d, c.words, c.probs);
    }
  }
  // Finite but huge: the total overflows, so every weight becomes 0 (the
  // checked reader refuses such a file).
  for (Loader loader : kLenientLoaders) {
    SCOPED_TRACE(NameOf(loader));
    Dist dist(Load(loader, "2 R 1e308 U 1e308"));
    ExpectDist(dist.d, {"R", "U"}, {0.0, 0.0});
  }
}

TEST(LoadDictionary, CountNotations) {
  // Twenty pairs follow every count, so a count read in the wrong base shows.
  std::string pairs;
  std::vector<std::string> all;
  const char symbols[] = "R9U7L1D3";
  for (int i = 0; i < 20; ++i) {
    // The two indices are the base-8 digits of i, so all twenty words differ: i = 0 gives "RR", i
    // = 9 gives "99" and i = 19 gives "7U". The symbols are ones the checked reader accepts as
    // well.
    std::string word = {symbols[i % 8], symbols[i / 8]};
    all.push_back(word);
    pairs += " " + word + " 1";
  }
  struct Case {
    const char* count;
    int expected;
  };
  // The largest expected count, 16, stays below the twenty pairs supplied. A decimal reading would
  // give 10 words for "010" and, stopping at the x, none for "0x10".
  const Case cases[] = {{"3", 3}, {"+3", 3}, {"010", 8}, {"0x10", 16}, {"0X10", 16}, {"0xa", 10}};
  for (Loader loader : kAllLoaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " count " + c.count);
      Dist dist(Load(loader, std::string(c.count) + pairs));
      std::vector<std::string> words(all.begin(), all.begin() + c.expected);
      // Every weight is 1, so each of the n words read gets 1 / n. The parentheses matter: they
      // build n equal entries, where braces would build a two-element list.
      ExpectDist(dist.d, words, std::vector<double>(c.expected, 1.0 / c.expected));
    }
  }
}

TEST(LoadDictionary, LayoutDoesNotMatter) {
  // The third layout separates tokens with tabs, carriage returns, vertical tabs and form feeds,
  // so any C white space counts as a separator, not just blanks and newlines. The weights already
  // sum to 1 and come out unchanged.
  const std::string layouts[] = {
      "3\nRU 0.5\nRD 0.25\nL 0.25\n",
      "3 RU 0.5 RD 0.25 L 0.25",
      "  \n\t3\r\n\vRU\t0.5\fRD\r0.25\n\n\nL   0.25   \n\n",
      "3\nRU\n0.5\nRD\n0.25\nL\n0.25",
      // More pairs than announced: the rest is ignored.
      "3 RU 0.5 RD 0.25 L 0.25 U 7 D 9\n",
  };
  for (Loader loader : kAllLoaders) {
    for (const std::string& text : layouts) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + text + "\"");
      Dist dist(Load(loader, text));
      ExpectDist(dist.d, {"RU", "RD", "L"}, {0.5, 0.25, 0.25});
    }
  }
}

TEST(LoadDictionary, StopsAfterTheLastAnnouncedPair) {
  // The stream is kept in a local because the test reads on from it after the distribution is
  // loaded.
  const File lenient = stream_of("2 R 1 U 1 L 1");
  Dist loaded(read_stringdist(lenient.get()));
  ExpectDist(loaded.d, {"R", "U"}, {0.5, 0.5});
  char next[8] = "";
  // The width 7 leaves room for the terminating NUL in the 8-byte buffer.
  ASSERT_EQ(fscanf(lenient.get(), "%7s", next), 1);
  EXPECT_STREQ(next, "L");

  const File checked = stream_of("2 R 1 U 1 L 1");
  stringdist dist{nullptr, nullptr, 0};
  load_error error;
  // A refusal ends the test here, so the Dist below is built only from an accepted result.
  ASSERT_TRUE(read_dictionary(checked.get(), &dist, &error)) << error.message;
  Dist owned(dist);
  ExpectDist(dist, {"R", "U"}, {0.5, 0.5});
  // The buffer still holds "L" from the first stream, so the conversion count of 1 is what proves
  // that this stream delivered a token.
  ASSERT_EQ(fscanf(checked.get(), "%7s", next), 1);
  EXPECT_STREQ(next, "L");
}

TEST(LoadDictionary, WordsUpTo999BytesAreStoredWhole) {
  // 999 bytes is the longest word accepted; the malformed cases use 1000 as the first length that
  // fails. The digit 9 belongs to the checked alphabet, so all three readers can take this text.
  const std::string longest = std::string(999, '9');
  const std::string text = "3 R 1 RUL 1 " + longest + " 2";
  for (Loader loader : kAllLoaders) {
    SCOPED_TRACE(NameOf(loader));
    Dist dist(Load(loader, text));
    ExpectDist(dist.d, {"R", "RUL", longest}, {0.25, 0.25, 0.5});
    // ExpectDist returns here even after a count mismatch, and indexing strings[2] would then run
    // past the array.
    if (dist.d.count != 3) continue;
    EXPECT_EQ(strlen(dist.d.strings[2]), 999u);
    // On char pointers EXPECT_NE compares addresses, not text: each word must have storage of its
    // own and not share one read buffer.
    EXPECT_NE(dist.d.strings[0], dist.d.strings[1]);
    EXPECT_NE(dist.d.strings[1], dist.d.strings[2]);
  }
}

TEST(LoadDictionary, UnopenablePathGivesTheEmptyDistribution) {
  stringdist dist = get_dist_from_file("/nonexistent-travik-dir/words.txt");
  EXPECT_EQ(dist.count, 0);
  EXPECT_EQ(dist.strings, nullptr);
  EXPECT_EQ(dist.probs, nullptr);
  free_stringdist(dist);

  // A directory opens but yields no count.
  Dist directory(get_dist_from_file(testing::TempDir().c_str()));
  // Only the count is checked for a directory; null arrays are required just for the path that
  // cannot be opened.
  EXPECT_EQ(directory.d.count, 0);
}

TEST(ReadStringdist, AcceptsAnyByteButWhiteSpace) {
  // Control bytes, bytes above 0x7f, lower-case letters and punctuation are all plain word bytes
  // to the lenient readers. The checked reader refuses such words, hence the shorter loader list.
  const std::string text = "4 R\x01\x7f 1 \x80\xff 1 a^$b 1 r#! 1";
  for (Loader loader : kLenientLoaders) {
    SCOPED_TRACE(NameOf(loader));
    Dist dist(Load(loader, text));
    ExpectDist(dist.d, {"R\x01\x7f", "\x80\xff", "a^$b", "r#!"}, {0.25, 0.25, 0.25, 0.25});
  }
}

TEST(ReadStringdist, MalformedFileKeepsTheCompletePairsBeforeTheFault) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
    std::vector<double> probs;
  };
  // Reading stops at the first fault and the weights are normalised over the pairs kept, not over
  // the announced count. "3 R 1 U 3" announces three but yields two, with 1 / 4 and 3 / 4. In "3 R
  // 1 U x L 1" the bad weight ends the reading, so the intact pair L 1 is dropped too.
  const Case cases[] = {
      {"", {}, {}},
      {"   \n", {}, {}},
      {"R 1 U 1", {}, {}},
      {"3 R 1 U", {"R"}, {1.0}},
      {"3 R 1 U x L 1", {"R"}, {1.0}},
      {"3 R 1 U 3", {"R", "U"}, {0.25, 0.75}},
      // A word over 999 bytes is a fault, read without overflowing.
      {"2 R 1 " + std::string(1000, 'U') + " 1", {"R"}, {1.0}},
      {"1 " + std::string(5000, 'U') + " 1", {}, {}},
      // A huge count in a short file: no allocation by the count up front.
      {"2147483647 R 1 U 3", {"R", "U"}, {0.25, 0.75}},
  };
  for (Loader loader : kLenientLoaders) {
    for (const Case& c : cases) {
      // Cut to 40 characters, as some texts hold words of thousands of bytes.
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + c.text.substr(0, 40) + "\"");
      Dist dist(Load(loader, c.text));
      ExpectDist(dist.d, c.words, c.probs);
    }
  }
}

TEST(ReadStringdist, NonFiniteWeightsGoThroughTheNormalisation) {
  struct Case {
    const char* text;
    std::vector<double> probs;
  };
  // The results follow from dividing by the total. With inf and 1 the total is inf, so R becomes
  // inf / inf, which is NaN, and U becomes 1 / inf, which is 0. A NaN weight, or inf plus -inf,
  // makes the total NaN and with it every entry. 1e400 is beyond the range of a double and behaves
  // like inf.
  const Case cases[] = {
      {"2 R nan U 1", {kNaN, kNaN}},  {"2 R inf U 1", {kNaN, 0.0}},
      {"2 R -inf U 1", {kNaN, 0.0}},  {"2 R infinity U -inf", {kNaN, kNaN}},
      {"2 R 1e400 U 1", {kNaN, 0.0}},
  };
  for (Loader loader : kLenientLoaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(loader)) + " on \"" + c.text + "\"");
      Dist dist(Load(loader, c.text));
      ExpectDist(dist.d, {"R", "U"}, c.probs);
    }
  }
}

TEST(ReadCount, ReadsLikePercentIWithoutTruncation) {
  struct Case {
    std::string text;
    count_status status;
    int value;
  };
  // Limits are tested in all three bases: 0x7fffffff and 017777777777 are both 2^31 - 1, while
  // 0x80000000 and 020000000000 are 2^31 and out of range. 4294967297 is 2^32 + 1, which would
  // pass as a count of 1 if cut to 32 bits. The value in rows that are not ok is not used.
  const Case cases[] = {
      {"3", count_status::ok, 3},
      {"+3", count_status::ok, 3},
      {"-3", count_status::ok, -3},
      {"0", count_status::ok, 0},
      {"-0", count_status::ok, 0},
      {"010", count_status::ok, 8},
      {"0x10", count_status::ok, 16},
      {"0X1f", count_status::ok, 31},
      {"-0x10", count_status::ok, -16},
      {" \t\n 7\n", count_status::ok, 7},
      {"12abc", count_status::ok, 12},
      // Octal stops at the first digit that is not octal.
      {"08", count_status::ok, 0},
      {"2147483647", count_status::ok, INT_MAX},
      {"-2147483648", count_status::ok, INT_MIN},
      {"0x7fffffff", count_status::ok, INT_MAX},
      {"017777777777", count_status::ok, INT_MAX},
      {"2147483648", count_status::out_of_range, 0},
      {"-2147483649", count_status::out_of_range, 0},
      {"4294967297", count_status::out_of_range, 0},
      {"99999999999", count_status::out_of_range, 0},
      {"0x80000000", count_status::out_of_range, 0},
      {"0xffffffff", count_status::out_of_range, 0},
      {"020000000000", count_status::out_of_range, 0},
      {"123456789012345678901234567890", count_status::out_of_range, 0},
      {"", count_status::missing, 0},
      {"  \n\t", count_status::missing, 0},
      {"x", count_status::missing, 0},
      {"R 1", count_status::missing, 0},
      {"-", count_status::missing, 0},
      {"+ 3", count_status::missing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    const File file = stream_of(c.text);
    // A marker that no row expects as its value. It must survive whenever the status is not ok, so
    // read_count may write its output only on success.
    int count = 777;
    EXPECT_EQ(read_count(file.get(), &count), c.status);
    EXPECT_EQ(count, c.status == count_status::ok ? c.value : 777);
  }
}

TEST(ReadCount, LeavesTheFollowingTokenInTheStream) {
  const File file = stream_of("0x1f RU 1");
  int count = 0;
  ASSERT_EQ(read_count(file.get(), &count), count_status::ok);
  EXPECT_EQ(count, 31);
  char next[8] = "";
  ASSERT_EQ(fscanf(file.get(), "%7s", next), 1);
  EXPECT_STREQ(next, "RU");
}

TEST(ReadDictionary, RefusesMalformedInputAndNamesThePair) {
  struct Case {
    std::string text;
    // Pairs are numbered from 1. Rows with an overflowing sum also use 0, because no single pair
    // is to blame; for them the message only has to be non-empty.
    int pair;  // the pair the message names; 0 when the count is at fault
  };
  // The overflow check concerns the running sum: 1e308 + 1e308 is already infinite, and adding
  // -1e308 does not bring it back, although the exact total would be 1e308. The rows with an
  // embedded NUL need the s suffix, since a plain literal would be cut at that byte on conversion
  // to std::string.
  const Case cases[] = {
      {"", 0},
      {"  \n", 0},
      {"R 1", 0},
      {"3.5 R 1", 0},
      {"4294967297 R 1", 0},
      {"99999999999 R 1", 0},
      {"-2147483649", 0},
      {"2 R 1", 2},
      {"2 R 1 U", 2},
      {"2 R 1 U x", 2},
      {"3 R 1 U 1 L", 3},
      {"2 R nan U 1", 1},
      {"2 R 1 U -nan", 2},
      {"2 R inf U 1", 1},
      {"2 R 1 U -infinity", 2},
      {"2 R 1 U 1e400", 2},
      // Regression: finite weights whose sum overflows normalised to all 0.
      {"2 RU 1e308 RD 1e308", 0},
      {"3 R 1e308 U 1e308 D -1e308", 0},
      {"2 R 1 " + std::string(1000, 'U') + " 1", 2},
      {"1 " + std::string(5000, 'U') + " 1", 1},
      {"2 R 1 RX 1", 2},
      {"1 r 1", 1},
      {"1 R\x80 1", 1},
      {"1 R\xff 1", 1},
      {"2 R 1 U\x01 1", 2},
      {"1 R\0U 1"s, 1},
      {"1 \0 1"s, 1},
      // Every byte of the word is checked, also after an end symbol.
      {"1 R$x 1", 1},
      {"1 R$\x80 1", 1},
      // A huge count in a short file fails at the first missing pair.
      {"2147483647 R 1 U 3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text.substr(0, 40) + "\"");
    stringdist dist;
    std::string message;
    EXPECT_FALSE(read_checked(c.text, &dist, &message));
    // A refusal must not hand out the pairs read before the fault, unlike the lenient readers,
    // which keep them.
    EXPECT_EQ(dist.count, 0);
    EXPECT_FALSE(message.empty());
    if (c.pair > 0) {
      EXPECT_NE(message.find("pair " + std::to_string(c.pair)), std::string::npos) << message;
    }
    free_stringdist(dist);
  }
}

TEST(ReadDictionary, AcceptsTheWholeAlphabetAndNonPositiveCounts) {
  stringdist dist;
  std::string message;
  // The word "$" alone and a word using every symbol are both valid; weights 1 and 3 give 1 / 4
  // and 3 / 4.
  ASSERT_TRUE(read_checked("2 R9U7L1D3*^$ 1 $ 3", &dist, &message)) << message;
  EXPECT_EQ(message, "");
  ExpectDist(dist, {"R9U7L1D3*^$", "$"}, {0.25, 0.75});
  free_stringdist(dist);

  // A count of zero or below is accepted as an empty dictionary, and pairs after it are not read
  // as words.
  for (const char* text : {"0", "0 R 1", "-4 R 1", "-2147483648"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(read_checked(text, &dist, &message)) << message;
    EXPECT_EQ(message, "");
    // Either 0 or the negative count itself may be stored, so code using a distribution has to
    // treat any count below 1 as empty.
    EXPECT_LE(dist.count, 0);
    free_stringdist(dist);
  }
}

// ---- Normalisation and conditioning --------------------------------------

TEST(Normalize, RescalesByTheTotal) {
  struct Case {
    std::vector<double> in;
    std::vector<double> out;
  };
  // 1 / 2e-320 overflows to infinity, so the row with 1e-320 needs a division by the total, not a
  // multiplication by its reciprocal. In the last row the total is 2 and the entries become 5e307,
  // -5e307 and 1, so results may lie outside 0 to 1. A negative infinite total turns 1 into -0.0.
  const Case cases[] = {
      {{1, 3}, {0.25, 0.75}},
      {{0.5, 0.25, 0.25}, {0.5, 0.25, 0.25}},
      {{2, 2, 4}, {0.25, 0.25, 0.5}},
      {{7}, {1.0}},
      {{0, 0, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {{1, -1}, {0.5, 0.5}},
      // A total of zero of either sign makes the distribution uniform.
      {{0.0, -0.0}, {0.5, 0.5}},
      {{-0.0, -0.0}, {0.5, 0.5}},
      {{1e-320, 1e-320}, {0.5, 0.5}},
      {{kNaN, 1}, {kNaN, kNaN}},
      {{1, kNaN}, {kNaN, kNaN}},
      {{kInf, 1}, {kNaN, 0.0}},
      {{-kInf, 1}, {kNaN, -0.0}},
      {{kInf, -kInf}, {kNaN, kNaN}},
      {{1e308, 1e308}, {0.0, 0.0}},
      {{1e308, -1e308, 2}, {1e308 / 2, -1e308 / 2, 1.0}},
  };
  for (const Case& c : cases) {
    std::vector<double> probs = c.in;
    // A view on memory the vector owns, so it must never go to free_stringdist. The struct is
    // passed by value, yet normalize changes the weights through the pointer. With strings null,
    // it also has to work without touching the words.
    stringdist view{nullptr, probs.data(), static_cast<int>(probs.size())};
    normalize(view);
    SCOPED_TRACE(testing::PrintToString(c.in));
    ExpectDoubles(probs, c.out);
  }
}

TEST(Normalize, SumsInIndexOrder) {
  // 1 + 1e16 rounds back to 1e16, so the running total ends at exactly zero
  // and the distribution becomes uniform; summed backwards or with
  // compensation the total would be 1.
  std::vector<double> probs = {1, 1e16, -1e16};
  normalize(stringdist{nullptr, probs.data(), 3});
  ExpectDoubles(probs, {1.0 / 3, 1.0 / 3, 1.0 / 3});
}

TEST(Normalize, NonPositiveCountChangesNothing) {
  normalize(stringdist{nullptr, nullptr, 0});
  normalize(stringdist{nullptr, nullptr, -5});
  // Weights that would change if they were touched: normalised as two entries they would become
  // 0.5 each. The null arrays above show that nothing is read for such counts either.
  std::vector<double> probs = {5, 5};
  normalize(stringdist{nullptr, probs.data(), 0});
  normalize(stringdist{nullptr, probs.data(), -2});
  ExpectDoubles(probs, {5, 5});
}

TEST(ConditionalStringdist, RemaindersOfTheMatchingWords) {
  struct Case {
    Words dist;
    char symbol;
    std::vector<std::string> words;
    std::vector<double> probs;
  };
  // Only the first byte is compared, so "R$" does not match '$'. The kept weights are normalised
  // among themselves: for '\x80' the weights 1 and 3 match, the 2 of "R" is left out, and the
  // result is 0.25 and 0.75. If all matching weights are 0, the remainders share equally. A word
  // that is just the symbol leaves the empty word.
  const Case cases[] = {
      {Example3(), 'R', {"U", "D"}, {2.0 / 3, 1.0 / 3}},
      {Example3(), 'L', {""}, {1.0}},
      {Example2(), 'R', {"", "U"}, {0.4 / (0.4 + 0.6), 0.6 / (0.4 + 0.6)}},
      {{{"RU", 0}, {"L", 0}, {"RD", 0}, {"R", 0}},
       'R',
       {"U", "D", ""},
       {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {{{"\x80R", 1}, {"R", 2}, {"\x80", 3}}, '\x80', {"R", ""}, {0.25, 0.75}},
      {{{"$R", 1}, {"R$", 3}}, '$', {"R"}, {1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("on '") + c.symbol + "'");
    Dist source(make_dist(c.dist));
    Dist result(conditional_stringdist(c.symbol, source.d));
    ExpectDist(result.d, c.words, c.probs);
    // The source is left as it was.
    ASSERT_EQ(source.d.count, static_cast<int>(c.dist.size()));
    // Exact comparison is right here, as the source weights must be untouched, not recomputed.
    for (size_t i = 0; i < c.dist.size(); ++i) {
      EXPECT_EQ(source.d.strings[i], c.dist[i].first);
      EXPECT_EQ(source.d.probs[i], c.dist[i].second);
    }
  }
}

TEST(ConditionalStringdist, NoMatchGivesTheEmptyDistribution) {
  struct Case {
    Words dist;
    char symbol;
  };
  // The first byte of an empty word is its terminating NUL, so a bare first-byte comparison would
  // match '\0' and take a remainder starting past the end of the string.
  const Case cases[] = {
      {Example3(), 'U'},
      {Example3(), '\0'},
      // Empty words never match, not even the NUL symbol.
      {{{"", 1}, {"R", 1}}, '\0'},
      {{{"", 1}}, 'R'},
      {{}, 'R'},
  };
  for (const Case& c : cases) {
    Dist source(make_dist(c.dist));
    stringdist result = conditional_stringdist(c.symbol, source.d);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.strings, nullptr);
    EXPECT_EQ(result.probs, nullptr);
    free_stringdist(result);
  }
}

TEST(ConditionalStringdist, RemaindersAreCopiesOfTheirOwn) {
  // 998 bytes is the longest remainder a loaded word can leave: 999 less the symbol removed.
  const std::string longest = std::string(998, 'U');
  // Three of the four words begin with R. "L9" sits between them, so positions in the result
  // differ from those in the source.
  stringdist source = make_dist({{"RUL", 1}, {"L9", 1}, {"R" + longest, 1}, {"R", 1}});
  stringdist result = conditional_stringdist('R', source);
  ASSERT_EQ(result.count, 3);
  for (int i = 0; i < result.count; ++i) {
    for (int k = 0; k < source.count; ++k) {
      // An address comparison: a result that merely pointed into the source would hold strings[k]
      // + 1 for some k.
      EXPECT_NE(result.strings[i], source.strings[k] + 1) << "remainder " << i;
    }
  }
  // The remainders outlive the distribution they were taken from.
  free_stringdist(source);
  ExpectDist(result, {"UL", longest, ""}, {1.0 / 3, 1.0 / 3, 1.0 / 3});
  EXPECT_EQ(strlen(result.strings[1]), 998u);
  free_stringdist(result);
}

TEST(FreeStringdist, EmptyDistributionsAreHarmless) {
  free_stringdist(stringdist{nullptr, nullptr, 0});
  // A negative count must release no words, just as a count of 0 does.
  free_stringdist(stringdist{nullptr, nullptr, -3});
  // Arrays of a distribution without words are still released.
  stringdist no_words{static_cast<char**>(malloc(sizeof(char*))),
                      static_cast<double*>(malloc(sizeof(double))), 0};
  // The single slot of the strings array was never set, so the release has to go by the count and
  // must not read it.
  free_stringdist(no_words);
}

}  // namespace
