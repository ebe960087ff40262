#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/account.h"

namespace fragbok {
namespace {

struct Account {
  uid_t user = 0;
  gid_t group = 0;
  std::vector<gid_t> groups;
};

// The folder owner's group and supplementary groups, as a login of that
// user would have them; a user without an entry in the user database has
// only the folder's group.
Account AccountOf(const struct stat& folder) {
  Account account{folder.st_uid, folder.st_gid, {folder.st_gid}};
  passwd* user = ::getpwuid(folder.st_uid);
  if (user == nullptr) return account;
  account.group = user->pw_gid;
  std::vector<gid_t> groups(16);
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) >= 0) {
      groups.resize(static_cast<size_t>(count));
      break;
    }
    groups.resize(static_cast<size_t>(count) > groups.size() ? static_cast<size_t>(count)
                                                             : groups.size() * 2);
  }
  account.groups = std::move(groups);
  return account;
}

std::string CannotTake(const Account& account, int err) {
  return "cannot run as the folder's owner (user " + std::to_string(account.user) +
         "): " + std::strerror(err);
}

// Groups first, then the group, then the user: once the user is changed,
// nothing else can be. Real, effective and saved ids all change, so root
// cannot be taken back.
std::string Become(const Account& account) {
  if (::setgroups(account.groups.size(), account.groups.data()) != 0 ||
      ::setresgid(account.group, account.group, account.group) != 0 ||
      ::setresuid(account.user, account.user, account.user) != 0) {
    return CannotTake(account, errno);
  }
  if (::setuid(0) == 0) {
    return "root's rights could be taken back after running as the folder's owner (user " +
           std::to_string(account.user) + "); not run";
  }
  return "";
}

}  // namespace

std::string WorkAsFolderOwner(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return "";
  struct stat info;
  // A folder that cannot be looked at cannot be read either: the run meets
  // that itself.
  if (::stat(folder.c_str(), &info) != 0) return "";
  if (info.st_uid != 0) return Become(AccountOf(info));
  // Another user could lead root's run anywhere through a folder they can
  // change; a sticky folder is shared all the same.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "this folder can be written by other users; run fragbok as the account that "
           "writes the logs";
  }
  return "";
}

}  // namespace fragbok
