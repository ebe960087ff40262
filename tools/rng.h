#pragma once
// Random numbers for the sample logs: a fixed splitmix64 stream, so that a
// seed means the same logs on every machine and with every standard library.

#include <cstddef>
#include <cstdint>

namespace sample_logs {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  /// 0..n-1; the modulo bias is far too small to show in a log.
  std::uint32_t Below(std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>(Next() % n);
  }
  int Range(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  std::size_t Index(std::size_t size) { return static_cast<std::size_t>(Next() % size); }
  bool PerMille(int chance) { return static_cast<int>(Below(1000)) < chance; }

  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Index(N)];
  }

 private:
  std::uint64_t state_;
};

}  // namespace sample_logs
