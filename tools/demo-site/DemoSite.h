// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The offline demo site: a community site on 127.0.0.1 in the markup the scanners read. One
// profile whose friend page lists a dozen friends, and an inventory document for each
// friend, served over HTTP/1.1 with keep-alive, chunked bodies and a session cookie as the
// real site sends them. Tests run it in-process; the kelvaro-demo-site program serves it
// beside the window.

#include "scan/CouponScanner.h"
#include "scan/FriendScanner.h"
#include "tools/httpd/Server.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvaro::demo {

class DemoSite {
 public:
  using Listener = std::function<void(const httpd::Request&)>;

  // Listens on 127.0.0.1:port (0: any free port). listener, when given, hears of every
  // request before it is answered, on the server's own threads.
  explicit DemoSite(std::uint16_t port = 0, Listener listener = {});

  std::uint16_t port() const { return server_.port(); }
  std::string base() const { return server_.base(); }  // "http://127.0.0.1:<port>"
  // The address to enter in the settings: the demo user's own profile.
  std::string profileUrl() const;
  std::vector<httpd::Request> requests() const { return server_.requests(); }

  // What the site serves, as UTF-8: the body for a request target, empty when unknown.
  std::string friendPage() const;
  std::string inventory(const std::string& profileUrl) const;

  // The rows the program should make of those pages, written down from the same table the
  // pages are made from (not by running a scanner).
  std::vector<FriendRow> friendRows() const;
  // For a friend's profile address as the friend page gives it; empty for an unknown one.
  std::vector<CouponRow> couponRows(const std::string& profileUrl) const;

 private:
  httpd::Reply answer(const httpd::Request& request) const;

  Listener listener_;
  httpd::Server server_;
};

// The friends' profile paths below the site's address, in page order.
std::vector<std::string> FriendPaths();

// The demo site's friend table as the rows the program should show, in JSON: {"user": the
// demo user's profile path, "friends": [{"nickname", "path" (of the profile, below the
// site's address), "status", "private", "coupons": [{"game", "discount" (the cell, "75% OFF")}]}]}
// in page order. The end-to-end test reads its expectations from here.
std::string FriendTableJson();

}  // namespace kelvaro::demo
