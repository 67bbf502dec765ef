// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The task-bar button's progress on Linux: the launcher-entry signal for the desktop entry
// kelvaro.desktop, which KDE Plasma's task manager and GNOME's docks read from the session bus.
#include "app/toolkit/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace kelvaro::ui::taskbar::detail {

void Show(State state, int done, int total) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/kelvaro"),
                                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                   QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("progress-visible"), state != State::kNone);
  properties.insert(QStringLiteral("progress"),
                    state == State::kProgress && total > 0 ? static_cast<double>(done) / total : 1.0);
  // Docks have no error state of their own: the button asks for attention instead.
  properties.insert(QStringLiteral("urgent"), state == State::kError);
  update << QStringLiteral("application://kelvaro.desktop") << properties;
  bus.send(update);
}

}  // namespace kelvaro::ui::taskbar::detail
