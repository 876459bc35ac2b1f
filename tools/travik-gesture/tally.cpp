/*
 * Counts the answers of an evaluation and prints them as text or as JSON. make_tally sizes the
 * tables once from the labelled strokes; each test then passes through answer_of, which turns
 * names into indexes, and count_answer, which adds it to the lists by test, the confusion table
 * and the group totals. The two report functions only read the tally and share count_at_threshold,
 * so their threshold figures agree. The column at names.size() takes the answers that name no
 * gesture of the strokes.
 */
#include "tally.h"

#include <cstdio>

#include "json.h"

namespace {

constexpr double thresholds[] = {0, 0.5, 0.9, 0.99, 0.999};

// The tests answered at confidence `threshold` or above, and how many of
// them were right.
void count_at_threshold(const tally& t, double threshold, long* answered, long* right) {
  *answered = 0;
  *right = 0;
  for (size_t i = 0; i < t.confidences.size(); ++i) {
    // Confidence 0 marks a test without a match, so it is left out even at threshold 0.
    // Confidences 0, 0.6 and 0.95 at threshold 0.5 give 2 answered. The negated comparison leaves
    // out NaN as well.
    if (!(t.confidences[i] >= threshold) || t.confidences[i] == 0) continue;
    ++*answered;
    *right += t.correct[i];
  }
}

void print_thresholds(const tally& t, long tests) {
  std::printf("\nby confidence threshold (answers at or above it; the rest are none):\n");
  for (double threshold : thresholds) {
    long answered = 0;
    long right = 0;
    count_at_threshold(t, threshold, &answered, &right);
    // The first share is of all tests, the second of the answered ones alone.
    std::printf("  %-6g answered %6.2f %%, of them right %6.2f %%\n", threshold,
                percent(answered, tests), percent(right, answered));
  }
}

void print_confusions(const tally& t) {
  const size_t n = t.names.size();
  std::printf("\nconfusions (drawn -> recognised: share of the drawn gesture's tests):\n");
  bool any = false;
  for (size_t d = 0; d < n; ++d) {
    long row = 0;
    for (long c : t.counts[d]) row += c;
    // a runs one past the last name to take in the none column; a == d is a right answer and no
    // confusion.
    for (size_t a = 0; a <= n; ++a) {
      if (a == d || t.counts[d][a] == 0) continue;
      any = true;
      std::printf("  %-20s -> %-20s %6.2f %%\n", t.names[d].c_str(),
                  a == n ? "none" : t.names[a].c_str(), percent(t.counts[d][a], row));
    }
  }
  if (!any) std::printf("  none\n");
  std::printf("\nconfusion table (rows drawn, columns recognised, in tests; column %zu is none):\n",
              n + 1);
  std::printf("%-18s", "");
  for (size_t a = 0; a <= n; ++a) std::printf(" %3zu", a + 1);
  std::printf("\n");
  for (size_t d = 0; d < n; ++d) {
    std::printf("%2zu %-15.15s", d + 1, t.names[d].c_str());
    for (size_t a = 0; a <= n; ++a) std::printf(" %3ld", t.counts[d][a]);
    std::printf("\n");
  }
}

}  // namespace

tally make_tally(const labelled_strokes& labelled) {
  tally t;
  t.names = labelled.gestures;
  t.counts.assign(t.names.size(), std::vector<long>(t.names.size() + 1, 0));
  for (const stroke_group& g : labelled.groups) t.groups.push_back(g.name);
  t.group_tests.assign(t.groups.size(), 0);
  t.group_correct.assign(t.groups.size(), 0);
  return t;
}

answer answer_of(const tally& t, size_t group, const std::string& drawn,
                 const gesture_recognizer& rec, const gesture_result& r) {
  int given = r.best >= 0 ? gesture_index(t.names, rec.names[r.best]) : -1;
  // An answer whose name no labelled stroke bears has no column of its own and is counted as none.
  if (given < 0) given = static_cast<int>(t.names.size());
  return answer{group, gesture_index(t.names, drawn), given,
                r.count > 0 ? r.matches[0].confidence : 0};
}

// a.drawn must be a valid index, since it picks the row without a check. confidences and correct
// grow together, so entry i of both belongs to the same test.
void count_answer(tally* t, const answer& a) {
  t->confidences.push_back(a.confidence);
  t->correct.push_back(a.given == a.drawn);
  ++t->counts[a.drawn][a.given];
  ++t->group_tests[a.group];
  if (a.given == a.drawn) ++t->group_correct[a.group];
}

long count_tests(const tally& t) {
  long tests = 0;
  // count_answer adds one to a single group for each test, so the groups sum to the number of
  // tests.
  for (long n : t.group_tests) tests += n;
  return tests;
}

void print_report(const tally& t, const char* title) {
  const long tests = count_tests(t);
  long correct = 0;
  for (long n : t.group_correct) correct += n;
  std::printf("%s\n", title);
  std::printf("accuracy %.2f %% (%ld of %ld)\n\n", percent(correct, tests), correct, tests);
  std::printf("by subject and speed:\n");
  for (size_t g = 0; g < t.groups.size(); ++g)
    if (t.group_tests[g] > 0)
      std::printf("  %-20s %6.2f %%\n", t.groups[g].c_str(),
                  percent(t.group_correct[g], t.group_tests[g]));
  print_thresholds(t, tests);
  std::printf("\nby gesture:\n");
  for (size_t d = 0; d < t.names.size(); ++d) {
    long row = 0;
    for (long c : t.counts[d]) row += c;
    if (row > 0)
      std::printf("  %-20s %6.2f %%\n", t.names[d].c_str(), percent(t.counts[d][d], row));
  }
  print_confusions(t);
}

void print_report_json(const tally& t) {
  long correct = 0;
  for (long n : t.group_correct) correct += n;
  std::printf("\"tests\": %ld, \"correct\": %ld,\n\"groups\": [", count_tests(t), correct);
  for (size_t g = 0; g < t.groups.size(); ++g) {
    // The comma goes before every element but the first. Groups without tests are listed too,
    // unlike in the text report.
    std::printf("%s\n  {\"name\": ", g > 0 ? "," : "");
    print_json_string(stdout, t.groups[g].c_str());
    std::printf(", \"tests\": %ld, \"correct\": %ld}", t.group_tests[g], t.group_correct[g]);
  }
  std::printf("],\n\"thresholds\": [");
  for (size_t i = 0; i < sizeof thresholds / sizeof thresholds[0]; ++i) {
    long answered = 0;
    long right = 0;
    count_at_threshold(t, thresholds[i], &answered, &right);
    std::printf("%s\n  {\"threshold\": %g, \"answered\": %ld, \"right\": %ld}", i > 0 ? "," : "",
                thresholds[i], answered, right);
  }
  std::printf("],\n\"gestures\": [");
  for (size_t d = 0; d < t.names.size(); ++d) {
    std::printf("%s", d > 0 ? ", " : "");
    print_json_string(stdout, t.names[d].c_str());
  }
  std::printf("],\n\"confusion\": [");
  for (size_t d = 0; d < t.names.size(); ++d) {
    std::printf("%s\n  [", d > 0 ? "," : "");
    // Each row has names.size() + 1 entries; the last one counts the none answers.
    for (size_t a = 0; a < t.counts[d].size(); ++a)
      std::printf("%s%ld", a > 0 ? ", " : "", t.counts[d][a]);
    std::printf("]");
  }
  std::printf("]");
}
