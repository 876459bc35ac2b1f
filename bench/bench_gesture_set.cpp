// Google Benchmark programs for gesture sets of 10^4 to 10^6 entries:
// reading the set file, checking the set and building its gesture
// recognizer. Each should take time proportional to the entries (up to a
// log factor): time_per_entry stays flat as the set grows.
//
//   build-bench/bench/bench_gesture_set
//   build-bench/bench/bench_gesture_set --benchmark_filter=/1000000
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "travik_gesture.h"
#include "workload.h"

namespace {

// Times three stages on one seeded text: parsing it, checking the parsed set and building a
// recognizer from that set. The text and the parsed set are made on first use, before the timed
// loops start, and kept by entry count. A benchmark that the library calls several times to settle
// its iteration count therefore pays for them once, and checking and building work on the same
// set.
constexpr uint64_t seed = 7;
constexpr int words_per_gesture = 4;
constexpr int entry_counts[] = {10000, 100000, 1000000};

// The set file of `entries` entries: the words of the seeded dictionary,
// four to a gesture, with its weights.
const std::string& set_file(int entries) {
  static std::map<int, std::string>* files = new std::map<int, std::string>;
  // An empty string means this size has not been made yet. References into a std::map survive
  // later insertions, so callers may keep the returned one.
  std::string& text = (*files)[entries];
  if (!text.empty()) return text;
  const travik_bench::Dictionary dictionary = travik_bench::make_dictionary(entries, seed);
  char line[128];
  text = "@angles 32\n";
  for (int i = 0; i < entries; ++i) {
    // Integer division numbers the gestures: entries 0 to 3 go to g0, 4 to 7 to g1. Seventeen
    // significant digits let a double survive the trip through text unchanged.
    std::snprintf(line, sizeof line, "g%d %s %.17g\n", i / words_per_gesture,
                  dictionary.words[i].c_str(), dictionary.weights[i]);
    text += line;
  }
  return text;
}

// Parses the text through an in-memory stream opened for reading, hence the const_cast. The caller
// owns the returned set; a failure ends the program, since no figure could be had without a set.
gesture_set read_set(const std::string& text) {
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  gesture_set set{};
  load_error error{};
  if (file == nullptr || !read_gesture_set(file, &set, &error)) {
    std::fprintf(stderr, "bench_gesture_set: cannot read the set: %s\n", error.message);
    std::abort();
  }
  std::fclose(file);
  return set;
}

// The set of `entries` entries, read once.
const gesture_set& set_of(int entries) {
  static std::map<int, gesture_set>* sets = new std::map<int, gesture_set>;
  auto found = sets->find(entries);
  if (found == sets->end()) found = sets->emplace(entries, read_set(set_file(entries))).first;
  return found->second;
}

void count_entries(benchmark::State& st, int entries) {
  st.SetItemsProcessed(st.iterations() * entries);
  // The library multiplies the count by the iterations, divides by the time and inverts: 10000
  // entries in 5 ms give 0.5 us each.
  st.counters["time_per_entry"] = benchmark::Counter(
      entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void read(benchmark::State& st, int entries) {
  const std::string& text = set_file(entries);
  for (auto _ : st) {
    const gesture_set set = read_set(text);
    benchmark::DoNotOptimize(set.num_words);
    // Only the release of the set is left out; opening and closing the stream count as reading.
    st.PauseTiming();
    free_gesture_set(set);
    st.ResumeTiming();
  }
  count_entries(st, entries);
}

void check(benchmark::State& st, int entries) {
  const gesture_set& set = set_of(entries);
  int findings = 0;
  for (auto _ : st) {
    const gesture_warnings found = check_gesture_set(set);
    findings = found.count;
    // Unlike the other two benchmarks, this one releases its result within the timed part.
    free_gesture_warnings(found);
  }
  count_entries(st, entries);
  st.counters["findings"] = findings;
}

void build(benchmark::State& st, int entries) {
  const gesture_set& set = set_of(entries);
  int states = 0;
  for (auto _ : st) {
    const gesture_recognizer rec = make_gesture_recognizer(set, default_gesture_options);
    states = rec.num_states;
    st.PauseTiming();
    free_gesture_recognizer(rec);
    st.ResumeTiming();
  }
  count_entries(st, entries);
  st.counters["states"] = states;
}

void register_benchmarks() {
  for (int entries : entry_counts) {
    const std::string size = "/" + std::to_string(entries);
    benchmark::RegisterBenchmark(("gesture_set_read" + size).c_str(), read, entries)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gesture_set_check" + size).c_str(), check, entries)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gesture_recognizer_build" + size).c_str(), build, entries)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever is left is refused.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
