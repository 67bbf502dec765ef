// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's browser, for a friend's profile page.

#include "text/Text.h"

#include <functional>

class QUrl;

namespace kelvaro::ui {

// Opens address in the system's browser when it is an http:// or https:// address with a host.
// Any other address is refused with a message box naming it, and nothing is started; so is one
// the system finds no program for.
void OpenInBrowser(const Text& address);

// Where an address to be opened goes; gives false when nothing could open it. Empty: the
// desktop's own (QDesktopServices). Tests put a recorder here.
using UrlOpener = std::function<bool(const QUrl& url)>;
void SetUrlOpener(UrlOpener opener);

}  // namespace kelvaro::ui
