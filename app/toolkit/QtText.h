// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's edge: the program's UTF-16 text to and from Qt's QString, code unit for code unit.

#include "text/Text.h"

#include <QString>

namespace kelvaro::ui {

inline QString ToQString(TextView text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// The text as one line: CR, LF and Tab drawn as blanks, so that a list row or the status line
// stays one line of the height it has. The program keeps the text itself unchanged.
inline QString OneLine(QString text) {
  for (QChar& c : text)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  return text;
}

inline Text FromQString(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

}  // namespace kelvaro::ui
