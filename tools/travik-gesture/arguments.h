// The command line of travik-gesture: the options of every command, read
// and checked the one way. Wrong arguments give one line on standard error
// that says what is wrong and which --help to read, and exit status 2.
#ifndef TRAVIK_GESTURE_ARGUMENTS_H
#define TRAVIK_GESTURE_ARGUMENTS_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "travik_gesture.h"
#include "travik_live.h"

// Defaults of the program's own (the library gives those of sets and
// learning): the spacing and margin of `follow`, the splits and training
// examples of `evaluate`.
constexpr double default_follow_spacing = 8;
constexpr double default_margin = 5;
constexpr int default_splits = 100;
constexpr int default_examples = 1;

struct options {
  const char* command = nullptr;  // the command's name, for the hint of a mistake
  int count = 0;                  // 0: not given
  double spacing = 0;
  double run_unit = default_run_unit;
  double word_share = default_word_share;
  double proportion_weight = -1;  // below 0: as learning chooses
  bool leave_one_out = false;
  bool y_down = true;
  bool plain = false;
  bool json = false;
  int jobs = 0;  // threads of `evaluate`, 0: every core
  beam_options decoding = default_beam_options;
  int top = 3;
  double min_confidence = 0;
  double cost = -1;  // the set's false-accept cost; below 0: the set's own
  bool reject_report = false;
  bool live = false;                                 // evaluate: the live figures
  live_options live_reading = default_live_options;  // of evaluate --live and follow --json
  double margin = default_margin;
  int examples = default_examples;
  int splits = default_splits;
  uint64_t seed = 1;
  const char* set_path = nullptr;
  std::vector<const char*> files;
};

// Reads the options after the command, argv[2] on; `allowed` lists the
// ones the command takes by their letters or names, blank-separated.
options parse_options(int argc, char** argv, const char* allowed);

// Reads a number argument of the command of `o`, an integer from `low` to
// `high`; `what` names it in the complaint.
long parse_integer(const options& o, const char* text, long low, long high, const char* what);

// Reports wrong arguments to `command` (null: to the program): the problem
// and where to read how it is done.
[[noreturn]] void usage_error(const char* command, const char* problem);
[[noreturn]] inline void usage_error(const options& o, const char* problem) {
  usage_error(o.command, problem);
}

#endif
