// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One fetch with our HTTP client, in a process of its own: the page is fetched and decoded
// to text, as the window needs it, and the process ends.
//   fetch_once <address> [expected code units]
// Exit code 0 when the text came (and has the expected length), 1 when the fetch failed,
// 2 for a wrong length.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "net/HttpClient.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: fetch_once <address> [expected code units]\n");
    return 2;
  }
  kelvaro::net::HttpClient client;
  try {
    const kelvaro::Text text = client.Get(kelvaro::FromUtf8(argv[1]));
    if (argc == 3 && text.size() != std::strtoull(argv[2], nullptr, 10)) {
      std::fprintf(stderr, "fetch_once: %zu code units, want %s\n", text.size(), argv[2]);
      return 2;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fetch_once: %s\n", e.what());
    return 1;
  }
}
