#include "base/name_hash.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <random>

namespace fragbok {
namespace {

__extension__ using Wide = unsigned __int128;

// The two halves of the full product, folded: every bit of either factor
// reaches every bit of the result.
uint64_t Fold(uint64_t first, uint64_t second) {
  Wide product = static_cast<Wide>(first) * second;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kOdd0 = 0xa0761d6478bd642fULL;
constexpr uint64_t kOdd1 = 0xe7037ed1a0b428dbULL;

uint64_t Load64(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
uint64_t Load32(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

NameKey DrawKey() {
  NameKey key;
  try {
    std::random_device device;
    auto draw = [&device] { return static_cast<uint64_t>(device()) << 32 | device(); };
    key.k0 = draw();
    key.k1 = draw();
  } catch (const std::exception&) {
    // No source of randomness: the clock and where the stack lies are still
    // not known to whoever writes the logs.
    int here = 0;
    key.k0 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.k1 = Fold(reinterpret_cast<uintptr_t>(&here) ^ kOdd0, key.k0 ^ kOdd1);
  }
  return key;
}

}  // namespace

const NameKey& NameKey::ForThisRun() {
  static const NameKey key = DrawKey();
  return key;
}

// Player names are short: sixteen bytes a step, each pair of words mixed
// with the key by one wide multiplication; the last step takes the name's
// last sixteen bytes (or all of a shorter name) with fixed-size loads only.
uint64_t HashName(std::string_view name, const NameKey& key) {
  const char* data = name.data();
  const size_t size = name.size();
  uint64_t seed = key.k0;
  uint64_t a = 0;
  uint64_t b = 0;
  if (size > 16) {
    size_t at = 0;
    for (; at + 16 < size; at += 16) {
      seed = Fold(Load64(data + at) ^ key.k1, Load64(data + at + 8) ^ seed);
    }
    a = Load64(data + size - 16);
    b = Load64(data + size - 8);
  } else if (size >= 8) {
    a = Load64(data);
    b = Load64(data + size - 8);
  } else if (size >= 4) {
    a = Load32(data);
    b = Load32(data + size - 4);
  } else if (size > 0) {
    a = static_cast<uint64_t>(static_cast<unsigned char>(data[0])) << 16 |
        static_cast<uint64_t>(static_cast<unsigned char>(data[size / 2])) << 8 |
        static_cast<uint64_t>(static_cast<unsigned char>(data[size - 1]));
  }
  // The size last: the loads of names of different sizes may overlap alike.
  return Fold(kOdd1 ^ size, Fold(a ^ key.k1, b ^ seed) ^ kOdd0);
}

}  // namespace fragbok
