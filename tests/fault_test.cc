// The real program under the faults a game server's log folder meets: a full
// disk, a log name that is a folder, a broken fragbok.cfg, logs of garbage,
// more players than the table holds, and player names full of terminal
// escapes. Each run gets its own folder, its standard input from /dev/null.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

std::string Identity(const std::string& name, int user, const std::string& team = "CT") {
  return "\"" + name + "<" + std::to_string(user) + "><STEAM_0:1:" + std::to_string(user) + "><" +
         team + ">\"";
}

std::string Join(const std::string& name, int user, const std::string& team) {
  return LogLine(Identity(name, user, "") + " joined team \"" + team + "\"");
}

std::string Kill(const std::string& killer, int k, const std::string& victim, int v) {
  return LogLine(Identity(killer, k) + " killed " + Identity(victim, v, "TERRORIST") +
                 " with \"ak47\"");
}

const std::string kClosed = LogLine("Log file closed");

std::string UnknownRecord(const std::string& log, int line_number, const std::string& line) {
  return log + " - Unknown Entry At Line  " + std::to_string(line_number) + "\r\n***" + line +
         "***\r\n";
}

struct Outcome {
  int status;  // exit status, 128 + signal, or -1 when it had to be stopped
  std::string out;
  std::string err;
};

struct Spawn {
  long file_size_limit = -1;  // bytes any file the program writes may reach
  std::vector<int> closed;    // standard streams the program is started without
  std::chrono::seconds deadline{120};
};

int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + WTERMSIG(wait_status);
}

// The program in `folder`, stdin from /dev/null, stdout and stderr captured.
Outcome RunFragbok(const TempFolder& folder, const Spawn& how = {}) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {-1, "", "pipe failed"};
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.path().c_str()) != 0) ::_exit(120);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : how.closed) ::close(fd);
    if (how.file_size_limit >= 0) {
      // A full file system is met as a failed write, not as a killing signal.
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(how.file_size_limit),
                   static_cast<rlim_t>(how.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execl(FRAGBOK_BINARY, "fragbok", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome{-1, "", ""};
  auto stop_at = std::chrono::steady_clock::now() + how.deadline;
  for (bool out_open = true, err_open = true; out_open || err_open;) {
    pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
    ::poll(fds, 2, 100);
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char chunk[65536];
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      std::string& into = i == 0 ? outcome.out : outcome.err;
      if (got > 0) into.append(chunk, static_cast<size_t>(got));
      if (got <= 0) (i == 0 ? out_open : err_open) = false;
    }
    if (std::chrono::steady_clock::now() > stop_at) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  if (std::chrono::steady_clock::now() <= stop_at) outcome.status = StatusOf(wait_status);
  ::close(out[0]);
  ::close(err[0]);
  return outcome;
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
  // Both files were opened before the start record failed; nothing was written.
  EXPECT_EQ(folder.Read("stats.htm"), "");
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
  EXPECT_EQ(folder.Read("stats.htm"), "");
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

    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 1);
    std::string expected = "Output Log Started!\r\n";
    if (c.earlier_log) expected += TodaysLog(0) + " was only a partial log\r\n";
    expected += "PROGRAM CRASH :" + last_line + "   ERR CODE 75 \r\n";
    EXPECT_EQ(folder.Read("fbkerr.log"), expected);
    EXPECT_EQ(folder.Read("stats.htm"), "");
    std::string crash = "PROGRAM CRASH :" + last_line + "   ERR CODE 75 ";
    EXPECT_TRUE(DumpRow(run.out, c.crash_row).starts_with(crash.substr(0, 80))) << run.out;
    // The Current Log field still names the log before the folder, or nothing.
    std::string current = DumpRow(run.out, 8);
    EXPECT_EQ(current.find(TodaysLog(1)), std::string::npos);
    EXPECT_EQ(current.find(TodaysLog(0)) != std::string::npos, c.earlier_log) << current;
    EXPECT_EQ(run.out.find("Press T to end"), std::string::npos);
  }
}

TEST(LogFolderFault, ReadErrorIsACrashStopNotTheEndOfTheLog) {
  // Reading a process's own memory from address 0 fails with an I/O error:
  // a log that opens but cannot be read.
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::string last_line = Join("Alf", 2, "CT");
  folder.Write(TodaysLog(0), Lines({last_line}));
  Link(folder, TodaysLog(1), "/proc/self/mem");

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 1);
  // No partial-log record for the log that failed: a read error is no end.
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\n" + TodaysLog(0) +
                " was only a partial log\r\nPROGRAM CRASH :" + last_line + "   ERR CODE 57 \r\n");
  // The log had opened and was shown; the crash line follows the Current Log row.
  EXPECT_NE(DumpRow(run.out, 8).find(TodaysLog(1)), std::string::npos) << run.out;
  EXPECT_TRUE(DumpRow(run.out, 9).starts_with("PROGRAM CRASH :" + last_line)) << run.out;
  EXPECT_EQ(folder.Read("stats.htm"), "");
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
    EXPECT_EQ(folder.Read("stats.htm"), "");
  }
}

// ---- fragbok.cfg that cannot be used ----------------------------------------

TEST(ConfigFault, StartUpFailureLeavesBothOutputFilesAsTheyWere) {
  struct Case {
    const char* what;
    int setup;  // 0 missing, 1 written, 2 a folder
    std::string config;
    std::string message;  // the start of the one line on standard error
  };
  const Case cases[] = {
      {"missing", 0, "", "fragbok: fragbok.cfg: File not found\n"},
      {"without its end line", 1, Lines({"MaxPlayers 2000", "DaysToLog 2"}),
       "fragbok: fragbok.cfg: Input past end of file\n"},
      {"empty", 1, "", "fragbok: fragbok.cfg: Input past end of file\n"},
      {"the end line in lower case", 1, Lines({"DaysToLog 2", "eof"}),
       "fragbok: fragbok.cfg: Input past end of file\n"},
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
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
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

TEST(GarbageLogFault, FiftyMegabyteLineIsOneUnknownEntry) {
  TempFolder folder;
  folder.Write("fragbok.cfg", kConfig);
  std::string line = LogLine(std::string(50 << 20, 'x'));
  folder.Write(TodaysLog(0), line);  // no line end at all

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string errors = folder.Read("fbkerr.log");
  std::string expected = "Output Log Started!\r\n" + UnknownRecord(TodaysLog(0), 1, line) +
                         TodaysLog(0) + " was only a partial log\r\n" +
                         "Fragbok found no stats to process\r\n";
  EXPECT_EQ(errors.size(), expected.size());
  EXPECT_TRUE(errors == expected);  // not printed: 100 MB of x
  EXPECT_EQ(folder.Read("stats.htm"), "");
}

// The page without its "Last Updated" line, which carries the time of writing.
std::string PageWithoutTime(std::string page) {
  size_t at = page.find("Last Updated : ");
  if (at != std::string::npos) page.erase(at, page.find("\r\n", at) + 2 - at);
  return page;
}

TEST(GarbageLogFault, EveryLineEndGivesTheSamePage) {
  const std::vector<std::string> lines = {Join("Alf", 2, "CT"),     Join("Bea", 3, "TERRORIST"),
                                          Kill("Alf", 2, "Bea", 3), Kill("Alf", 2, "Bea", 3),
                                          Kill("Bea", 3, "Alf", 2), kClosed};
  struct Case {
    const char* what;
    std::string line_end;
  };
  const Case cases[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
  std::string first_page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("fragbok.cfg", kConfig);
    std::string text;
    for (const std::string& line : lines) text += line + c.line_end;
    folder.Write(TodaysLog(0), text);
    Outcome run = RunFragbok(folder);
    EXPECT_EQ(run.status, 0) << run.err;
    // Every line was known and the closing line was found.
    EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n");
    std::string page = folder.Read("stats.htm");
    EXPECT_NE(page.find("<td>Alf</td>\r\n<td> 2 </td>\r\n<td> 1 </td>\r\n"), std::string::npos);
    if (first_page.empty()) first_page = PageWithoutTime(page);
    EXPECT_EQ(PageWithoutTime(page), first_page);
  }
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
            "Output Log Started!\r\n" + UnknownRecord(TodaysLog(0), 4, stray));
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
    std::string expected = "Output Log Started!\r\n" + UnknownRecord(TodaysLog(0), 1, first) +
                           UnknownRecord(TodaysLog(0), 2, second) +
                           "Fragbok found no stats to process\r\n";
    std::string errors = folder.Read("fbkerr.log");
    EXPECT_EQ(errors.size(), expected.size());
    EXPECT_TRUE(errors == expected);
  }
}

// ---- More players than the table holds -------------------------------------------

TEST(CapacityFault, OneMorePlayerThanMaxPlayersEndsWithoutAPage) {
  TempFolder folder;
  folder.Write("fragbok.cfg", Lines({"MaxPlayers 1000", "DaysToLog 2", "EOF"}));
  std::string text;
  for (int i = 1; i <= 1001; ++i) text += Join("player " + std::to_string(i), i, "CT") + "\r\n";
  text += kClosed + "\r\n";
  folder.Write(TodaysLog(0), text);

  Outcome run = RunFragbok(folder);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(folder.Read("fbkerr.log"),
            "Output Log Started!\r\nPlayers exceeded MaxPlayers - Please set higher\r\n");
  EXPECT_EQ(folder.Read("stats.htm"), "");
  EXPECT_EQ(DumpRow(run.out, 17), "PLAYERS EXCEEDED MAXPLAYERS - PLEASE SET HIGHER IN FRAGBOK.CFG");
  EXPECT_EQ(DumpRow(run.out, 18), "Press T to end");
  // The 1001st join line was read: the Players field shows the full table.
  EXPECT_NE(DumpRow(run.out, 14).find(" 1000 / 1000 "), std::string::npos) << run.out;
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
  // The error log keeps the line byte for byte.
  EXPECT_EQ(folder.Read("fbkerr.log"), "Output Log Started!\r\n" + TodaysLog(0) +
                                           " was only a partial log\r\nPROGRAM CRASH :" +
                                           kHostileLine + "   ERR CODE 75 \r\n");
  std::string offending;
  EXPECT_TRUE(OnlyScreenText(run.out, "\n", offending))
      << "raw byte " << ::testing::PrintToString(offending);
  // The crash line runs from row 16 into row 17 with every such byte as "?".
  std::string row16 = DumpRow(run.out, 16);
  row16.resize(80, ' ');
  std::string shown = "PROGRAM CRASH :" + Shown(kHostileLine) + "   ERR CODE 75 ";
  EXPECT_TRUE((row16 + DumpRow(run.out, 17)).starts_with(shown)) << run.out;
}

// The bytes a program writes to a terminal of 80 x 25, until it ends.
// `answer` is typed once `prompt` has appeared on the terminal.
Outcome RunOnTerminal(const TempFolder& folder, const std::string& prompt = "",
                      const std::string& answer = "") {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(folder.path().c_str()) != 0) ::_exit(120);
    ::setenv("TERM", "xterm", 1);
    ::execl(FRAGBOK_BINARY, "fragbok", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Outcome outcome{-1, "", ""};
  if (pid < 0) return outcome;
  auto stop_at = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool answered = false;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    ::poll(&ready, 1, 100);
    char chunk[4096];
    ssize_t got = (ready.revents & (POLLIN | POLLHUP)) ? ::read(master, chunk, sizeof chunk) : 0;
    if (got > 0) outcome.out.append(chunk, static_cast<size_t>(got));
    if (got < 0 || (ready.revents & POLLHUP && got == 0)) break;  // the program has gone
    if (!prompt.empty() && outcome.out.find(prompt) != std::string::npos && !answered) {
      answered = ::write(master, answer.data(), answer.size()) > 0;
    }
    if (std::chrono::steady_clock::now() > stop_at) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  outcome.status = StatusOf(wait_status);
  ::close(master);
  return outcome;
}

TEST(EscapeFault, CrashLineOnATerminalHoldsNoByteOfThem) {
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
