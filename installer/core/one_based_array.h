// A fixed table indexed from 1 to N, as the installer's global tables are.
#pragma once
#include <array>
#include <cassert>

template <class T, int N>
class OneBasedArray {
 public:
  static constexpr int kFirst = 1;
  static constexpr int kLast = N;

  T& operator[](int index) {
    assert(index >= 1 && index <= N);
    return rows_[index - 1];
  }
  const T& operator[](int index) const {
    assert(index >= 1 && index <= N);
    return rows_[index - 1];
  }
  auto begin() { return rows_.begin(); }
  auto end() { return rows_.end(); }
  auto begin() const { return rows_.begin(); }
  auto end() const { return rows_.end(); }
  void Clear() { rows_.fill(T{}); }

 private:
  std::array<T, N> rows_{};
};
