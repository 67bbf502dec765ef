// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/toolkit/Browser.h"

#include "app/toolkit/Dialogs.h"
#include "app/toolkit/QtText.h"

#include <QDesktopServices>
#include <QUrl>

namespace kelvaro::ui {
namespace {

UrlOpener& Opener() {
  static UrlOpener opener;
  return opener;
}

// An address from the site's pages may be anything; only a web page goes to the browser, never
// a file, a program's own scheme or a script.
bool IsWebAddress(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty();
}

}  // namespace

void OpenInBrowser(const Text& address) {
  const QUrl url(ToQString(address), QUrl::StrictMode);
  if (!IsWebAddress(url)) {
    ShowMessage(u"只在浏览器中打开 http:// 和 https:// 地址，未打开：" + address);
    return;
  }
  const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
  if (!opened) ShowMessage(u"没有能打开此地址的浏览器：" + address);
}

void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

}  // namespace kelvaro::ui
