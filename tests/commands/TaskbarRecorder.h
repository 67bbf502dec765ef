// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records the launcher-entry signals the program sends on the session bus, as a dock reads them.
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <string>
#include <vector>

class TaskbarRecorder : public QObject {
  Q_OBJECT

 public:
  // False when there is no session bus (run the test under dbus-run-session).
  bool Listen() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() &&
           bus.connect(QString(), QStringLiteral("/com/canonical/unity/launcherentry/kelvaro"),
                       QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), this,
                       SLOT(update(QString, QVariantMap)));
  }

  // Each signal as "progress 0.33", "error" or "cleared", for the entry kelvaro.desktop.
  std::vector<std::string> seen;

 public slots:
  void update(const QString& app, const QVariantMap& properties) {
    if (app != QStringLiteral("application://kelvaro.desktop")) return;
    if (!properties.value(QStringLiteral("progress-visible")).toBool()) seen.push_back("cleared");
    else if (properties.value(QStringLiteral("urgent")).toBool()) seen.push_back("error");
    else seen.push_back("progress " + QString::number(properties.value(QStringLiteral("progress")).toDouble(), 'f', 2).toStdString());
  }
};
