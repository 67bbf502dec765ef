// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a call of the client ended, for tests that compare outcomes whole: its text, or the
// kind of its failure with the message the table gives for the expected parameters.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "net/HttpError.h"

namespace kelvaro::net {

inline void PrintTo(Failure kind, std::ostream* os) { *os << FailureName(kind); }

struct Outcome {
  std::optional<Failure> failure;  // none: the call gave text
  std::string text;                // the text given, or the failure's message

  bool operator==(const Outcome&) const = default;
  friend void PrintTo(const Outcome& o, std::ostream* os) {
    if (o.failure) *os << FailureName(*o.failure) << ": ";
    *os << ::testing::PrintToString(o.text);
  }
};

inline Outcome Gave(std::string text) { return {std::nullopt, std::move(text)}; }

// The failure of kind, its message filled with args as the table fills it.
inline Outcome Failed(Failure kind, const std::vector<std::string>& args = {}) {
  std::string message;
  switch (args.size()) {
    case 0: message = FailureMessage(kind); break;
    case 1: message = FailureMessage(kind, {args[0]}); break;
    case 2: message = FailureMessage(kind, {args[0], args[1]}); break;
    default: message = FailureMessage(kind, {args[0], args[1], args[2]}); break;
  }
  return {kind, std::move(message)};
}

// What call gives as text, or the HttpError it throws.
inline Outcome OutcomeOf(const std::function<std::string()>& call) {
  try {
    return Gave(call());
  } catch (const HttpError& e) {
    return {e.kind(), e.what()};
  }
}

// The kind alone, where the message's parameters are not what a test is about.
inline std::optional<Failure> FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const HttpError& e) {
    return e.kind();
  }
  return std::nullopt;
}

// Row names for parameterised tables whose rows carry a name.
struct RowName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace kelvaro::net
