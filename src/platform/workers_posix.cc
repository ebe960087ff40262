#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/workers.h"

namespace fragbok {
namespace {

// The processors of the affinity mask, which `taskset` and container
// runtimes narrow; the machine's count when the mask cannot be read.
unsigned AffinityProcessors() {
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<unsigned>(size));
    if (set == nullptr) break;
    size_t bytes = CPU_ALLOC_SIZE(static_cast<unsigned>(size));
    CPU_ZERO_S(bytes, set);
    bool read = ::sched_getaffinity(0, bytes, set) == 0;
    int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return count > 0 ? static_cast<unsigned>(count) : 1;
    if (errno != EINVAL) break;  // EINVAL: the mask is wider than the set
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return file ? text.str() : std::string();
}

// The process's own control group (cgroup v2) from /proc/self/cgroup, as a
// path below the hierarchy's root; empty when there is none.
std::string OwnGroup() {
  std::istringstream lines(FileText("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("0::/")) return line.substr(3);
  }
  return std::string();
}

// The smallest quota of the process's group and of the groups it lies in:
// each of them binds.
std::optional<unsigned> QuotaProcessors() {
  std::string group = OwnGroup();
  if (group.empty()) return std::nullopt;
  std::optional<unsigned> least;
  for (;;) {
    std::string folder = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
    std::optional<unsigned> quota = ProcessorsOfQuota(FileText(folder + "/cpu.max"));
    if (quota && (!least || *quota < *least)) least = quota;
    if (group == "/") return least;
    size_t cut = group.rfind('/');
    group = cut == 0 ? "/" : group.substr(0, cut);
  }
}

}  // namespace

unsigned UsableProcessors() {
  unsigned processors = AffinityProcessors();
  std::optional<unsigned> quota = QuotaProcessors();
  if (quota && *quota < processors) processors = *quota;
  return processors > 0 ? processors : 1;
}

void WaitWhile(const std::atomic<bool>& value, bool old) { value.wait(old); }
void WaitWhile(const std::atomic<int>& value, int old) { value.wait(old); }
void Wake(std::atomic<bool>& value) { value.notify_all(); }
void Wake(std::atomic<int>& value) { value.notify_all(); }

std::thread StartQuietThread(std::function<void()> body) {
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace fragbok
