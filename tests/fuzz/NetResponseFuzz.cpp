// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the response reader: head, body framing, and what the client does with the head
// (cookies, Location, charset). The first byte picks how the input is split into reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/Address.h"
#include "net/Charset.h"
#include "net/Cookies.h"
#include "net/HttpError.h"
#include "net/Response.h"

using namespace kelvaro::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? std::string::npos : data[0];
  MemoryStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), piece, piece);
  Reader reader(stream);
  try {
    for (int response = 0; response < 4; ++response) {
      const ResponseHead head = ReadFinalHead(reader);
      CookieJar jar([] { return std::int64_t{1700000000}; });
      for (const auto& v : head.all("Set-Cookie")) jar.store(v, "www.example.com", "/a/b");
      for (const auto& v : head.all("Set-Cookie2")) jar.storeCookie2(v, "www.example.com", "/a/b");
      (void)jar.header("www.example.com", "/a/b/c");
      if (const std::string* loc = head.find("Location")) {
        try {
          const Address base = ParseAddress("http://www.example.com/a/b", std::nullopt);
          (void)ResolveLocation(*loc, base);
        } catch (const HttpError&) {
        }
      }
      const BodyPlan plan = PlanBody(head);
      std::string body;
      if (!ReadBody(reader, plan, response % 2 ? static_cast<std::string*>(nullptr) : &body, 4096)) break;
      const std::string* type = head.find("Content-Type");
      (void)DecodeBody(body, type ? *type : std::string_view{});
      if (!plan.keepAlive) break;
    }
  } catch (const HttpError&) {
  }
  return 0;
}
