// A fixed table indexed from 0 to N - 1 whose out-of-range index is a run-time failure
// ("Subscript out of range") that the caller traps, as the installer's record arrays are.
#pragma once
#include <array>

#include "runtime_error.h"

inline constexpr int kErrSubscriptOutOfRange = 9;

template <class T, int N>
class BoundedArray {
 public:
  static constexpr int kSize = N;

  T& operator[](int index) { return rows_[Checked(index)]; }
  const T& operator[](int index) const { return rows_[Checked(index)]; }
  auto begin() { return rows_.begin(); }
  auto end() { return rows_.end(); }
  auto begin() const { return rows_.begin(); }
  auto end() const { return rows_.end(); }

 private:
  static int Checked(int index) {
    if (index < 0 || index >= N)
      throw RuntimeError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    return index;
  }
  std::array<T, N> rows_{};
};
