#include <windows.h>

#include <bit>
#include <cstdint>

#include "platform/workers.h"

namespace fragbok {

// The processors of the process's affinity mask, which `start /affinity` and
// job objects narrow; the machine's count when the mask cannot be read.
unsigned UsableProcessors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process_mask)));
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

// MinGW's GCC 12 waits on an atomic with a condition variable that a wake-up
// can slip past; the system's wait on an address cannot miss one.
template <typename Value>
void WaitOnValue(const std::atomic<Value>& value, Value old) {
  static_assert(sizeof(std::atomic<Value>) == sizeof(Value));
  if (value.load() != old) return;
  ::WaitOnAddress(const_cast<std::atomic<Value>*>(&value), &old, sizeof old, INFINITE);
}

void WaitWhile(const std::atomic<bool>& value, bool old) { WaitOnValue(value, old); }
void WaitWhile(const std::atomic<int>& value, int old) { WaitOnValue(value, old); }
void Wake(std::atomic<bool>& value) { ::WakeByAddressAll(&value); }
void Wake(std::atomic<int>& value) { ::WakeByAddressAll(&value); }

// Windows has no signals to keep from the workers: Ctrl-C and Ctrl-Break come
// to a thread of their own, which gives the console back.
std::thread StartQuietThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace fragbok
