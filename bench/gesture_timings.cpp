// The gesture benchmarks' figures for builds without Google Benchmark, such
// as WebAssembly under Node.js (bench/wasm_bench.sh builds and runs it):
// the same workloads as bench_gesture, each timed by repeating it for at
// least half a second, printed as a table.
//
// Usage: gesture_timings EXAMPLES_DIR [STROKES]

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gesture_workload.h"
#include "report.h"

// Prints up to two tables of microseconds: per stroke for both recognizers when a stroke file is
// given, then per pointer sample for the two live paths. Each figure comes from repeating a whole
// pass over the workload and dividing the mean time of a pass by the strokes or samples in it.
// Decoders, sessions and trials are set up before their clock starts.
extern const char program_name[] = "gesture_timings";

namespace {

using namespace travik_bench;
using clock_type = std::chrono::steady_clock;

constexpr double min_seconds = 0.5;

// Seconds per run of `work`, repeated until min_seconds have passed.
template <typename Work>
double seconds_per_run(Work work) {
  long sink = 0;
  long runs = 0;
  const clock_type::time_point start = clock_type::now();
  double elapsed = 0;
  while (elapsed < min_seconds) {
    sink += work();
    ++runs;
    elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
  }
  if (sink == 42) std::fprintf(stderr, " ");  // keeps the work from being optimised away
  return elapsed / static_cast<double>(runs);
}

void time_live(const LiveSet& set) {
  const double events = static_cast<double>(set.events());
  // One decoder serves every stroke and every repetition, so its construction is not in the
  // figure.
  LiveDecoder decoder(set.rec);
  const double page = seconds_per_run([&] {
    long sum = 0;
    for (const std::vector<stroke_point>& points : set.strokes) sum += decoder.follow(points);
    return sum;
  });
  LiveSession session(set.rec, set.angles);
  const double live = seconds_per_run([&] {
    long sum = 0;
    for (const std::vector<stroke_point>& points : set.strokes) sum += session.follow(points);
    return sum;
  });
  // Seconds per pass become microseconds per sample: 0.003 s over 1500 samples prints as 2.00.
  std::printf("%-16s %8d %18.2f %18.2f\n", set.name.c_str(), set.rec.num_states,
              1e6 * page / events, 1e6 * live / events);
}

void time_strokes(const StrokeData& data, int examples) {
  const std::vector<std::unique_ptr<Trial>> trials = make_trials(data, examples);
  long strokes = 0;
  for (const std::unique_ptr<Trial>& trial : trials)
    strokes += static_cast<long>(trial->tests.size());
  // Each recognizer gets its own passes over all the test strokes, rather than taking turns stroke
  // by stroke as in bench_gesture.
  const double travik = seconds_per_run([&] {
    long sum = 0;
    for (const std::unique_ptr<Trial>& trial : trials)
      for (const stroke* s : trial->tests) {
        const gesture_result r =
            recognize_stroke(trial->pruned, s->points.data(), static_cast<int>(s->points.size()),
                             default_learned_angles, true, 1, 0);
        // The result is read before it is released, and the release is part of the timed work.
        sum += r.best;
        free_gesture_result(r);
      }
    return sum;
  });
  const double protractor = seconds_per_run([&] {
    long sum = 0;
    for (const std::unique_ptr<Trial>& trial : trials)
      for (const stroke* s : trial->tests)
        sum +=
            match_template(trial->protractor, s->points.data(), static_cast<int>(s->points.size()));
    return sum;
  });
  const double n = static_cast<double>(strokes);
  // Both times cover the same strokes, so their ratio needs no division by n; above 1, Protractor
  // is the faster.
  std::printf("T = %-3d %18.2f %18.2f %10.2f\n", examples, 1e6 * travik / n, 1e6 * protractor / n,
              travik / protractor);
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s EXAMPLES_DIR [STROKES]\n", program_name);
    return 2;
  }
  const std::string examples = argv[1];
  const char* path = argc > 2 ? argv[2] : nullptr;
  // Just one of the two stroke sets is loaded: with a STROKES argument, data also supplies the
  // live strokes and drawn stays empty.
  StrokeData data;
  if (path != nullptr && !load_strokes(path, &data)) fail("%s: cannot open", path);
  StrokeData drawn;
  if (path == nullptr && !load_strokes((examples + "/unistroke/drawn.tsv").c_str(), &drawn))
    fail("%s/unistroke/drawn.tsv: cannot open", examples.c_str());
  if (path != nullptr) {
    std::printf("%-7s %18s %18s %10s\n", "set", "travik us/stroke", "Protractor us", "ratio");
    for (int t : learned_examples) time_strokes(data, t);
    std::printf("\n");
  }
  std::printf("%-16s %8s %18s %18s\n", "set", "states", "page us/event", "live us/event");
  // The last argument is null without a stroke file, as drawn serves only as strokes to follow.
  // The vector owns the sets, and time_live borrows them one at a time.
  const std::vector<std::unique_ptr<LiveSet>> sets =
      live_sets((examples + "/unistroke/gestures.txt").c_str(),
                path != nullptr ? data.strokes : drawn.strokes, path != nullptr ? &data : nullptr);
  for (const std::unique_ptr<LiveSet>& set : sets) time_live(*set);
  finish_output();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_reporting(run, argc, argv); }
