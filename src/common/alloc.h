// Allocation for the library's own blocks. Callers release what the library
// hands them with free(), so every block comes from malloc; a failed request
// throws std::bad_alloc instead of handing out a null pointer.
#ifndef TRAVIK_ALLOC_H
#define TRAVIK_ALLOC_H

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

template <typename T>
T* allocate(size_t count) {
  if (count == 0) return nullptr;
  if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  void* block = std::malloc(count * sizeof(T));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<T*>(block);
}

template <typename T>
T* reallocate(T* block, size_t count) {
  if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  void* grown = std::realloc(block, count * sizeof(T));
  if (grown == nullptr) throw std::bad_alloc();
  return static_cast<T*>(grown);
}

}  // namespace

#endif
