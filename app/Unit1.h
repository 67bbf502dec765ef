// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The unit of the main window: the window itself and the profile address setting.

#include "text/Text.h"

class TForm1;

// The main window, from the moment its creation begins.
extern TForm1* Form1;

// The address of the user's own profile page; empty until the settings command has run.
extern kelvaro::Text ProfileUrl;

// The community site: scheme and host, no slash at the end.
extern const kelvaro::Text kBaseAddress;
// What the settings prompt always offers: the base address, "/profiles/", 17 digits, "/".
extern const kelvaro::Text kDefaultProfileUrl;
