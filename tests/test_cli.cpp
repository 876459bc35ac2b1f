// Runs the built travik program on the fixture files and compares standard
// output byte for byte with the expected files, standard error with the one
// "travik: ..." line of a failure, and the exit status.
//
// Fixture cases run with the fixtures directory as working directory and
// pass bare file names, so the paths echoed in the output are the names the
// expected files hold. The example runs from the project root, the way a
// user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::Outcome;
using test_support::TempFile;

// Runs the program with `args` in directory `cwd`, standard output to
// `out_path` when one is given.
Outcome run_program(const std::string& cwd, const std::vector<std::string>& args,
                    const char* out_path = nullptr) {
  return test_support::run_program(TRAVIK_PROGRAM, cwd, args, out_path);
}

std::string fixtures_dir() { return TRAVIK_FIXTURES; }

std::string project_root() {
  std::string examples = TRAVIK_EXAMPLES;
  while (!examples.empty() && examples.back() == '/') examples.pop_back();
  return examples.substr(0, examples.rfind('/'));
}

std::string read_expected(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << "missing expected file " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What a run without the switch prints: the final answer of the verbose run.
std::string final_answer_of(const std::string& verbose_output) {
  const size_t at = verbose_output.rfind("final answer:\n");
  EXPECT_NE(at, std::string::npos) << "expected output has no final answer";
  return at == std::string::npos ? std::string() : verbose_output.substr(at);
}

// An error is exactly one line "travik: PATH: ..." holding every fragment;
// no error means nothing at all on standard error.
void check_stderr(const std::string& err, const std::string& path,
                  const std::vector<std::string>& fragments) {
  if (path.empty()) {
    EXPECT_EQ(err, "") << "standard error of a run that should succeed";
    return;
  }
  const std::string prefix = "travik: " + path + ": ";
  EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << "stderr: " << err;
  EXPECT_FALSE(err.empty() || err.back() != '\n') << "stderr does not end a line: " << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "stderr is not one line: " << err;
  for (const std::string& fragment : fragments)
    EXPECT_NE(err.find(fragment), std::string::npos)
        << "stderr lacks \"" << fragment << "\": " << err;
}

void check_run(const Outcome& outcome, const std::string& expected_out, int expected_status,
               const std::string& error_path, const std::vector<std::string>& fragments) {
  ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.signal << " ("
                              << strsignal(outcome.signal) << ")"
                              << (outcome.signal == SIGALRM ? ", still running after the watchdog"
                                                            : "")
                              << "; stderr: " << outcome.err;
  EXPECT_EQ(outcome.status, expected_status) << "stderr: " << outcome.err;
  EXPECT_EQ(outcome.out, expected_out);
  check_stderr(outcome.err, error_path, fragments);
}

// ---- A dictionary and an observation file, run with and without -v --------------------

struct InputCase {
  const char* name;
  const char* dictionary;
  const char* data;
  // Expected standard output of `travik DICT DATA -v`. Without the switch a
  // successful run prints just its final answer, a failing one nothing.
  const char* verbose_out;
  int status;
  const char* error_path;  // "" for a successful run
  std::vector<std::string> error_text;
};

const InputCase kInputCases[] = {
    // Decoding.
    {"ru_right_up", "ok_ru.dict", "ok_0_157.obs", "ok_ru_0_157.verbose.out", 0, "", {}},
    {"3d_diagonal_down", "ok_3d.dict", "ok_58_523.obs", "ok_3d_58_523.verbose.out", 0, "", {}},
    // Fewer observations than the shortest word: the answer is the root's ^s.
    {"shorter_than_word", "ok_ru.dict", "ok_one_0.obs", "ok_ru_one_0.verbose.out", 0, "", {}},
    {"star_word", "ok_star.dict", "ok_0_157.obs", "ok_dict_star.verbose.out", 0, "", {}},
    // Angles outside one turn wrap; huge ones are reduced by whole turns
    // (7.244019458077123e18 is 2^60 turns: R) instead of looping forever.
    {"wrapped_angles", "ok_ru.dict", "ok_wrapped.obs", "ok_obs_wrapped.verbose.out", 0, "", {}},
    {"huge_angles",
     "ok_rul.dict",
     "ok_huge_angles.obs",
     "ok_obs_huge_angles.verbose.out",
     0,
     "",
     {}},

    // Observation file: the count in %i notation, then that many numbers.
    {"obs_count_zero", "ok_ru.dict", "ok_count0.obs", "ok_obs_count0.verbose.out", 0, "", {}},
    {"obs_count_unreadable",
     "ok_ru.dict",
     "ok_no_count.obs",
     "ok_obs_no_count.verbose.out",
     0,
     "",
     {}},
    {"obs_file_empty", "ok_ru.dict", "ok_empty.obs", "ok_obs_empty.verbose.out", 0, "", {}},
    {"obs_count_negative",
     "ok_ru.dict",
     "ok_count_negative.obs",
     "ok_obs_count_negative.verbose.out",
     0,
     "",
     {}},
    {"obs_count_int_min",
     "ok_ru.dict",
     "ok_count_min.obs",
     "ok_obs_count_min.verbose.out",
     0,
     "",
     {}},
    // 010 is eight and 0x10 sixteen; the numbers after the counted ones
    // would change the answer if they were read.
    {"obs_count_octal",
     "ok_ru.dict",
     "ok_count_octal.obs",
     "ok_obs_count_octal.verbose.out",
     0,
     "",
     {}},
    {"obs_count_hex", "ok_ru.dict", "ok_count_hex.obs", "ok_obs_count_hex.verbose.out", 0, "", {}},
    {"obs_count_plus",
     "ok_ru.dict",
     "ok_count_plus.obs",
     "ok_obs_count_plus.verbose.out",
     0,
     "",
     {}},
    {"obs_exponent", "ok_ru.dict", "ok_exponent.obs", "ok_obs_exponent.verbose.out", 0, "", {}},
    {"obs_crlf_tabs_blank_lines",
     "ok_ru.dict",
     "ok_layout.obs",
     "ok_obs_layout.verbose.out",
     0,
     "",
     {}},

    // Dictionary file. In the counted cases the last counted pair, LL, is
    // the only word that fits two leftward moves, and the uncounted pairs
    // that follow would be refused if they were read.
    {"dict_count_zero", "ok_count0.dict", "ok_0_157.obs", "ok_dict_count0.verbose.out", 0, "", {}},
    {"dict_count_negative",
     "ok_count_negative.dict",
     "ok_0_157.obs",
     "ok_dict_count_negative.verbose.out",
     0,
     "",
     {}},
    {"dict_count_octal",
     "ok_count_octal.dict",
     "ok_pi_pi.obs",
     "ok_dict_count_octal.verbose.out",
     0,
     "",
     {}},
    {"dict_count_hex",
     "ok_count_hex.dict",
     "ok_pi_pi.obs",
     "ok_dict_count_hex.verbose.out",
     0,
     "",
     {}},
    {"dict_count_plus_one_line",
     "ok_count_plus.dict",
     "ok_pi_pi.obs",
     "ok_dict_count_plus.verbose.out",
     0,
     "",
     {}},
    // CRLF, tabs, vertical tab, form feed; weights 2e0 and +1E-0.
    {"dict_layout_left",
     "ok_layout.dict",
     "ok_pi_pi.obs",
     "ok_dict_layout_pi.verbose.out",
     0,
     "",
     {}},
    {"dict_layout_right_up",
     "ok_layout.dict",
     "ok_0_157.obs",
     "ok_dict_layout_0_157.verbose.out",
     0,
     "",
     {}},
    // The longest word that fits; its tree outgrows the first decoding scratch.
    {"dict_word_999_bytes",
     "ok_word_999.dict",
     "ok_three_0.obs",
     "ok_dict_word_999.verbose.out",
     0,
     "",
     {}},
    // R$U ends at the $: the word is R.
    {"dict_end_symbol_inside_word",
     "ok_end_inside.dict",
     "ok_three_0.obs",
     "ok_dict_end_inside.verbose.out",
     0,
     "",
     {}},

    // Observation file faults stop the run before the dictionary is read.
    {"obs_cannot_open",
     "ok_ru.dict",
     "missing.obs",
     "err_obs_missing_file.verbose.out",
     1,
     "missing.obs",
     {"cannot open: No such file or directory"}},
    {"obs_is_directory",
     "ok_ru.dict",
     ".",
     "err_obs_directory.verbose.out",
     1,
     ".",
     {"cannot read: Is a directory"}},
    {"obs_count_over_int32",
     "ok_ru.dict",
     "err_obs_count_range.obs",
     "err_obs_count_range.verbose.out",
     1,
     "err_obs_count_range.obs",
     {"observation count does not fit a 32-bit signed integer"}},
    {"obs_count_hex_over_int32",
     "ok_ru.dict",
     "err_obs_count_hex_range.obs",
     "err_obs_count_hex_range.verbose.out",
     1,
     "err_obs_count_hex_range.obs",
     {"observation count does not fit a 32-bit signed integer"}},
    {"obs_count_over_int64",
     "ok_ru.dict",
     "err_obs_count_long.obs",
     "err_obs_count_long.verbose.out",
     1,
     "err_obs_count_long.obs",
     {"observation count does not fit a 32-bit signed integer"}},
    {"obs_value_missing",
     "ok_ru.dict",
     "err_obs_missing.obs",
     "err_obs_missing.verbose.out",
     1,
     "err_obs_missing.obs",
     {"observation 3 of 3 is missing or not a number"}},
    {"obs_value_not_number",
     "ok_ru.dict",
     "err_obs_not_number.obs",
     "err_obs_not_number.verbose.out",
     1,
     "err_obs_not_number.obs",
     {"observation 2 of 3 is missing or not a number"}},
    {"obs_value_nan",
     "ok_ru.dict",
     "err_obs_nan.obs",
     "err_obs_nan.verbose.out",
     1,
     "err_obs_nan.obs",
     {"observation 2 of 2 is not finite"}},
    {"obs_value_minus_inf",
     "ok_ru.dict",
     "err_obs_inf.obs",
     "err_obs_inf.verbose.out",
     1,
     "err_obs_inf.obs",
     {"observation 1 of 2 is not finite"}},
    {"obs_value_overflows_double",
     "ok_ru.dict",
     "err_obs_overflow.obs",
     "err_obs_overflow.verbose.out",
     1,
     "err_obs_overflow.obs",
     {"observation 1 of 1 is not finite"}},
    // A huge count in a short file must not allocate by the count.
    {"obs_count_int_max_short_file",
     "ok_ru.dict",
     "err_obs_huge_count.obs",
     "err_obs_huge_count.verbose.out",
     1,
     "err_obs_huge_count.obs",
     {"observation 3 of 2147483647 is missing or not a number"}},
    {"obs_reported_before_dict",
     "missing.dict",
     "missing.obs",
     "err_both_missing.verbose.out",
     1,
     "missing.obs",
     {"cannot open"}},

    // Dictionary faults stop the run after all three reading messages.
    {"dict_cannot_open",
     "missing.dict",
     "ok_0_157.obs",
     "err_dict_missing_file.verbose.out",
     1,
     "missing.dict",
     {"cannot open: No such file or directory"}},
    {"dict_is_directory",
     ".",
     "ok_0_157.obs",
     "err_dict_directory.verbose.out",
     1,
     ".",
     {"cannot read: Is a directory"}},
    {"dict_file_empty",
     "err_dict_empty.dict",
     "ok_0_157.obs",
     "err_dict_empty.verbose.out",
     1,
     "err_dict_empty.dict",
     {"word count is missing or not an integer"}},
    {"dict_count_missing",
     "err_dict_no_count.dict",
     "ok_0_157.obs",
     "err_dict_no_count.verbose.out",
     1,
     "err_dict_no_count.dict",
     {"word count is missing or not an integer"}},
    {"dict_count_over_int32",
     "err_dict_count_range.dict",
     "ok_0_157.obs",
     "err_dict_count_range.verbose.out",
     1,
     "err_dict_count_range.dict",
     {"word count does not fit a 32-bit signed integer"}},
    {"dict_word_missing",
     "err_dict_word_missing.dict",
     "ok_0_157.obs",
     "err_dict_word_missing.verbose.out",
     1,
     "err_dict_word_missing.dict",
     {"pair 2 of 2: word is missing"}},
    {"dict_probability_missing",
     "err_dict_prob_missing.dict",
     "ok_0_157.obs",
     "err_dict_prob_missing.verbose.out",
     1,
     "err_dict_prob_missing.dict",
     {"pair 2 of 2: probability is missing or not a number"}},
    {"dict_probability_not_number",
     "err_dict_prob_not_number.dict",
     "ok_0_157.obs",
     "err_dict_prob_not_number.verbose.out",
     1,
     "err_dict_prob_not_number.dict",
     {"pair 1 of 2: probability is missing or not a number"}},
    {"dict_probability_nan",
     "err_dict_prob_nan.dict",
     "ok_0_157.obs",
     "err_dict_prob_nan.verbose.out",
     1,
     "err_dict_prob_nan.dict",
     {"pair 2 of 2: probability is not a finite number"}},
    {"dict_probability_minus_inf",
     "err_dict_prob_inf.dict",
     "ok_0_157.obs",
     "err_dict_prob_inf.verbose.out",
     1,
     "err_dict_prob_inf.dict",
     {"pair 1 of 1: probability is not a finite number"}},
    {"dict_probability_overflows_double",
     "err_dict_prob_overflow.dict",
     "ok_0_157.obs",
     "err_dict_prob_overflow.verbose.out",
     1,
     "err_dict_prob_overflow.dict",
     {"pair 1 of 1: probability is not a finite number"}},
    // Regression: finite weights whose sum overflows gave an answer of ^ only.
    {"dict_probabilities_sum_overflows_double",
     "err_dict_prob_sum_overflow.dict",
     "ok_0_157.obs",
     "err_dict_prob_sum_overflow.verbose.out",
     1,
     "err_dict_prob_sum_overflow.dict",
     {"probabilities add up to more than the largest double"}},
    {"dict_word_1000_bytes",
     "err_dict_word_1000.dict",
     "ok_0_157.obs",
     "err_dict_word_1000.verbose.out",
     1,
     "err_dict_word_1000.dict",
     {"pair 1 of 1: word is longer than 999 bytes"}},
    {"dict_word_letter_outside_alphabet",
     "err_dict_word_symbol.dict",
     "ok_0_157.obs",
     "err_dict_word_symbol.verbose.out",
     1,
     "err_dict_word_symbol.dict",
     {"pair 2 of 2", "not a direction symbol"}},
    {"dict_word_byte_over_127",
     "err_dict_word_high_byte.dict",
     "ok_0_157.obs",
     "err_dict_word_high_byte.verbose.out",
     1,
     "err_dict_word_high_byte.dict",
     {"pair 1 of 1", "not a direction symbol"}},
};

// Names the case in test output.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputTest, VerboseRun) {
  const InputCase& c = GetParam();
  const Outcome outcome = run_program(fixtures_dir(), {c.dictionary, c.data, "-v"});
  check_run(outcome, read_expected(fixtures_dir() + "/" + c.verbose_out), c.status, c.error_path,
            c.error_text);
}

// Without the switch: the same final answer, or on failure the same error
// and nothing on standard output.
TEST_P(InputTest, QuietRun) {
  const InputCase& c = GetParam();
  const Outcome outcome = run_program(fixtures_dir(), {c.dictionary, c.data});
  const std::string verbose = read_expected(fixtures_dir() + "/" + c.verbose_out);
  check_run(outcome, c.status == 0 ? final_answer_of(verbose) : std::string(), c.status,
            c.error_path, c.error_text);
}

INSTANTIATE_TEST_SUITE_P(Cli, InputTest, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Argument handling and the bundled example -----------------------------------------

enum class Where { fixtures, project_root };
enum class Compare { whole, final_answer_only };

struct ArgumentCase {
  const char* name;
  Where where;  // working directory, and where `expected` lies
  std::vector<std::string> args;
  const char* expected;  // expected standard output; "" for none at all
  Compare compare;
  int status;
  const char* error_path;
  std::vector<std::string> error_text;
};

const ArgumentCase kArgumentCases[] = {
    // The usage path opens no file: a missing one is no fault.
    {"no_arguments", Where::fixtures, {}, "ok_usage.out", Compare::whole, 0, "", {}},
    {"one_argument", Where::fixtures, {"missing.dict"}, "ok_usage.out", Compare::whole, 0, "", {}},
    // Only an exact "-v" in third place turns verbose mode on.
    {"switch_capital_v",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", "-V"},
     "ok_ru_0_157.verbose.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
    {"switch_two_v",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", "-vv"},
     "ok_ru_0_157.verbose.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
    {"switch_two_dashes",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", "--v"},
     "ok_ru_0_157.verbose.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
    {"switch_no_dash",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", "v"},
     "ok_ru_0_157.verbose.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
    {"switch_empty",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", ""},
     "ok_ru_0_157.verbose.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
    {"switch_trailing_blank",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", "-v "},
     "ok_ru_0_157.verbose.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
    {"switch_fourth",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", "x", "-v"},
     "ok_ru_0_157.verbose.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
    {"switch_then_more",
     Where::fixtures,
     {"ok_ru.dict", "ok_0_157.obs", "-v", "more", "-V"},
     "ok_ru_0_157.verbose.out",
     Compare::whole,
     0,
     "",
     {}},
    // "-v" in first or second place is a path.
    {"switch_as_data_path",
     Where::fixtures,
     {"ok_ru.dict", "-v"},
     "",
     Compare::whole,
     1,
     "-v",
     {"cannot open: No such file or directory"}},
    {"switch_as_dictionary_path",
     Where::fixtures,
     {"-v", "ok_0_157.obs", "-v"},
     "err_switch_as_dictionary.verbose.out",
     Compare::whole,
     1,
     "-v",
     {"cannot open: No such file or directory"}},
    // The example as the README runs it.
    {"example_arrows",
     Where::project_root,
     {"examples/arrows/words.txt", "examples/arrows/l_turn.txt", "-v"},
     "examples/arrows/l_turn.out",
     Compare::whole,
     0,
     "",
     {}},
    {"example_arrows_quiet",
     Where::project_root,
     {"examples/arrows/words.txt", "examples/arrows/l_turn.txt"},
     "examples/arrows/l_turn.out",
     Compare::final_answer_only,
     0,
     "",
     {}},
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class ArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTest, Run) {
  const ArgumentCase& c = GetParam();
  const std::string dir = c.where == Where::fixtures ? fixtures_dir() : project_root();
  std::string expected;
  if (*c.expected != '\0') expected = read_expected(dir + "/" + c.expected);
  if (c.compare == Compare::final_answer_only) expected = final_answer_of(expected);
  check_run(run_program(dir, c.args), expected, c.status, c.error_path, c.error_text);
}

INSTANTIATE_TEST_SUITE_P(Cli, ArgumentTest, ::testing::ValuesIn(kArgumentCases),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Bad input: whatever the files hold, a defined answer or one error line ---------------

enum class Expect { answer, error, either };

struct BadInputCase {
  const char* name;
  std::string dictionary;
  std::string data;
  Expect expect;
};

std::string random_bytes(uint32_t seed, size_t count) {
  test_support::Random random(seed);
  std::string bytes;
  for (size_t k = 0; k < count; ++k) bytes += static_cast<char>(random.below(256));
  return bytes;
}

const std::string kGoodDictionary = "2\nRU 0.5\nL 0.5\n";
const std::string kGoodData = "2\n0.0 1.57\n";

std::vector<BadInputCase> bad_input_cases() {
  using namespace std::string_literals;
  const std::string word999(999, 'R');
  return {
      {"empty_dictionary", "", kGoodData, Expect::error},
      {"empty_data", kGoodDictionary, "", Expect::answer},
      {"binary_dictionary", random_bytes(1, 512), kGoodData, Expect::either},
      {"binary_data", kGoodDictionary, random_bytes(2, 512), Expect::either},
      {"binary_both", random_bytes(3, 4096), random_bytes(4, 4096), Expect::either},
      {"data_cut_in_a_number", kGoodDictionary, "3\n0.5 1.25e", Expect::error},
      {"dictionary_cut_in_a_number", "2\nRU 0.5\nL 1e", kGoodData, Expect::either},
      {"dictionary_cut_in_a_word", "2\nRU 0.5\nL", kGoodData, Expect::error},
      {"word_of_999_bytes", "1\n" + word999 + " 1\n", kGoodData, Expect::answer},
      {"word_of_1000_bytes", "1\n" + word999 + "R 1\n", kGoodData, Expect::error},
      {"dictionary_count_0", "0\n", kGoodData, Expect::answer},
      {"dictionary_count_minus_1", "-1\nRU 1\n", kGoodData, Expect::answer},
      {"dictionary_count_int_max", "2147483647\nRU 1\n", kGoodData, Expect::error},
      {"dictionary_count_99999999999", "99999999999\nRU 1\n", kGoodData, Expect::error},
      {"data_count_0", kGoodDictionary, "0\n1.0\n", Expect::answer},
      {"data_count_minus_1", kGoodDictionary, "-1\n1.0\n", Expect::answer},
      {"data_count_int_max", kGoodDictionary, "2147483647\n1.0 2.0\n", Expect::error},
      {"data_count_99999999999", kGoodDictionary, "99999999999\n1.0\n", Expect::error},
      {"crlf_both", "2\r\nRU 0.5\r\nL 0.5\r\n", "2\r\n0.0\r\n1.57\r\n", Expect::answer},
      {"nul_in_a_word", "2\nR\0U 1\nL 1\n"s, kGoodData, Expect::error},
      {"nul_in_the_data", kGoodDictionary, "2\n0.0\0 1.57\n"s, Expect::error},
      {"nul_alone", "\0\0\0"s, "\0"s, Expect::either},
  };
}

// A run that neither crashed nor hung, and either printed a final answer
// with nothing on standard error, or failed with one "travik: " line.
void check_defined_or_error(const Outcome& outcome, Expect expect) {
  ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.signal << " ("
                              << strsignal(outcome.signal) << ")";
  const bool answered = outcome.status == 0;
  if (expect != Expect::either) {
    EXPECT_EQ(answered, expect == Expect::answer) << outcome.err;
  }
  if (answered) {
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find("final answer:\n  "), std::string::npos) << outcome.out;
  } else {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.rfind("travik: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }
}

TEST(CliBadInput, EveryFileGivesAnAnswerOrOneErrorLine) {
  for (const BadInputCase& c : bad_input_cases()) {
    SCOPED_TRACE(c.name);
    const TempFile dictionary(c.dictionary, "bad_dict");
    const TempFile data(c.data, "bad_obs");
    for (const bool verbose : {false, true}) {
      std::vector<std::string> args{dictionary.path(), data.path()};
      if (verbose) args.push_back("-v");
      check_defined_or_error(run_program(::testing::TempDir(), args), c.expect);
    }
  }
}

// A path that names something but cannot be opened as a file: the run
// stops at that file with one line naming it and the system's reason. The
// verbose run has announced the file it could not open, and nothing after.
TEST(CliBadInput, UnopenableFilesAreReported) {
  const std::string dir = ::testing::TempDir() + "travik_unopenable_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir << ": " << std::strerror(errno);
  ASSERT_TRUE(std::ofstream(dir + "/ok.dict") << kGoodDictionary);
  ASSERT_TRUE(std::ofstream(dir + "/ok.obs") << kGoodData);
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop_b", (dir + "/loop_a").c_str()), 0);
  ASSERT_EQ(symlink("loop_a", (dir + "/loop_b").c_str()), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"dangling", "cannot open: No such file or directory"},
      {"loop_a", "cannot open: Too many levels of symbolic links"},
      {"ok.dict/below_a_file", "cannot open: Not a directory"},
  };
  // The superuser opens a file whatever its permissions; the cases above
  // fail for every user.
  if (geteuid() != 0) {
    ASSERT_TRUE(std::ofstream(dir + "/locked") << kGoodData);
    ASSERT_EQ(chmod((dir + "/locked").c_str(), 0), 0);
    cases.push_back({"locked", "cannot open: Permission denied"});
  }
  const std::string data_read =
      "Reading observations from file ok.obs...\nReading 2 data points...\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    check_run(run_program(dir, {"ok.dict", c.path, "-v"}),
              "Reading observations from file " + c.path + "...\n", 1, c.path, {c.reason});
    check_run(run_program(dir, {"ok.dict", c.path}), "", 1, c.path, {c.reason});
    check_run(run_program(dir, {c.path, "ok.obs", "-v"}),
              data_read + "Reading dictionary from file " + c.path + "\n", 1, c.path, {c.reason});
    check_run(run_program(dir, {c.path, "ok.obs"}), "", 1, c.path, {c.reason});
  }
  for (const char* name : {"ok.dict", "ok.obs", "dangling", "loop_a", "loop_b", "locked"})
    unlink((dir + "/" + name).c_str());
  EXPECT_EQ(rmdir(dir.c_str()), 0) << std::strerror(errno);
}

// Regression: with too few arguments the usage text went to a full disk
// with exit status 0 and no message.
TEST(CliOutput, FailedWritesAreReportedOnEveryPath) {
  const TempFile dictionary(kGoodDictionary, "full_dict");
  const TempFile data(kGoodData, "full_obs");
  const std::vector<std::string> runs[] = {{},
                                           {dictionary.path()},
                                           {dictionary.path(), data.path()},
                                           {dictionary.path(), data.path(), "-v"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.size());
    const Outcome outcome = run_program(::testing::TempDir(), args, "/dev/full");
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "travik: standard output: No space left on device\n");
  }
}

}  // namespace
