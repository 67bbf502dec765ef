// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The byte stream under the response reader: a socket in the program, memory in tests and
// fuzzing. Errors are thrown as HttpError (usually SocketError, or of kind kReadTimeout or
// kAbandoned).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvaro::net {

class Stream {
 public:
  virtual ~Stream() = default;
  // Up to size bytes into data; 0 only at the end of the stream.
  virtual std::size_t read(char* data, std::size_t size) = 0;
  // All of bytes, or throws.
  virtual void write(std::string_view bytes) = 0;
  // From now on a read fails with kReadTimeout once until has passed, and a wait for bytes
  // ends there, however steadily they come; time_point::max() lifts it. A stream that
  // never waits (memory) has nothing to end.
  virtual void setDeadline(std::chrono::steady_clock::time_point /*until*/) {}
};

// Serves input in pieces: the first read gives at most firstPiece bytes, each later one at
// most piece bytes, so a test can split a response at any byte. Records what is written.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::string input, std::size_t firstPiece = std::string::npos,
                        std::size_t piece = std::string::npos)
      : input_(std::move(input)), first_(firstPiece), piece_(piece) {}
  std::size_t read(char* data, std::size_t size) override;
  void write(std::string_view bytes) override { written += bytes; }

  std::string written;

 private:
  std::string input_;
  std::size_t at_ = 0;
  std::size_t first_, piece_;
  bool started_ = false;
};

}  // namespace kelvaro::net
