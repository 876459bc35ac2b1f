// Benchmarks of the gesture toolkit:
//
//   stroke_vs_protractor/T  recognize_stroke on the test strokes of sets
//                           learned from T strokes per gesture, each stroke
//                           also given to Protractor with the same strokes
//                           as templates, in turn; the time is travik's,
//                           the counters give both per stroke and the ratio
//   stroke_full/T           recognize_stroke with full decoding, for scale
//   live_session/SET        one pointer sample of the live session of
//                           travik_live.h (its bank of trackers, the
//                           distribution, commit and segments), pen-up
//                           readings included
//   live_event/SET          one pointer sample of the page's path: one
//                           tracker, the pruned search, the best labeling
//                           and the reachable gestures
//   live_event_lean/SET     the same with the lean decoder, every event
//                           read out anew, as the page did before
//
// Usage: bench_gesture [benchmark options] [STROKES]
// STROKES is a stroke file with subjects (the shared unistroke strokes);
// without it only the live benchmarks of the hand-written set on the
// examples' strokes and of the seeded sets run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gesture_workload.h"
#include "report.h"

extern const char program_name[] = "bench_gesture";

namespace {

using namespace travik_bench;
using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point from, clock_type::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void stroke_vs_protractor(benchmark::State& st, const std::vector<std::unique_ptr<Trial>>* trials) {
  double travik = 0;
  double protractor = 0;
  long strokes = 0;
  for (auto _ : st) {
    double iteration = 0;
    for (const std::unique_ptr<Trial>& trial : *trials)
      for (const stroke* s : trial->tests) {
        const int n = static_cast<int>(s->points.size());
        const clock_type::time_point start = clock_type::now();
        const gesture_result r = recognize_stroke(trial->pruned, s->points.data(), n,
                                                  default_learned_angles, true, 1, 0);
        const clock_type::time_point between = clock_type::now();
        benchmark::DoNotOptimize(match_template(trial->protractor, s->points.data(), n));
        const clock_type::time_point end = clock_type::now();
        benchmark::DoNotOptimize(r.best);
        free_gesture_result(r);
        iteration += seconds(start, between);
        protractor += seconds(between, end);
        ++strokes;
      }
    travik += iteration;
    st.SetIterationTime(iteration);
  }
  st.counters["travik_us"] = 1e6 * travik / static_cast<double>(strokes);
  st.counters["protractor_us"] = 1e6 * protractor / static_cast<double>(strokes);
  st.counters["ratio"] = travik / protractor;
  st.counters["strokes"] = static_cast<double>(strokes) / static_cast<double>(st.iterations());
}

void stroke_full(benchmark::State& st, const std::vector<std::unique_ptr<Trial>>* trials) {
  long strokes = 0;
  for (auto _ : st)
    for (const std::unique_ptr<Trial>& trial : *trials)
      for (const stroke* s : trial->tests) {
        const gesture_result r =
            recognize_stroke(trial->full, s->points.data(), static_cast<int>(s->points.size()),
                             default_learned_angles, true, 1, 0);
        benchmark::DoNotOptimize(r.best);
        free_gesture_result(r);
        ++strokes;
      }
  st.counters["time_per_stroke"] = benchmark::Counter(
      static_cast<double>(strokes) / static_cast<double>(st.iterations()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Items are pointer samples; time_per_event is seconds per sample.
void count_events(benchmark::State& st, const LiveSet& set) {
  const double events = static_cast<double>(set.events());
  st.SetItemsProcessed(st.iterations() * set.events());
  st.counters["states"] = set.rec.num_states;
  st.counters["time_per_event"] = benchmark::Counter(
      events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void live_event(benchmark::State& st, const LiveSet* set) {
  LiveDecoder decoder(set->rec);
  for (auto _ : st)
    for (const std::vector<stroke_point>& points : set->strokes)
      benchmark::DoNotOptimize(decoder.follow(points));
  count_events(st, *set);
}

void live_event_lean(benchmark::State& st, const LiveSet* set) {
  for (auto _ : st)
    for (const std::vector<stroke_point>& points : set->strokes)
      benchmark::DoNotOptimize(follow_with_lean(set->rec, points));
  count_events(st, *set);
}

void live_session(benchmark::State& st, const LiveSet* set) {
  LiveSession session(set->rec, set->angles);
  for (auto _ : st)
    for (const std::vector<stroke_point>& points : set->strokes)
      benchmark::DoNotOptimize(session.follow(points));
  count_events(st, *set);
}

void register_live(const LiveSet* set) {
  benchmark::RegisterBenchmark(("live_session/" + set->name).c_str(), live_session, set);
  benchmark::RegisterBenchmark(("live_event/" + set->name).c_str(), live_event, set);
  benchmark::RegisterBenchmark(("live_event_lean/" + set->name).c_str(), live_event_lean, set);
}

int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* path = argc > 1 ? argv[1] : nullptr;
  static StrokeData data;
  if (path != nullptr && !load_strokes(path, &data)) {
    std::fprintf(stderr, "%s: %s: cannot open\n", program_name, path);
    return 1;
  }
  static std::map<int, std::vector<std::unique_ptr<Trial>>> trials;
  static std::vector<std::unique_ptr<LiveSet>> live;
  if (path != nullptr) {
    for (int examples : learned_examples) {
      trials[examples] = make_trials(data, examples);
      const std::string t = std::to_string(examples);
      benchmark::RegisterBenchmark(("stroke_vs_protractor/" + t).c_str(), stroke_vs_protractor,
                                   &trials[examples])
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("stroke_full/" + t).c_str(), stroke_full, &trials[examples])
          ->Unit(benchmark::kMillisecond);
    }
  }
  StrokeData examples;
  if (path == nullptr && !load_strokes(TRAVIK_EXAMPLES "/unistroke/drawn.tsv", &examples)) {
    std::fprintf(stderr, "%s: the examples' strokes cannot be opened\n", program_name);
    return 1;
  }
  live = live_sets(TRAVIK_EXAMPLES "/unistroke/gestures.txt",
                   path != nullptr ? data.strokes : examples.strokes,
                   path != nullptr ? &data : nullptr);
  for (const std::unique_ptr<LiveSet>& set : live) register_live(set.get());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_reporting(run, argc, argv); }
