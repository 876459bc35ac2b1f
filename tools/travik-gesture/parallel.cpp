/*
 * Runs numbered tasks on several threads, the caller's among them. All work on one shared_run on
 * the caller's stack: each takes the next index from an atomic counter until none is left, and a
 * mutex guards the finished count, the progress line and the first failure. run_tasks joins every
 * thread before it reads the outcome or returns, so the shared state and the task outlive their
 * users.
 */
#include "parallel.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "../common/report.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr auto progress_interval = std::chrono::milliseconds(200);

// What the threads of one run share.
struct shared_run {
  shared_run(size_t count, const char* what, const std::function<void(size_t)>& task)
      : count(count), what(what), task(task), show_progress(isatty(STDERR_FILENO) != 0) {}

  size_t count;
  const char* what;
  const std::function<void(size_t)>& task;
  bool show_progress;
  std::atomic<size_t> next{0};
  std::mutex mutex;  // guards what follows
  size_t done = 0;
  std::exception_ptr failure;
  int shown_width = 0;  // of the progress line on the terminal, 0: none
  clock_type::time_point last_shown = clock_type::now();
};

void note_finished(shared_run* run) {
  const std::lock_guard<std::mutex> lock(run->mutex);
  ++run->done;
  // Also holds back the first line, so a run shorter than the interval shows nothing.
  if (!run->show_progress || clock_type::now() - run->last_shown < progress_interval) return;
  run->last_shown = clock_type::now();
  const int width =
      std::fprintf(stderr, "\r%s: %zu of %zu %s", program_name, run->done, run->count, run->what);
  // The widest line is remembered so that run_tasks can blank it completely.
  if (width > run->shown_width) run->shown_width = width;
  std::fflush(stderr);
}

void work(shared_run* run) {
  while (true) {
    const size_t i = run->next.fetch_add(1);
    if (i >= run->count) return;
    try {
      run->task(i);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(run->mutex);
      if (!run->failure) run->failure = std::current_exception();
      // Moves the counter to the end, so the other threads return at their next fetch; tasks
      // already running still finish.
      run->next = run->count;
      return;
    }
    note_finished(run);
  }
}

// Every core, or 1 when the system does not say.
int available_cores() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace

void run_tasks(size_t count, int jobs, const char* what, const std::function<void(size_t)>& task) {
  shared_run run(count, what, task);
  if (jobs <= 0) jobs = available_cores();
  std::vector<std::thread> threads;
  // Counts from 1 because the calling thread works too, and starts no more threads than there are
  // tasks: 8 jobs for 3 tasks start two.
  for (size_t k = 1; k < static_cast<size_t>(jobs) && k < count; ++k) {
    try {
      threads.emplace_back(work, &run);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the work
    }
  }
  work(&run);
  for (std::thread& thread : threads) thread.join();
  if (run.shown_width > 0) {
    std::fprintf(stderr, "\r%*s\r", run.shown_width, "");
    std::fflush(stderr);
  }
  if (run.failure) std::rethrow_exception(run.failure);
}
