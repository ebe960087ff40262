#pragma once
// A few threads that take tasks from one queue: the other cores of the
// machine, lent to the reading of a month of logs. The run itself stays on
// the thread that started it and lends work through the pool and the two
// helpers below: stretches shared out at once, and stretches handed over in
// order.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fragbok {

class WorkerPool {
 public:
  /// A pool of up to `threads` threads, started when the first task comes.
  /// With 0, Post runs every task at once on the caller's thread.
  explicit WorkerPool(unsigned threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  /// Finishes the tasks already posted, then ends the threads.
  ~WorkerPool();

  /// Queues `task` for a worker; where it cannot be queued (no thread, no
  /// room) it is run here and now. `task` must not throw.
  template <typename Task>
  void Post(Task task) {
    try {
      Queue(std::function<void()>(task));
    } catch (const std::bad_alloc&) {
      task();
    }
  }
  /// Queues `copies` of `task` at once, for as many workers: they are woken
  /// together rather than one post after another.
  template <typename Task>
  void Post(Task task, unsigned copies) {
    try {
      Queue(std::function<void()>(task), copies);
    } catch (const std::bad_alloc&) {
      for (unsigned i = 0; i < copies; ++i) task();
    }
  }
  unsigned threads() const { return wanted_; }

  /// One thread fewer than the processors this process may use, at most
  /// `most`: none with one processor.
  static unsigned SpareCores(unsigned most);

 private:
  void Queue(std::function<void()> task, unsigned copies = 1);
  void Start();
  void Work();

  unsigned wanted_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

/// Tasks posted to a pool and waited for together. Without a pool each task
/// runs at once, on the caller's thread.
class TaskGroup {
 public:
  explicit TaskGroup(WorkerPool* workers) : workers_(workers) {}
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { Wait(); }

  /// Posts `copies` of `task`, each counted until it ends. `task` must not
  /// throw.
  void Post(std::function<void()> task, unsigned copies = 1);
  /// Returns once every task posted so far has ended.
  void Wait() const;

 private:
  WorkerPool* workers_;
  // A task's last step is on this count, which lives on until that step is
  // done, however soon the group goes once it reads 0.
  std::shared_ptr<std::atomic<int>> left_ = std::make_shared<std::atomic<int>>(0);
};

/// The processors this process may run on: those of its affinity mask, and
/// no more than its control group's CPU quota allows. At least 1.
unsigned UsableProcessors();

/// The processors that a control group's `cpu.max` ("QUOTA PERIOD", in
/// microseconds) allows, rounded up; none when it sets no limit ("max") or
/// cannot be read.
std::optional<unsigned> ProcessorsOfQuota(std::string_view cpu_max);

/// A thread that runs `body`, started with every signal blocked: Ctrl-C and
/// the stop signals stay with the run's own thread, which gives the terminal
/// back. Throws std::system_error when no thread can be started.
std::thread StartQuietThread(std::function<void()> body);

/// Waits while `value` holds `old`, until a Wake on it (or a spurious return:
/// callers look again). std::atomic's own wait and notify, except where a C++
/// library's version of them can miss a wake-up (MinGW's GCC 12): there the
/// system's own wait on an address stands in.
void WaitWhile(const std::atomic<bool>& value, bool old);
void WaitWhile(const std::atomic<int>& value, int old);
/// Wakes every thread that waits on `value` in WaitWhile.
void Wake(std::atomic<bool>& value);
void Wake(std::atomic<int>& value);

/// Calls work(begin, end) for stretches of about `stretch` of the indices 0 to
/// count - 1, on the workers (if any) and the calling thread, and returns when
/// all are done. `work` must not throw.
void ShareOut(WorkerPool* workers, size_t count, size_t stretch,
              const std::function<void(size_t begin, size_t end)>& work);

/// Makes the text of each stretch of about `stretch` of the indices 0 to
/// count - 1 (make(begin, end, text) appends to an empty `text`) on the
/// workers, a few stretches ahead, and hands each text in order to `consume`
/// on the calling thread: the text held stays small whatever `count`, and
/// consuming goes on while later stretches are made. What `make` throws is
/// thrown here in its stretch's turn; every stretch handed out is waited for
/// before this returns or throws. Without workers, all is done here in turn.
void OrderedStretches(WorkerPool* workers, size_t count, size_t stretch,
                      const std::function<void(size_t begin, size_t end, std::string& text)>& make,
                      const std::function<void(std::string_view text)>& consume);

}  // namespace fragbok
