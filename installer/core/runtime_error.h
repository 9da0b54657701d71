// A run-time failure raised into the caller, with its error number and description, so that each
// procedure can trap it as its own failure handling says.
#pragma once
#include <QString>
#include <stdexcept>

class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const QString& description)
      : std::runtime_error(description.toStdString()), number_(number), description_(description) {}
  int Number() const { return number_; }
  const QString& Description() const { return description_; }

 private:
  int number_;
  QString description_;
};

inline constexpr int kErrOverflow = 6;
inline constexpr int kErrTypeMismatch = 13;

inline RuntimeError OverflowError() { return RuntimeError(kErrOverflow, QStringLiteral("Overflow")); }
inline RuntimeError TypeMismatchError() {
  return RuntimeError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
}
