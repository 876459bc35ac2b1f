/*
 * Turns the command line into one options value, starting from the defaults in the struct.
 * parse_options walks the arguments after the command, collects file names in their order, sets
 * the plain flags itself and hands each remaining option with the argument after it to set_option.
 * Numbers are checked there for form and range before they are stored. A mistake ends in
 * usage_error, which throws exit_request with status 2, so a caller never gets a half-read result.
 * Conflicts between options are left to the commands, as run_evaluate does for -n with -s.
 */
#include "arguments.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../common/report.h"

namespace {

constexpr int max_count = 100000;

long parse_integer_of(const char* command, const char* text, long low, long high,
                      const char* what) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // The range check alone would miss some overflows: a --seed of 99999999999999999999 is clamped
  // to LONG_MAX, which is within its limits, and only ERANGE tells. The tests of `end` refuse
  // empty text and trailing characters, as in "12x".
  if (end == text || *end != '\0' || errno == ERANGE || value < low || value > high) {
    char problem[160];
    std::snprintf(problem, sizeof problem, "%s must be an integer from %ld to %ld", what, low,
                  high);
    usage_error(command, problem);
  }
  return value;
}

double parse_number(const char* command, const char* text, double low, double high,
                    const char* what) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Written as a negated "within range" because NaN fails both comparisons and so is refused;
  // `value < low || value > high` would let it through. Infinity passes only where `high` is
  // HUGE_VAL, as for --beam.
  if (end == text || *end != '\0' || !(value >= low && value <= high)) {
    char problem[160];
    std::snprintf(problem, sizeof problem, "%s must be a number from %g to %g", what, low, high);
    usage_error(command, problem);
  }
  return value;
}

// Stores the value of option `name` (one that takes a value) in `o`.
void set_option(options* o, const char* name, const char* value) {
  const char* c = o->command;
  if (std::strcmp(name, "-n") == 0) {
    // Zero is refused here and for -s, since a count or spacing of 0 in `options` means that the
    // option was not given.
    o->count = static_cast<int>(parse_integer_of(c, value, 1, max_count, "-n"));
  } else if (std::strcmp(name, "-s") == 0) {
    o->spacing = parse_number(c, value, 1e-300, 1e300, "-s");
  } else if (std::strcmp(name, "-r") == 0) {
    o->run_unit = parse_number(c, value, 0, max_count, "-r");
    // Below 1 a run of angles becomes more symbols than it has angles, a
    // word no stroke of that many angles can complete.
    if (o->run_unit > 0 && o->run_unit < 1)
      usage_error(c, "-r must be 0 or a number from 1 to 100000");
  } else if (std::strcmp(name, "-p") == 0) {
    o->proportion_weight = parse_number(c, value, 0, 1e300, "-p");
  } else if (std::strcmp(name, "-w") == 0) {
    o->word_share = parse_number(c, value, 1e-300, 1, "-w");
  } else if (std::strcmp(name, "-k") == 0) {
    o->top = static_cast<int>(parse_integer_of(c, value, 1, INT_MAX, "-k"));
  } else if (std::strcmp(name, "-m") == 0) {
    o->margin = parse_number(c, value, 0, 1e300, "-m");
  } else if (std::strcmp(name, "-c") == 0) {
    // The lower limit of 0 keeps a given cost apart from the default of -1, by which test_strokes
    // recognises that -c is absent.
    o->cost = parse_number(c, value, 0, 1e300, "-c");
  } else if (std::strcmp(name, "-t") == 0) {
    o->min_confidence = parse_number(c, value, 0, 1, "-t");
  } else if (std::strcmp(name, "-T") == 0) {
    o->examples = static_cast<int>(parse_integer_of(c, value, 1, max_count, "-T"));
  } else if (std::strcmp(name, "--splits") == 0) {
    o->splits = static_cast<int>(parse_integer_of(c, value, 1, 1000000, "--splits"));
  } else if (std::strcmp(name, "--seed") == 0) {
    o->seed = static_cast<uint64_t>(parse_integer_of(c, value, 0, LONG_MAX, "--seed"));
  } else if (std::strcmp(name, "-j") == 0) {
    o->jobs = static_cast<int>(parse_integer_of(c, value, 1, 1024, "-j"));
  } else if (std::strcmp(name, "--set") == 0) {
    o->set_path = value;
  } else if (std::strcmp(name, "--beam") == 0) {
    o->decoding.beam = parse_number(c, value, 0, HUGE_VAL, "--beam");
  } else if (std::strcmp(name, "--active") == 0) {
    o->decoding.max_active = static_cast<int>(parse_integer_of(c, value, 0, INT_MAX, "--active"));
  } else if (std::strcmp(name, "--active-share") == 0) {
    o->decoding.active_share = parse_number(c, value, 0, 1, "--active-share");
  } else if (std::strcmp(name, "--commit-probability") == 0) {
    o->live_reading.commit_probability = parse_number(c, value, 0, 1, "--commit-probability");
  } else if (std::strcmp(name, "--commit-against-free-path") == 0) {
    o->live_reading.commit_against_free_path =
        parse_number(c, value, 0, 1, "--commit-against-free-path");
  } else if (std::strcmp(name, "--tracker-beam") == 0) {
    o->live_reading.tracker_beam = parse_number(c, value, 0, HUGE_VAL, "--tracker-beam");
  } else if (std::strcmp(name, "--tracker-active-share") == 0) {
    o->live_reading.tracker_active_share = parse_number(c, value, 0, 1, "--tracker-active-share");
  }
}

}  // namespace

void usage_error(const char* command, const char* problem) {
  std::fflush(stdout);
  if (command != nullptr)
    std::fprintf(stderr, "%s: %s (see %s %s --help)\n", program_name, problem, program_name,
                 command);
  else
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program_name, problem, program_name);
  throw exit_request{2};
}

long parse_integer(const options& o, const char* text, long low, long high, const char* what) {
  return parse_integer_of(o.command, text, low, high, what);
}

options parse_options(int argc, char** argv, const char* allowed) {
  options o;
  // Set before the loop because usage_error takes the command from `o` for its --help hint.
  o.command = argv[1];
  const std::string list = std::string(" ") + allowed + " ";
  auto takes = [&](const char* name) {
    // The blanks on both sides make only whole names match; without them "--s" would be found
    // inside "--splits".
    return list.find(std::string(" ") + name + " ") != std::string::npos;
  };
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" counts as a file name, not as an option.
    if (arg[0] != '-' || arg[1] == '\0') {
      o.files.push_back(arg);
      continue;
    }
    if (!takes(arg)) {
      char problem[160];
      // Cut to 100 characters so that the closing quote still fits in `problem`.
      std::snprintf(problem, sizeof problem, "unknown option \"%.100s\"", arg);
      usage_error(o, problem);
    }
    if (std::strcmp(arg, "--y-up") == 0) {
      o.y_down = false;
      continue;
    }
    if (std::strcmp(arg, "--plain") == 0) {
      o.plain = true;
      continue;
    }
    if (std::strcmp(arg, "--json") == 0) {
      o.json = true;
      continue;
    }
    if (std::strcmp(arg, "--leave-one-out") == 0) {
      o.leave_one_out = true;
      continue;
    }
    if (std::strcmp(arg, "--reject") == 0) {
      o.reject_report = true;
      continue;
    }
    if (std::strcmp(arg, "--full") == 0) {
      // Replaces all the decoding options at once, so order matters: "--full --beam 5" changes the
      // beam of the full settings, while "--beam 5 --full" drops the 5.
      o.decoding = full_beam_options;
      continue;
    }
    if (std::strcmp(arg, "--live") == 0) {
      o.live = true;
      continue;
    }
    // Options without a value must be handled above this point, or they would take the next
    // argument as theirs.
    if (i + 1 >= argc) {
      char problem[160];
      std::snprintf(problem, sizeof problem, "option %s needs a value", arg);
      usage_error(o, problem);
    }
    // The value is taken even when it starts with a dash, so "-n -5" gets the range message of -n
    // rather than a complaint about an unknown option.
    set_option(&o, arg, argv[++i]);
  }
  return o;
}
