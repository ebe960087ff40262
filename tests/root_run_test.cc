// Root's cron in a game server's folder, tried by the server's own account.
// In a folder of that account the run has the account's rights and no more,
// whatever the account put there; a folder of root's that others can write
// is not run in; in root's own folder, root's links lead only along ways
// that nobody but root can change. Each test makes the account for itself
// and removes it, so they run only as root.

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "shared_folders.h"
#include "test_support.h"

namespace fragbok::testing {
namespace {

namespace fs = std::filesystem;

const std::string kConfig = Lines({"DaysToLog 2", "EOF"});
constexpr char kOldRecords[] = "last run's records\r\n";
constexpr char kOldPage[] = "last run's page\r\n";
const std::string kCrash75 = "Output Log Started!\r\nPROGRAM CRASH :   ERR CODE 75 \r\n";
// What only root may read: a server's password among its log lines, and a
// title in root's own settings.
constexpr char kSecret[] = "hunter2";
const std::string kSecretLog = Lines({LogLine("rcon_password \"hunter2\""), kClosed});
const std::string kSecretConfig = Lines({"CTITLE  hunter2's own stats", "EOF"});
const std::string kSecretPage = "root's page, hunter2\r\n";

// The log name for today and `file_number`, as the server names it.
std::string TodaysLog(int file_number) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char name[16];
  std::snprintf(name, sizeof name, "l%02d%02d%03d.log", (parts.tm_mon + 1) % 100,
                parts.tm_mday % 100, file_number % 1000);
  return name;
}

const std::string kPlayers =
    Lines({Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"), Kill("Alf", 2, "Bea", 3), kClosed});

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<absent>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// `name` as a link to `target` that belongs to `owner`.
void LinkAs(const fs::path& name, const std::string& target, uid_t owner) {
  fs::create_symlink(target, name);
  ASSERT_EQ(::lchown(name.c_str(), owner, static_cast<gid_t>(-1)), 0) << name;
}

void MakeFolder(const fs::path& path, mode_t mode, uid_t owner = 0, gid_t group = 0) {
  fs::create_directory(path);
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// What root keeps to itself: a folder only root may enter, and in it files
// only root may read.
struct RootsSecrets {
  explicit RootsSecrets(const fs::path& at) : folder(at) {
    MakeFolder(folder, 0700);
    for (const auto& [name, bytes] : Files()) {
      WriteFile(folder / name, bytes);
      ::chmod((folder / name).c_str(), 0600);
    }
  }
  static std::vector<std::pair<std::string, std::string>> Files() {
    return {{"stats.htm", kSecretPage},
            {"fbkerr.log", kSecretLog},
            {"fragbok.cfg", kSecretConfig},
            {"secret.log", kSecretLog}};
  }
  // Nothing cut, written or added.
  static void ExpectUntouched(const fs::path& folder) {
    auto files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    EXPECT_EQ(files, static_cast<long>(Files().size())) << "a file was added to " << folder;
    for (const auto& [name, bytes] : Files()) EXPECT_EQ(ReadFile(folder / name), bytes) << name;
  }
  void ExpectUntouched() const { ExpectUntouched(folder); }
  fs::path folder;
};

// Neither the folder's outputs nor the program's streams hold root's secret.
void ExpectNoSecret(const TempFolder& folder, const Outcome& run) {
  for (const char* name : {"fbkerr.log", "stats.htm"}) {
    // Root's own link leads to the secret itself, which is checked apart.
    if (fs::is_symlink(folder.path() / name)) continue;
    EXPECT_EQ(folder.Read(name).find(kSecret), std::string::npos) << name;
  }
  EXPECT_EQ(run.out.find(kSecret), std::string::npos);
  EXPECT_EQ(run.err.find(kSecret), std::string::npos);
}

Outcome RunAsRoot(const TempFolder& folder, std::vector<std::string> args = {}) {
  Spawn how;
  how.args = std::move(args);
  how.deadline = std::chrono::seconds(60);
  return RunFragbok(folder, how);
}

class RootRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "root's runs and a second account need root: run the tests as root";
    }
    if (std::optional<TestAccount> made = TestAccount::Make()) made_.emplace(std::move(*made));
    if (!made_) GTEST_SKIP() << "no second account could be made (useradd failed)";
  }
  const TestAccount& account() const { return *made_; }

 private:
  std::optional<TestAccount> made_;
};

// One line of /proc/<pid>/status after its name, e.g. the four user ids.
std::string StatusField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(name + ":\t")) return line.substr(name.size() + 2);
  }
  return "<no " + name + ">";
}

std::set<std::string> Words(const std::string& text) {
  std::istringstream words(text);
  std::set<std::string> set;
  for (std::string word; words >> word;) set.insert(word);
  return set;
}

// ---- In the game server account's folder -----------------------------------

// A user id and a group id that the system's databases do not know.
uid_t UnknownUser() {
  uid_t user = 61000;
  while (::getpwuid(user) != nullptr) ++user;
  return user;
}
gid_t UnknownGroup() {
  gid_t group = 61000;
  while (::getgrgid(group) != nullptr) ++group;
  return group;
}

// The ids of the process `pid`, once its first output shows that it is
// running; then it is given its T key and waited for.
struct Watched {
  Outcome outcome;
  std::string status;  // /proc/<pid>/status while it waited
};

Watched WatchRun(const TempFolder& folder) {
  int keys[2];
  if (::pipe(keys) != 0) return {};
  Spawn waiting;
  waiting.input = keys[0];
  Started started = StartFragbok(folder, waiting);
  ::close(keys[0]);
  Watched watched;
  pollfd screen{started.out, POLLIN, 0};
  if (::poll(&screen, 1, 60000) == 1) {
    watched.status = ReadFile("/proc/" + std::to_string(started.pid) + "/status");
  }
  if (::write(keys[1], "t", 1) != 1) ADD_FAILURE() << "the run took no key";
  ::close(keys[1]);
  watched.outcome = FinishFragbok(started, waiting);
  return watched;
}

TEST_F(RootRun, InTheAccountsFolderTheRunTakesTheAccountsRightsForGood) {
  struct Owner {
    const char* what;
    uid_t user;
    gid_t folder_group;
    gid_t group;  // the run's group
    std::set<gid_t> groups;
  };
  const gid_t unknown_group = UnknownGroup();
  const Owner owners[] = {
      {"the account, its folder in its other group: the user's own groups count",
       account().user(),
       account().extra_group(),
       account().group(),
       {account().group(), account().extra_group()}},
      {"a user id that has no entry in the user database: the folder's group",
       UnknownUser(),
       unknown_group,
       unknown_group,
       {unknown_group}},
  };
  for (const Owner& owner : owners) {
    SCOPED_TRACE(owner.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), kPlayers);
    GiveTo(folder.path(), owner.user, owner.folder_group);
    Watched run = WatchRun(folder);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;

    // Real, effective, saved and file-system ids alike: root cannot come back.
    std::string user = std::to_string(owner.user);
    std::string group = std::to_string(owner.group);
    EXPECT_EQ(StatusField(run.status, "Uid"), user + "\t" + user + "\t" + user + "\t" + user);
    EXPECT_EQ(StatusField(run.status, "Gid"), group + "\t" + group + "\t" + group + "\t" + group);
    std::set<std::string> groups;
    for (gid_t id : owner.groups) groups.insert(std::to_string(id));
    EXPECT_EQ(Words(StatusField(run.status, "Groups")), groups);
    // What it wrote is the owner's, as if the owner had run it.
    for (const char* name : {"fbkerr.log", "stats.htm"}) {
      SCOPED_TRACE(name);
      struct stat info;
      ASSERT_EQ(::stat((folder.path() / name).c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, owner.user);
      EXPECT_EQ(info.st_gid, owner.group);
    }
    EXPECT_NE(folder.Read("stats.htm").find("Alf"), std::string::npos);
  }
}

TEST_F(RootRun, WhatTheAccountPutsInItsFolderReachesNothingOfRoots) {
  // The account's folder, in a folder of the account's too, beside a folder
  // that only root may enter.
  struct Scene {
    const TempFolder& base;
    const TempFolder& folder;
    const RootsSecrets& secrets;
  };
  struct Attack {
    const char* what;
    std::function<void(const Scene&)> make;
    std::vector<std::string> args;
    int status;
    std::string message;  // standard error
  };
  const std::string log = TodaysLog(0);
  auto swapped_www = [&](const Scene& scene) {
    fs::remove(scene.folder.path() / "stats.htm");
    LinkAs(scene.folder.path() / "stats.htm", "../www/stats.htm", 0);
    LinkAs(scene.base.path() / "www", scene.secrets.folder.string(), account().user());
  };
  // A folder of root's in the account's folder: the account can rename what
  // stands in it, not enter it.
  auto private_folder = [&](const Scene& scene, const std::string& file) {
    RootsSecrets private_files(scene.folder.path() / "private");
    return "private/" + file;
  };
  auto renamed_error_log = [&](const Scene& scene) {
    LinkAs(scene.folder.path() / log, private_folder(scene, "fbkerr.log"), 0);
  };
  auto hard_link = [&](const Scene& scene) {
    // Made here by root: where the kernel lets users link others' files, the
    // account makes the same entry itself.
    fs::create_hard_link(scene.secrets.folder / "secret.log", scene.folder.path() / log);
  };
  auto renamed_settings = [&](const Scene& scene) {
    fs::remove(scene.folder.path() / "fragbok.cfg");
    LinkAs(scene.folder.path() / "fragbok.cfg", private_folder(scene, "fragbok.cfg"), 0);
  };
  const std::string denied = "fragbok: " + log + ": Permission denied (code 70)\n";
  const Attack attacks[] = {
      {"root's link stats.htm -> ../www/stats.htm, www swapped for a link to a root-only folder",
       swapped_www,
       {},
       1,
       "fragbok: stats.htm: Permission denied (code 70)\n"},
      {"root's link fbkerr.log -> private/fbkerr.log renamed to a log's name",
       renamed_error_log,
       {},
       1,
       denied},
      {"a hard link to a root-only file under a log's name", hard_link, {}, 1, denied},
      {"root's link to its own settings renamed to fragbok.cfg",
       renamed_settings,
       {},
       2,
       "fragbok: fragbok.cfg: Permission denied\n"},
      {"root's link to its own settings renamed to fragbok.cfg, --settings",
       renamed_settings,
       {"--settings"},
       2,
       "fragbok: fragbok.cfg: Permission denied\n"},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.what);
    TempFolder base;
    TempFolder folder(base.path());
    folder.Write("fragbok.cfg", kConfig);
    folder.Write("fbkerr.log", kOldRecords);
    folder.Write("stats.htm", kOldPage);
    account().Own(base.path());
    TempFolder roots;
    RootsSecrets secrets(roots.path() / "secrets");
    attack.make({base, folder, secrets});

    Outcome run = RunAsRoot(folder, attack.args);
    EXPECT_EQ(run.status, attack.status) << run.err;
    EXPECT_EQ(run.err, attack.message);
    secrets.ExpectUntouched();
    if (fs::exists(folder.path() / "private"))
      RootsSecrets::ExpectUntouched(folder.path() / "private");
    ExpectNoSecret(folder, run);
  }
}

// ---- In root's own folder ---------------------------------------------------

TEST_F(RootRun, RootsFolderThatOthersCanWriteIsNotRunIn) {
  struct Shared {
    const char* what;
    mode_t mode;
    bool servers_group;  // the folder's group is the account's
  };
  const Shared shared[] = {
      {"writable by the server's group", 0775, true},
      {"writable by everyone", 0757, false},
      {"shared as the temporary folder is: sticky and writable by everyone", 01777, false},
  };
  const std::string message =
      "fragbok: .: this folder can be written by other users; run fragbok as the account that "
      "writes the logs\n";
  for (const Shared& c : shared) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), kPlayers);
    folder.Write("fbkerr.log", kOldRecords);
    folder.Write("stats.htm", kOldPage);
    ASSERT_EQ(::chown(folder.path().c_str(), 0, c.servers_group ? account().group() : 0), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), c.mode), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--settings"}}) {
      Outcome run = RunAsRoot(folder, args);
      EXPECT_EQ(run.status, 2) << (args.empty() ? "a run" : args[0]);
      EXPECT_EQ(run.err, message);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(folder.Read("fbkerr.log"), kOldRecords);
      EXPECT_EQ(folder.Read("stats.htm"), kOldPage);
      auto files = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
      EXPECT_EQ(files, 4);
    }
    // What writes no file is shown as ever.
    Outcome version = RunAsRoot(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "FragBok v0.4\n");
    Outcome help = RunAsRoot(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: fragbok")) << help.out;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  }
}

// Root's own folder inside the game server account's folder, and what
// stands around them: root's secrets, a web server's folder, a shared one.
class RootsOwnFolder : public RootRun {
 protected:
  void SetUp() override {
    RootRun::SetUp();
    if (IsSkipped()) return;
    std::optional<fs::path> base = RootsOwnBase();
    if (!base) GTEST_SKIP() << "no folder that only root can change was found for the test";
    top_.emplace(*base);
    const fs::path& top = top_->path();
    secrets_.emplace(top / "private");
    MakeFolder(top / "shared", 0755, account().user(), account().group());
    // The account's link to root's secrets, and a folder like /tmp.
    LinkAs(top / "shared" / "sub", (top / "private").string(), account().user());
    MakeFolder(top / "sticky", 01777);
    WriteFile(top / "sticky" / "secret.log", kSecretLog);
  }
  void TearDown() override {
    secrets_.reset();
    top_.reset();
  }
  const fs::path& top() const { return top_->path(); }
  const RootsSecrets& secrets() const { return *secrets_; }

 private:
  std::optional<TempFolder> top_;
  std::optional<RootsSecrets> secrets_;
};

TEST_F(RootsOwnFolder, RootsLinksLeadOnlyThroughFoldersThatOnlyRootCanChange) {
  // The account swaps a folder on the way for a link to root's secrets; a
  // web server's folder holds a link of root's that someone moved there.
  LinkAs(top() / "shared" / "www", secrets().folder.string(), account().user());
  MakeFolder(top() / "web", 0755, account().user(), account().group());
  LinkAs(top() / "web" / "stats.htm", (secrets().folder / "stats.htm").string(), 0);
  const std::string log = TodaysLog(0);
  const std::string shared = (top() / "shared").string();
  auto refused = [](const std::string& name, const std::string& through) {
    return "fragbok: " + name + ": symbolic link through " + through +
           ", a folder that other users can write, not followed";
  };
  struct Case {
    const char* what;
    std::string name;    // root's link in its folder
    std::string target;  // where it leads
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"the page's ../www, the account's link to a root-only folder", "stats.htm",
       "../www/stats.htm", 1, refused("stats.htm", "..") + "\n"},
      {"the error log through the account's folder", "fbkerr.log", shared + "/sub/fbkerr.log", 1,
       refused("fbkerr.log", shared) + "\n"},
      {"the settings through the account's folder", "fragbok.cfg", shared + "/sub/fragbok.cfg", 2,
       refused("fragbok.cfg", shared) + "\n"},
      {"a log through the account's folder", log, shared + "/sub/secret.log", 1,
       refused(log, shared) + " (code 75)\n"},
      {"a log in a sticky folder that everyone can write", log,
       (top() / "sticky" / "secret.log").string(), 1,
       refused(log, (top() / "sticky").string()) + " (code 75)\n"},
      {"the page through a link that stands in the web server's folder", "stats.htm",
       (top() / "web" / "stats.htm").string(), 1,
       refused("stats.htm", (top() / "web").string()) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder(top() / "shared");
    if (c.name != "fragbok.cfg") folder.Write("fragbok.cfg", kConfig);
    if (c.name != "fbkerr.log") folder.Write("fbkerr.log", kOldRecords);
    if (c.name != "stats.htm") folder.Write("stats.htm", kOldPage);
    LinkAs(folder.path() / c.name, c.target, 0);

    Outcome run = RunAsRoot(folder);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
    secrets().ExpectUntouched();
    EXPECT_EQ(ReadFile(top() / "sticky" / "secret.log"), kSecretLog);
    ExpectNoSecret(folder, run);
    // A refused output or setting leaves every file as it was; a refused log
    // is the crash stop.
    if (c.name == log) {
      EXPECT_EQ(folder.Read("fbkerr.log"), kCrash75);
    } else {
      if (c.name != "fbkerr.log") {
        EXPECT_EQ(folder.Read("fbkerr.log"), kOldRecords);
      }
      if (c.name != "stats.htm") {
        EXPECT_EQ(folder.Read("stats.htm"), kOldPage);
      }
    }
  }
}

TEST_F(RootsOwnFolder, RootsLinksAlongWaysThatOnlyRootCanChangeAreFollowed) {
  // Settings kept beside the folder, the logs where the server keeps them
  // (reached through a link of root's on the way), the error log sent away,
  // and the page into a web root: root's own, or the web server's.
  MakeFolder(top() / "settings", 0755);
  WriteFile(top() / "settings" / "fragbok.cfg", kConfig);
  MakeFolder(top() / "real", 0755);
  const std::string log = TodaysLog(0);
  WriteFile(top() / "real" / log, kPlayers);
  LinkAs(top() / "store", "real", 0);
  MakeFolder(top() / "roots-web", 0755);
  MakeFolder(top() / "servers-web", 0755, account().user(), account().group());
  for (const char* web : {"roots-web", "servers-web"}) {
    SCOPED_TRACE(web);
    TempFolder folder(top());
    LinkAs(folder.path() / "fragbok.cfg", "../settings/fragbok.cfg", 0);
    LinkAs(folder.path() / "fbkerr.log", "/dev/null", 0);
    LinkAs(folder.path() / log, (top() / "store" / log).string(), 0);
    LinkAs(folder.path() / "stats.htm", (top() / web / "stats.htm").string(), 0);

    Outcome run = RunAsRoot(folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string page = ReadFile(top() / web / "stats.htm");
    EXPECT_NE(page.find("Alf"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</HTML>\r\n"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / "stats.htm"));
  }
}

}  // namespace
}  // namespace fragbok::testing
