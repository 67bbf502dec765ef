// Fetches a 50 MB page from a loopback server with our client and with curl, each in a
// child process of its own, and reports throughput and the child's peak memory.
//   net_bench [megabytes] [rounds]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/HttpClient.h"
#include "tools/httpd/Server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  long maxRssKb = 0;
  int status = 0;
};

Run Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.maxRssKb = usage.ru_maxrss;
  r.status = status;
  return r;
}

// Child mode: one fetch; exit code 0 when the text has the expected length.
int Fetch(const std::string& address, std::size_t expected) {
  kelvaro::net::HttpClient client;
  try {
    const kelvaro::Text text = client.Get(kelvaro::FromUtf8(address));
    return text.size() == expected ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fetch failed: %s\n", e.what());
    return 1;
  }
}

std::string Page(std::size_t bytes, std::size_t& units) {
  // HTML-like text with some Chinese, as a friend page would have.
  const std::string row = "<div class=\"friendBlock\"><a href=\"/profiles/76561198000000000\">\xE5\xA5\xBD\xE5\x8F\x8B</a> Online</div>\n";
  std::string page;
  page.reserve(bytes);
  while (page.size() + row.size() <= bytes) page += row;
  page.append(bytes - page.size(), 'x');
  units = kelvaro::FromUtf8(page).size();
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fetch") return Fetch(argv[2], std::strtoull(argv[3], nullptr, 10));
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::size_t bytes = megabytes * 1000 * 1000;
  std::size_t units = 0;
  const kelvaro::httpd::Reply page = kelvaro::httpd::Ok(Page(bytes, units));
  kelvaro::httpd::Server server([&](const kelvaro::httpd::Request&) { return page; });
  const std::string address = server.base() + "/big";

  std::vector<Run> ours, curl;
  for (int i = 0; i < rounds; ++i) {
    ours.push_back(Spawn({"/proc/self/exe", "--fetch", address, std::to_string(units)}));
    curl.push_back(Spawn({"curl", "-s", "-o", "/dev/null", address}));
  }
  const auto report = [&](const char* name, std::vector<Run> runs) {
    for (const auto& r : runs)
      if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
        std::printf("%-6s FAILED (status %d)\n", name, r.status);
        return 0.0;
      }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    const Run& median = runs[runs.size() / 2];
    long peak = 0;
    for (const auto& r : runs) peak = std::max(peak, r.maxRssKb);
    const double mbps = static_cast<double>(bytes) / 1e6 / median.seconds;
    std::printf("%-6s median %.3f s  best %.3f s  %.0f MB/s  peak RSS %.1f MB (%.2f x body)\n", name, median.seconds,
                runs.front().seconds, mbps, peak / 1024.0, peak * 1024.0 / static_cast<double>(bytes));
    return mbps;
  };
  std::printf("body %zu bytes (%zu UTF-16 code units), %d rounds, whole process time (start to exit)\n", bytes, units, rounds);
  const double a = report("ours", ours);
  const double b = report("curl", curl);
  if (a > 0 && b > 0) std::printf("ours/curl throughput %.2f\n", a / b);
  return 0;
}
