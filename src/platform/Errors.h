#pragma once

#include <QString>
#include <stdexcept>

// The error classes the program raises. Each carries its message as QString (what the user sees)
// and as UTF-8 for what().
class Exception : public std::runtime_error {
 public:
  explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// A value outside the range of its target (a checked conversion, an index from input).
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// Integer overflow in a checked arithmetic step.
class EIntOverflow : public Exception {
 public:
  using Exception::Exception;
};

// A text that is not a number or time where one was required.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file, stream or database that could not be read or written.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};
