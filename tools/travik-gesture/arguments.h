// The command line of travik-gesture: the options of every command, read
// and checked the one way. Wrong arguments print the usage text on standard
// error and exit with status 2.
#ifndef TRAVIK_GESTURE_ARGUMENTS_H
#define TRAVIK_GESTURE_ARGUMENTS_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "travik_gesture.h"

// Defaults of the program's own (the library gives those of sets and
// learning): the spacing and margin of `follow`, the splits and training
// examples of `evaluate`.
constexpr double default_follow_spacing = 8;
constexpr double default_margin = 5;
constexpr int default_splits = 100;
constexpr int default_examples = 1;

struct options {
  int count = 0;  // 0: not given
  double spacing = 0;
  double run_unit = default_run_unit;
  bool run_given = false;
  bool y_down = true;
  bool plain = false;
  int top = 3;
  double min_confidence = 0;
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

// Reads an integer argument from `low` to `high`; `what` names it in the
// complaint.
long parse_integer(const char* text, long low, long high, const char* what);

void print_usage(FILE* stream);

// Reports wrong arguments: `problem` (when not null) and the usage text.
[[noreturn]] void usage(const char* problem);

#endif
