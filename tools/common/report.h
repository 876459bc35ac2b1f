// Failure reporting shared by the programs: every failure is one
// "PROGRAM: ..." line on standard error, written after what standard output
// already holds, and unwinds to `run_reporting`, which turns it into the
// exit status.
#ifndef TRAVIK_TOOLS_REPORT_H
#define TRAVIK_TOOLS_REPORT_H

// The name that starts every line written here; each program defines it.
extern const char program_name[];

// A failure already reported; `run_reporting` returns `status`.
struct exit_request {
  int status;
};

// Writes "PROGRAM: " and the formatted message as one line to standard
// error, then exits with status 1.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "PROGRAM: PATH: warning: MESSAGE" to standard error and goes on.
void warn(const char* path, const char* message);

// Flushes standard output; fails when anything written to it was lost.
void finish_output();

// Runs a program's body and gives its exit status: the body's own, that of
// a failure, or 1 with one line when memory ran out.
int run_reporting(int (*body)(int argc, char** argv), int argc, char** argv);

#endif
