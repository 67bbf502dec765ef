// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Fetches one address over and over, with curl and with our client (bench/fetch_once), each
// fetch in a freshly exec'd process of its own, interleaved (curl, ours, curl, ours...).
// Prints JSON: per tool every run's whole-process time (fork to exit) and peak resident
// memory from wait4, their medians, the throughput at the median, and the medians of the
// child's processor time and minor page faults; and the machine's load average (1, 5 and 15
// minutes) before the first run and after the last, since the times move with it.
//   net_bench [--runs N] [--curl-only] --bytes B --units U <address>
//
// The peak memory wait4 gives for a child includes what the child had at the fork, so this
// driver holds nothing big: it never sees the page. Its own peak is printed beside
// (driver_rss_kb) as the floor under every child's figure.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
  double seconds = 0;
  long rssKb = 0;
  double cpuSeconds = 0;  // user and system time of the child
  long minorFaults = 0;   // pages the child touched first (or got back) without reading them
};

bool Spawn(const std::vector<std::string>& args, Run& run) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.rssKb = usage.ru_maxrss;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.minorFaults = usage.ru_minflt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "net_bench: %s ended with status %d\n", args[0].c_str(), status);
    return false;
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char* name, const std::vector<Run>& runs, double bytes, bool last) {
  std::vector<double> seconds, rss, cpu, faults;
  for (const auto& r : runs) {
    seconds.push_back(r.seconds);
    rss.push_back(static_cast<double>(r.rssKb));
    cpu.push_back(r.cpuSeconds);
    faults.push_back(static_cast<double>(r.minorFaults));
  }
  const double median = Median(seconds);
  std::printf("  \"%s\": {\"median_s\": %.6f, \"mb_per_s\": %.3f, \"median_rss_kb\": %.0f, \"max_rss_kb\": %.0f,\n",
              name, median, bytes / 1e6 / median, Median(rss), *std::max_element(rss.begin(), rss.end()));
  std::printf("    \"median_cpu_s\": %.6f, \"median_minor_faults\": %.0f,\n", Median(cpu), Median(faults));
  std::printf("    \"seconds\": [");
  for (std::size_t i = 0; i < runs.size(); ++i) std::printf("%s%.6f", i ? ", " : "", runs[i].seconds);
  std::printf("], \"rss_kb\": [");
  for (std::size_t i = 0; i < runs.size(); ++i) std::printf("%s%ld", i ? ", " : "", runs[i].rssKb);
  std::printf("]}%s\n", last ? "" : ",");
}

// The first three fields of /proc/loadavg, as a JSON array.
std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = 0;
    std::fclose(f);
  }
  char text[64];
  std::snprintf(text, sizeof text, "[%.2f, %.2f, %.2f]", load[0], load[1], load[2]);
  return text;
}

std::string Sibling(const char* name) {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  bool curlOnly = false;
  std::string bytes, units, address;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--curl-only") curlOnly = true;
    else if (a == "--bytes" && i + 1 < argc) bytes = argv[++i];
    else if (a == "--units" && i + 1 < argc) units = argv[++i];
    else address = a;
  }
  if (address.empty() || bytes.empty() || (!curlOnly && units.empty()) || runs < 1) {
    std::fprintf(stderr, "usage: net_bench [--runs N] [--curl-only] --bytes B --units U <address>\n");
    return 2;
  }
  const std::vector<std::string> curl = {"curl", "--silent", "--show-error", "--fail", "--output", "/dev/null", address};
  const std::vector<std::string> ours = {Sibling("fetch_once"), address, units};
  std::vector<Run> curlRuns, ourRuns;
  const std::string loadBefore = LoadAverage();
  for (int i = 0; i < runs; ++i) {
    Run r;
    if (!Spawn(curl, r)) return 1;
    curlRuns.push_back(r);
    if (curlOnly) continue;
    if (!Spawn(ours, r)) return 1;
    ourRuns.push_back(r);
  }
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  const double size = std::strtod(bytes.c_str(), nullptr);
  std::printf("{\"address\": \"%s\", \"bytes\": %s, \"runs\": %d, \"driver_rss_kb\": %ld,\n", address.c_str(),
              bytes.c_str(), runs, self.ru_maxrss);
  std::printf("  \"load_before\": %s, \"load_after\": %s,\n", loadBefore.c_str(), LoadAverage().c_str());
  Print("curl", curlRuns, size, curlOnly);
  if (!curlOnly) Print("ours", ourRuns, size, true);
  std::printf("}\n");
  return 0;
}
