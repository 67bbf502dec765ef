// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and end of the program: the application object, the window, the message loop, then
// the window and the profile address released before the process ends.
#include "app/TForm1.h"
#include "app/Unit1.h"
#include "app/toolkit/Application.h"
#include "app/toolkit/HeldInput.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>

using kelvaro::ui::Application;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Every window's icon: the icon theme's "kelvaro" entry when the package installed one, else
  // the PNGs built into the program (a build run in place, Windows).
  QIcon builtInIcon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    builtInIcon.addFile(QStringLiteral(":/kelvaro/kelvaro-%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kelvaro"), builtInIcon));
  // Without held input a click during a wait could start a command inside another one: the
  // program does not start rather than run that way.
  if (const kelvaro::ui::HeldInputCheck check = kelvaro::ui::CheckHeldInput(); !check.ok) {
    std::fprintf(stderr, "kelvaro: cannot hold input during waits: %s\n", check.why.c_str());
    QMessageBox::critical(nullptr, QStringLiteral("Kelvaro"),
                          QStringLiteral("Kelvaro 无法在此 Qt 上运行：%1").arg(QString::fromStdString(check.why)));
    return 1;
  }
  Application::SetMainFormOnTaskBar(true);
  Application::SetTitle(u"Kelvaro");
  new TForm1;  // sets Form1 as its creation begins
  Application::Run();
  delete Form1;
  ProfileUrl.clear();
  ProfileUrl.shrink_to_fit();
  return 0;
}
