#pragma once
// Failures of a fetch. what() is the UTF-8 message the user reads.

#include <stdexcept>

namespace kelvaro::net {

class HttpError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// "Socket Error # <number>\r\n<text>", numbered as on Windows.
class SocketError : public HttpError {
 public:
  SocketError(int number, const std::string& text);
  int number() const { return number_; }

 private:
  int number_;
};

// The server closed the connection before a complete status line.
class ClosedGracefully : public HttpError {
 public:
  ClosedGracefully() : HttpError("Connection Closed Gracefully.") {}
};

// Nothing arrived within the read time-out.
class ReadTimeout : public HttpError {
 public:
  ReadTimeout() : HttpError("Read timed out.") {}
};

}  // namespace kelvaro::net
