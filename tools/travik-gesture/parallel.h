// Work spread over the cores: the tasks of an evaluation run on several
// threads, and each writes only its own result, which the caller combines
// in the tasks' order, so that no figure depends on the number of threads.
#ifndef TRAVIK_GESTURE_PARALLEL_H
#define TRAVIK_GESTURE_PARALLEL_H

#include <cstddef>
#include <functional>

// Runs task(0) ... task(count - 1) on up to `jobs` threads (0: one per
// core), the calling one included, fewer when the system gives no more. While they run, when
// standard error is a terminal, a line there counts the finished tasks,
// named by `what`. The first failure of a task stops the others from
// starting new tasks and is thrown again here once every thread stopped.
void run_tasks(size_t count, int jobs, const char* what, const std::function<void(size_t)>& task);

#endif
