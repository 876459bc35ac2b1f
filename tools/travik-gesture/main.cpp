// travik-gesture: pointer strokes to angles, gesture sets learned from
// examples, recognition of strokes against a gesture set, and the accuracy
// of a set or of learning on labelled strokes.
//
// Every failure is one "travik-gesture: ..." line on standard error and exit
// status 1; wrong arguments print the usage text on standard error and exit
// with status 2.
#include <cstdio>
#include <cstring>

#include "../common/report.h"
#include "arguments.h"
#include "commands.h"
#include "evaluate.h"

extern const char program_name[] = "travik-gesture";

namespace {

// A command, its function and the options it takes.
struct command {
  const char* name;
  int (*run)(const options& o);
  const char* options;
};

constexpr command commands[] = {
    {"angles", run_angles, "-n -s --y-up"},
    {"learn", run_learn, "-n -s -r --y-up"},
    {"check", run_check, ""},
    {"dictionary", run_dictionary, "--plain"},
    {"recognize", run_recognize, "-n -s -k -t --plain --y-up"},
    {"follow", run_follow, "-n -s -m -k -t --plain --y-up"},
    {"evaluate", run_evaluate, "-T -n -s -r --splits --seed --plain --y-up --set"},
};

int dispatch(int argc, char** argv) {
  if (argc < 2) usage(nullptr);
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
    print_usage(stdout);
    finish_output();
    return 0;
  }
  for (const command& c : commands)
    if (std::strcmp(name, c.name) == 0) return c.run(parse_options(argc, argv, c.options));
  char problem[160];
  std::snprintf(problem, sizeof problem, "unknown command \"%.100s\"", name);
  usage(problem);
}

}  // namespace

int main(int argc, char** argv) { return run_reporting(dispatch, argc, argv); }
