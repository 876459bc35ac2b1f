// Helpers shared by the tests: common constants, bit-exact comparison of
// doubles, dictionaries and decoding states built by hand the way callers
// build them, temporary files and streams, and running a program with its
// output captured.
#ifndef TRAVIK_TEST_SUPPORT_H
#define TRAVIK_TEST_SUPPORT_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "same_double.h"
#include "travik_api.h"
#include "travik_gentree.h"

namespace test_support {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kUniform = 0.15915494309189535;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

using travik_reference::same_double;

inline ::testing::AssertionResult SameBits(double expected, double actual) {
  if (same_double(expected, actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::setprecision(17) << "expected " << expected << ", got " << actual;
}

// Takes ownership of a string the library returned.
inline std::string take(char* text) {
  EXPECT_NE(text, nullptr);
  if (text == nullptr) return "(null)";
  std::string copy(text);
  std::free(text);
  return copy;
}

// ---- dictionaries and decoding states ----

using Words = std::vector<std::pair<std::string, double>>;

// A distribution owning malloc copies of `words`, for free_stringdist.
inline stringdist make_dist(const Words& words) {
  stringdist dist{nullptr, nullptr, static_cast<int>(words.size())};
  if (words.empty()) return dist;
  dist.strings = static_cast<char**>(std::malloc(words.size() * sizeof(char*)));
  dist.probs = static_cast<double*>(std::malloc(words.size() * sizeof(double)));
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& word = words[k].first;
    dist.strings[k] = static_cast<char*>(std::malloc(word.size() + 1));
    std::memcpy(dist.strings[k], word.c_str(), word.size() + 1);
    dist.probs[k] = words[k].second;
  }
  return dist;
}

// A recognizer of `words` with their weights as given, not normalised.
inline recognizer make_rec(const Words& words) {
  const stringdist dist = make_dist(words);
  const recognizer rec = make_recognizer(dist);
  free_stringdist(dist);
  return rec;
}

// Owns a distribution and releases it once.
struct Dist {
  stringdist d{nullptr, nullptr, 0};
  explicit Dist(stringdist from) : d(from) {}
  Dist(const Dist&) = delete;
  Dist& operator=(const Dist&) = delete;
  ~Dist() { free_stringdist(d); }
};

// The worked dictionaries: RU 0.5, RD 0.25, L 0.25, and R 0.4, RU 0.6.
inline Words Example3() { return {{"RU", 0.5}, {"RD", 0.25}, {"L", 0.25}}; }
inline Words Example2() { return {{"R", 0.4}, {"RU", 0.6}}; }

inline std::vector<std::string> WordsOf(const stringdist& dist) {
  std::vector<std::string> words;
  for (int i = 0; i < dist.count; ++i) words.emplace_back(dist.strings[i]);
  return words;
}

inline std::vector<double> ProbsOf(const stringdist& dist) {
  std::vector<double> probs;
  for (int i = 0; i < dist.count; ++i) probs.push_back(dist.probs[i]);
  return probs;
}

// Exact comparison; an expected NaN matches any NaN.
inline void ExpectDoubles(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << "entry " << i << " is " << actual[i];
    } else {
      EXPECT_EQ(actual[i], expected[i]) << "entry " << i;
    }
  }
}

// A deep copy made with malloc, released with free_rec_state.
inline rec_state clone(const rec_state& state) {
  rec_state copy = state;
  const int n = state.num_states;
  copy.log_probs = static_cast<double*>(std::malloc(n * sizeof(double)));
  copy.labels = static_cast<char**>(std::malloc(n * sizeof(char*)));
  copy.state_chars = static_cast<char*>(std::malloc(n));
  std::memcpy(copy.log_probs, state.log_probs, n * sizeof(double));
  std::memcpy(copy.state_chars, state.state_chars, n);
  for (int k = 0; k < n; ++k) {
    copy.labels[k] = static_cast<char*>(std::malloc(state.capacity));
    std::memcpy(copy.labels[k], state.labels[k], state.len);
  }
  return copy;
}

// Same scores (bit for bit, any NaN matching any NaN), labels, len,
// capacity and state symbols.
inline ::testing::AssertionResult same_state(const rec_state& actual, const rec_state& expected) {
  if (actual.num_states != expected.num_states || actual.len != expected.len ||
      actual.capacity != expected.capacity)
    return ::testing::AssertionFailure()
           << "num_states/len/capacity " << actual.num_states << "/" << actual.len << "/"
           << actual.capacity << ", expected " << expected.num_states << "/" << expected.len << "/"
           << expected.capacity;
  for (int k = 0; k < actual.num_states; ++k) {
    if (!same_double(actual.log_probs[k], expected.log_probs[k]))
      return ::testing::AssertionFailure()
             << std::setprecision(17) << "score of state " << k << " is " << actual.log_probs[k]
             << ", expected " << expected.log_probs[k];
    const std::string label(actual.labels[k], actual.len);
    const std::string expected_label(expected.labels[k], expected.len);
    if (label != expected_label)
      return ::testing::AssertionFailure() << "label of state " << k << " is \"" << label
                                           << "\", expected \"" << expected_label << "\"";
  }
  if (std::memcmp(actual.state_chars, expected.state_chars, actual.num_states) != 0)
    return ::testing::AssertionFailure() << "state symbols differ";
  return ::testing::AssertionSuccess();
}

// Deterministic on every standard library: only the engine's raw output is
// used.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t below(uint32_t n) { return engine_() % n; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (engine_() / 4294967296.0); }

 private:
  std::mt19937 engine_;
};

// ---- files and streams ----

struct FileCloser {
  void operator()(FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A stream positioned at the start of exactly these bytes (NUL bytes
// included, none at all for an empty string).
inline File stream_of(const std::string& bytes) {
  File file(std::tmpfile());
  if (file == nullptr) {
    ADD_FAILURE() << "tmpfile failed: " << std::strerror(errno);
    std::abort();
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  std::rewind(file.get());
  return file;
}

// A file of its own in the test's temporary directory holding `bytes`,
// removed again when the holder goes.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes, const std::string& tag = "file") {
    std::string name = ::testing::TempDir() + "travik_" + tag + "_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
      ADD_FAILURE() << "mkstemp failed: " << std::strerror(errno);
      std::abort();
    }
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "cannot write " << name;
    close(fd);
    path_ = name;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
};

// The checked reader on `text`: whether it accepted, with the result and
// the message (both set afresh, whatever they held).
inline bool read_checked(const std::string& text, stringdist* dist, std::string* message) {
  const File file = stream_of(text);
  load_error error;
  std::strcpy(error.message, "stale");
  *dist = stringdist{nullptr, nullptr, -7};
  const bool accepted = read_dictionary(file.get(), dist, &error);
  *message = error.message;
  return accepted;
}

// The distribution the checked reader gives for `text`, which it must
// accept with an empty message.
inline stringdist read_accepted(const std::string& text) {
  stringdist dist;
  std::string message;
  EXPECT_TRUE(read_checked(text, &dist, &message)) << message;
  EXPECT_EQ(message, "");
  return dist;
}

// ---- running a program ----

// A run that has not ended after this long is killed (SIGALRM) and fails.
constexpr unsigned kWatchdogSeconds = 30;

struct Outcome {
  bool exited = false;  // false: killed by a signal
  int status = -1;      // exit status when exited
  int signal = 0;       // the signal otherwise
  std::string out;
  std::string err;
};

// An open, already unlinked temporary file; -1 when none can be made.
inline int anonymous_file() {
  std::string name = ::testing::TempDir() + "travik_output_XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

inline std::string contents(int fd) {
  std::string text;
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
  return text;
}

// Runs `program` with `args` in directory `cwd`: no shell, standard input
// from /dev/null, standard output and error captured in separate files, or
// standard output written to `out_path` when one is given.
inline Outcome run_program(const std::string& program, const std::string& cwd,
                           const std::vector<std::string>& args, const char* out_path = nullptr) {
  Outcome outcome;
  const int out_fd = anonymous_file();
  const int err_fd = anonymous_file();
  if (out_fd < 0 || err_fd < 0) {
    ADD_FAILURE() << "cannot create temporary files: " << std::strerror(errno);
    return outcome;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    const int to_fd = out_path != nullptr ? open(out_path, O_WRONLY) : out_fd;
    if (in_fd < 0 || to_fd < 0 || dup2(in_fd, 0) < 0 || dup2(to_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
        chdir(cwd.c_str()) != 0)
      _exit(126);
    alarm(kWatchdogSeconds);  // survives exec
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
  } else {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
      outcome.exited = true;
      outcome.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
      outcome.signal = WTERMSIG(wait_status);
    }
  }
  outcome.out = contents(out_fd);
  outcome.err = contents(err_fd);
  close(out_fd);
  close(err_fd);
  return outcome;
}

}  // namespace test_support

#endif
