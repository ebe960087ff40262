// The real program under the faults a game server's log folder meets: a full
// disk, a log name that is a folder, a broken fragbok.cfg, logs of garbage,
// more players than the table holds, and player names full of terminal
// escapes. Each run gets its own folder, its standard input from /dev/null.

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/number_text.h"
#include "child_process.h"
#include "platform/files.h"
#include "shared_folders.h"
#include "terminal_harness.h"
#include "test_support.h"

namespace fragbok::testing {
namespace {

// Runs long enough over two days that a run across midnight still reads the
// logs named for the day the test started.
const std::string kConfig = Lines({"DaysToLog 2", "EOF"});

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

std::string UnknownRecord(const std::string& log, int line_number, const std::string& line) {
  return log + " - Unknown Entry At Line  " + std::to_string(line_number) + "\r\n***" + line +
         "***\r\n";
}

// The longest log line that is classified; a longer one is recorded cut to it.
constexpr size_t kLongestLine = size_t{1} << 20;

std::string CorruptedRecord(const std::string& log, const std::string& line) {
  return log + "   corrupted log entry (" + line + ") ignored\r\n";
}

// Row `row` (1..25) of a plain screen dump.
std::string DumpRow(const std::string& dump, int row) {
  size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = dump.find('\n', start);
    if (start == std::string::npos) return "<no row>";
    ++start;
  }
  return dump.substr(start, dump.find('\n', start) - start);
}

// What the crash line shows of a log line: every byte that is not printable
// ASCII as "?".
std::string Shown(const std::string& line) {
  std::string shown;
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    shown += byte >= 32 && byte < 127 ? c : '?';
  }
  return shown;
}

// The page without its "Last Updated" line, which carries the time of writing:
// two runs compared may fall in different seconds.
std::string PageWithoutTime(std::string page) {
  size_t at = page.find("Last Updated : ");
  if (at != std::string::npos) page.erase(at, page.find("\r\n", at) + 2 - at);
  return page;
}

void Link(const TempFolder& folder, const std::string& name, const char* target) {
  std::filesystem::create_symlink(target, folder.path() / name);
}

// ---- A full disk ----------------------------------------------------------

TEST(FullDiskFault, PageOnFullDiskIsACrashStopAndKeepsEveryRecord) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::string log = TodaysLog(0);
  std::string stray = LogLine("nobody knows this line");
  folder.Write(log, Lines({Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"),
                           Kill("Alf", 2, "Bea", 3), stray, kClosed}));
  Link(folder, "stats.htm", "/dev/full");

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 1);
  // The record written before the page failed stays, then the crash record
  // quotes the last line read.
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n" + UnknownRecord(log, 4, stray) +
                                           "PROGRAM CRASH :" + kClosed + "   ERR CODE 61 \r\n");
  // The report stage had shown its finish lines and its empty row: the crash
  // line stands at the cursor, row 20.
  EXPECT_EQ(DumpRow(run.out, 17), "FINISHED LOG ANALYSIS");
  EXPECT_TRUE(DumpRow(run.out, 20).starts_with("PROGRAM CRASH :" + kClosed + "   ERR CODE 61 "))
      << run.out;
  EXPECT_EQ(run.out.find("Press T to end"), std::string::npos);
  EXPECT_NE(run.err.find("Disk full"), std::string::npos) << run.err;
}

TEST(FullDiskFault, ErrorLogOnFullDiskEndsAtOnceWithItsMessage) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  folder.Write(TodaysLog(0), Lines({Join("Alf", 2, "CT"), kClosed}));
  Link(folder, "fbkerr.log", "/dev/full");

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "fragbok: fbkerr.log: Disk full\n");
  // The start record failed; no page was made.
  EXPECT_EQ(folder.Read("stats.htm"), "<absent>");
}

TEST(FullDiskFault, ErrorLogFillingUpMidRunKeepsEveryRecordBeforeTheFault) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::string log = TodaysLog(0);
  std::vector<std::string> lines;
  std::string expected = "Output Log Started!\r\n";
  for (int i = 1; i <= 40; ++i) {
    lines.push_back(LogLine("stray line number " + std::to_string(i)));
    expected += UnknownRecord(log, i, lines.back());
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  // Players after the fault: a run that went on to its report would write a page.
  text += Lines({Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"), Kill("Alf", 2, "Bea", 3)});
  folder.Write(log, text);
  constexpr long kRoom = 1000;
  ASSERT_GT(expected.size(), static_cast<size_t>(kRoom));

  Spawn how;
  how.file_size_limit = kRoom;
  Outcome run = RunFragbok(folder, how);
  EXPECT_EQ(run.status, 1);
  // Every record is handed over as it is written: the file holds all that
  // fitted, the records before the fault whole.
  EXPECT_EQ(folder.Read("fbkerr.log"), expected.substr(0, kRoom));
  EXPECT_TRUE(run.err.starts_with("fragbok: fbkerr.log: ")) << run.err;
  // The fault was met at the record that failed, not when the file was closed.
  EXPECT_EQ(folder.Read("stats.htm"), "<absent>");
}

TEST(FullDiskFault, FileSizeLimitIsMetAsAFullDisk) {
  // Under a limit on the size of the files it writes (ulimit -f), the page
  // fails as on a full disk: the crash stop with code 61, its record and
  // its notice, instead of the end of the process without a word.
  auto write_folder = [](const TempFolder& folder) {
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), Lines({Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"),
                                      Kill("Alf", 2, "Bea", 3), kClosed}));
  };
  TempFolder whole_run;
  write_folder(whole_run);
  ASSERT_EQ(RunFragbok(whole_run).status, 0);
  const std::string page = whole_run.Read("stats.htm");
  constexpr long kRoom = 1000;
  ASSERT_GT(page.size(), static_cast<size_t>(kRoom));

  TempFolder full_disk;
  write_folder(full_disk);
  Link(full_disk, "stats.htm", "/dev/full");
  Outcome on_full_disk = RunFragbok(full_disk);

  TempFolder limited;
  write_folder(limited);
  const std::string old_page = "last run's page\r\n";
  limited.Write("stats.htm", old_page);
  Spawn how;
  how.file_size_limit = kRoom;
  Outcome run = RunFragbok(limited, how);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(limited.Read("fbkerr.log"),
            "Output Log Started!\r\nPROGRAM CRASH :" + kClosed + "   ERR CODE 61 \r\n");
  // The new page did not fit: the last good one stays, and nothing beside it.
  EXPECT_EQ(limited.Read("stats.htm"), old_page);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(limited.path()),
                          std::filesystem::directory_iterator()),
            4)
      << "fragbok.cfg, the log, fbkerr.log and stats.htm";
  EXPECT_NE(run.err.find("Disk full"), std::string::npos) << run.err;
  // Screen, records and notice as on a full disk.
  EXPECT_EQ(run.status, on_full_disk.status);
  EXPECT_EQ(run.out, on_full_disk.out);
  EXPECT_EQ(run.err, on_full_disk.err);
  EXPECT_EQ(limited.Read("fbkerr.log"), full_disk.Read("fbkerr.log"));
}

// ---- Output that nobody reads ---------------------------------------------

TEST(UnreadOutputFault, ReaderGoneChangesNeitherTheStatusNorAnyFile) {
  // A pipe into a command that has already ended (`fragbok | head -0`, a
  // cron mailer gone): the screen dump or the stop notice is lost, nothing else.
  struct Case {
    const char* what;
    bool crash;  // the next log is a folder: the crash stop, with its notice
    std::vector<int> unread;
  };
  const Case cases[] = {
      {"screen of a whole run", false, {1}},
      {"screen and notice of a whole run", false, {1, 2}},
      {"screen of a crash stop", true, {1}},
      {"notice of a crash stop", true, {2}},
      {"screen and notice of a crash stop", true, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto write_folder = [&](const TempFolder& folder) {
      folder.Write("fragbok.cfg", kConfig);
      folder.Write(TodaysLog(0), Lines({Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"),
                                        Kill("Alf", 2, "Bea", 3), LogLine("stray"), kClosed}));
      if (c.crash) std::filesystem::create_directory(folder.path() / TodaysLog(1));
    };
    TempFolder read, unread;
    write_folder(read);
    write_folder(unread);
    Outcome expected = RunFragbok(read);
    ASSERT_EQ(expected.status, c.crash ? 1 : 0);
    Spawn how;
    how.unread = c.unread;
    Outcome run = RunFragbok(unread, how);
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(unread.Read("fbkerr.log"), read.Read("fbkerr.log"));
    // The two runs may write their pages in different seconds.
    EXPECT_EQ(PageWithoutTime(unread.Read("stats.htm")), PageWithoutTime(read.Read("stats.htm")));
  }
}

// ---- A log name that is a folder ------------------------------------------

TEST(LogFolderFault, CrashRecordWithCode75QuotesTheLastLineActuallyRead) {
  struct Case {
    const char* what;
    bool earlier_log;  // a readable log 000 before the folder 001
    int crash_row;     // where the cursor stood: after the date, or after a log
  };
  const Case cases[] = {
      {"the first log of the walk", false, 6},
      {"after a log that was read", true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    std::string last_line;
    if (c.earlier_log) {
      last_line = Join("Alf", 2, "CT");
      folder.Write(TodaysLog(0), Lines({last_line}));
      std::filesystem::create_directory(folder.path() / TodaysLog(1));
    } else {
      std::filesystem::create_directory(folder.path() / TodaysLog(0));
    }
    // Never read: the run stops at the folder.
    folder.Write(TodaysLog(c.earlier_log ? 2 : 1), Lines({Join("Bea", 3, "TERRORIST"), kClosed}));

    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 1);
    std::string expected = "Output Log Started!\r\n";
    if (c.earlier_log) expected += TodaysLog(0) + " was only a partial log\r\n";
    expected += "PROGRAM CRASH :" + last_line + "   ERR CODE 75 \r\n";
    EXPECT_EQ(folder.Read("fbkerr.log"), expected);
    EXPECT_EQ(folder.Read("stats.htm"), "<absent>");
    std::string crash = "PROGRAM CRASH :" + last_line + "   ERR CODE 75 ";
    EXPECT_TRUE(DumpRow(run.out, c.crash_row).starts_with(crash.substr(0, 80))) << run.out;
    // The Current Log field still names the log before the folder, or nothing.
    std::string current = DumpRow(run.out, 8);
    EXPECT_EQ(current.find(TodaysLog(1)), std::string::npos);
    EXPECT_EQ(current.find(TodaysLog(0)) != std::string::npos, c.earlier_log) << current;
    const std::string frame = "\xe2\x94\x82";
    size_t field = current.find(frame, frame.size());
    ASSERT_NE(field, std::string::npos) << current;
    std::string shown = c.earlier_log ? TodaysLog(0) : "";
    EXPECT_EQ(current.substr(field + frame.size(), 12),
              shown + std::string(12 - shown.size(), ' '));
    EXPECT_EQ(run.out.find("Press T to end"), std::string::npos);
    // The stop notice names the folder that stands where a log should be.
    EXPECT_EQ(run.err, "fragbok: " + TodaysLog(c.earlier_log ? 1 : 0) +
                           ": Path/File access error (code 75)\n");
  }
}

// A kernel file that opens as a regular file with a size and fails every read
// with an I/O error: the power setting of a device that has none. Empty when
// this system shows no such file.
std::string FileWhoseReadsFail() {
  std::error_code error;
  for (const auto& bus : std::filesystem::directory_iterator("/sys/bus", error)) {
    std::error_code inner;
    for (const auto& device : std::filesystem::directory_iterator(bus.path() / "devices", inner)) {
      std::string path = (device.path() / "power" / "autosuspend_delay_ms").string();
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat info;
      char byte;
      bool fails =
          ::fstat(fd, &info) == 0 && info.st_size > 0 && ::read(fd, &byte, 1) < 0 && errno == EIO;
      ::close(fd);
      if (fails) return path;
    }
  }
  return "";
}

TEST(LogFolderFault, ReadErrorIsACrashStopNotTheEndOfTheLog) {
  // A log that opens but cannot be read. A log is read only up to the size
  // it had when it was opened, so the file must show a size.
  const std::string failing = FileWhoseReadsFail();
  if (failing.empty()) GTEST_SKIP() << "no file of /sys fails its reads on this system";
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::string last_line = Join("Alf", 2, "CT");
  folder.Write(TodaysLog(0), Lines({last_line}));
  Link(folder, TodaysLog(1), failing.c_str());

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 1);
  // No partial-log record for the log that failed: a read error is no end.
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\n" + TodaysLog(0) +
                " was only a partial log\r\nPROGRAM CRASH :" + last_line + "   ERR CODE 57 \r\n");
  // The log had opened and was shown; the crash line follows the Current Log row.
  EXPECT_NE(DumpRow(run.out, 8).find(TodaysLog(1)), std::string::npos) << run.out;
  EXPECT_TRUE(DumpRow(run.out, 9).starts_with("PROGRAM CRASH :" + last_line)) << run.out;
  EXPECT_EQ(folder.Read("stats.htm"), "<absent>");
  EXPECT_EQ(run.err, "fragbok: " + TodaysLog(1) + ": Device I/O error (code 57)\n");
}

TEST(LogFolderFault, CrashLineTellsAFailedReadFromAFailedOpen) {
  // The crash line's second number says where the failure arose: a log that
  // could not be opened, or one that opened and then failed to be read.
  const std::string failing = FileWhoseReadsFail();
  if (failing.empty()) GTEST_SKIP() << "no file of /sys fails its reads on this system";
  struct Case {
    const char* what;
    bool read_fails;  // else the log's name is a folder
    int code;
    int where;
  };
  const Case cases[] = {
      {"a log that cannot be opened", false, kPathFileAccessError, kAtLogOpen},
      {"a log that opens and cannot be read", true, kDeviceIoError, kAtLineRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    if (c.read_fails) {
      Link(folder, TodaysLog(0), failing.c_str());
    } else {
      std::filesystem::create_directory(folder.path() / TodaysLog(0));
    }

    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 1);
    std::string crash =
        "PROGRAM CRASH :   ERR CODE" + NumberText(int64_t{c.code}) + NumberText(int64_t{c.where});
    // After the date row, or after the Current Log row of the log that
    // opened; the frame's right edge stays in column 80.
    EXPECT_EQ(DumpRow(run.out, c.read_fails ? 9 : 6),
              crash + std::string(79 - crash.size(), ' ') + "\xe2\x94\x82")
        << run.out;
  }
}

TEST(LogFolderFault, OutputFileThatIsAFolder) {
  struct Case {
    const char* name;
    std::string message;  // standard error
  };
  const Case cases[] = {
      // Nothing can be recorded: the run ends at once with the message.
      {"fbkerr.log", "fragbok: fbkerr.log: Path/File access error\n"},
      // stats.htm is refused before fbkerr.log is touched.
      {"stats.htm", "fragbok: stats.htm: Path/File access error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write(TodaysLog(0), Lines({Join("Alf", 2, "CT"), kClosed}));
    std::filesystem::create_directory(folder.path() / c.name);
    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    // Neither file is made or cut when the other is refused.
    EXPECT_FALSE(folder.Exists(c.name == std::string("stats.htm") ? "fbkerr.log" : "stats.htm"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / c.name));
  }
}

// ---- A folder the game server's own account can write ----------------------

// Operators run the program from root's cron in a folder that the game
// server's account writes. These runs put that account's links, pipes and
// hard links where the program's files are.

// AddressSanitizer reserves more address space than any limit a run is
// given, and its runtime opens files of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr char kOldRecords[] = "last run's records\r\n";
constexpr char kOldPage[] = "last run's page\r\n";
const std::string kCrash75 = "Output Log Started!\r\nPROGRAM CRASH :   ERR CODE 75 \r\n";

// The game server's account, made when it is missing; nothing when it cannot be.
std::optional<uid_t> ServerAccount() {
  constexpr char kName[] = "fragbok-server";
  if (passwd* user = ::getpwnam(kName)) return user->pw_uid;
  std::string add = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                    kName + " >/dev/null 2>&1";
  if (std::system(add.c_str()) != 0) return std::nullopt;
  if (passwd* user = ::getpwnam(kName)) return user->pw_uid;
  return std::nullopt;
}

// `name` in the folder as a link to `target` that belongs to `owner`.
void LinkOf(const TempFolder& folder, const std::string& name, const std::string& target,
            uid_t owner) {
  std::filesystem::create_symlink(target, folder.path() / name);
  ASSERT_EQ(::lchown((folder.path() / name).c_str(), owner, static_cast<gid_t>(-1)), 0);
}

// The same name as the server on a case-sensitive system may write it.
std::string UpperCase(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The folder's two outputs as a run found them, unless `name` stands there.
void PutOldOutputs(const TempFolder& folder, const std::string& name) {
  if (name != "fbkerr.log") folder.Write("fbkerr.log", kOldRecords);
  if (name != "stats.htm") folder.Write("stats.htm", kOldPage);
}

struct RefusedCase {
  const char* what;
  std::string name;  // where the link, pipe or device stands
  int status;
  std::string errors;   // fbkerr.log afterwards, unless it is `name`
  std::string page;     // stats.htm afterwards, unless it is `name`
  std::string message;  // standard error
};

void ExpectRefused(const TempFolder& folder, const RefusedCase& c, const Outcome& run) {
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.message);
  if (c.name != "fbkerr.log") {
    EXPECT_EQ(folder.Read("fbkerr.log"), c.errors);
  }
  if (c.name != "stats.htm") {
    EXPECT_EQ(folder.Read("stats.htm"), c.page);
  }
}

// The refusals for each file of the folder, with `why` after its name.
std::vector<RefusedCase> RefusalsOfEachFile(const std::string& why) {
  std::string log = TodaysLog(0);
  return {
      {"fragbok.cfg: a start-up failure, no file touched", "fragbok.cfg", 2, kOldRecords, kOldPage,
       "fragbok: fragbok.cfg: " + why + "\n"},
      {"fbkerr.log: nothing written, the page left as it was", "fbkerr.log", 1, "", kOldPage,
       "fragbok: fbkerr.log: " + why + "\n"},
      {"stats.htm: nothing written, the error log left as it was", "stats.htm", 1, kOldRecords, "",
       "fragbok: stats.htm: " + why + "\n"},
      // The crash stop leaves the last good page as it was.
      {"a log: the crash stop", log, 1, kCrash75, kOldPage,
       "fragbok: " + log + ": " + why + " (code 75)\n"},
      {"a log in the other letter case: the crash stop under the built name", UpperCase(log), 1,
       kCrash75, kOldPage, "fragbok: " + log + ": " + why + " (code 75)\n"},
  };
}

TEST(SharedFolderFault, LinksOfTheServerAccountAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another account can be made only as root";
  std::optional<uid_t> account = ServerAccount();
  if (!account) GTEST_SKIP() << "no second account could be made (useradd failed)";
  // A root-only file that the account wants read, cut or written.
  TempFolder secrets;
  const std::string secret = Lines({"root's own line"});
  secrets.Write("secret", secret);
  ASSERT_EQ(::chmod((secrets.path() / "secret").c_str(), 0600), 0);
  const std::string target = (secrets.path() / "secret").string();

  std::vector<RefusedCase> cases = RefusalsOfEachFile(kLinkNotFollowed);
  cases.push_back({"stats.htm: root's own link to the account's link", "stats.htm", 1, kOldRecords,
                   "", std::string("fragbok: stats.htm: ") + kLinkNotFollowed + "\n"});
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.name != "fragbok.cfg") folder.Write("fragbok.cfg", kConfig);
    PutOldOutputs(folder, c.name);
    if (c.what == std::string("stats.htm: root's own link to the account's link")) {
      LinkOf(folder, "relay", target, *account);
      LinkOf(folder, c.name, "relay", 0);
    } else {
      LinkOf(folder, c.name, target, *account);
    }
    Outcome run = RunFragbok(folder);
    ExpectRefused(folder, c, run);
    EXPECT_EQ(secrets.Read("secret"), secret);
    EXPECT_EQ(run.out.find("root's own line"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / c.name));
  }
}

TEST(SharedFolderFault, LinksOfRootOrTheRunningUserAreFollowed) {
  // The operator sends the page into the web root and the error log away;
  // the folder's logs may be links to where the server keeps them.
  uid_t self = ::geteuid();
  // Root follows its links only through folders that nobody else can change.
  std::optional<std::filesystem::path> base = RootsOwnBase();
  if (!base) GTEST_SKIP() << "no folder that only root can change was found for the logs";
  TempFolder elsewhere(*base);
  std::string log = TodaysLog(0);
  elsewhere.Write(log, Lines({Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"),
                              Kill("Alf", 2, "Bea", 3), kClosed}));
  // A log handed in on standard input: /dev/stdin leads through a link of
  // the process table to the descriptor, whose target is no name to open.
  elsewhere.Write("piped.log", Lines({Join("Cid", 4, "CT"), kClosed}));
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::filesystem::create_directory(folder.path() / "web");
  LinkOf(folder, "stats.htm", "web/stats.htm", self);
  LinkOf(folder, "fbkerr.log", "/dev/null", self);
  LinkOf(folder, log, (elsewhere.path() / log).string(), self);
  LinkOf(folder, TodaysLog(1), "/dev/stdin", self);

  Spawn how;
  how.input = ::open((elsewhere.path() / "piped.log").c_str(), O_RDONLY);
  ASSERT_GE(how.input, 0);
  // Its name gone, only the descriptor leads to it.
  std::filesystem::remove(elsewhere.path() / "piped.log");
  Outcome run = RunFragbok(folder, how);
  ::close(how.input);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string page = folder.Read("web/stats.htm");
  EXPECT_NE(page.find("Alf"), std::string::npos);
  EXPECT_NE(page.find("Cid"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</HTML>\r\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "stats.htm"));
}

TEST(SharedFolderFault, NamesThatAreNoRegularFileAreNeverWaitedOn) {
  // A named pipe would hold the run for ever in its open; /dev/zero never
  // ends; a socket cannot be read.
  std::vector<RefusedCase> cases = RefusalsOfEachFile(kNotARegularFile);
  std::string log = TodaysLog(0);
  std::string notice = "fragbok: " + log + ": " + kNotARegularFile + " (code 75)\n";
  struct Other {
    RefusedCase refused;
    const char* link_to;  // a device the folder's own link leads to, or a socket
  };
  const Other others[] = {
      {{"fragbok.cfg that is /dev/zero", "fragbok.cfg", 2, kOldRecords, kOldPage,
        std::string("fragbok: fragbok.cfg: ") + kNotARegularFile + "\n"},
       "/dev/zero"},
      // Only the two outputs may be a device.
      {{"a log that is /dev/zero", log, 1, kCrash75, kOldPage, notice}, "/dev/zero"},
      {{"a log that is a socket", log, 1, kCrash75, kOldPage, notice}, nullptr},
  };
  Spawn how;
  how.deadline = std::chrono::seconds(20);
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.name != "fragbok.cfg") folder.Write("fragbok.cfg", kConfig);
    PutOldOutputs(folder, c.name);
    ASSERT_EQ(::mkfifo((folder.path() / c.name).c_str(), 0644), 0);
    Outcome run = RunFragbok(folder, how);
    ExpectRefused(folder, c, run);
  }
  for (const Other& other : others) {
    const RefusedCase& c = other.refused;
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.name != "fragbok.cfg") folder.Write("fragbok.cfg", kConfig);
    PutOldOutputs(folder, c.name);
    int socket = -1;
    if (other.link_to != nullptr) {
      LinkOf(folder, c.name, other.link_to, ::geteuid());
    } else {
      socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::string path = (folder.path() / c.name).string();
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Were /dev/zero read, the run would grow until the deadline.
    Spawn bounded = how;
    if (!kAddressSanitizer) bounded.memory_limit = 2L << 30;
    Outcome run = RunFragbok(folder, bounded);
    ExpectRefused(folder, c, run);
    if (socket >= 0) ::close(socket);
  }
}

TEST(SharedFolderFault, LogThatIsTheRunsOwnOutputIsRefused) {
  // Read back, its own records would grow fbkerr.log until the disk is full.
  struct Case {
    const char* what;
    std::string own;  // the output the log leads to
    bool hard_link;
  };
  const Case cases[] = {
      {"a link to fbkerr.log", "fbkerr.log", false},
      {"a link to stats.htm", "stats.htm", false},
      {"a hard link of fbkerr.log", "fbkerr.log", true},
  };
  Spawn how;
  how.file_size_limit = 1 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    folder.Write("stats.htm", kOldPage);
    std::string log = TodaysLog(0);
    if (c.hard_link) {
      folder.Write(c.own, kOldRecords);
      std::filesystem::create_hard_link(folder.path() / c.own, folder.path() / log);
    } else {
      std::filesystem::create_symlink(c.own, folder.path() / log);
    }
    Outcome run = RunFragbok(folder, how);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.Read("fbkerr.log"), kCrash75);
    EXPECT_EQ(folder.Read("stats.htm"), kOldPage);
    EXPECT_EQ(run.err, "fragbok: " + log + ": Path/File access error, the same file as " + c.own +
                           " (code 75)\n");
  }
}

TEST(SharedFolderFault, OneRunPerFolder) {
  // The first run's error log goes to a terminal that nobody reads: once its
  // buffer is full the run waits in a write, holding the folder, until the
  // test reads it.
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::vector<std::string> lines = {Join("Alf", 2, "CT"), Join("Bea", 3, "TERRORIST"),
                                    Kill("Alf", 2, "Bea", 3)};
  for (int i = 0; i < 5000; ++i)
    lines.push_back(LogLine("a line nobody knows " + std::to_string(i)));
  std::string log;
  for (const std::string& line : lines) log += line + "\r\n";
  folder.Write(TodaysLog(0), log + kClosed + "\r\n");
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  std::filesystem::create_symlink(::ptsname(terminal), folder.path() / "fbkerr.log");
  folder.Write("stats.htm", kOldPage);

  Started first = StartFragbok(folder);
  ASSERT_GT(first.pid, 0);
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool locked = false;
  // The error log is a device, whose lock every folder would share: the
  // folder is held by its page.
  while (!(locked = IsLockedForWriting(folder.path() / "stats.htm")) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!locked) {
    ::kill(first.pid, SIGKILL);
    ::waitpid(first.pid, nullptr, 0);
    FAIL() << "the first run never held a lock on its folder";
  }
  std::string page = folder.Read("stats.htm");

  Outcome second = RunFragbok(folder);
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "fragbok: fragbok.cfg: another run is using this folder\n");
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(folder.Read("stats.htm"), page);

  std::string records;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t got; (got = ::read(terminal, chunk, sizeof chunk)) > 0;) {
      records.append(chunk, static_cast<size_t>(got));
    }
  });
  Outcome done = FinishFragbok(first);
  reader.join();
  ::close(terminal);
  EXPECT_EQ(done.status, 0) << done.err;
  // The terminal turns each line end into CR CR LF; the records are all there.
  EXPECT_TRUE(records.starts_with("Output Log Started!\r")) << records.substr(0, 100);
  EXPECT_NE(records.find("***" + lines.back() + "***"), std::string::npos);
  std::string finished = folder.Read("stats.htm");
  EXPECT_TRUE(finished.starts_with("<HTML>"));
  EXPECT_TRUE(finished.ends_with("</HTML>\r\n"));
  EXPECT_EQ(finished.find("</HTML>"), finished.size() - 9) << "one page, one footer";
  EXPECT_NE(finished.find("Alf"), std::string::npos);
}

TEST(SharedFolderFault, RunAtItsClosingWaitLetsTheNextOneIn) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  folder.Write(TodaysLog(0), Lines({Join("Alf", 2, "CT"), kClosed}));
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  Spawn waiting;
  waiting.input = keys[0];
  Started first = StartFragbok(folder, waiting);
  ::close(keys[0]);
  // The final screen goes out just before the wait for T.
  pollfd screen{first.out, POLLIN, 0};
  ASSERT_EQ(::poll(&screen, 1, 60000), 1);

  Outcome next = RunFragbok(folder);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "");
  ASSERT_EQ(::write(keys[1], "t", 1), 1);
  ::close(keys[1]);
  EXPECT_EQ(FinishFragbok(first).status, 0);
}

TEST(SharedFolderFault, EveryNameOfTwoDaysRunsUnderALimitOf64Descriptors) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::time_t now = std::time(nullptr) - 24 * 3600;
  std::tm yesterday{};
  localtime_r(&now, &yesterday);
  for (int n = 0; n <= 300; ++n) {
    std::string killer = "P" + std::to_string(n % 17), victim = "Q" + std::to_string(n % 5);
    std::string log = Lines(
        {Join(killer, 2, "CT"), Join(victim, 3, "TERRORIST"), Kill(killer, 2, victim, 3), kClosed});
    folder.Write(TodaysLog(n), log);
    char name[16];
    std::snprintf(name, sizeof name, "l%02d%02d%03d.log", yesterday.tm_mon + 1, yesterday.tm_mday,
                  n);
    folder.Write(name, log);
  }
  Outcome free_run = RunFragbok(folder);
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  std::string page = folder.Read("stats.htm");
  std::string errors = folder.Read("fbkerr.log");

  Spawn limited;
  limited.open_files_limit = 64;
  Outcome run = RunFragbok(folder, limited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(PageWithoutTime(folder.Read("stats.htm")), PageWithoutTime(page));
  EXPECT_EQ(folder.Read("fbkerr.log"), errors);
}

// The logs opened ahead on a machine of several processors must not make a
// run fail under a limit of descriptors that a run on one processor fits.
TEST(SharedFolderFault, ALimitOfDescriptorsThatOneProcessorFitsFitsThemAll) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  if (cpus.size() < 3) GTEST_SKIP() << "needs three processors, has " << cpus.size();
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  for (int n = 0; n < 40; n += 3) {
    folder.Write(TodaysLog(n),
                 Lines({Join("P" + std::to_string(n), 2, "CT"), Join("Q", 3, "TERRORIST"),
                        Kill("P" + std::to_string(n), 2, "Q", 3), kClosed}));
  }
  // The child takes the processors of the thread that starts it.
  auto run_on = [&](size_t processors, long limit) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < processors; ++i) CPU_SET(cpus[i], &set);
    EXPECT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    Spawn how;
    how.open_files_limit = limit;
    Outcome run = RunFragbok(folder, how);
    ::sched_setaffinity(0, sizeof allowed, &allowed);
    return run;
  };
  // A page there already takes descriptors of its own: every run below finds one.
  ASSERT_EQ(RunFragbok(folder).status, 0);
  long fits = 0;
  for (long limit = 4; limit <= 16 && fits == 0; ++limit) {
    if (run_on(1, limit).status == 0) fits = limit;
  }
  ASSERT_NE(fits, 0) << "no run on one processor fitted 16 descriptors";
  const std::string page = PageWithoutTime(folder.Read("stats.htm"));
  const std::string errors = folder.Read("fbkerr.log");
  for (size_t processors : {size_t{2}, cpus.size()}) {
    SCOPED_TRACE(::testing::Message() << processors << " processors, " << fits << " descriptors");
    for (int attempt = 0; attempt < 5; ++attempt) {
      Outcome run = run_on(processors, fits);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(PageWithoutTime(folder.Read("stats.htm")), page);
      EXPECT_EQ(folder.Read("fbkerr.log"), errors);
    }
  }
}

TEST(SharedFolderFault, TooFewDescriptorsForALogIsACrashStopThatSaysSo) {
  // Standard input, output and error, fbkerr.log and the folder that is to
  // hold the new page leave no descriptor for the walk's first name.
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  Spawn how;
  how.open_files_limit = 5;
  Outcome run = RunFragbok(folder, how);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(folder.Read("fbkerr.log"), kCrash75);
  EXPECT_TRUE(std::regex_match(
      run.err, std::regex("fragbok: l[0-9]{7}\\.log: Too many open files \\(code 75\\)\n")))
      << run.err;
}

TEST(SharedFolderFault, WhatFollowsTheEofLineIsNeverRead) {
  // 300 MB after the EOF line (a sparse file: it costs no disk) must cost
  // the run no memory.
  constexpr off_t kTail = 300L << 20;
  long peak[2] = {0, 0};
  for (int tail : {0, 1}) {
    SCOPED_TRACE(tail ? "with the tail" : "without it");
    TempFolder folder;
    folder.Write("fragbok.cfg", Lines({"DaysToLog 1", "EOF"}));
    if (tail) {
      ASSERT_EQ(::truncate((folder.path() / "fragbok.cfg").c_str(), kTail), 0);
    }
    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.Read("fbkerr.log"),
              "Output Log Started!\r\nFragbok found no stats to process\r\n");
    peak[tail] = run.peak_memory_kib;
  }
  EXPECT_LT(peak[1], peak[0] + 32 * 1024)
      << "peak memory in KiB: " << peak[0] << " and " << peak[1];
}

TEST(ClosedStreamFault, StreamsClosedAtStartKeepTheScreenOutOfTheErrorLog) {
  // Started without standard output or error, the files the run opens would
  // take their numbers; the screen dump and the stop notice must not end up
  // in fbkerr.log.
  struct Case {
    const char* what;
    std::vector<int> closed;
  };
  const Case cases[] = {{"input", {0}}, {"output", {1}}, {"error", {2}}, {"all three", {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    std::string last_line = Join("Alf", 2, "CT");
    folder.Write(TodaysLog(0), Lines({last_line}));
    std::filesystem::create_directory(folder.path() / TodaysLog(1));
    Spawn how;
    how.closed = c.closed;
    Outcome run = RunFragbok(folder, how);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.Read("fbkerr.log"),
              "Output Log Started!\r\n" + TodaysLog(0) +
                  " was only a partial log\r\nPROGRAM CRASH :" + last_line + "   ERR CODE 75 \r\n");
    EXPECT_EQ(folder.Read("stats.htm"), "<absent>");
  }
}

// ---- fragbok.cfg that cannot be used ----------------------------------------

TEST(ConfigFault, StartUpFailureLeavesBothOutputFilesAsTheyWere) {
  struct Case {
    const char* what;
    int setup;  // 0 missing, 1 written, 2 a folder
    std::string config;
    std::string message;        // the start of the failure's line on standard error
    std::string warnings = "";  // the lines that follow it
  };
  const Case cases[] = {
      {"missing", 0, "", "fragbok: fragbok.cfg: File not found: no fragbok.cfg in "},
      {"without its end line", 1, Lines({"MaxPlayers 2000", "DaysToLog 2"}),
       std::string(testing::kNoEndLineMessage)},
      {"empty", 1, "", std::string(testing::kNoEndLineMessage)},
      {"the end line in lower case", 1, Lines({"DaysToLog 2", "eof"}),
       std::string(testing::kNoEndLineMessage),
       "fragbok: fragbok.cfg line 2: eof is not a key: letter case counts (EOF), so the line is "
       "ignored\n"},
      {"a folder", 2, "", "fragbok: fragbok.cfg: "},
  };
  // Outputs of an earlier run, with bytes no run would write.
  const std::string old_errors = "an earlier run's records\r\nstay\r\n";
  const std::string old_page = "<HTML>\r\nlast week's page, no closing tags";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (c.setup == 1) folder.Write("fragbok.cfg", c.config);
    if (c.setup == 2) std::filesystem::create_directory(folder.path() / "fragbok.cfg");
    folder.Write(TodaysLog(0), Lines({Join("Alf", 2, "CT"), kClosed}));
    folder.Write("fbkerr.log", old_errors);
    folder.Write("stats.htm", old_page);

    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    EXPECT_TRUE(run.err.ends_with(c.warnings)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
              1 + std::count(c.warnings.begin(), c.warnings.end(), '\n'))
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.Read("fbkerr.log"), old_errors);
    EXPECT_EQ(folder.Read("stats.htm"), old_page);
  }
}

// ---- Logs of garbage ----------------------------------------------------------

TEST(GarbageLogFault, RandomBytesRunToTheEnd) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::mt19937 random(20040523);
  std::string bytes;
  for (int i = 0; i < (1 << 18); ++i) bytes += static_cast<char>(random() & 0xff);
  // The same bytes again behind a time-stamp prefix, so that they reach the
  // event rules and not only the first skip tests.
  for (int i = 0; i < 2000; ++i) {
    std::string event;
    for (int j = static_cast<int>(random() % 120); j > 0; --j) {
      char c = static_cast<char>(random() & 0xff);
      event += c == '\r' || c == '\n' ? ' ' : c;
    }
    bytes += "\n" + LogLine(event);
  }
  folder.Write(TodaysLog(0), bytes);

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string errors = folder.Read("fbkerr.log");
  EXPECT_TRUE(errors.starts_with("Output Log Started!\r\n"));
  EXPECT_NE(errors.find(TodaysLog(0) + " was only a partial log\r\n"), std::string::npos);
  std::string page = folder.Read("stats.htm");
  EXPECT_TRUE(page.empty() || page.ends_with("</center>\r\n</BODY>\r\n</HTML>\r\n"));
  EXPECT_NE(run.out.find("Processing finished"), std::string::npos) << run.out;
}

TEST(GarbageLogFault, FiftyMegabyteLineIsOneCorruptedEntryQuotingItsFirstMebibyte) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::string line = LogLine(std::string(50 << 20, 'x'));
  folder.Write(TodaysLog(0), line);  // no line end at all

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string errors = folder.Read("fbkerr.log");
  std::string expected =
      "Output Log Started!\r\n" + CorruptedRecord(TodaysLog(0), line.substr(0, kLongestLine)) +
      TodaysLog(0) + " was only a partial log\r\n" + "Fragbok found no stats to process\r\n";
  EXPECT_EQ(errors.size(), expected.size());
  EXPECT_TRUE(errors == expected);  // not printed: 100 MB of x
  EXPECT_EQ(folder.Read("stats.htm"), "");
}

TEST(GarbageLogFault, NulAndControlBytesArePartOfTheLine) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::string name("A\0B\x1a", 4);
  std::string stray = LogLine(std::string("odd\0line\x01\x7f", 10));
  folder.Write(TodaysLog(0), Lines({Join(name, 2, "CT"), Join("Bea", 3, "TERRORIST"),
                                    Kill(name, 2, "Bea", 3), stray, kClosed}));
  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\n" +
                UnknownRecord(TodaysLog(0), 4, LogLine("odd\\x00line\\x01\\x7F")));
  EXPECT_NE(folder.Read("stats.htm").find("<td>" + name + "</td>\r\n<td> 1 </td>\r\n"),
            std::string::npos);
}

TEST(GarbageLogFault, LineEndsAcrossLargeReadsAreCountedOnce) {
  // Logs are read in large blocks; a CR LF may be split between two of them.
  // A line counted twice or an empty line made up would show in the line
  // numbers of the records.
  struct Case {
    size_t cr_at;  // offset of a CR that is followed by an LF
  };
  const Case cases[] = {{(1u << 20) - 1}, {1u << 20}, {(1u << 21) - 1}, {(3u << 20) - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cr_at);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    std::string first = LogLine("");
    first += std::string(c.cr_at - first.size(), 'y');
    std::string second = LogLine("right after the split");
    folder.Write(TodaysLog(0), first + "\r\n" + second + "\r\n" + kClosed + "\r\n");
    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 0) << run.err;
    // A first line over the longest one classified is recorded cut.
    std::string first_record = first.size() > kLongestLine
                                   ? CorruptedRecord(TodaysLog(0), first.substr(0, kLongestLine))
                                   : UnknownRecord(TodaysLog(0), 1, first);
    std::string expected = "Output Log Started!\r\n" + first_record +
                           UnknownRecord(TodaysLog(0), 2, second) +
                           "Fragbok found no stats to process\r\n";
    std::string errors = folder.Read("fbkerr.log");
    EXPECT_EQ(errors.size(), expected.size());
    EXPECT_TRUE(errors == expected);
  }
}

// ---- Escapes in names never reach the terminal ------------------------------------

// A kill line whose names are terminal escapes and control bytes, then a
// folder where the next log should be: the crash line quotes the kill line.
const std::string kHostileLine = Kill("\x1b[2J\x1b]0;owned\x07", 2,
                                      std::string("\x9b"
                                                  "6n\x08\x7f\x00\xff",
                                                  8),
                                      3);

void WriteHostileCrash(const TempFolder& folder) {
  folder.Write("fragbok.cfg", kConfig);
  folder.Write(TodaysLog(0), kHostileLine + "\r\n");
  std::filesystem::create_directory(folder.path() / TodaysLog(1));
}

const char32_t kFrameGlyphs[] = U"─│┌┬┐├┼┤└┴┘";

// True when `bytes` are printable ASCII, the given control bytes and the
// frame's line-drawing glyphs in UTF-8, and nothing else.
bool OnlyScreenText(const std::string& bytes, std::string_view allowed_controls,
                    std::string& offending) {
  for (size_t i = 0; i < bytes.size();) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 32 && byte < 127) {
      ++i;
      continue;
    }
    if (byte < 32 && allowed_controls.find(static_cast<char>(byte)) != std::string_view::npos) {
      ++i;
      continue;
    }
    if ((byte & 0xF0) == 0xE0 && i + 2 < bytes.size()) {
      char32_t glyph = static_cast<char32_t>(
          ((byte & 0x0F) << 12) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3F) << 6) |
          (static_cast<unsigned char>(bytes[i + 2]) & 0x3F));
      if (std::u32string_view(kFrameGlyphs).find(glyph) != std::u32string_view::npos) {
        i += 3;
        continue;
      }
    }
    offending = bytes.substr(i, 8);
    return false;
  }
  return true;
}

TEST(EscapeFault, CrashLineInAPipeHoldsNoByteOfThem) {
  TempFolder folder;
  WriteHostileCrash(folder);
  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 1);
  // The error log quotes the control bytes as \xHH and keeps every other byte.
  std::string quoted = Kill("\\x1B[2J\\x1B]0;owned\\x07", 2,
                            "\x9b"
                            "6n\\x08\\x7F\\x00\xff\\x00",
                            3);
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n" + TodaysLog(0) +
                                           " was only a partial log\r\nPROGRAM CRASH :" + quoted +
                                           "   ERR CODE 75 \r\n");
  std::string offending;
  EXPECT_TRUE(OnlyScreenText(run.out, "\n", offending))
      << "raw byte " << ::testing::PrintToString(offending);
  // The crash line runs from row 16 into row 17 with every such byte as "?".
  std::string row16 = DumpRow(run.out, 16);
  row16.resize(80, ' ');
  std::string shown = "PROGRAM CRASH :" + Shown(kHostileLine) + "   ERR CODE 75 ";
  EXPECT_TRUE((row16 + DumpRow(run.out, 17)).starts_with(shown)) << run.out;
}

// The bytes the program writes to a terminal of 80 x 25, until it ends.
// `answer` is typed once `prompt` has appeared on the terminal.
Outcome RunOnTerminal(const TempFolder& folder, const std::string& prompt = "",
                      const std::string& answer = "") {
  Pane pane(folder, 80, 25, FRAGBOK_BINARY);
  if (!prompt.empty() && pane.BytesShow(prompt, 0, std::chrono::seconds(60))) {
    pane.KeyBytes(answer);
  }
  Outcome outcome{pane.Status(), "", ""};
  outcome.out = pane.ProgramBytes();
  return outcome;
}

TEST(EscapeFault, CrashLineOnATerminalHoldsNoByteOfThem) {
  NEED_TMUX();
  TempFolder folder;
  WriteHostileCrash(folder);
  Outcome run = RunOnTerminal(folder);
  EXPECT_EQ(run.status, 1);
  ASSERT_NE(run.out.find("PROGRAM CRASH :"), std::string::npos) << run.out;
  // Take away the painter's own sequences: cursor shown or hidden, clearing,
  // placing the cursor at the start of a row. Nothing else may be left but
  // screen text and line ends.
  std::string rest;
  for (size_t i = 0; i < run.out.size();) {
    if (run.out[i] == '\x1b') {
      size_t end = i + 1;
      if (end < run.out.size() && run.out[end] == '[') {
        ++end;
        while (end < run.out.size() && (std::isdigit(static_cast<unsigned char>(run.out[end])) ||
                                        run.out[end] == ';' || run.out[end] == '?')) {
          ++end;
        }
        std::string sequence = run.out.substr(i, end + 1 - i);
        char final = end < run.out.size() ? run.out[end] : 0;
        bool own = sequence == "\x1b[?25l" || sequence == "\x1b[?25h" || sequence == "\x1b[2J" ||
                   sequence == "\x1b[H" || (final == 'H' && sequence.ends_with(";1H"));
        if (own) {
          i = end + 1;
          continue;
        }
      }
    }
    rest += run.out[i++];
  }
  std::string offending;
  EXPECT_TRUE(OnlyScreenText(rest, "\r\n", offending))
      << "raw byte " << ::testing::PrintToString(offending);
  EXPECT_NE(rest.find("PROGRAM CRASH :" + Shown(kHostileLine).substr(0, 40)), std::string::npos);
}

TEST(PainterFault, LongRunIsPaintedAFewTimesASecondAndEndsOnItsFinalState) {
  // Painting every line would send megabytes to a slow terminal; the screen
  // is drawn a few times a second and always once more in its final state.
  NEED_TMUX();
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  constexpr int kLines = 300000;
  std::string text;
  for (int i = 0; i < kLines; ++i) text += LogLine("Server cvar \"sv_gravity\" = \"800\"") + "\r\n";
  text += kClosed + "\r\n";
  folder.Write(TodaysLog(0), text);

  auto started = std::chrono::steady_clock::now();
  Outcome run = RunOnTerminal(folder, "Press T to end", "t");
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(run.status, 0);
  size_t paints = 0;
  for (size_t at = 0; (at = run.out.find("\x1b[11;1H", at)) != std::string::npos; ++at) ++paints;
  EXPECT_GE(paints, 1u);
  EXPECT_LE(static_cast<double>(paints), 3 + 40 * seconds) << seconds << " s";
  // The last paint of the Lines Read row shows the closing line's number.
  size_t last = run.out.rfind("\x1b[11;1H");
  ASSERT_NE(last, std::string::npos);
  std::string row = run.out.substr(last, run.out.find('\x1b', last + 1) - last);
  EXPECT_NE(row.find(" " + std::to_string(kLines + 1) + " "), std::string::npos) << row;
}

}  // namespace
}  // namespace fragbok::testing
