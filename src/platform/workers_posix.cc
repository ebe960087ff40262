#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>

#include "base/carried_failure.h"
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

std::optional<unsigned> ProcessorsOfQuota(std::string_view cpu_max) {
  while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) {
    cpu_max.remove_suffix(1);
  }
  size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view quota_text = cpu_max.substr(0, blank);
  std::string_view period_text = cpu_max.substr(blank + 1);
  uint64_t quota = 0;
  uint64_t period = 0;
  auto number = [](std::string_view text, uint64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  // "max" is no limit; so is anything this cannot read.
  if (!number(quota_text, quota) || !number(period_text, period) || period == 0 || quota == 0) {
    return std::nullopt;
  }
  uint64_t processors = (quota + period - 1) / period;
  return static_cast<unsigned>(std::min<uint64_t>(processors, 1u << 20));
}

unsigned UsableProcessors() {
  unsigned processors = AffinityProcessors();
  std::optional<unsigned> quota = QuotaProcessors();
  if (quota && *quota < processors) processors = *quota;
  return processors > 0 ? processors : 1;
}

WorkerPool::WorkerPool(unsigned threads) : wanted_(threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerPool::SpareCores(unsigned most) {
  unsigned processors = UsableProcessors();
  return std::min(processors - 1, most);
}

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

void WorkerPool::Start() {
  try {
    for (unsigned i = 0; i < wanted_; ++i) threads_.push_back(StartQuietThread([this] { Work(); }));
  } catch (...) {
    // A thread that could not start leaves the work to those that did.
  }
}

void WorkerPool::Queue(std::function<void()> task, unsigned copies) {
  if (!started_) {
    started_ = true;
    Start();
  }
  if (threads_.empty()) {
    for (unsigned i = 0; i < copies; ++i) task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (unsigned i = 1; i < copies; ++i) tasks_.push_back(task);
    tasks_.push_back(std::move(task));
  }
  if (copies > 1) {
    wake_.notify_all();
  } else {
    wake_.notify_one();
  }
}

void ShareOut(WorkerPool* workers, size_t count, size_t stretch,
              const std::function<void(size_t begin, size_t end)>& work) {
  if (workers == nullptr || workers->threads() == 0 || count <= stretch) {
    if (count > 0) work(0, count);
    return;
  }
  size_t stretches = (count + stretch - 1) / stretch;
  std::latch done(static_cast<std::ptrdiff_t>(stretches - 1));
  for (size_t k = 1; k < stretches; ++k) {
    workers->Post([&, k] {
      work(k * stretch, std::min(count, (k + 1) * stretch));
      done.count_down();
    });
  }
  work(0, stretch);
  done.wait();
}

void OrderedStretches(WorkerPool* workers, size_t count, size_t stretch,
                      const std::function<void(size_t begin, size_t end, std::string& text)>& make,
                      const std::function<void(std::string_view text)>& consume) {
  size_t total = (count + stretch - 1) / stretch;
  unsigned helpers = workers != nullptr ? workers->threads() : 0;
  if (helpers == 0) {
    std::string text;
    for (size_t number = 0; number < total; ++number) {
      text.clear();
      make(number * stretch, std::min(count, (number + 1) * stretch), text);
      consume(text);
    }
    return;
  }
  // The stretches in hand stand in a ring of them, each made and then
  // consumed in turn.
  struct Slot {
    std::string text;
    CarriedFailure failure;
    std::atomic<bool> made{true};
  };
  std::vector<Slot> ring(std::min<size_t>(total, 2 * (size_t{helpers} + 1)));
  auto make_in = [&](Slot& slot, size_t number) {
    // The text is made in a string of this thread's own, so that the
    // slots' neighbouring string heads are not written on every row.
    std::string text;
    text.swap(slot.text);
    text.clear();
    slot.failure.Clear();
    slot.failure.Catch(
        [&] { make(number * stretch, std::min(count, (number + 1) * stretch), text); });
    text.swap(slot.text);
    slot.made.store(true);
    slot.made.notify_one();
  };
  auto post = [&](size_t number) {
    Slot& slot = ring[number % ring.size()];
    slot.made.store(false);
    workers->Post([&make_in, &slot, number] { make_in(slot, number); });
  };
  // A failed consume, too, waits for every stretch handed out before the
  // ring goes.
  struct WaitForRing {
    std::vector<Slot>& ring;
    ~WaitForRing() {
      for (Slot& slot : ring) slot.made.wait(false);
    }
  } wait_for_ring{ring};
  size_t posted = 0;
  for (; posted < ring.size(); ++posted) post(posted);
  for (size_t number = 0; number < total; ++number) {
    Slot& slot = ring[number % ring.size()];
    slot.made.wait(false);
    slot.failure.Rethrow();
    consume(slot.text);
    if (posted < total) post(posted++);
  }
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace fragbok
