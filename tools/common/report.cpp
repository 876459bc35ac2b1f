/*
 * Reports errors and warnings in the order they happen: standard output is flushed before each
 * line goes to standard error, so the two stay in sequence on a shared terminal.
 */
#include "report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

void fail(const char* format, ...) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: ", program_name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  // A throw, unlike exit(), runs destructors on the way to run_reporting, so an open input_file
  // still closes its stream.
  throw exit_request{1};
}

void warn(const char* path, const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: warning: %s\n", program_name, path, message);
}

void finish_output() {
  // The last flush can succeed after an earlier write failed; the stream's error flag still shows
  // that loss.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    fail("standard output: %s", std::strerror(errno));
}

int run_reporting(int (*body)(int argc, char** argv), int argc, char** argv) {
  try {
    return body(argc, argv);
  } catch (const exit_request& request) {
    return request.status;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: out of memory\n", program_name);
    return 1;
  }
}
