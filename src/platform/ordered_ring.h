#pragma once
// The ordered hand-over between threads: numbers 0, 1, 2, ... made on the
// workers, each in a slot of a small ring, and taken in order by one
// consumer on its own thread. The log reader's windows and the page's rows
// pass through one; a slot's turn on its own serves where any thread may
// fill a slot first, as with the pieces of a log's window.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/workers.h"

namespace fragbok {

/// The turn of one slot handed over between threads: open to be filled by
/// whichever thread claims it first, being filled by that thread, or filled.
/// A slot starts filled: nobody waits for it.
class SlotTurn {
 public:
  /// The slot takes new contents: open to a claim.
  void Open() { state_.store(kOpen); }
  /// True when this thread claimed the open slot and so fills it; false when
  /// the slot was not open.
  bool Claim();
  /// The claimed slot is filled: whoever waits for it goes on.
  void Fill();
  bool open() const { return state_.load() == kOpen; }
  bool filled() const { return state_.load() == kFilled; }
  /// Returns once the slot is filled.
  void WaitFilled() const;
  /// Ends the slot's turn: an open slot is closed unfilled, a claimed one
  /// waited for. Afterwards no thread uses its contents.
  void Close();

 private:
  enum State : int { kOpen, kClaimed, kFilled };
  std::atomic<int> state_{kFilled};
};

/// Numbers handed over in order through a ring of slots: number k is made in
/// slot k % slots on the workers, once the consumer has given back number
/// k - slots, and the consumer takes the numbers one after another. Up to
/// `at_once` numbers are made at the same time; with 1 each is made after
/// the one before it, and may build on it. Without workers (none, or a pool
/// of no threads) each number is made on the consumer's thread as it is
/// taken.
class OrderedRing {
 public:
  /// Fills the slot of `number` and says whether it was the last number (of
  /// use where numbers are made one at a time: with more, later ones may be
  /// under way already, and a count bounds them). It must not throw: a
  /// failure is kept in the slot, for the consumer.
  using Make = std::function<bool(size_t number)>;
  static constexpr size_t kNoEnd = std::numeric_limits<size_t>::max();

  OrderedRing(WorkerPool* workers, size_t slots, size_t at_once, Make make);
  OrderedRing(const OrderedRing&) = delete;
  OrderedRing& operator=(const OrderedRing&) = delete;
  /// Stops, and waits until no task of the ring is left on the workers.
  ~OrderedRing();

  size_t slots() const { return turns_.size(); }
  /// The slot that number `number` is made in.
  size_t SlotOf(size_t number) const { return number % turns_.size(); }

  /// Begins again at number 0, with at most `count` numbers, and starts
  /// making them ahead on the workers.
  void Start(size_t count = kNoEnd);
  /// Returns once `number` is made; without workers, makes it here. The
  /// numbers are taken in order, none past the last, each once the number
  /// `slots` before it has been given back.
  void Take(size_t number);
  /// The consumer is done with the numbers before `number`: their slots
  /// take the numbers `slots` after them, and making goes on.
  void GiveBackBefore(size_t number);
  /// Makes no more numbers: once this returns, no make is under way.
  void Stop();

 private:
  bool ClaimLocked(size_t& number);
  bool Claim(size_t& number);
  void Made(size_t number, bool last);
  void MakeAhead();

  WorkerPool* workers_;
  bool on_this_thread_;
  size_t at_once_;
  Make make_;
  // Each turn on a cache line of its own: a worker filling one slot does not
  // slow the consumer waiting on the one before.
  struct alignas(64) Turn {
    SlotTurn turn;
  };
  std::vector<Turn> turns_;
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t next_ = 0;    // the next number to make
  size_t freed_ = 0;   // the numbers before this one have been given back
  size_t end_ = 0;     // no number from this one on is made
  size_t makers_ = 0;  // tasks making numbers, on the workers or here
  TaskGroup tasks_;
};

}  // namespace fragbok
