// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// POSIX error codes to the Windows socket error numbers the user sees (for tests).

namespace kelvaro::net {

int SocketNumberForErrno(int err);
int SocketNumberForLookup(int gaiError);

}  // namespace kelvaro::net
