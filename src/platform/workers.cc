// The pool and the sharing out of work: the same on every platform. What
// counts the processors and starts a thread lives beside it, per platform.

#include "platform/workers.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "base/carried_failure.h"
#include "platform/ordered_ring.h"

namespace fragbok {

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
  std::atomic<int> left(static_cast<int>(stretches - 1));
  for (size_t k = 1; k < stretches; ++k) {
    workers->Post([&, k] {
      work(k * stretch, std::min(count, (k + 1) * stretch));
      if (left.fetch_sub(1) == 1) Wake(left);
    });
  }
  work(0, stretch);
  for (int now = left.load(); now != 0; now = left.load()) WaitWhile(left, now);
}

void TaskGroup::Post(std::function<void()> task, unsigned copies) {
  if (workers_ == nullptr) {
    for (unsigned i = 0; i < copies; ++i) task();
    return;
  }
  left_->fetch_add(static_cast<int>(copies));
  workers_->Post(
      [left = left_, task = std::move(task)] {
        task();
        left->fetch_sub(1);
        Wake(*left);
      },
      copies);
}

void TaskGroup::Wait() const {
  for (int now = left_->load(); now != 0; now = left_->load()) WaitWhile(*left_, now);
}

void OrderedStretches(WorkerPool* workers, size_t count, size_t stretch,
                      const std::function<void(size_t begin, size_t end, std::string& text)>& make,
                      const std::function<void(std::string_view text)>& consume) {
  size_t total = (count + stretch - 1) / stretch;
  if (total == 0) return;
  unsigned helpers = workers != nullptr ? workers->threads() : 0;
  struct Slot {
    std::string text;
    CarriedFailure failure;
  };
  // The stretches in hand stand in a ring of them, made on the workers at
  // once and consumed in turn.
  std::vector<Slot> slots(helpers == 0 ? 1 : std::min<size_t>(total, 2 * (size_t{helpers} + 1)));
  auto make_in = [&](size_t number) {
    Slot& slot = slots[number % slots.size()];
    // The text is made in a string of this thread's own, so that the
    // slots' neighbouring string heads are not written on every row.
    std::string text;
    text.swap(slot.text);
    text.clear();
    slot.failure.Clear();
    slot.failure.Catch(
        [&] { make(number * stretch, std::min(count, (number + 1) * stretch), text); });
    text.swap(slot.text);
    return false;
  };
  // Destroyed before the slots: a failed consume, too, waits for every
  // stretch under way.
  OrderedRing ring(workers, slots.size(), slots.size(), make_in);
  ring.Start(total);
  for (size_t number = 0; number < total; ++number) {
    ring.Take(number);
    const Slot& slot = slots[ring.SlotOf(number)];
    slot.failure.Rethrow();
    consume(slot.text);
    ring.GiveBackBefore(number + 1);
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
