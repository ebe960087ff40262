#pragma once
// The hash by which the player table's index files a name. The lines' facts
// carry it, found ahead of the table from the line alone.

#include <cstdint>
#include <string_view>

namespace fragbok {

/// The key of the index's hash. Chosen at random for each run, it keeps a
/// log from being written whose names all fall on one place of the index;
/// no result depends on it.
struct NameKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
  /// The key of this run, drawn once, on first use.
  static const NameKey& ForThisRun();
};

/// The hash of `name` under `key`.
uint64_t HashName(std::string_view name, const NameKey& key);
/// The same under this run's key.
inline uint64_t HashName(std::string_view name) { return HashName(name, NameKey::ForThisRun()); }

}  // namespace fragbok
