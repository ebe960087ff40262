// How many processors the run may use: the affinity mask that `taskset` or a
// container narrows, and the control group's CPU quota, not the machine's count.

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/workers.h"

namespace fragbok {
namespace {

TEST(Processors, QuotaIsRoundedUpAndMaxIsNoLimit) {
  struct Case {
    std::string_view cpu_max;
    std::optional<unsigned> processors;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt},
      {"100000 100000\n", 1u},
      {"50000 100000\n", 1u},   // half a processor still runs the run's thread
      {"150000 100000\n", 2u},  // a part processor counts whole
      {"1500000 100000", 15u},
      {"200000 50000\n", 4u},
      {"", std::nullopt},  // no such file
      {"100000\n", std::nullopt},
      {"abc 100000\n", std::nullopt},
      {"100000 0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu_max);
    EXPECT_EQ(ProcessorsOfQuota(c.cpu_max), c.processors);
  }
}

// The thread is pinned to some of the processors it may use, counted, and
// given back its whole mask.
class Pinned {
 public:
  Pinned() { was_read_ = ::sched_getaffinity(0, sizeof before_, &before_) == 0; }
  ~Pinned() {
    if (was_read_) ::sched_setaffinity(0, sizeof before_, &before_);
  }
  std::vector<int> Allowed() const {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) cpus.push_back(cpu);
    }
    return cpus;
  }
  bool PinTo(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
  }
  bool was_read() const { return was_read_; }

 private:
  cpu_set_t before_;
  bool was_read_ = false;
};

TEST(Processors, CountsTheAffinityMaskNotTheMachine) {
  Pinned pinned;
  ASSERT_TRUE(pinned.was_read());
  std::vector<int> allowed = pinned.Allowed();
  ASSERT_FALSE(allowed.empty());
  unsigned unpinned = UsableProcessors();
  EXPECT_GE(unpinned, 1u);
  EXPECT_LE(unpinned, allowed.size());

  ASSERT_TRUE(pinned.PinTo({allowed[0]}));
  EXPECT_EQ(UsableProcessors(), 1u);
  EXPECT_EQ(WorkerPool::SpareCores(6), 0u) << "one processor: no worker at all";
  if (allowed.size() >= 3) {
    ASSERT_TRUE(pinned.PinTo({allowed[0], allowed[2]}));
    EXPECT_EQ(UsableProcessors(), std::min(2u, unpinned));
    EXPECT_EQ(WorkerPool::SpareCores(6), std::min(2u, unpinned) - 1);
  }
}

TEST(Processors, SpareCoresKeepsItsCap) {
  unsigned processors = UsableProcessors();
  EXPECT_EQ(WorkerPool::SpareCores(6), std::min(processors - 1, 6u));
  EXPECT_EQ(WorkerPool::SpareCores(0), 0u);
}

}  // namespace
}  // namespace fragbok
