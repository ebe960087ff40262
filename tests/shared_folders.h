#pragma once
// Server folders as root's cron meets them: folders that only root can
// change, and a second account, the game server's, that a test makes for
// itself and removes when it ends.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace fragbok::testing {

/// Whether nobody but root can change `folder` or any folder above it.
inline bool OnlyRootChanges(const std::filesystem::path& folder) {
  std::filesystem::path way = std::filesystem::absolute(folder).lexically_normal();
  for (;;) {
    struct stat info;
    if (::stat(way.c_str(), &info) != 0 || info.st_uid != 0 ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return false;
    }
    if (way == way.root_path()) return true;
    way = way.parent_path();
  }
}

/// Where a test run as root can put folders that a link of root's may lead
/// through: the temporary folder is usually shared (sticky, writable by
/// all). Nothing when no such place is found, and for any other user the
/// temporary folder.
inline std::optional<std::filesystem::path> RootsOwnBase() {
  std::filesystem::path temporary = std::filesystem::temp_directory_path();
  if (::geteuid() != 0 || OnlyRootChanges(temporary)) return temporary;
  for (const char* place : {"/run", "/var/lib", "/root", "/"}) {
    if (OnlyRootChanges(place) && ::access(place, W_OK) == 0) return std::filesystem::path(place);
  }
  return std::nullopt;
}

/// Gives `path` and everything in it to `user` and `group`.
inline void GiveTo(const std::filesystem::path& path, uid_t user, gid_t group) {
  ::lchown(path.c_str(), user, group);
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    ::lchown(entry.path().c_str(), user, group);
  }
}

/// The game server's account: a user with a group of its own and one more
/// group, made for the test and removed, with both groups, when it ends.
class TestAccount {
 public:
  /// Nothing when the account cannot be made (no useradd, not root).
  static std::optional<TestAccount> Make() {
    std::string tag = std::to_string(::getpid());
    TestAccount account("fbk-test-" + tag, "fbk-extra-" + tag);
    // Another test may hold the user database's lock for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (account.Made()) return account;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    account.Remove();
    return std::nullopt;
  }
  TestAccount(TestAccount&& other) noexcept
      : name_(std::move(other.name_)),
        extra_(std::move(other.extra_)),
        user_(other.user_),
        group_(other.group_),
        extra_group_(other.extra_group_) {
    other.name_.clear();
  }
  TestAccount& operator=(TestAccount&&) = delete;
  ~TestAccount() { Remove(); }

  uid_t user() const { return user_; }
  gid_t group() const { return group_; }
  gid_t extra_group() const { return extra_group_; }

  /// Gives `path` and everything in it to the account.
  void Own(const std::filesystem::path& path) const { GiveTo(path, user_, group_); }

 private:
  TestAccount(std::string name, std::string extra)
      : name_(std::move(name)), extra_(std::move(extra)) {}

  static bool Quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  bool Made() {
    if (::getgrnam(extra_.c_str()) == nullptr && !Quietly("groupadd " + extra_)) return false;
    if (::getpwnam(name_.c_str()) == nullptr &&
        !Quietly("useradd --no-create-home --shell /usr/sbin/nologin --user-group --groups " +
                 extra_ + " " + name_)) {
      return false;
    }
    passwd* user = ::getpwnam(name_.c_str());
    struct group* extra = ::getgrnam(extra_.c_str());
    if (user == nullptr || extra == nullptr) return false;
    user_ = user->pw_uid;
    group_ = user->pw_gid;
    extra_group_ = extra->gr_gid;
    return true;
  }
  void Remove() {
    if (name_.empty()) return;
    // userdel takes the user's own group with it. Another test may hold the
    // database's lock for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
      bool user = ::getpwnam(name_.c_str()) != nullptr;
      bool own_group = ::getgrnam(name_.c_str()) != nullptr;
      bool extra = ::getgrnam(extra_.c_str()) != nullptr;
      if (!user && !own_group && !extra) break;
      if (user) Quietly("userdel " + name_);
      if (!user && own_group) Quietly("groupdel " + name_);
      if (!user && extra) Quietly("groupdel " + extra_);
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    name_.clear();
  }

  std::string name_;
  std::string extra_;
  uid_t user_ = 0;
  gid_t group_ = 0;
  gid_t extra_group_ = 0;
};

}  // namespace fragbok::testing
