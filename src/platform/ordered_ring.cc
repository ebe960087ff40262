#include "platform/ordered_ring.h"

#include <algorithm>
#include <utility>

namespace fragbok {

bool SlotTurn::Claim() {
  int open = kOpen;
  return state_.compare_exchange_strong(open, kClaimed);
}

void SlotTurn::Fill() {
  state_.store(kFilled);
  Wake(state_);
}

void SlotTurn::WaitFilled() const {
  for (int now = state_.load(); now != kFilled; now = state_.load()) WaitWhile(state_, now);
}

void SlotTurn::Close() {
  int open = kOpen;
  if (!state_.compare_exchange_strong(open, kFilled)) WaitFilled();
}

OrderedRing::OrderedRing(WorkerPool* workers, size_t slots, size_t at_once, Make make)
    : workers_(workers),
      on_this_thread_(workers == nullptr || workers->threads() == 0),
      at_once_(std::max<size_t>(at_once, 1)),
      make_(std::move(make)),
      turns_(std::max<size_t>(slots, 1)),
      tasks_(workers) {}

OrderedRing::~OrderedRing() {
  Stop();
  tasks_.Wait();
}

void OrderedRing::Start(size_t count) {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Turn& slot : turns_) slot.turn.Open();
    next_ = 0;
    freed_ = 0;
    end_ = count;
  }
  // The making ahead begins at once: a consumer that starts early finds its
  // first numbers made by the time it gets to them.
  GiveBackBefore(0);
}

void OrderedRing::GiveBackBefore(size_t number) {
  size_t wanted = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t k = freed_; k < number; ++k) turns_[SlotOf(k)].turn.Open();
    if (number > freed_) freed_ = number;
    if (!on_this_thread_) {
      size_t last = std::min(end_, freed_ + turns_.size());
      size_t room = last > next_ ? last - next_ : 0;
      size_t idle = at_once_ - makers_;
      wanted = std::min(room, idle);
      makers_ += wanted;
    }
  }
  // Posted outside the lock: a pool that cannot queue a task runs it here.
  if (wanted > 0) tasks_.Post([this] { MakeAhead(); }, static_cast<unsigned>(wanted));
}

void OrderedRing::Take(size_t number) {
  SlotTurn& turn = turns_[SlotOf(number)].turn;
  if (on_this_thread_) {
    // No worker makes ahead: the number is made when it is needed, so that
    // a log still being written hands over its lines at once.
    for (size_t made = 0; !turn.filled() && Claim(made);) Made(made, make_(made));
  }
  turn.WaitFilled();
}

void OrderedRing::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  end_ = std::min(end_, next_);
  idle_.wait(lock, [this] { return makers_ == 0; });
}

// Claims the next number whose slot has been given back, unless the end
// has come.
bool OrderedRing::ClaimLocked(size_t& number) {
  if (next_ >= end_ || next_ >= freed_ + turns_.size()) return false;
  number = next_++;
  turns_[SlotOf(number)].turn.Claim();
  return true;
}

bool OrderedRing::Claim(size_t& number) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ClaimLocked(number);
}

void OrderedRing::Made(size_t number, bool last) {
  if (last) {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = std::min(end_, number + 1);
  }
  turns_[SlotOf(number)].turn.Fill();
}

// Makes the numbers whose slots are free, one after another, then ends.
void OrderedRing::MakeAhead() {
  for (size_t number = 0;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ClaimLocked(number)) {
        --makers_;
        idle_.notify_all();
        return;
      }
    }
    Made(number, make_(number));
  }
}

}  // namespace fragbok
