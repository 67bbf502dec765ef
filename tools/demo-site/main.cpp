// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// kelvaro-demo-site: serves the offline demo site on 127.0.0.1 until interrupted.
// Its first line is the profile address to enter in the program's settings; then one line
// per request: time, target, and the Cookie header the client sent back.
// kelvaro-demo-site --table prints the site's friend table as JSON (FriendTableJson) and exits.

#include "tools/demo-site/DemoSite.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kelvaro-demo-site [--port N] | --table\n");
  return 2;
}

#ifdef _WIN32
HANDLE stopEvent = nullptr;
BOOL WINAPI OnConsoleStop(DWORD) {
  ::SetEvent(stopEvent);
  return TRUE;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--table" && argc == 2) {
#ifdef _WIN32
      ::SetConsoleOutputCP(CP_UTF8);
#endif
      const std::string table = kelvaro::demo::FriendTableJson();
      std::fwrite(table.data(), 1, table.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || port > 65535) return Usage();
    } else {
      return Usage();
    }
  }

#ifdef _WIN32
  // Ctrl+C and closing the console window come on a thread of their own. The lines are
  // UTF-8, as on Linux.
  ::SetConsoleOutputCP(CP_UTF8);
  stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleStop, TRUE);
#else
  // The server's threads must not take the stop signals; the main thread waits for them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
#endif

  std::mutex out;
  try {
    kelvaro::demo::DemoSite site(static_cast<std::uint16_t>(port), [&out](const kelvaro::httpd::Request& r) {
      const std::time_t now = std::time(nullptr);
      char stamp[16];
      std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
      const std::string cookie = r.header("Cookie");
      std::lock_guard lock(out);
      std::printf("%s %s %s Cookie: %s\n", stamp, r.method.c_str(), r.target.c_str(),
                  cookie.empty() ? "(none)" : cookie.c_str());
      std::fflush(stdout);
    });
    {
      std::lock_guard lock(out);
      std::printf("%s\n", site.profileUrl().c_str());
      std::printf("Enter the address above in Kelvaro's 设置; requests follow. Ctrl+C stops.\n");
      std::fflush(stdout);
    }
#ifdef _WIN32
    ::WaitForSingleObject(stopEvent, INFINITE);
#else
    int signal = 0;
    sigwait(&stop, &signal);
#endif
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvaro-demo-site: %s\n", e.what());
    return 1;
  }
  return 0;
}
