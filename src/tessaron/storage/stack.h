// TinStack<T>: a linked stack that keeps up to 299 released nodes for reuse,
// so that the swap loops push and pop without calling the allocator.
#pragma once

#include <new>

template <typename T>
class TinStack {
 public:
  struct Node {
    T value;
    Node* next;
  };
  static constexpr int c_spareSlots = 300;
  static constexpr int c_maxSpare = 299;

  TinStack() = default;
  ~TinStack() { Clear(); }
  TinStack(const TinStack&) = delete;
  TinStack& operator=(const TinStack&) = delete;

  // Returns false, leaving the stack unchanged, when no node can be had.
  bool Push(const T& value) {
    Node* node;
    if (spareCount > 0) {
      node = spare[--spareCount];
    } else {
      node = new (std::nothrow) Node;
      if (node == nullptr) return false;
    }
    node->value = value;
    node->next = top;
    top = node;
    ++count;
    return true;
  }

  // REQUIRES: !IsEmpty().
  T Pop() {
    Node* node = top;
    T value = node->value;
    top = node->next;
    --count;
    if (spareCount < c_maxSpare)
      spare[spareCount++] = node;
    else
      delete node;
    return value;
  }

  bool IsEmpty() const { return top == nullptr; }
  int GetCount() const { return count; }
  int GetSpareCount() const { return spareCount; }

  // Frees every node on the stack and every spare node.
  void Clear() {
    while (top != nullptr) {
      Node* next = top->next;
      delete top;
      top = next;
    }
    for (int i = 0; i < spareCount; ++i) delete spare[i];
    count = 0;
    spareCount = 0;
  }

  Node* top = nullptr;
  Node* spare[c_spareSlots] = {};
  int count = 0;
  int spareCount = 0;
};
