#pragma once
// A failure kept to be thrown later, in its turn, most often on another
// thread: a log's bytes read ahead, a log opened ahead, a stretch of the page
// made on a worker all fail where nobody can yet act on it.

#include <exception>

namespace fragbok {

class CarriedFailure {
 public:
  /// Keeps the exception being handled, unless one is carried already: the
  /// first failure is the one met first in the log's order.
  void CatchCurrent() noexcept {
    if (!failure_) failure_ = std::current_exception();
  }
  /// Runs `work`, keeping whatever it throws.
  template <typename Work>
  void Catch(Work&& work) noexcept {
    try {
      work();
    } catch (...) {
      CatchCurrent();
    }
  }
  /// Throws the failure carried, if any.
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }
  void Clear() noexcept { failure_ = nullptr; }
  explicit operator bool() const noexcept { return static_cast<bool>(failure_); }

 private:
  std::exception_ptr failure_;
};

}  // namespace fragbok
