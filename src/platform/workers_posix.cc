#include <signal.h>

#include <algorithm>
#include <latch>

#include "platform/workers.h"

namespace fragbok {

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
  unsigned cores = std::thread::hardware_concurrency();
  return std::min(cores > 1 ? cores - 1 : 0, most);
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

void WorkerPool::Queue(std::function<void()> task) {
  if (!started_) {
    started_ = true;
    Start();
  }
  if (threads_.empty()) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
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
