// A file opened for reading by a program, with its failures reported the
// one way (see report.h).
#ifndef TRAVIK_TOOLS_INPUT_FILE_H
#define TRAVIK_TOOLS_INPUT_FILE_H

#include <cstdio>

// Closed when it goes out of scope, also when a failure unwinds past it.
class input_file {
 public:
  // Fails with "PATH: cannot open: REASON" when the file cannot be opened.
  explicit input_file(const char* path);
  ~input_file();
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  FILE* stream() const { return file_; }
  // Whether a read from the stream failed (not the end of the file).
  bool read_failed() const { return std::ferror(file_) != 0; }
  // Closes the file; fails with "PATH: cannot read: REASON" when a read
  // failed.
  void close();

 private:
  const char* path_;
  FILE* file_;
};

#endif
