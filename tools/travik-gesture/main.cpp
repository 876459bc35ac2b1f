// travik-gesture: pointer strokes to angles, gesture sets learned from
// examples, recognition of strokes against a gesture set, and the accuracy
// of a set or of learning on labelled strokes.
//
// Every failure is one "travik-gesture: ..." line on standard error and exit
// status 1; wrong arguments give one line that says what is wrong and which
// --help to read, and exit status 2.
#include <cstdio>
#include <cstring>

#include "../common/report.h"
#include "arguments.h"
#include "commands.h"
#include "evaluate.h"
#include "help.h"

#ifndef TRAVIK_VERSION
#error "TRAVIK_VERSION must name the release (the build passes the project's version)"
#endif

extern const char program_name[] = "travik-gesture";

namespace {

struct command {
  const char* name;
  int (*run)(const options& o);
  const char* options;  // the options it takes, blank-separated
  const char* summary;  // its line in the program's --help
  const char* help;     // its --help
};

constexpr command commands[] = {
    {"angles", run_angles, "-n -s --y-up", "the angles of one stroke, as travik reads them",
     angles_help},
    {"learn", run_learn, "-n -s -r -w -p --y-up", "a gesture set learned from labelled strokes",
     learn_help},
    {"check", run_check, "", "a gesture set's size and its warnings", check_help},
    {"dictionary", run_dictionary, "--plain", "the dictionary a gesture set gives travik",
     dictionary_help},
    {"recognize", run_recognize,
     "-n -s -k -t -c --plain --full --beam --active --active-share --y-up --json",
     "the best gestures of every stroke of a file", recognize_help},
    {"follow", run_follow,
     "-n -s -m -k -t -c --plain --commit-probability --commit-against-free-path --tracker-beam "
     "--tracker-active-share --y-up --json",
     "one stroke replayed sample by sample, as while drawing", follow_help},
    {"evaluate", run_evaluate,
     "-T -n -s -r -w -p --splits --seed -c --reject --live --plain --full --beam --active "
     "--active-share --commit-probability --commit-against-free-path --tracker-beam "
     "--tracker-active-share --y-up --set --leave-one-out -j --json",
     "the accuracy of a set, or of learning, on labelled strokes", evaluate_help},
    {"convert", run_convert, "", "strokes (XML gesture logs, say) as a stroke file", convert_help},
};

void print_help() {
  std::printf("usage: %s COMMAND [options] ARGUMENTS\n\ncommands:\n", program_name);
  for (const command& c : commands) std::printf("  %-12s%s\n", c.name, c.summary);
  std::printf(
      "\n%s COMMAND --help explains a command and each of its options;\n"
      "%s --version prints the version.\n",
      program_name, program_name);
}

bool is_help(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Whether the arguments after the command ask for its help.
bool asks_for_help(int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (is_help(argv[i])) return true;
  return false;
}

int dispatch(int argc, char** argv) {
  if (argc < 2) usage_error(nullptr, "no command given");
  const char* name = argv[1];
  if (is_help(name)) {
    print_help();
    finish_output();
    return 0;
  }
  if (std::strcmp(name, "--version") == 0) {
    std::printf("%s %s\n", program_name, TRAVIK_VERSION);
    finish_output();
    return 0;
  }
  for (const command& c : commands) {
    if (std::strcmp(name, c.name) != 0) continue;
    if (asks_for_help(argc, argv)) {
      std::fputs(c.help, stdout);
      finish_output();
      return 0;
    }
    return c.run(parse_options(argc, argv, c.options));
  }
  char problem[160];
  std::snprintf(problem, sizeof problem, "unknown command \"%.100s\"", name);
  usage_error(nullptr, problem);
}

}  // namespace

int main(int argc, char** argv) { return run_reporting(dispatch, argc, argv); }
