/*
 * Writes single JSON values to an open stream, choosing between the value and null; the caller
 * supplies the braces, colons and commas.
 */
#include "json.h"

#include <cmath>

void print_json_string(FILE* file, const char* text) {
  if (text == nullptr) {
    std::fputs("null", file);
    return;
  }
  std::fputc('"', file);
  for (const char* c = text; *c != '\0'; ++c) {
    // Where char is signed, bytes from 0x80 would be negative and count as control characters
    // below.
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\')
      std::fprintf(file, "\\%c", byte);
    else if (byte < 0x20)
      std::fprintf(file, "\\u%04x", byte);
    else
      std::fputc(byte, file);
  }
  std::fputc('"', file);
}

void print_json_number(FILE* file, double value) {
  if (std::isfinite(value))
    std::fprintf(file, "%.17g", value);
  else
    std::fputs("null", file);
}
