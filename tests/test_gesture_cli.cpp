// Runs the built travik-gesture program on the gesture_* and stroke_*
// fixtures and checks standard output, standard error and the exit status.
// Every case runs in the fixtures directory with bare file names, so the
// names echoed in messages are the ones written here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::Outcome;
using namespace std::string_literals;

// Runs `program` with `args` in the fixtures directory; a run that did not
// exit fails the test.
Outcome run_in_fixtures(const char* program, const std::vector<std::string>& args) {
  Outcome outcome = test_support::run_program(program, TRAVIK_FIXTURES, args);
  if (!outcome.exited) ADD_FAILURE() << program << " ended by signal " << outcome.signal;
  return outcome;
}

Outcome gesture(const std::vector<std::string>& args) {
  return run_in_fixtures(TRAVIK_GESTURE_PROGRAM, args);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// ---- angles ------------------------------------------------------------------------

TEST(GestureCli, AnglesOfAFinishedStroke) {
  // Stroke 7 goes right 40, then up the screen 40: four angles of 20.
  const Outcome r = gesture({"angles", "-n", "4", "stroke_ok_labelled.tsv", "7"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "4\n0\n0\n1.5707963267948966\n1.5707963267948966\n");
  EXPECT_EQ(r.err, "");
  // Without --y-up the screen's y is flipped; with it, "up the screen" is down.
  const Outcome flipped = gesture({"angles", "-n", "2", "--y-up", "stroke_ok_labelled.tsv", "7"});
  EXPECT_EQ(flipped.out, "2\n0\n-1.5707963267948966\n");
}

TEST(GestureCli, AnglesWhileDrawing) {
  // 80 pixels of path at a spacing of 10.
  const Outcome r = gesture({"angles", "-s", "10", "stroke_ok_labelled.tsv", "7"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "8\n0\n0\n0\n0\n1.5707963267948966\n1.5707963267948966\n1.5707963267948966\n"
            "1.5707963267948966\n");
}

TEST(GestureCli, AnglesAndDictionaryRunThroughTravik) {
  const Outcome dictionary = gesture({"dictionary", "gesture_ok_set.txt"});
  EXPECT_EQ(dictionary.status, 0);
  EXPECT_EQ(dictionary.out, "2\nRRRUUU 0.5\n333999 0.5\n");
  const Outcome angles = gesture({"angles", "-n", "8", "stroke_ok_labelled.tsv", "1"});
  ASSERT_EQ(angles.status, 0);
  const test_support::TempFile words(dictionary.out, "words");
  const test_support::TempFile data(angles.out, "angles");
  const Outcome travik = run_in_fixtures(TRAVIK_PROGRAM, {words.path(), data.path()});
  EXPECT_EQ(travik.status, 0);
  EXPECT_EQ(travik.out, "final answer:\n  RRRRUUUU\n");
}

// ---- gesture sets ---------------------------------------------------------------------

TEST(GestureCli, LearnWritesASetThatRecognizesItsStrokes) {
  const Outcome learned =
      gesture({"learn", "-n", "8", "-r", "2", "-w", "1", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(learned.status, 0);
  // Five examples per gesture: the none weight is 9.5 e^(-3.6 / 5) 5^-0.6;
  // enough to choose the proportion weight, and these clean strokes read
  // best evenly; the tap radius an eighth of the examples' median reach, the
  // sizes their median path lengths.
  EXPECT_EQ(learned.out,
            "@angles 8\n@none 1.7605549135503751\n@proportions 0.5\n@tap 5.6482630245030689\n"
            "l_turn RRUU 5\nv 3399 4\nv 3399U 1\n@size l_turn 80\n@size v 89.442719099991592\n");
  EXPECT_EQ(learned.err, "");

  // The default keeps every angle of words that span 28 of the 32.
  const Outcome full = gesture({"learn", "stroke_ok_labelled.tsv"});
  const std::vector<std::string> lines = lines_of(full.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "@angles 32");
  EXPECT_EQ(lines[4], "l_turn RRRRRRRRRRRRRRUUUUUUUUUUUUUU 5");

  // -p states a proportion weight instead of the chosen one, for words that
  // keep durations only.
  const Outcome even = gesture({"learn", "-p", "0.25", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(lines_of(even.out)[2], "@proportions 0.25");
  const Outcome once = gesture({"learn", "-p", "0", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(once.out.find("@proportions"), std::string::npos);
  const Outcome collapsed = gesture({"learn", "-p", "0.5", "-r", "0", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(collapsed.out.find("@proportions"), std::string::npos);

  // The learned set's warnings, as the commands that read it would give them.
  const test_support::TempFile twins("a\t0,0 10,0 20,0\nb\t0,0 10,0 20,0\n", "twins");
  const Outcome shared = gesture({"learn", "-n", "4", "-w", "1", twins.path()});
  EXPECT_EQ(shared.status, 0);
  EXPECT_EQ(shared.err, "travik-gesture: " + twins.path() +
                            ": warning: gestures \"a\" and \"b\" share the word \"RRRR\"\n");

  const test_support::TempFile set(full.out, "learned");
  const Outcome recognized = gesture({"recognize", set.path(), "stroke_ok_labelled.tsv"});
  EXPECT_EQ(recognized.status, 0);
  const std::vector<std::string> answers = lines_of(recognized.out);
  ASSERT_EQ(answers.size(), 10u);
  for (const std::string& line : answers) {
    const std::vector<std::string> f = fields_of(line);
    ASSERT_EQ(f.size(), 4u) << line;
    EXPECT_EQ(f[1], f[2]) << line;
  }
}

TEST(GestureCli, CheckPrintsWarningsAsDiagnostics) {
  const Outcome r = gesture({"check", "gesture_warn_shared.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "gesture_warn_shared.txt: 2 gestures, 3 words, 2 warnings\n");
  EXPECT_EQ(r.err,
            "travik-gesture: gesture_warn_shared.txt: warning: gestures \"v\" and \"check\" share "
            "the word \"39\"\n"
            "travik-gesture: gesture_warn_shared.txt: warning: gesture \"check\": word \"3x9\" "
            "holds the byte 0x78, which is not one of R 9 U 7 L 1 D 3 *\n");
  // Other commands warn too, and go on.
  const Outcome d = gesture({"dictionary", "--plain", "gesture_warn_shared.txt"});
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.out, "2\n39 0.33333333333333331\n39 0.66666666666666663\n");
  EXPECT_EQ(lines_of(d.err).size(), 2u);
}

// ---- recognize and follow ----------------------------------------------------------------

TEST(GestureCli, RecognizeListsTheBestGesturesWithConfidences) {
  const Outcome r = gesture({"recognize", "gesture_ok_set.txt", "stroke_ok_forms.tsv"});
  EXPECT_EQ(r.status, 0);
  // Strokes 1 and 4 are straight lines: none of these, however sure the
  // choice between the two gestures; the turns of strokes 2 and 3 are
  // accepted.
  EXPECT_EQ(r.out,
            "1\t-\tnone\tv 0.7744 l_turn 0.2256 none 0.7808\n"
            "2\tl_turn\tl_turn\tl_turn 0.9218 v 0.0782 none 0.0886\n"
            "3\tv\tv\tv 0.9218 l_turn 0.0782 none 0.0743\n"
            "4\tv\tnone\tv 0.9997 l_turn 0.0003 none 0.9863\n");
  EXPECT_EQ(r.err, "");
  // A threshold turns unsure answers into none; -k limits the list; cost 0
  // fires whatever none's probability.
  const Outcome sure = gesture({"recognize", "-t", "0.95", "-k", "1", "-c", "0",
                                "gesture_ok_set.txt", "stroke_ok_forms.tsv"});
  EXPECT_EQ(sure.out,
            "1\t-\tnone\tv 0.7744 none 0.7808\n"
            "2\tl_turn\tnone\tl_turn 0.9218 none 0.0886\n"
            "3\tv\tnone\tv 0.9218 none 0.0743\n"
            "4\tv\tv\tv 0.9997 none 0.9863\n");
  // A cost of 20 wants a gesture 20 times as likely as none: too much for
  // stroke 3 (none 0.0743), not for stroke 2 with its own cost of 5.
  const test_support::TempFile strict(
      "@angles 8\n@cost 20\n@cost l_turn 5\nl_turn RRRUUU\nv 333999\n", "strict");
  const Outcome costly = gesture({"recognize", "-k", "1", strict.path(), "stroke_ok_forms.tsv"});
  EXPECT_EQ(lines_of(costly.out)[1], "2\tl_turn\tl_turn\tl_turn 0.9218 none 0.0886");
  EXPECT_EQ(lines_of(costly.out)[2], "3\tv\tnone\tv 0.9218 none 0.0743");
  // Too few angles for any word: nothing is reached.
  const Outcome short_strokes =
      gesture({"recognize", "-n", "4", "gesture_ok_set.txt", "stroke_ok_forms.tsv"});
  EXPECT_EQ(lines_of(short_strokes.out)[0], "1\t-\tnone\t");
}

// The default pruning gives every stroke of the fixtures and examples the
// answer of full decoding, the gestures it lists are the first of full
// decoding's list with the same printed confidences, and none is as likely.
TEST(GestureCli, PruningChangesNoAnswer) {
  const std::string unistroke = std::string(TRAVIK_EXAMPLES) + "/unistroke/";
  const std::vector<std::vector<std::string>> cases = {
      {"gesture_ok_set.txt", "stroke_ok_forms.tsv"},
      {"gesture_ok_set.txt", "stroke_ok_labelled.tsv"},
      {unistroke + "gestures.txt", unistroke + "drawn.tsv"},
      {unistroke + "gestures.txt", unistroke + "outlines.tsv"}};
  for (const std::vector<std::string>& files : cases) {
    SCOPED_TRACE(files[1]);
    const Outcome pruned = gesture({"recognize", files[0], files[1]});
    const Outcome full = gesture({"recognize", "--full", files[0], files[1]});
    ASSERT_EQ(pruned.status, 0);
    ASSERT_EQ(full.status, 0);
    const std::vector<std::string> a = lines_of(pruned.out);
    const std::vector<std::string> b = lines_of(full.out);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) {
      const std::vector<std::string> fa = fields_of(a[i]);
      const std::vector<std::string> fb = fields_of(b[i]);
      ASSERT_EQ(fa.size(), 4u) << a[i];
      ASSERT_EQ(fb.size(), 4u) << b[i];
      EXPECT_EQ(fa[2], fb[2]) << "answer of stroke " << fa[0];
      // The matches, then "none" and its probability.
      const size_t ma = fa[3].rfind(" none ");
      const size_t mb = fb[3].rfind(" none ");
      ASSERT_NE(ma, std::string::npos) << a[i];
      ASSERT_NE(mb, std::string::npos) << b[i];
      EXPECT_EQ(fb[3].compare(0, ma, fa[3], 0, ma), 0) << a[i] << " against " << b[i];
      EXPECT_EQ(fa[3].substr(ma), fb[3].substr(mb)) << a[i] << " against " << b[i];
    }
  }
}

TEST(GestureCli, FollowReportsReachableGesturesWhileDrawing) {
  const Outcome r = gesture({"follow", "gesture_ok_set.txt", "stroke_ok_labelled.tsv", "1"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "sample 2\tangles 1\tl_turn 0.00 v 0.31");
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(lines[i].rfind("sample ", 0) == 0 || lines[i].rfind("end ", 0) == 0) << lines[i];
  // The set states 8 angles: the result is that of the resampled stroke, as
  // recognize gives it.
  EXPECT_EQ(lines.back(), "result\tl_turn\tl_turn 0.9005 v 0.0995 none 0.0931");
  // A set that states no count: the result of the angles taken while drawing.
  const test_support::TempFile online("l_turn RRRUUU\nv 333999\n", "online");
  const Outcome drawn = gesture({"follow", online.path(), "stroke_ok_labelled.tsv", "1"});
  EXPECT_EQ(lines_of(drawn.out).back(), "result\tl_turn\tl_turn 0.8770 v 0.1230 none 0.1117");
  // A margin of 0 keeps the best state's gestures only.
  const Outcome narrow =
      gesture({"follow", "-m", "0", "gesture_ok_set.txt", "stroke_ok_labelled.tsv", "1"});
  EXPECT_EQ(lines_of(narrow.out).front(), "sample 2\tangles 1\tl_turn 0.00");
}

// The live reading: one line per sample from 0, then the pen-up line, whose
// answer is recognize's.
TEST(GestureCli, FollowJsonPrintsTheLiveReadingOfEverySample) {
  const Outcome r =
      gesture({"follow", "--json", "gesture_ok_set.txt", "stroke_ok_labelled.tsv", "1"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 8u);  // 7 samples and pen-up
  EXPECT_EQ(lines[0],
            "{\"stroke\": 1, \"sample\": 0, \"best\": null, \"p\": {\"none\": 1}, \"commit\": "
            "null, \"progress\": 0, \"segments\": []}");
  for (size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind("{\"stroke\": 1, \"sample\": " + std::to_string(i) + ", ", 0), 0u)
        << lines[i];
  EXPECT_EQ(lines.back().rfind("{\"stroke\": 1, \"final\": true, \"best\": \"l_turn\", "
                               "\"p\": {\"l_turn\": 0.8167, \"v\": 0.0902, \"none\": 0.09309}, "
                               "\"commit\": \"l_turn\"",
                               0),
            0u)
      << lines.back();
  // Without a number, every stroke of the file, each ending at pen-up.
  const Outcome all = gesture({"follow", "--json", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(all.status, 0);
  int finals = 0;
  for (const std::string& line : lines_of(all.out))
    if (line.find("\"final\": true") != std::string::npos) {
      EXPECT_EQ(line.rfind("{\"stroke\": " + std::to_string(++finals) + ", ", 0), 0u) << line;
    }
  EXPECT_EQ(finals, 10);
}

// The live options reach the reading: commit probabilities of 0 commit as
// soon as a gesture leads, and trackers that prune as pen-up does read the
// fixture's strokes otherwise than the narrower default.
TEST(GestureCli, FollowJsonTakesTheLiveOptions) {
  const Outcome eager =
      gesture({"follow", "--json", "--commit-probability", "0", "--commit-against-free-path", "0",
               "gesture_ok_set.txt", "stroke_ok_labelled.tsv", "1"});
  EXPECT_EQ(eager.status, 0);
  EXPECT_NE(lines_of(eager.out)[1].find("\"commit\": \"l_turn\""), std::string::npos)
      << lines_of(eager.out)[1];
  const Outcome held = gesture({"follow", "--json", "--commit-probability", "0",
                                "gesture_ok_set.txt", "stroke_ok_labelled.tsv", "1"});
  EXPECT_NE(lines_of(held.out)[1].find("\"commit\": null"), std::string::npos)
      << lines_of(held.out)[1];
  const Outcome narrow =
      gesture({"follow", "--json", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  const Outcome wide = gesture({"follow", "--json", "--tracker-beam", "0", "--tracker-active-share",
                                "0", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(wide.status, 0);
  EXPECT_NE(narrow.out, wide.out);
}

TEST(GestureCli, EvaluateLivePrintsTheLiveFigures) {
  const Outcome r =
      gesture({"evaluate", "--live", "--set", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "live reading, gesture set gesture_ok_set.txt on stroke_ok_labelled.tsv");
  EXPECT_EQ(lines[1], "strokes 10");
  EXPECT_EQ(lines[6],
            "best gesture at pen-up               100.00 %  (the finished stroke's answer)");
  EXPECT_NE(r.out.find("expected calibration error"), std::string::npos);
  EXPECT_NE(r.out.find("reliability"), std::string::npos);
  const Outcome both = gesture(
      {"evaluate", "--live", "--reject", "--set", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(r.err, "");
}

// Regression: the sets learned for --live once left out -p, so the pen-up
// readings never weighed the durations' proportions.
TEST(GestureCli, EvaluateLiveLearnsWithTheProportionWeight) {
  const Outcome plain = gesture(
      {"evaluate", "--live", "-T", "2", "--splits", "5", "-p", "0", "stroke_ok_labelled.tsv"});
  const Outcome weighed = gesture(
      {"evaluate", "--live", "-T", "2", "--splits", "5", "-p", "1", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(weighed.status, 0);
  EXPECT_NE(plain.out, weighed.out);
}

// ---- evaluate -------------------------------------------------------------------------------

TEST(GestureCli, EvaluateAFixedSet) {
  const Outcome r = gesture({"evaluate", "--set", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "gesture set gesture_ok_set.txt on stroke_ok_labelled.tsv, 8 angles");
  EXPECT_EQ(lines[1], "accuracy 100.00 % (10 of 10)");
  EXPECT_NE(r.out.find("  1 fast               100.00 %\n  2 slow               100.00 %\n"),
            std::string::npos);
  EXPECT_NE(r.out.find(" 1 l_turn            5   0   0\n 2 v                 0   5   0\n"),
            std::string::npos);
}

TEST(GestureCli, EvaluateRejectionCountsEachKindOfStroke) {
  const Outcome r =
      gesture({"evaluate", "--reject", "--set", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(r.status, 0);
  // The ten strokes are each tested on the set and on the set without their
  // gesture; 500 strokes of each generated kind, and the ten reversed.
  EXPECT_NE(r.out.find("\nat cost 1:\nstrokes of the set's gestures: rejected 0.00 % (0 of 10)"),
            std::string::npos);
  EXPECT_NE(r.out.find("\nstrokes of a gesture left out of the set: accepted 10.00 % (1 of 10)\n"
                       "  l_turn                 0.00 %\n"
                       "  v                     20.00 %  as l_turn 20.00 %\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("generated strokes that are no gesture: accepted 9.13 % (274 of 3000)"),
            std::string::npos);
  EXPECT_NE(r.out.find("  gesture reversed       0.00 % of 10\n"), std::string::npos);
  // The same strokes read while drawn: on the set of one gesture left, no
  // left-out stroke commits to it before pen-up.
  EXPECT_NE(r.out.find("\nstrokes that should be none, read while drawn: committed before pen-up\n"
                       "  live left out            0.00 % (0 of 10), 0 of them none at pen-up\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n  live coil                0.00 % (0 of 500), 0 of them none at pen-up\n"
                       "  live gesture reversed    0.00 % (0 of 10), 0 of them none at pen-up\n"),
            std::string::npos);
  // The curve runs from a thousandth of the cost to a thousand times it.
  EXPECT_NE(r.out.find("\n0.001 "), std::string::npos);
  EXPECT_NE(r.out.find("\n1000 "), std::string::npos);
  // -c moves the point the figures are given at.
  const Outcome strict = gesture({"evaluate", "--reject", "-c", "10", "--set", "gesture_ok_set.txt",
                                  "stroke_ok_labelled.tsv"});
  EXPECT_NE(strict.out.find("\nat cost 10:\n"), std::string::npos);
}

TEST(GestureCli, EvaluateLearningIsReproducible) {
  const std::vector<std::string> args{"evaluate", "-T", "1",      "-n", "8",
                                      "--splits", "4",  "--seed", "7",  "stroke_ok_labelled.tsv"};
  const Outcome first = gesture(args);
  const Outcome second = gesture(args);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, second.out);
  const std::vector<std::string> lines = lines_of(first.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "learned from stroke_ok_labelled.tsv, T = 1, 8 angles, run unit 1, word share 0.875, "
            "4 splits from seed 7");
  // Two groups, two gestures each, one test per gesture and group per split.
  EXPECT_EQ(lines[1], "accuracy 100.00 % (16 of 16)");
  // The template matchers answer the same tests.
  EXPECT_NE(first.out.find("\n  $1           100.00 % (16 of 16)\n"
                           "  Protractor   100.00 % (16 of 16)\n"),
            std::string::npos);
}

TEST(GestureCli, EvaluateLeavesOneSubjectOut) {
  // Each of the two subjects is tested on all its strokes with a set learned
  // from the other's.
  const Outcome r = gesture({"evaluate", "--leave-one-out", "-n", "8", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "learned from stroke_ok_labelled.tsv, each subject from the others, 8 angles, run "
            "unit 1, word share 0.875");
  EXPECT_EQ(lines[1], "accuracy 100.00 % (10 of 10)");
  EXPECT_NE(r.out.find("  Protractor   100.00 % (10 of 10)\n"), std::string::npos);

  // One subject alone has no one to learn from.
  const test_support::TempFile one("1\tfast\tv\t1\t0,0 5,5 10,0\n", "one_subject");
  const Outcome alone = gesture({"evaluate", "--leave-one-out", one.path()});
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("needs strokes of at least two subjects"), std::string::npos);
}

TEST(GestureCli, EvaluateGivesTheSameFiguresOnAnyNumberOfThreads) {
  // Real strokes, so that answers differ from trial to trial and a change
  // in the order results are combined in would show.
  const std::string strokes = "../../data/unistroke/strokes.tsv";
  for (const std::vector<std::string>& how :
       {std::vector<std::string>{"-T", "1", "--splits", "3"},
        std::vector<std::string>{"--set", "../../examples/unistroke/gestures.txt"}}) {
    std::vector<std::string> args{"evaluate"};
    args.insert(args.end(), how.begin(), how.end());
    args.push_back(strokes);
    std::vector<std::string> one = args;
    one.insert(one.begin() + 1, {"-j", "1"});
    std::vector<std::string> four = args;
    four.insert(four.begin() + 1, {"-j", "4"});
    const Outcome alone = gesture(one);
    EXPECT_EQ(alone.status, 0);
    // Progress goes to a terminal only.
    EXPECT_EQ(alone.err, "");
    EXPECT_NE(alone.out.find("confusion table"), std::string::npos);
    EXPECT_EQ(gesture(four).out, alone.out) << how[0];
  }
}

// Runs travik-gesture in the fixtures directory with standard error on a
// terminal (a pseudo-terminal) and standard output to /dev/null; what the
// terminal was sent.
std::string shown_on_terminal(const std::vector<std::string>& args) {
  int terminal = -1;
  int other_end = -1;
  if (openpty(&terminal, &other_end, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return "";
  }
  const pid_t child = fork();
  if (child == 0) {
    close(terminal);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(other_end, 2) < 0 ||
        chdir(TRAVIK_FIXTURES) != 0)
      _exit(127);
    std::vector<char*> argv{const_cast<char*>(TRAVIK_GESTURE_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(test_support::kWatchdogSeconds);
    execv(TRAVIK_GESTURE_PROGRAM, argv.data());
    _exit(127);
  }
  close(other_end);
  std::string shown;
  char buffer[4096];
  ssize_t got = 0;
  // Reading ends with an error once the child is gone and the terminal closed.
  while ((got = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, got);
  close(terminal);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return shown;
}

TEST(GestureCli, EvaluateCountsTrialsOnATerminal) {
  // 10 splits of 18 groups of real strokes on one thread: long enough for
  // the count to show; the line is blanked out at the end.
  const std::string shown = shown_on_terminal(
      {"evaluate", "-j", "1", "-T", "1", "--splits", "10", "../../data/unistroke/strokes.tsv"});
  EXPECT_EQ(shown.rfind("\rtravik-gesture: ", 0), 0u) << shown;
  EXPECT_NE(shown.find(" of 180 trials"), std::string::npos) << shown;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), '\r');
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
}

// ---- JSON ---------------------------------------------------------------------------------------

TEST(GestureCli, RecognizeAndEvaluateWriteJson) {
  const Outcome r = gesture({"recognize", "--json", "gesture_ok_set.txt", "stroke_ok_forms.tsv"});
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u);
  // The confidences are those recognize prints, in all their digits; the
  // set rejects, so each stroke also has the probability of none.
  EXPECT_EQ(lines[0].rfind("[{\"number\": 1, \"label\": null, \"answer\": null, \"matches\": "
                           "[{\"gesture\": \"v\", \"confidence\": 0.7744",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[2].rfind(" {\"number\": 3, \"label\": \"v\", \"answer\": \"v\"", 0), 0u);
  EXPECT_NE(lines[2].find("}], \"none\": 0.0742"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].substr(lines[3].size() - 2), "}]");
  // A threshold gives a null answer; no stroke, an empty array.
  const Outcome unsure = gesture({"recognize", "--json", "-t", "0.95", "-k", "1",
                                  "gesture_ok_set.txt", "stroke_ok_forms.tsv"});
  EXPECT_EQ(
      lines_of(unsure.out)[1].rfind(" {\"number\": 2, \"label\": \"l_turn\", \"answer\": null", 0),
      0u);
  const test_support::TempFile none("# no strokes\n", "no_strokes");
  EXPECT_EQ(gesture({"recognize", "--json", "gesture_ok_set.txt", none.path()}).out, "[]\n");

  const Outcome learned = gesture(
      {"evaluate", "--json", "-T", "1", "-n", "8", "--splits", "4", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(learned.status, 0);
  EXPECT_EQ(learned.out,
            "{\"title\": \"learned from stroke_ok_labelled.tsv, T = 1, 8 angles, run unit 1, word "
            "share 0.875, 4 splits from seed 1\",\n"
            "\"tests\": 16, \"correct\": 16,\n"
            "\"groups\": [\n"
            "  {\"name\": \"1 fast\", \"tests\": 8, \"correct\": 8},\n"
            "  {\"name\": \"2 slow\", \"tests\": 8, \"correct\": 8}],\n"
            "\"thresholds\": [\n"
            "  {\"threshold\": 0, \"answered\": 16, \"right\": 16},\n"
            "  {\"threshold\": 0.5, \"answered\": 16, \"right\": 16},\n"
            "  {\"threshold\": 0.9, \"answered\": 1, \"right\": 1},\n"
            "  {\"threshold\": 0.99, \"answered\": 0, \"right\": 0},\n"
            "  {\"threshold\": 0.999, \"answered\": 0, \"right\": 0}],\n"
            "\"gestures\": [\"l_turn\", \"v\"],\n"
            "\"confusion\": [\n"
            "  [8, 0, 0],\n"
            "  [0, 8, 0]],\n"
            "\"templates\": [\n"
            "  {\"name\": \"$1\", \"tests\": 16, \"correct\": 16},\n"
            "  {\"name\": \"Protractor\", \"tests\": 16, \"correct\": 16}]}\n");
  // A fixed set: no template matchers.
  const Outcome fixed =
      gesture({"evaluate", "--json", "--set", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"});
  EXPECT_EQ(fixed.status, 0);
  EXPECT_EQ(fixed.out.find("templates"), std::string::npos);
  EXPECT_EQ(fixed.out.substr(fixed.out.size() - 4), "]]}\n");
}

// ---- XML gesture logs ------------------------------------------------------------------------

std::string fixture_text(const std::string& name) {
  std::ifstream in(std::string(TRAVIK_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// xml_ok_logs/ holds the strokes of stroke_ok_labelled.tsv as logs: s01's
// with every attribute and CRLF lines, s02's with no labels but the path's.
TEST(GestureCli, XmlLogsReadAsTheirStrokeFile) {
  const std::string tsv = fixture_text("stroke_ok_labelled.tsv");
  const Outcome converted = gesture({"convert", "xml_ok_logs"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.err, "");
  EXPECT_EQ(converted.out, tsv);
  // A stroke file converts to itself.
  EXPECT_EQ(gesture({"convert", "stroke_ok_labelled.tsv"}).out, tsv);

  const Outcome from_logs = gesture({"recognize", "gesture_ok_set.txt", "xml_ok_logs"});
  EXPECT_EQ(from_logs.status, 0);
  EXPECT_EQ(from_logs.out,
            gesture({"recognize", "gesture_ok_set.txt", "stroke_ok_labelled.tsv"}).out);
  const Outcome one_log = gesture({"angles", "-n", "4", "xml_ok_logs/s01/fast/l_turn01.xml"});
  EXPECT_EQ(one_log.status, 0);
  EXPECT_EQ(one_log.out, gesture({"angles", "-n", "4", "stroke_ok_labelled.tsv", "1"}).out);
  // Evaluation groups the logs by the subject and speed they give.
  const Outcome evaluated = gesture({"evaluate", "--set", "gesture_ok_set.txt", "xml_ok_logs"});
  EXPECT_NE(
      evaluated.out.find("  1 fast               100.00 %\n  2 slow               100.00 %\n"),
      std::string::npos)
      << evaluated.out;
}

TEST(GestureCli, XmlLogsOfSeveralGesturesAndStrokes) {
  // Entities decoded, blanks in a label made '_', the strokes of a
  // multistroke gesture joined, times kept only when every point has one.
  const Outcome r = gesture({"convert", "xml_ok_two_gestures.xml"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "3\tmedium\tl_turn\t1\t0,0,0 40,0,10 40,-40,20");
  EXPECT_EQ(lines[2], "3_a\tmedium\tx&y\t2\t0,0 10.5,10 10,0 0,10");
}

TEST(GestureCli, AFolderWithoutLogsIsAnError) {
  const std::string empty = ::testing::TempDir() + "travik_gesture_cli_no_logs";
  mkdir(empty.c_str(), 0700);
  const Outcome r = gesture({"recognize", "gesture_ok_set.txt", empty});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "travik-gesture: " + empty + ": a folder without .xml gesture logs\n");
}

// ---- failures -----------------------------------------------------------------------------

TEST(GestureCli, FailuresAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;  // the first line of standard error
  };
  const Case cases[] = {
      {{"angles", "missing.tsv"},
       1,
       "travik-gesture: missing.tsv: cannot open: No such file or directory"},
      {{"angles", "xml_ok_logs/s01/none"},
       1,
       "travik-gesture: xml_ok_logs/s01/none: cannot open: No such file or directory"},
      {{"convert", "xml_err_point.xml"},
       1,
       "travik-gesture: xml_err_point.xml: line 4: a <Point> without X and Y"},
      {{"convert", "xml_err_number.xml"},
       1,
       "travik-gesture: xml_err_number.xml: line 3: X=\"1,5\" is not a number"},
      {{"convert", "xml_err_finite.xml"},
       1,
       "travik-gesture: xml_err_finite.xml: line 3: Y=\"nan\" is not a finite number"},
      {{"convert", "xml_err_no_gesture.xml"},
       1,
       "travik-gesture: xml_err_no_gesture.xml: no <Gesture> element"},
      {{"convert", "xml_err_unended.xml"},
       1,
       "travik-gesture: xml_err_unended.xml: line 2: an attribute value that never ends"},
      {{"angles", "stroke_err_point.tsv"},
       1,
       "travik-gesture: stroke_err_point.tsv: line 1: point 2 is not x,y or x,y,t"},
      {{"recognize", "gesture_ok_set.txt", "stroke_err_finite.tsv"},
       1,
       "travik-gesture: stroke_err_finite.tsv: line 2: point 2 is not finite"},
      {{"angles", "stroke_err_fields.tsv"},
       1,
       "travik-gesture: stroke_err_fields.tsv: line 2: expected 5, 2 or 1 tab-separated fields, "
       "found 4"},
      {{"angles", "stroke_ok_labelled.tsv", "11"},
       1,
       "travik-gesture: stroke_ok_labelled.tsv: holds 10 strokes, not 11"},
      {{"recognize", "gesture_err_weight.txt", "stroke_ok_labelled.tsv"},
       1,
       "travik-gesture: gesture_err_weight.txt: line 2: weight \"heavy\" is not a finite number "
       ">= 0"},
      {{"recognize", "missing.txt", "stroke_ok_labelled.tsv"},
       1,
       "travik-gesture: missing.txt: cannot open: No such file or directory"},
      {{"evaluate", "-T", "5", "stroke_ok_labelled.tsv"},
       1,
       "travik-gesture: stroke_ok_labelled.tsv: no gesture has 6 strokes of one subject and "
       "speed to learn from and test on"},
      {{}, 2, "travik-gesture: no command given (see travik-gesture --help)"},
      {{"frob"}, 2, "travik-gesture: unknown command \"frob\" (see travik-gesture --help)"},
      {{"angles", "-x", "a.tsv"},
       2,
       "travik-gesture: unknown option \"-x\" (see travik-gesture angles --help)"},
      {{"angles", "stroke_ok_labelled.tsv", "-n"},
       2,
       "travik-gesture: option -n needs a value (see travik-gesture angles --help)"},
      {{"angles", "-n", "0", "a.tsv"},
       2,
       "travik-gesture: -n must be an integer from 1 to 100000 (see travik-gesture angles "
       "--help)"},
      {{"angles", "-s", "nan", "a.tsv"},
       2,
       "travik-gesture: -s must be a number from 1e-300 to 1e+300 (see travik-gesture angles "
       "--help)"},
      {{"angles", "-n", "4", "-s", "2", "a.tsv"},
       2,
       "travik-gesture: angles takes -n or -s, not both (see travik-gesture angles --help)"},
      {{"recognize", "-t", "1.5", "a", "b"},
       2,
       "travik-gesture: -t must be a number from 0 to 1 (see travik-gesture recognize --help)"},
      {{"recognize", "gesture_ok_set.txt"},
       2,
       "travik-gesture: recognize takes a gesture set and a stroke file (see travik-gesture "
       "recognize --help)"},
      {{"check"},
       2,
       "travik-gesture: check takes one gesture set (see travik-gesture check --help)"},
      {{"evaluate", "--reject", "--json", "stroke_ok_labelled.tsv"},
       2,
       "travik-gesture: evaluate takes --reject or --json, not both (see travik-gesture evaluate "
       "--help)"},
      {{"angles", "stroke_ok_labelled.tsv", "0"},
       2,
       "travik-gesture: the stroke number must be an integer from 1 to 2147483647 (see "
       "travik-gesture angles --help)"},
  };
  for (const Case& c : cases) {
    const Outcome r = gesture(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(r.status, c.status) << joined;
    EXPECT_EQ(lines_of(r.err).empty() ? "" : lines_of(r.err)[0], c.err_start) << joined;
    // A failure writes one line to standard error and nothing to standard output.
    EXPECT_EQ(r.out, "") << joined;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << joined;
  }
}

// ---- help and version -------------------------------------------------------------------------

TEST(GestureCli, EveryCommandExplainsEachOptionItTakes) {
  struct Case {
    std::string command;
    std::vector<std::string> options;  // every option the command takes
  };
  const Case cases[] = {
      {"angles", {"-n", "-s", "--y-up"}},
      {"learn", {"-n", "-s", "-r", "--y-up"}},
      {"check", {}},
      {"dictionary", {"--plain"}},
      {"recognize", {"-n", "-s", "-k", "-t", "--plain", "--y-up", "--json"}},
      {"follow",
       {"-n", "-s", "-m", "-k", "-t", "--plain", "--commit-probability",
        "--commit-against-free-path", "--tracker-beam", "--tracker-active-share", "--y-up"}},
      {"evaluate",
       {"--set", "-T", "--leave-one-out", "--splits", "--seed", "-n", "-s", "-r", "-w", "--plain",
        "--commit-probability", "--commit-against-free-path", "--tracker-beam",
        "--tracker-active-share", "--y-up", "-j", "--json"}},
      {"convert", {}},
  };
  const Outcome overview = gesture({"--help"});
  EXPECT_EQ(overview.status, 0);
  EXPECT_EQ(overview.err, "");
  for (const Case& c : cases) {
    EXPECT_NE(overview.out.find("\n  " + c.command + " "), std::string::npos) << c.command;
    for (const char* ask : {"--help", "-h"}) {
      const Outcome help = gesture({c.command, ask});
      EXPECT_EQ(help.status, 0) << c.command;
      EXPECT_EQ(help.err, "") << c.command;
      EXPECT_EQ(help.out.rfind("usage: travik-gesture " + c.command + " ", 0), 0u) << c.command;
    }
    // Help wins over whatever else is wrong on the line.
    EXPECT_EQ(gesture({c.command, "-x", "--help"}).status, 0) << c.command;
    const std::string help = gesture({c.command, "--help"}).out;
    for (const std::string& option : c.options) {
      EXPECT_NE(help.find("\n  " + option + " "), std::string::npos) << c.command << " " << option;
      // The parser takes it: whatever goes wrong next, it is not an unknown option.
      const Outcome taken = gesture({c.command, option});
      EXPECT_EQ(taken.err.find("unknown option"), std::string::npos) << c.command << " " << option;
    }
  }
}

TEST(GestureCli, VersionIsOneLine) {
  const Outcome r = gesture({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("travik-gesture ", 0), 0u);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 1u);
  const std::string version = lines[0].substr(std::string("travik-gesture ").size());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

// ---- hostile input -------------------------------------------------------------------

// Regressions: each of these ended with exit status 0 and a set or an
// answer that was wrong, or with SIGSEGV.
TEST(GestureCli, HostileInputGetsOneErrorLine) {
  const std::string straight = "0,0 10,0 20,0 30,0 40,0";
  const test_support::TempFile comment_name_file("1\tfast\t#x\t1\t" + straight + "\n", "comment");
  const std::string& comment_name = comment_name_file.path();
  const test_support::TempFile blank_name_file("1\tfast\ta b\t1\t" + straight + "\n", "blank");
  const std::string& blank_name = blank_name_file.path();
  const test_support::TempFile line_file("line\t" + straight + "\n", "line");
  const std::string& line = line_file.path();
  const test_support::TempFile long_word_file("line " + std::string(1000, 'R') + "\n", "long_word");
  const std::string& long_word = long_word_file.path();
  const test_support::TempFile deep_word_file("line " + std::string(60000, 'R') + "\n",
                                              "deep_word");
  const std::string& deep_word = deep_word_file.path();
  const test_support::TempFile nul_point_file("a\t0,0 10,\0 20,0\n"s, "nul");
  const std::string& nul_point = nul_point_file.path();
  const test_support::TempFile nul_label_file("a\t0,0 1,1\na\0b\t0,0 1,1\n"s, "nul_label");
  const std::string& nul_label = nul_label_file.path();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // standard error, one line
  };
  const Case cases[] = {
      // learn wrote "#x" as a comment line, and "a b" as a set no command read.
      {{"learn", comment_name},
       1,
       "travik-gesture: " + comment_name +
           ": the learned set cannot be written as a gesture set: gesture \"#x\": the name "
           "begins with # or @"},
      {{"learn", blank_name},
       1,
       "travik-gesture: " + blank_name +
           ": the learned set cannot be written as a gesture set: gesture \"a b\": the name "
           "holds white space"},
      // learn wrote words longer than travik takes; decoding such a word
      // overflowed the stack.
      {{"learn", "-n", "2000", line},
       1,
       "travik-gesture: " + line +
           ": the learned set cannot be written as a gesture set: gesture \"line\": word \"" +
           std::string(100, 'R') + "\" is longer than 999 symbols"},
      {{"dictionary", long_word},
       1,
       "travik-gesture: " + long_word + ": line 1: word is longer than 999 symbols"},
      {{"recognize", deep_word, line},
       1,
       "travik-gesture: " + deep_word + ": line 1: word is longer than 999 symbols"},
      // Below 1 a run unit gives words longer than their strokes.
      {{"learn", "-r", "0.5", line},
       2,
       "travik-gesture: -r must be 0 or a number from 1 to 100000 (see travik-gesture learn "
       "--help)"},
      // A NUL byte after a comma was read as 0, and one in a label cut the
      // gesture's name short.
      {{"angles", nul_point}, 1, "travik-gesture: " + nul_point + ": line 1: holds a NUL byte"},
      {{"learn", nul_label}, 1, "travik-gesture: " + nul_label + ": line 2: holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome r = gesture(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "\n");
  }
  // A NUL byte in a gesture log's name is a '_', as a blank is.
  const test_support::TempFile nul_log_file(
      "<Gesture Name=\"a\0b01\" Subject=\"1\" Speed=\"fast\">\n<Point X=\"0\" Y=\"0\"/>\n"
      "<Point X=\"5\" Y=\"0\"/>\n</Gesture>\n"s,
      "nul_log");
  const Outcome converted = gesture({"convert", nul_log_file.path()});
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(lines_of(converted.out).back(), "1\tfast\ta_b\t1\t0,0 5,0");
  // Words of 999 symbols are the longest that go through.
  const test_support::TempFile longest_file("line " + std::string(999, 'R') + "\n", "longest");
  const std::string& longest = longest_file.path();
  const Outcome dictionary = gesture({"dictionary", longest});
  EXPECT_EQ(dictionary.status, 0);
  EXPECT_EQ(dictionary.err, "");
}

}  // namespace
