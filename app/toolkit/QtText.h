#pragma once
// The window's edge: the program's UTF-16 text to and from Qt's QString, code unit for code unit.

#include "text/Text.h"

#include <QString>

namespace kelvaro::ui {

inline QString ToQString(TextView text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline Text FromQString(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

}  // namespace kelvaro::ui
