// The real program's two outputs in a server folder that a web server
// publishes and that other runs may share: the page replaced whole, never
// shown empty or cut, and left as it was when a run does not end well; the
// folder held by one run at a time; outputs that are one file, or that lead
// to the program's own standard error.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/files.h"
#include "test_support.h"

namespace fragbok::testing {
namespace {

using namespace std::chrono_literals;

// Two days: a run across midnight still reads the logs named for the day the
// test started.
const std::string kConfig = Lines({"DaysToLog 2", "EOF"});
// Starts like a real page but lacks the closing tags of kPageEnd, so WholeNewPage is false for it
// and a test can tell the last page from a new one.
const std::string kOldPage = "<HTML>\r\nlast run's page\r\n</HTML>\r\n";
const std::string kOldRecords = "last run's records\r\n";
const std::string kPageEnd = "</center>\r\n</BODY>\r\n</HTML>\r\n";

// The name is built from month, day and file number: file 0 on 5 March gives "l0305000.log". It
// uses local time, and the clock is read anew at each call.
std::string TodaysLog(int file_number) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char name[16];
  // tm_mon counts from 0, hence the + 1. The remainders hold the fields to two, two and three
  // digits, so the name is 12 characters and fits the 16-byte buffer with its end mark.
  std::snprintf(name, sizeof name, "l%02d%02d%03d.log", (parts.tm_mon + 1) % 100,
                parts.tm_mday % 100, file_number % 1000);
  return name;
}

// Lists names in this folder alone, not below it, and includes dot files, which is how a half-made
// ".stats.htm." file shows up. A set makes comparisons independent of the order the file system
// gives.
std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Both ends are checked because a page cut short still has the right beginning. An empty page
// fails at the start, a cut one at the end.
bool WholeNewPage(const std::string& page) {
  return page.starts_with("<HTML>\r\n") && page.ends_with(kPageEnd);
}

// A log of two players and a kill, closed.
std::string SmallLog() {
  return Lines(
      {Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"), Kill("Alf", 2, "Bea", 3), kClosed});
}

// A busy server's week: some 16,000 players on a page of about 3 MB.
void WriteBusyFolder(const TempFolder& folder) {
  // The fixed seed gives the same players and kills at each call. The assertion below returns from
  // this helper only: a failure is recorded, but the calling test goes on.
  Outcome made =
      WriteSampleLogs(folder, {"--days", "2", "--config", "--seed", "3", "--lines-per-day", "60000",
                               "--players", "20000", "--turnover", "50", "--unknown", "30"});
  ASSERT_EQ(made.status, 0) << made.err;
}

// ---- The page replaced whole ----------------------------------------------------

TEST(PublishedPage, AReaderPollingItDuringABusyRunNeverSeesItEmptyOrCut) {
  TempFolder folder;
  WriteBusyFolder(folder);
  folder.Write("stats.htm", kOldPage);
  // Taken after the old page is written and before the run, so the error log is the one name the
  // run may add.
  const std::set<std::string> before = Entries(folder.path());

  // Tells the reader thread that the run is over. It is atomic because this thread sets it while
  // the other polls it.
  std::atomic<bool> run_ended{false};
  // The counters and `wrong` need no lock: the reader thread alone changes them, and the test
  // looks at them after join().
  int reads = 0, old_pages = 0, new_pages = 0;
  std::string wrong;  // the first page read that was neither
  std::thread reader([&] {
    for (bool last = false; !last;) {
      // The flag is loaded before the page is read. A pass that sees it set therefore reads a page
      // from after the run's end, which guarantees a look at the final page; loading it after the
      // read would not.
      last = run_ended.load();
      std::string page = folder.Read("stats.htm");
      ++reads;
      if (page == kOldPage) {
        ++old_pages;
      } else if (WholeNewPage(page)) {
        ++new_pages;
      } else if (wrong.empty()) {
        // Keeps the first bad page only, cut to 80 characters, because a whole page of some 3 MB
        // would drown the failure message.
        wrong = std::to_string(page.size()) + " bytes: " + page.substr(0, 80);
      }
    }
  });
  Outcome run = RunFragbok(folder);
  run_ended = true;
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(wrong, "") << "after " << reads << " reads";
  // Shows that the reader was already looking before the page was replaced. Without this the test
  // could pass having seen nothing but the finished page.
  EXPECT_GT(old_pages, 0);
  EXPECT_GT(new_pages, 0) << "the reader's last look comes after the run";
  EXPECT_TRUE(WholeNewPage(folder.Read("stats.htm")));
  std::set<std::string> after = before;
  after.insert("fbkerr.log");
  EXPECT_EQ(Entries(folder.path()), after) << "nothing left beside the page";
}

// Runs the program for each case twice, once over an old page and once where there is none, and
// compares exit status, page text, folder entries and, with an old page, its permissions.
TEST(PublishedPage, EachWayARunEndsLeavesTheRightPageAndNothingBesideIt) {
  // kEmpty is a page that exists with no bytes, while kAsItWas means untouched: the old text, or
  // still no file where there was none.
  enum Page { kNew, kEmpty, kAsItWas };
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> setup;
    long file_size_limit;
    int status;
    Page page;
  };
  const Case cases[] = {
      {"a whole run: the new page",
       [](const TempFolder& folder) { folder.Write(TodaysLog(0), SmallLog()); }, -1, 0, kNew},
      {"no log line: an empty page", [](const TempFolder&) {}, -1, 0, kEmpty},
      {"more players than MaxPlayers: an empty page",
       [](const TempFolder& folder) {
         std::string log;
         // The loop includes i = 1000, so 1,001 different names join, with ids 2 to 1002. kConfig
         // sets no MaxPlayers, so the program's default applies.
         for (int i = 0; i <= 1000; ++i) log += Join("P" + std::to_string(i), i + 2, "CT") + "\r\n";
         folder.Write(TodaysLog(0), log);
       },
       -1, 3, kEmpty},
      {"a log name that is a folder: the crash stop leaves the page",
       [](const TempFolder& folder) {
         folder.Write(TodaysLog(0), SmallLog());
         // The folder takes the name of the day's second log while the first is a good one, so
         // there is something to report and the run still ends with status 1.
         std::filesystem::create_directory(folder.path() / TodaysLog(1));
       },
       -1, 1, kAsItWas},
      // The error log's two records fit; the page does not.
      {"a page that does not fit: the failed write leaves the page",
       [](const TempFolder& folder) { folder.Write(TodaysLog(0), SmallLog()); }, 1000, 1, kAsItWas},
  };
  for (const Case& c : cases) {
    for (bool old_page : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (old_page ? ", after a page" : ", where there was none"));
      TempFolder folder;
      folder.Write("fragbok.cfg", kConfig);
      c.setup(folder);
      if (old_page) {
        folder.Write("stats.htm", kOldPage);
        // The web server may read it only as a member of its group.
        ASSERT_EQ(::chmod((folder.path() / "stats.htm").c_str(), 0640), 0);
      }
      // Collected after the case's setup, so it already holds the logs, any odd folder and, in the
      // first round, the old page. What the run should add is put in by hand.
      std::set<std::string> expected = Entries(folder.path());
      expected.insert("fbkerr.log");
      Spawn how;
      how.file_size_limit = c.file_size_limit;
      Outcome run = RunFragbok(folder, how);
      EXPECT_EQ(run.status, c.status) << run.err;
      std::string page = folder.Read("stats.htm");
      switch (c.page) {
        case kNew:
          EXPECT_TRUE(WholeNewPage(page)) << page.substr(0, 200);
          break;
        case kEmpty:
          EXPECT_EQ(page, "");
          break;
        case kAsItWas:
          // "<absent>" is what Read gives here for a file that does not exist, so this also shows
          // that a failed run made no page.
          EXPECT_EQ(page, old_page ? kOldPage : "<absent>");
          break;
      }
      // Adds nothing when an old page was there, since a set holds a name once. It matters in the
      // second round, where the run makes the page itself.
      if (c.page != kAsItWas) expected.insert("stats.htm");
      EXPECT_EQ(Entries(folder.path()), expected);
      struct stat info {};
      // Permissions are checked for replaced pages too: a new file put in the old one's place has
      // to be given the old mode, or the web server's group would lose its access.
      if (old_page && ::stat((folder.path() / "stats.htm").c_str(), &info) == 0) {
        // The mask drops the file type: a regular file's st_mode of 0100640 becomes 0640.
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "the page keeps its permissions";
      }
    }
  }
}

// The page's name in the run's folder is a link into "web", so any new file has to be made beside
// the target, and the test looks for leftovers there.
TEST(PublishedPage, ThroughALinkTheTargetIsReplacedAndTheLinkStays) {
  struct Case {
    const char* what;
    bool crash;
  };
  for (const Case& c : {Case{"a whole run", false}, Case{"a crash stop", true}}) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), SmallLog());
    if (c.crash) std::filesystem::create_directory(folder.path() / TodaysLog(1));
    std::filesystem::create_directory(folder.path() / "web");
    folder.Write("web/stats.htm", kOldPage);
    // A relative target is resolved from the folder that holds the link, so this leads to
    // "web/stats.htm" in the same temporary folder.
    std::filesystem::create_symlink("web/stats.htm", folder.path() / "stats.htm");
    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, c.crash ? 1 : 0) << run.err;
    // is_symlink looks at the name itself and does not follow it. A run that renamed its new page
    // over the link would leave a regular file here and fail.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "stats.htm"));
    std::string page = folder.Read("web/stats.htm");
    if (c.crash) {
      EXPECT_EQ(page, kOldPage);
    } else {
      EXPECT_TRUE(WholeNewPage(page)) << page.substr(0, 200);
    }
    EXPECT_EQ(Entries(folder.path() / "web"), std::set<std::string>{"stats.htm"});
  }
}

// Stops the run `after` a file whose name begins with `prefix` appears in the
// folder; false when the run ended first.
bool StopWhenMade(const TempFolder& folder, pid_t pid, const std::string& prefix,
                  std::chrono::milliseconds after) {
  // The watch starts after the program does. A file made before the watch is in place raises no
  // event, so the function then returns false when the run ends, and callers try again.
  int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  ::inotify_add_watch(watch, folder.path().c_str(), IN_CREATE);
  // The buffer is read as inotify_event records, so it needs their alignment, which a plain char
  // array does not promise.
  alignas(inotify_event) char events[4096];
  bool made = false;
  auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!made && std::chrono::steady_clock::now() < give_up) {
    // A run that ended first is not waited for.
    siginfo_t ended{};
    // WNOWAIT leaves an ended child unreaped, so its pid stays taken and FinishFragbok can still
    // collect the status. With WNOHANG the call also returns 0 when nothing has ended; si_pid is
    // then 0, hence the second test.
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid) {
      break;
    }
    pollfd ready{watch, POLLIN, 0};
    // The wait is limited to 100 ms so that the loop comes back to check for an ended run and for
    // the 20-second limit, even if no event comes.
    if (::poll(&ready, 1, 100) != 1) continue;
    ssize_t got = ::read(watch, events, sizeof events);
    // One read can return several records of different lengths, so they are walked by byte offset,
    // and the walk stops at the first name that matches.
    for (ssize_t at = 0; at < got && !made;) {
      auto* event = reinterpret_cast<inotify_event*>(events + at);
      // A record with len 0 carries no name. The name field is padded with zero bytes, and
      // building a string from it stops at the first of them.
      made = event->len > 0 && std::string(event->name).starts_with(prefix);
      // The next record starts after the fixed part and the padded name: 16 bytes and a 16-byte
      // name field move the offset from 0 to 32.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  if (!made) return false;
  std::this_thread::sleep_for(after);
  ::kill(pid, SIGSTOP);
  // Stopped, not ended in the meantime.
  siginfo_t state{};
  // Without WNOHANG this waits until the child has really stopped or ended, so after a true result
  // the folder no longer changes under the caller. WNOWAIT again leaves the status for
  // FinishFragbok.
  return ::waitid(P_PID, static_cast<id_t>(pid), &state, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
         state.si_code == CLD_STOPPED;
}

// Looks for the dot-file name under which a new page is written before it takes the place of
// stats.htm.
bool NewPageBeside(const TempFolder& folder) {
  for (const std::string& name : Entries(folder.path())) {
    if (name.starts_with(".stats.htm.")) return true;
  }
  return false;
}

// Freezes the run at a chosen moment, sends the stop signal while it is frozen and lets it go on,
// so that the signal meets the program at that moment and not at a random one.
TEST(PublishedPage, AStopSignalLeavesTheLastPageAndNothingBesideIt) {
  struct When {
    const char* what;
    const char* made;  // the file whose making the run is stopped after
    std::chrono::milliseconds after;
    bool page_begun;  // stopped with its new page half written
  };
  // fbkerr.log appears early in a run, so 10 ms later the logs are still being read. The page's
  // own new file exists for a few milliseconds, so there the stop follows at once.
  const When whens[] = {
      {"while the logs are read", "fbkerr.log", 10ms, false},
      {"while the new page is written", ".stats.htm.", 0ms, true},
  };
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  // The big folder is generated once and copied for each of the six combinations, two moments by
  // three signals.
  TempFolder busy;
  WriteBusyFolder(busy);
  for (const When& when : whens) {
    for (int signal_number : signals) {
      SCOPED_TRACE(std::string(when.what) + ", signal " + std::to_string(signal_number));
      TempFolder folder;
      for (const std::string& name : Entries(busy.path())) {
        std::filesystem::copy_file(busy.path() / name, folder.path() / name);
      }
      folder.Write("stats.htm", kOldPage);
      const std::set<std::string> before = Entries(folder.path());
      bool met = false;
      Outcome run{};
      // The run takes a tenth of a second, its page a few milliseconds: a run
      // that was not stopped where it should be is tried again.
      for (int attempt = 0; attempt < 10 && !met; ++attempt) {
        // StopWhenMade waits for the creation of a file. An error log left by the last attempt
        // would merely be opened again, with no such event, and the stop would never come.
        std::filesystem::remove(folder.path() / "fbkerr.log");
        // An earlier attempt that was not stopped in time may have replaced the page.
        folder.Write("stats.htm", kOldPage);
        Started started = StartFragbok(folder);
        // Being stopped is not enough: the new page must be there or not as the case says, and the
        // old one not yet replaced. The signal sent next stays pending in the stopped process and
        // is delivered when SIGCONT wakes it.
        met = StopWhenMade(folder, started.pid, when.made, when.after) &&
              NewPageBeside(folder) == when.page_begun && !WholeNewPage(folder.Read("stats.htm"));
        ::kill(started.pid, signal_number);
        ::kill(started.pid, SIGCONT);
        run = FinishFragbok(started);
      }
      ASSERT_TRUE(met) << "the run was never stopped " << when.what;
      // The shell's convention for a death by signal: SIGHUP gives 129, SIGINT 130 and SIGTERM
      // 143.
      EXPECT_EQ(run.status, 128 + signal_number);
      std::string page = folder.Read("stats.htm");
      EXPECT_TRUE(page == kOldPage) << page.size() << " bytes: " << page.substr(0, 80);
      std::set<std::string> after = before;
      after.insert("fbkerr.log");
      EXPECT_EQ(Entries(folder.path()), after) << "no new page left half written";
    }
  }
}

// The game server's account, made when it is missing; nothing when it cannot be.
std::optional<passwd> ServerAccount() {
  constexpr char kName[] = "fragbok-server";
  // Copies the struct but not its strings, which still point into getpwnam's own storage. The
  // tests use just the user and group ids, which stay valid.
  if (passwd* user = ::getpwnam(kName)) return *user;
  std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                    kName + " >/dev/null 2>&1";
  if (std::system(add.c_str()) != 0) return std::nullopt;
  if (passwd* user = ::getpwnam(kName)) return *user;
  return std::nullopt;
}

// ---- stats.json, replaced as the page is ------------------------------------

const std::string kOldJson = "{\"last run\": true}\n";
// Printed last, after the message that names the cause, so tests compare against cause + kJsonKept
// or check the end of the output.
const std::string kJsonKept = "fragbok: stats.json: not written; the last one is left as it was\n";

// kOldJson puts its first key on the same line as the brace and so fails the first check, which
// keeps old and new apart.
bool WholeNewJson(const std::string& json) {
  return json.starts_with("{\n  \"format\": \"fragbok-stats\",") && json.ends_with("\n}\n");
}

Spawn WithJson() {
  Spawn how;
  how.args = {"--json"};
  return how;
}

TEST(PublishedStatsJson, AWholeRunReplacesItKeepingItsPermissionsAndNothingBeside) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  folder.Write(TodaysLog(0), SmallLog());
  folder.Write("stats.json", kOldJson);
  ASSERT_EQ(::chmod((folder.path() / "stats.json").c_str(), 0640), 0);
  std::set<std::string> expected = Entries(folder.path());
  expected.insert({"fbkerr.log", "stats.htm"});
  Outcome run = RunFragbok(folder, WithJson());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(WholeNewJson(folder.Read("stats.json"))) << folder.Read("stats.json");
  EXPECT_TRUE(WholeNewPage(folder.Read("stats.htm")));
  EXPECT_EQ(Entries(folder.path()), expected);
  struct stat info {};
  ASSERT_EQ(::stat((folder.path() / "stats.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(PublishedStatsJson, ThroughALinkTheTargetIsReplacedAndTheLinkStays) {
  for (bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "a crash stop" : "a whole run");
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), SmallLog());
    if (crash) std::filesystem::create_directory(folder.path() / TodaysLog(1));
    std::filesystem::create_directory(folder.path() / "web");
    folder.Write("web/stats.json", kOldJson);
    std::filesystem::create_symlink("web/stats.json", folder.path() / "stats.json");
    Outcome run = RunFragbok(folder, WithJson());
    EXPECT_EQ(run.status, crash ? 1 : 0) << run.err;
    // Compared with `crash` itself, so the notice must be there after a crash stop and must be
    // missing after a whole run.
    EXPECT_EQ(run.err.ends_with(kJsonKept), crash) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "stats.json"));
    std::string json = folder.Read("web/stats.json");
    if (crash) {
      EXPECT_EQ(json, kOldJson);
    } else {
      EXPECT_TRUE(WholeNewJson(json)) << json.substr(0, 200);
    }
    EXPECT_EQ(Entries(folder.path() / "web"), std::set<std::string>{"stats.json"});
  }
}

// Refused as the page is: before any file is written, and with the page,
// the error log and the settings as they were.
TEST(PublishedStatsJson, ARefusedStatsJsonEndsTheRunBeforeAnyFileIsWritten) {
  const std::string same_as = "Path/File access error, the same file as ";
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> setup;
    std::string message;
  };
  // Makes a setup function for a given target. The inner function copies the pointer, which stays
  // valid because the targets passed in are string literals.
  auto link = [](const char* target) {
    return [=](const TempFolder& folder) {
      std::filesystem::create_symlink(target, folder.path() / "stats.json");
    };
  };
  std::vector<Case> cases = {
      {"a named pipe",
       [](const TempFolder& folder) {
         // A plain open for writing would wait on a pipe that nobody reads, so the run has to
         // notice the pipe and refuse it instead of hanging.
         ASSERT_EQ(::mkfifo((folder.path() / "stats.json").c_str(), 0644), 0);
       },
       std::string("fragbok: stats.json: ") + kNotARegularFile + "\n"},
      {"a folder",
       [](const TempFolder& folder) {
         std::filesystem::create_directory(folder.path() / "stats.json");
       },
       "fragbok: stats.json: Path/File access error\n"},
      {"a link to fbkerr.log", link("fbkerr.log"),
       "fragbok: stats.json: " + same_as + "fbkerr.log\n"},
      {"a link to stats.htm", link("stats.htm"), "fragbok: stats.json: " + same_as + "stats.htm\n"},
      {"a link to fragbok.cfg", link("fragbok.cfg"),
       "fragbok: stats.json: " + same_as + "fragbok.cfg\n"},
      {"a hard link of stats.htm",
       [](const TempFolder& folder) {
         // Neither name is a link that could be followed. Just the files' identity, the same
         // device and inode, shows that they are one.
         std::filesystem::create_hard_link(folder.path() / "stats.htm",
                                           folder.path() / "stats.json");
       },
       "fragbok: stats.json: " + same_as + "stats.htm\n"},
  };
  // Only root can give a link to another account.
  if (std::optional<passwd> account = ::geteuid() == 0 ? ServerAccount() : std::nullopt) {
    uid_t owner = account->pw_uid;
    cases.push_back(
        {"a link of the game server's account",
         [owner, link](const TempFolder& folder) {
           link("kept-elsewhere.json")(folder);
           // lchown changes the owner of the link itself, where chown would follow it to its
           // target. A group of -1 leaves the group as it is.
           ASSERT_EQ(
               ::lchown((folder.path() / "stats.json").c_str(), owner, static_cast<gid_t>(-1)), 0);
         },
         std::string("fragbok: stats.json: ") + kLinkNotFollowed + "\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), SmallLog());
    folder.Write("fbkerr.log", kOldRecords);
    folder.Write("stats.htm", kOldPage);
    // Comes after the other files are written, because the hard link needs an existing stats.htm.
    c.setup(folder);
    const std::set<std::string> entries = Entries(folder.path());
    Outcome run = RunFragbok(folder, WithJson());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message + kJsonKept);
    EXPECT_EQ(folder.Read("fragbok.cfg"), kConfig);
    // The old records still standing shows that the error log was not even emptied, so the refusal
    // came before it was opened for the new run.
    EXPECT_EQ(folder.Read("fbkerr.log"), kOldRecords);
    EXPECT_EQ(folder.Read("stats.htm"), kOldPage);
    EXPECT_EQ(Entries(folder.path()), entries);
  }
}

// A stats.json that does not fit where the page does: both are first made
// complete beside the old ones, so the failed write leaves both as they were,
// and the notice names stats.json.
TEST(PublishedStatsJson, AStatsJsonThatDoesNotFitLeavesThePageAndItselfAsTheyWere) {
  // Each "<" is one byte on the page ("{") and six in stats.json ("\u003c");
  // the name stands in its row and in the Grim Reaper's line.
  const std::string name(5000, '<');
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  folder.Write(TodaysLog(0), Lines({Join(name, 2, "CT"), Join("Bea", 3, "TERRORIST"),
                                    Kill(name, 2, "Bea", 3), kClosed}));
  folder.Write("stats.htm", kOldPage);
  folder.Write("stats.json", kOldJson);
  const std::set<std::string> before = Entries(folder.path());
  Spawn how = WithJson();
  how.file_size_limit = 30000;  // above the page's 2 x 5,000 bytes, below stats.json's 60,000
  Outcome run = RunFragbok(folder, how);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "fragbok: stats.json: Disk full (code 61)\n" + kJsonKept);
  EXPECT_EQ(folder.Read("stats.htm"), kOldPage);
  EXPECT_EQ(folder.Read("stats.json"), kOldJson);
  // The error log is not put back like the other two: it keeps the record of the failure, which is
  // short enough for the size limit.
  EXPECT_TRUE(folder.Read("fbkerr.log").ends_with("   ERR CODE 61 \r\n"))
      << folder.Read("fbkerr.log");
  std::set<std::string> after = before;
  after.insert("fbkerr.log");
  EXPECT_EQ(Entries(folder.path()), after);
}

// However late after its new file appears a stop signal comes, stats.json
// is the last one or the whole new one, never the new one beside the last
// page, and no new file is left beside either. (Both new files removed by
// the stop's handler is shown without a process, in stats_json_test.cc.)
TEST(PublishedStatsJson, AStopSignalAfterItsNewFileAppearsLeavesNoHalfFileNorOneBeside) {
  TempFolder busy;
  WriteBusyFolder(busy);
  TempFolder folder;
  for (const std::string& name : Entries(busy.path())) {
    std::filesystem::copy_file(busy.path() / name, folder.path() / name);
  }
  // A function called on the spot, so that the set can be const. The two outputs are added by hand
  // because they are first written inside the loop.
  const std::set<std::string> before = [&] {
    std::set<std::string> names = Entries(folder.path());
    names.insert({"stats.htm", "stats.json"});
    return names;
  }();
  int stopped = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::filesystem::remove(folder.path() / "fbkerr.log");
    folder.Write("stats.htm", kOldPage);
    folder.Write("stats.json", kOldJson);
    Started started = StartFragbok(folder, WithJson());
    // As in the page's test, SIGTERM waits in the stopped process until SIGCONT. Here all ten
    // attempts are used, since the moment reached differs from one to the next.
    bool stopped_now = StopWhenMade(folder, started.pid, ".stats.json.", 0ms);
    ::kill(started.pid, SIGTERM);
    ::kill(started.pid, SIGCONT);
    // Called before the attempt is judged, so that the child is collected even when the attempt
    // does not count.
    Outcome run = FinishFragbok(started);
    // A run that ended before the stop came tells nothing.
    if (!stopped_now) continue;
    ++stopped;
    EXPECT_EQ(run.status, 128 + SIGTERM);
    std::string page = folder.Read("stats.htm");
    std::string json = folder.Read("stats.json");
    EXPECT_TRUE(page == kOldPage || WholeNewPage(page)) << page.substr(0, 80);
    EXPECT_TRUE(json == kOldJson || WholeNewJson(json)) << json.substr(0, 80);
    // Of the four pairs three are allowed: both old, both new, and the new page with the old data.
    // That holds if the page is replaced first and stats.json after it.
    EXPECT_FALSE(json != kOldJson && page == kOldPage) << "the new data beside the last page";
    std::set<std::string> after = before;
    after.insert("fbkerr.log");
    EXPECT_EQ(Entries(folder.path()), after) << "no new file left half written";
  }
  // Without this the test would pass with nothing checked if no attempt was stopped in time.
  EXPECT_GT(stopped, 0) << "every run ended before its stop";
}

TEST(PublishedPage, APageInAFolderTheRunMayNotWriteIsWrittenWhereItStands) {
  // The page is the game server's account's own, in a web root of root's:
  // no new file can be made beside it, and the page is written in place, as
  // before; where there is no page to write, the run says so at once.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as a second account";
  std::optional<passwd> account = ServerAccount();
  if (!account) GTEST_SKIP() << "no second account could be made (useradd failed)";
  for (bool page_there : {true, false}) {
    SCOPED_TRACE(page_there ? "the account's page" : "no page");
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), SmallLog());
    TempFolder web;  // root's, 0755
    if (page_there) {
      web.Write("stats.htm", kOldPage);
      // The account may write to this file because it owns it, but making or renaming a file in
      // `web` depends on the folder's permissions, which are root's.
      ASSERT_EQ(::chown((web.path() / "stats.htm").c_str(), account->pw_uid, account->pw_gid), 0);
    }
    std::filesystem::create_symlink(web.path() / "stats.htm", folder.path() / "stats.htm");
    // "." hands over the run's own folder as well, since the account has to be able to make
    // fbkerr.log there.
    for (const std::string& name : {std::string("."), std::string("fragbok.cfg"), TodaysLog(0)}) {
      ASSERT_EQ(::chown((folder.path() / name).c_str(), account->pw_uid, account->pw_gid), 0);
    }
    Spawn how;
    how.user = account->pw_uid;
    how.group = account->pw_gid;
    Outcome run = RunFragbok(folder, how);
    if (page_there) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(WholeNewPage(web.Read("stats.htm")));
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "fragbok: stats.htm: Permission denied (code 70)\n");
      // Met as the outputs are opened, before the start record.
      EXPECT_EQ(folder.Read("fbkerr.log"), "PROGRAM CRASH :   ERR CODE 70 \r\n");
    }
    EXPECT_EQ(Entries(web.path()),
              page_there ? std::set<std::string>{"stats.htm"} : std::set<std::string>{});
  }
}

// ---- One run per folder ----------------------------------------------------------

TEST(FolderHeld, ASecondRunIsKeptOutEvenWhenFragbokCfgIsReplacedUnderTheFirst) {
  // The first run's page goes to a terminal that nobody reads: once its
  // buffer is full the run waits in a write, holding the folder by its
  // error log, until the test reads it.
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::vector<std::string> lines;
  // 400 pairs make 800 players, for a page longer than the terminal's buffer. The ids 2i + 10 and
  // 2i + 11 never meet: 10 and 11 for the first pair, 808 and 809 for the last.
  for (int i = 0; i < 400; ++i) {
    std::string killer = "Killer" + std::to_string(i), victim = "Victim" + std::to_string(i);
    lines.push_back(Join(killer, 2 * i + 10, "CT"));
    lines.push_back(Join(victim, 2 * i + 11, "TERRORIST"));
    lines.push_back(Kill(killer, 2 * i + 10, victim, 2 * i + 11));
  }
  std::string log;
  for (const std::string& line : lines) log += line + "\r\n";
  folder.Write(TodaysLog(0), log + kClosed + "\r\n");
  // O_NOCTTY keeps the new terminal from becoming the test's controlling one. grantpt and unlockpt
  // must follow before the other end can be opened by name.
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  std::filesystem::create_symlink(::ptsname(terminal), folder.path() / "stats.htm");

  Started first = StartFragbok(folder);
  ASSERT_GT(first.pid, 0);
  auto give_up = std::chrono::steady_clock::now() + 20s;
  bool locked = false;
  // The second run may start only once the first holds the folder; otherwise the second could win
  // and the test would prove nothing.
  while (!(locked = IsLockedForWriting(folder.path() / "fbkerr.log")) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  // The first run is killed and collected before FAIL leaves the test, as it could otherwise wait
  // forever on a terminal that nobody reads.
  if (!locked) {
    ::kill(first.pid, SIGKILL);
    ::waitpid(first.pid, nullptr, 0);
    FAIL() << "the first run never held its folder";
  }
  struct Case {
    const char* what;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"fragbok.cfg as it was", [] {}},
      {"fragbok.cfg replaced as sed -i replaces it",
       [&] {
         folder.Write("fragbok.cfg.new", Lines({"DaysToLog 1", "EOF"}));
         // The rename puts a different file under the old name. A lock on the first run's
         // fragbok.cfg would stay with the file that lost the name, so the second run could not
         // meet it there.
         std::filesystem::rename(folder.path() / "fragbok.cfg.new", folder.path() / "fragbok.cfg");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const std::set<std::string> entries = Entries(folder.path());
    Outcome second = RunFragbok(folder);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "fragbok: fragbok.cfg: another run is using this folder\n");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(Entries(folder.path()), entries);
  }

  std::string page;
  // Drains the terminal while FinishFragbok waits below. Doing the two one after the other in this
  // thread would block, since the first run cannot end until its page is read.
  std::thread reader([&] {
    char chunk[4096];
    // On Linux the read fails once the program has closed the other end of the terminal, so the
    // loop ends on -1 and not on an end of file.
    for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) > 0;) {
      page.append(chunk, static_cast<size_t>(got));
    }
  });
  Outcome done = FinishFragbok(first);
  reader.join();
  ::close(terminal);
  EXPECT_EQ(done.status, 0) << done.err;
  // WholeNewPage would not fit here: a terminal by default turns each "\n" written into "\r\n", so
  // the line ends arrive changed.
  EXPECT_TRUE(page.starts_with("<HTML>")) << page.substr(0, 100);
  EXPECT_NE(page.find("Killer399"), std::string::npos);
  // The first run's records, whole and alone.
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n");
}

TEST(FolderHeld, LocksOfMereReadersKeepNoRunOut) {
  // Any account that can read the folder's files can lock them; only an open
  // for writing holds the folder.
  struct Case {
    const char* what;
    const char* file;
    int lock;  // flock's operation
  };
  const Case cases[] = {
      {"fragbok.cfg locked by a reader", "fragbok.cfg", LOCK_EX},
      {"fbkerr.log locked by a reader", "fbkerr.log", LOCK_EX},
      {"stats.htm locked by a reader", "stats.htm", LOCK_EX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), SmallLog());
    folder.Write("fbkerr.log", kOldRecords);
    folder.Write("stats.htm", kOldPage);
    int reader = ::open((folder.path() / c.file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The lock belongs to the open descriptor and lasts until it is closed, after the run. LOCK_NB
    // makes a lock that is already taken a failure instead of a wait.
    ASSERT_EQ(::flock(reader, c.lock | LOCK_NB), 0);
    Outcome run = RunFragbok(folder);
    ::close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(WholeNewPage(folder.Read("stats.htm")));
  }
}

// ---- Outputs that are one file, or the program's own standard error -------------

TEST(OutputFiles, OutputsThatAreOneFileAreRefusedAndNothingIsWritten) {
  const std::string same_as = "Path/File access error, the same file as ";
  struct Case {
    const char* what;
    std::function<void(const TempFolder&)> setup;
    // Names the refused output first, then the file it matches. Between page and error log it is
    // stats.htm that is refused, even when fbkerr.log is the link.
    std::string message;
  };
  auto link = [](const char* name, const char* target) {
    return [=](const TempFolder& folder) {
      // create_symlink fails on a name that exists, and the test has written both outputs before
      // the setup runs.
      std::filesystem::remove(folder.path() / name);
      std::filesystem::create_symlink(target, folder.path() / name);
    };
  };
  const Case cases[] = {
      {"stats.htm a link to fbkerr.log", link("stats.htm", "fbkerr.log"),
       "fragbok: stats.htm: " + same_as + "fbkerr.log\n"},
      {"fbkerr.log a link to stats.htm", link("fbkerr.log", "stats.htm"),
       "fragbok: stats.htm: " + same_as + "fbkerr.log\n"},
      {"stats.htm a hard link of fbkerr.log",
       [](const TempFolder& folder) {
         std::filesystem::remove(folder.path() / "stats.htm");
         std::filesystem::create_hard_link(folder.path() / "fbkerr.log",
                                           folder.path() / "stats.htm");
       },
       "fragbok: stats.htm: " + same_as + "fbkerr.log\n"},
      {"stats.htm a link to fragbok.cfg", link("stats.htm", "fragbok.cfg"),
       "fragbok: stats.htm: " + same_as + "fragbok.cfg\n"},
      {"fbkerr.log a link to fragbok.cfg", link("fbkerr.log", "fragbok.cfg"),
       "fragbok: fbkerr.log: " + same_as + "fragbok.cfg\n"},
      {"fbkerr.log a link to fragbok.cfg, no page",
       [=](const TempFolder& folder) {
         std::filesystem::remove(folder.path() / "stats.htm");
         link("fbkerr.log", "fragbok.cfg")(folder);
       },
       "fragbok: fbkerr.log: " + same_as + "fragbok.cfg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), SmallLog());
    folder.Write("fbkerr.log", kOldRecords);
    folder.Write("stats.htm", kOldPage);
    c.setup(folder);
    const std::set<std::string> entries = Entries(folder.path());
    // Read after the setup and through its links: with stats.htm linked to fbkerr.log, both
    // strings are kOldRecords, not the old page.
    std::string records = folder.Read("fbkerr.log"), page = folder.Read("stats.htm");
    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(folder.Read("fragbok.cfg"), kConfig);
    EXPECT_EQ(folder.Read("fbkerr.log"), records);
    EXPECT_EQ(folder.Read("stats.htm"), page);
    EXPECT_EQ(Entries(folder.path()), entries);
  }
}

// Both links lead to one and the same device, yet the run must not refuse them as two outputs in
// one file, for the null device keeps nothing that could be mixed or lost.
TEST(OutputFiles, BothOutputsSentToTheNullDeviceAreWrittenThere) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  folder.Write(TodaysLog(0), SmallLog());
  std::filesystem::create_symlink("/dev/null", folder.path() / "fbkerr.log");
  std::filesystem::create_symlink("/dev/null", folder.path() / "stats.htm");
  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST(OutputFiles, AnOutputLedToTheProgramsStandardErrorIsNotCut) {
  // The operator keeps the messages of every run: `fragbok 2>>messages`.
  struct Case {
    const char* what;
    const char* output;
    const char* target;
  };
  const Case cases[] = {
      {"fbkerr.log -> /dev/stderr", "fbkerr.log", "/dev/stderr"},
      {"fbkerr.log -> /proc/self/fd/2", "fbkerr.log", "/proc/self/fd/2"},
      {"stats.htm -> /dev/stderr", "stats.htm", "/dev/stderr"},
  };
  const std::string earlier = "an earlier run's messages\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    TempFolder messages_folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), SmallLog());
    std::filesystem::create_symlink(c.target, folder.path() / c.output);
    messages_folder.Write("messages", earlier);
    Spawn how;
    // Opened for appending, as the shell's 2>> does, so that what the run writes lands after the
    // earlier text.
    how.error = ::open((messages_folder.path() / "messages").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(how.error, 0);
    Outcome run = RunFragbok(folder, how);
    ::close(how.error);
    EXPECT_EQ(run.status, 0);
    std::string messages = messages_folder.Read("messages");
    EXPECT_TRUE(messages.starts_with(earlier)) << messages.substr(0, 200);
    // Made a std::string so that the characters are compared; two plain char pointers would be
    // compared by address.
    if (c.output == std::string("fbkerr.log")) {
      EXPECT_EQ(messages, earlier + "Output Log Started!\r\n");
      EXPECT_TRUE(WholeNewPage(folder.Read("stats.htm")));
    } else {
      // Cutting off the earlier text leaves what this run wrote, which must be the whole page and
      // nothing else before or after it.
      EXPECT_TRUE(WholeNewPage(messages.substr(earlier.size()))) << messages.substr(0, 200);
      EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n");
    }
  }
}

}  // namespace
}  // namespace fragbok::testing
