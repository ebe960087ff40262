// The ordered hand-over of stretches: whatever the number of workers, the
// stretches' texts come in order and whole, and a stretch that fails stops
// the hand-over in its own turn, after every stretch before it.

#include "platform/workers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace fragbok {
namespace {

std::string Numbers(size_t begin, size_t end) {
  std::string text;
  for (size_t i = begin; i < end; ++i) text += std::to_string(i) + ",";
  return text;
}

TEST(OrderedStretches, HandsEveryStretchOverInOrder) {
  for (unsigned threads : {0u, 1u, 3u}) {
    WorkerPool workers(threads);
    for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{100}, size_t{1001}}) {
      for (size_t stretch : {size_t{1}, size_t{7}, size_t{64}}) {
        SCOPED_TRACE(std::to_string(threads) + " workers, " + std::to_string(count) + " in " +
                     std::to_string(stretch));
        std::string consumed;
        size_t handed = 0;
        OrderedStretches(
            &workers, count, stretch,
            [](size_t begin, size_t end, std::string& text) {
              EXPECT_TRUE(text.empty());
              text += Numbers(begin, end);
            },
            [&](std::string_view text) {
              consumed += text;
              ++handed;
            });
        EXPECT_EQ(consumed, Numbers(0, count));
        EXPECT_EQ(handed, (count + stretch - 1) / stretch);
      }
    }
  }
}

TEST(OrderedStretches, AFailedStretchIsThrownInItsTurn) {
  for (unsigned threads : {0u, 2u}) {
    SCOPED_TRACE(threads);
    WorkerPool workers(threads);
    std::string consumed;
    EXPECT_THROW(OrderedStretches(
                     &workers, 100, 10,
                     [](size_t begin, size_t end, std::string& text) {
                       if (begin == 50) throw std::runtime_error("stretch 5");
                       text += Numbers(begin, end);
                     },
                     [&](std::string_view text) { consumed += text; }),
                 std::runtime_error);
    EXPECT_EQ(consumed, Numbers(0, 50));
  }
}

TEST(OrderedStretches, AFailedConsumeWaitsForTheStretchesHandedOut) {
  WorkerPool workers(3);
  // Freed when the call returns: a stretch still being made would use it late.
  auto alive = std::make_unique<int>(1);
  EXPECT_THROW(OrderedStretches(
                   &workers, 1000, 10,
                   [&](size_t, size_t, std::string& text) { text += std::to_string(*alive); },
                   [](std::string_view) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  alive.reset();
}

}  // namespace
}  // namespace fragbok
