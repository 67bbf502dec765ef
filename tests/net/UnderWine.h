// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// True when a Windows build runs under Wine, for the few cases where Wine differs from
// Windows itself; always false elsewhere.

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvaro {

inline bool UnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace kelvaro
