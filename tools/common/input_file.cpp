#include "input_file.h"

#include <cerrno>
#include <cstring>

#include "report.h"

input_file::input_file(const char* path) : path_(path), file_(std::fopen(path, "r")) {
  if (file_ == nullptr) fail("%s: cannot open: %s", path, std::strerror(errno));
}

input_file::~input_file() {
  if (file_ != nullptr) std::fclose(file_);
}

void input_file::close() {
  // errno still tells why the read failed; fclose may change it.
  const int read_errno = errno;
  const bool unreadable = read_failed();
  std::fclose(file_);
  file_ = nullptr;
  if (unreadable) fail("%s: cannot read: %s", path_, std::strerror(read_errno));
}
