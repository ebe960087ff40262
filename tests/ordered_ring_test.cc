// The ordered hand-over through a ring of slots: whatever the workers, the
// slots and how many are made at once, every number is made once, in its
// own slot, never before the consumer gave its slot back, and taken in
// order; the making stops where it is told to and is waited for.

#include "platform/ordered_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fragbok {
namespace {

// Waits a while for `done`, for what the workers do on their own.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 5000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// What a ring's makes saw, kept from whichever thread made them.
struct MakeLog {
  std::mutex mutex;
  std::vector<size_t> made;  // in the order made
  size_t given_back = 0;     // numbers before this one given back by the consumer
  size_t under_way = 0;
  size_t most_under_way = 0;
  std::vector<std::string> faults;
};

struct RingCase {
  unsigned threads;
  size_t slots;
  size_t at_once;
  size_t count;
  size_t last;  // the number whose make says it is the last; npos for none
};

std::string Describe(const RingCase& c) {
  return std::to_string(c.threads) + " threads, " + std::to_string(c.slots) + " slots, " +
         std::to_string(c.at_once) + " at once, count " +
         (c.count == OrderedRing::kNoEnd ? std::string("none") : std::to_string(c.count)) +
         ", last " + (c.last == std::string::npos ? std::string("none") : std::to_string(c.last));
}

TEST(OrderedRing, EveryNumberIsMadeOnceInItsSlotAfterItsSlotWasGivenBackAndTakenInOrder) {
  std::vector<RingCase> cases;
  for (unsigned threads : {0u, 1u, 3u}) {
    for (size_t slots : {size_t{1}, size_t{2}, size_t{4}}) {
      for (size_t at_once : {size_t{1}, slots}) {
        cases.push_back({threads, slots, at_once, 0, std::string::npos});
        cases.push_back({threads, slots, at_once, 1, std::string::npos});
        cases.push_back({threads, slots, at_once, 37, std::string::npos});
        // Only numbers made one at a time can end where a make says so.
        if (at_once == 1) {
          cases.push_back({threads, slots, at_once, OrderedRing::kNoEnd, 0});
          cases.push_back({threads, slots, at_once, OrderedRing::kNoEnd, 29});
        }
      }
    }
  }
  for (const RingCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    WorkerPool workers(c.threads);
    MakeLog log;
    std::vector<size_t> slots(c.slots, std::string::npos);
    std::vector<std::thread::id> makers(c.slots);
    auto make = [&](size_t number) {
      {
        std::lock_guard<std::mutex> lock(log.mutex);
        if (number >= c.slots && log.given_back < number - c.slots + 1) {
          log.faults.push_back(std::to_string(number) + " made before its slot was given back");
        }
        log.most_under_way = std::max(log.most_under_way, ++log.under_way);
      }
      // Long enough for makes to overlap where they may.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      slots[number % c.slots] = number;
      makers[number % c.slots] = std::this_thread::get_id();
      std::lock_guard<std::mutex> lock(log.mutex);
      log.made.push_back(number);
      --log.under_way;
      return number == c.last;
    };
    OrderedRing ring(&workers, c.slots, c.at_once, make);
    ASSERT_EQ(ring.slots(), c.slots);
    ring.Start(c.count);
    size_t expected = c.last != std::string::npos ? c.last + 1 : c.count;
    for (size_t number = 0; number < expected; ++number) {
      ring.Take(number);
      ASSERT_EQ(ring.SlotOf(number), number % c.slots);
      EXPECT_EQ(slots[ring.SlotOf(number)], number) << "taken before it was made";
      if (c.threads == 0) {
        EXPECT_EQ(makers[ring.SlotOf(number)], std::this_thread::get_id());
      }
      {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.given_back = number + 1;
      }
      ring.GiveBackBefore(number + 1);
    }
    ring.Stop();
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.faults, std::vector<std::string>{});
    std::vector<size_t> sorted = log.made;
    std::sort(sorted.begin(), sorted.end());
    std::vector<size_t> all(expected);
    for (size_t i = 0; i < expected; ++i) all[i] = i;
    EXPECT_EQ(sorted, all) << "a number made twice, never, or past the end";
    EXPECT_LE(log.most_under_way, c.at_once);
    // One at a time: each made after the one before it, so it may build on it.
    if (c.at_once == 1) {
      EXPECT_EQ(log.made, all);
    }
    if (HasFailure()) return;
  }
}

TEST(OrderedRing, WithWorkersTheRingFillsAheadAtOnceAndNoFurtherThanItsSlots) {
  WorkerPool workers(2);
  std::atomic<size_t> made{0};
  OrderedRing ring(&workers, 3, 1, [&](size_t) {
    made.fetch_add(1);
    return false;
  });
  ring.Start();
  EXPECT_TRUE(Eventually([&] { return made.load() == 3; })) << made.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(made.load(), 3u) << "made into a slot not given back";
  ring.Take(0);
  ring.Take(1);
  ring.GiveBackBefore(2);
  EXPECT_TRUE(Eventually([&] { return made.load() == 5; })) << made.load();
  ring.Stop();
}

TEST(OrderedRing, WithoutWorkersANumberIsMadeOnlyWhenItIsTaken) {
  // A log still being written: nothing is read before the run asks for it.
  for (bool pool : {false, true}) {
    SCOPED_TRACE(pool ? "a pool of no threads" : "no pool");
    WorkerPool none(0);
    std::vector<size_t> made;
    OrderedRing ring(pool ? &none : nullptr, 4, 1, [&](size_t number) {
      made.push_back(number);
      return false;
    });
    ring.Start();
    EXPECT_TRUE(made.empty());
    ring.Take(0);
    EXPECT_EQ(made, std::vector<size_t>({0}));
    ring.Take(1);
    ring.GiveBackBefore(2);
    EXPECT_EQ(made, std::vector<size_t>({0, 1}));
  }
}

TEST(OrderedRing, StopWaitsForTheMakeUnderWayAndMakesNoMore) {
  WorkerPool workers(1);
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  std::atomic<int> made{0};
  std::atomic<bool> stopped{false};
  OrderedRing ring(&workers, 4, 1, [&](size_t) {
    started.store(true);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    made.fetch_add(1);
    return false;
  });
  ring.Start();
  ASSERT_TRUE(Eventually([&] { return started.load(); }));
  std::thread stopper([&] {
    ring.Stop();
    stopped.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(stopped.load()) << "Stop returned while a make was under way";
  release.store(true);
  stopper.join();
  EXPECT_EQ(made.load(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(made.load(), 1) << "made after Stop";
}

TEST(OrderedRing, StartedAgainTheRingBeginsAtZeroWhereverItStopped) {
  for (unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(threads);
    WorkerPool workers(threads);
    std::vector<size_t> slots(2, std::string::npos);
    OrderedRing ring(&workers, 2, 1, [&](size_t number) {
      slots[number % 2] = number;
      return number == 6;
    });
    for (size_t stop_after : {size_t{1}, size_t{0}, size_t{7}, size_t{4}}) {
      SCOPED_TRACE(stop_after);
      ring.Start();
      for (size_t number = 0; number < stop_after; ++number) {
        ring.Take(number);
        EXPECT_EQ(slots[number % 2], number);
        ring.GiveBackBefore(number + 1);
      }
      ring.Stop();
    }
  }
}

TEST(OrderedRing, DestroyedTheRingWaitsForTheMakesHandedOut) {
  WorkerPool workers(3);
  // Freed once the ring is gone: a make still under way would use it late.
  auto alive = std::make_unique<std::atomic<int>>(0);
  {
    OrderedRing ring(&workers, 6, 6, [&](size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      alive->fetch_add(1);
      return false;
    });
    ring.Start(100);
    ring.Take(0);
  }
  alive.reset();
}

TEST(SlotTurn, OneThreadOfManyClaimsAnOpenSlotAndTheOthersWaitForItsFill) {
  for (int round = 0; round < 50; ++round) {
    SlotTurn turn;
    EXPECT_TRUE(turn.filled()) << "a new slot has nothing to wait for";
    turn.Open();
    EXPECT_TRUE(turn.open());
    std::atomic<int> claims{0};
    std::atomic<int> value{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        if (turn.Claim()) {
          claims.fetch_add(1);
          value.store(7);
          turn.Fill();
        } else {
          turn.WaitFilled();
        }
        EXPECT_EQ(value.load(), 7) << "went on before the slot was filled";
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(claims.load(), 1);
    EXPECT_TRUE(turn.filled());
    EXPECT_FALSE(turn.Claim()) << "a filled slot claimed again";
  }
}

TEST(SlotTurn, ClosingAnOpenSlotLeavesItUnclaimedAndClosingAClaimedOneWaitsForIt) {
  SlotTurn open;
  open.Open();
  open.Close();
  EXPECT_TRUE(open.filled());
  EXPECT_FALSE(open.Claim()) << "a closed slot claimed";

  SlotTurn claimed;
  claimed.Open();
  ASSERT_TRUE(claimed.Claim());
  EXPECT_FALSE(claimed.open());
  EXPECT_FALSE(claimed.filled());
  std::atomic<bool> filled{false};
  std::thread filler([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    filled.store(true);
    claimed.Fill();
  });
  claimed.Close();
  EXPECT_TRUE(filled.load()) << "Close returned while the slot was being filled";
  filler.join();
}

}  // namespace
}  // namespace fragbok
