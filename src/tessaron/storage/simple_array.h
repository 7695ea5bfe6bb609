// TinSimpleArray<T>: a contiguous growable array with 1-based Get/Put and a
// 0-based Append position. Get is bounded by the capacity, not the count: the
// callers use it as a scratch table whose slots they fill themselves.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "tessaron/storage/fds_exception.h"

template <typename T>
class TinSimpleArray {
  static_assert(std::is_trivially_copyable_v<T>, "TinSimpleArray holds plain records");

 public:
  TinSimpleArray() = default;
  TinSimpleArray(int capacity, int growStep) { Init(capacity, growStep); }
  ~TinSimpleArray() { Free(); }
  TinSimpleArray(const TinSimpleArray&) = delete;
  TinSimpleArray& operator=(const TinSimpleArray&) = delete;

  // Keeps the block when capacity and grow step are unchanged; otherwise
  // starts with a fresh block. Returns whether storage exists.
  bool Init(int capacity, int growStep) {
    if (capacity < 0) return false;
    if (data != nullptr && this->capacity == capacity && this->growStep == growStep) {
      count = 0;
      return true;
    }
    Free();
    // A zero-capacity array still owns a (minimal) block, so that it counts
    // as initialised.
    data = static_cast<T*>(std::malloc(sizeof(T) * (capacity > 0 ? capacity : 1)));
    if (data == nullptr) return false;
    this->capacity = capacity;
    this->growStep = growStep;
    count = 0;
    return true;
  }

  void Append(const T& value) {
    if (data == nullptr) tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (count >= capacity) Grow(count + 1);
    data[count++] = value;
  }

  // Room for n elements: appends up to n reallocate nothing. Throws
  // without storage or when the block cannot grow.
  void Reserve(int n) {
    if (data == nullptr) tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (n > capacity) Grow(n);
  }

  void Put(const T& value, int i) {
    if (data == nullptr) tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (i < 1) tessaron::internal::ThrowFds(TinFdsBadIndex);
    if (i > capacity) Grow(i);
    data[i - 1] = value;
    if (i > count) count = i;
  }

  T& Get(int i) {
    if (data == nullptr) tessaron::internal::ThrowFds(TinFdsNotInitialised);
    if (i < 1 || i > capacity) tessaron::internal::ThrowFds(TinFdsBadIndex);
    return data[i - 1];
  }
  const T& Get(int i) const { return const_cast<TinSimpleArray*>(this)->Get(i); }

  int GetCount() const { return count; }
  int GetCapacity() const { return capacity; }
  int GetGrowStep() const { return growStep; }
  bool HasStorage() const { return data != nullptr; }
  void SetCount(int n) { count = n; }
  T* Data() { return data; }
  const T* Data() const { return data; }

  void Free() {
    std::free(data);
    data = nullptr;
    capacity = 0;
    growStep = 0;
    count = 0;
  }

 private:
  // Grows by the grow step, or straight to the needed size when one step is
  // not enough. The contents are kept.
  void Grow(int needed) {
    if (growStep < 1) tessaron::internal::ThrowFds(TinFdsBadIndex);
    long long next = static_cast<long long>(capacity) + growStep;
    if (next < needed) next = needed;
    if (next > 0x7fffffff) tessaron::internal::ThrowFds(TinFdsOutOfMemory);
    T* grown = static_cast<T*>(std::realloc(data, sizeof(T) * static_cast<size_t>(next)));
    if (grown == nullptr) tessaron::internal::ThrowFds(TinFdsOutOfMemory);
    data = grown;
    capacity = static_cast<int>(next);
  }

 public:
  // Fields in the documented order; public like the record they are.
  T* data = nullptr;
  int capacity = 0;
  int growStep = 0;
  int count = 0;
};
