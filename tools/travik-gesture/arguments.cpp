#include "arguments.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../common/report.h"

namespace {

constexpr char usage_text[] =
    "usage: travik-gesture angles [-n COUNT | -s SPACING] [--y-up] STROKES [NUMBER]\n"
    "       travik-gesture learn [-n COUNT | -s SPACING] [-r RUN] [--y-up] STROKES\n"
    "       travik-gesture check SET\n"
    "       travik-gesture dictionary [--plain] SET\n"
    "       travik-gesture recognize [-n COUNT | -s SPACING] [-k TOP] [-t MIN] [--plain]\n"
    "                                [--y-up] SET STROKES\n"
    "       travik-gesture follow [-n COUNT] [-s SPACING] [-m MARGIN] [-k TOP] [-t MIN]\n"
    "                             [--plain] [--y-up] SET STROKES [NUMBER]\n"
    "       travik-gesture evaluate [-T EXAMPLES] [-n COUNT | -s SPACING] [-r RUN]\n"
    "                               [--splits SPLITS] [--seed SEED] [--plain] [--y-up]\n"
    "                               [--set SET] STROKES\n"
    "       travik-gesture --help\n";

constexpr int max_count = 100000;

double parse_number(const char* text, double low, double high, const char* what) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= low && value <= high)) {
    char problem[160];
    std::snprintf(problem, sizeof problem, "%s must be a number from %g to %g", what, low, high);
    usage(problem);
  }
  return value;
}

// Stores the value of option `name` (one that takes a value) in `o`.
void set_option(options* o, const char* name, const char* value) {
  if (std::strcmp(name, "-n") == 0) {
    o->count = static_cast<int>(parse_integer(value, 1, max_count, "-n"));
  } else if (std::strcmp(name, "-s") == 0) {
    o->spacing = parse_number(value, 1e-300, 1e300, "-s");
  } else if (std::strcmp(name, "-r") == 0) {
    o->run_unit = parse_number(value, 0, max_count, "-r");
    o->run_given = true;
  } else if (std::strcmp(name, "-k") == 0) {
    o->top = static_cast<int>(parse_integer(value, 1, INT_MAX, "-k"));
  } else if (std::strcmp(name, "-m") == 0) {
    o->margin = parse_number(value, 0, 1e300, "-m");
  } else if (std::strcmp(name, "-t") == 0) {
    o->min_confidence = parse_number(value, 0, 1, "-t");
  } else if (std::strcmp(name, "-T") == 0) {
    o->examples = static_cast<int>(parse_integer(value, 1, max_count, "-T"));
  } else if (std::strcmp(name, "--splits") == 0) {
    o->splits = static_cast<int>(parse_integer(value, 1, 1000000, "--splits"));
  } else if (std::strcmp(name, "--seed") == 0) {
    o->seed = static_cast<uint64_t>(parse_integer(value, 0, LONG_MAX, "--seed"));
  } else if (std::strcmp(name, "--set") == 0) {
    o->set_path = value;
  }
}

}  // namespace

void print_usage(FILE* stream) { std::fputs(usage_text, stream); }

void usage(const char* problem) {
  std::fflush(stdout);
  if (problem != nullptr) std::fprintf(stderr, "%s: %s\n", program_name, problem);
  print_usage(stderr);
  throw exit_request{2};
}

long parse_integer(const char* text, long low, long high, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < low || value > high) {
    char problem[160];
    std::snprintf(problem, sizeof problem, "%s must be an integer from %ld to %ld", what, low,
                  high);
    usage(problem);
  }
  return value;
}

options parse_options(int argc, char** argv, const char* allowed) {
  options o;
  const std::string list = std::string(" ") + allowed + " ";
  auto takes = [&](const char* name) {
    return list.find(std::string(" ") + name + " ") != std::string::npos;
  };
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') {
      o.files.push_back(arg);
      continue;
    }
    if (!takes(arg)) {
      char problem[160];
      std::snprintf(problem, sizeof problem, "unknown option \"%.100s\"", arg);
      usage(problem);
    }
    if (std::strcmp(arg, "--y-up") == 0) {
      o.y_down = false;
      continue;
    }
    if (std::strcmp(arg, "--plain") == 0) {
      o.plain = true;
      continue;
    }
    if (i + 1 >= argc) {
      char problem[160];
      std::snprintf(problem, sizeof problem, "option %s needs a value", arg);
      usage(problem);
    }
    set_option(&o, arg, argv[++i]);
  }
  return o;
}
