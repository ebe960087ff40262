#pragma once
// The real program started as a child process, as an operator, cron or a
// script would start it: in a server folder, standard input from /dev/null
// unless given, standard output and error into pipes that are read to their
// end. Limits, closed or unread streams and the command line are chosen per
// run. The sample-log tool is started the same way.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fragbok::testing {

struct Spawn {
  std::string program = FRAGBOK_BINARY;
  std::vector<std::string> args;   // after the program's name
  const char* term = nullptr;      // TERM for the program; nullptr keeps the tests' own
  long file_size_limit = -1;       // bytes any file the program writes may reach
  long open_files_limit = -1;      // descriptors the program may hold, none inherited
  long memory_limit = -1;          // bytes of address space
  int input = -1;                  // standard input instead of /dev/null
  int error = -1;                  // standard error instead of its pipe (a file, say)
  long user = -1, group = -1;      // the account the program runs as, without other groups
  std::vector<int> closed;         // standard streams the program is started without
  std::vector<int> unread;         // output streams (1, 2) whose reader is gone from the start
  bool error_into_output = false;  // standard error into the pipe of standard output
  std::chrono::seconds deadline{120};
};

struct Outcome {
  int status;  // exit status, 128 + signal, or -1 when it had to be stopped
  std::string out;
  std::string err;
  long peak_memory_kib = 0;  // the most memory the program held at once
};

// A program started and not yet waited for.
struct Started {
  pid_t pid = -1;
  int out = -1;  // -1 when nobody reads it
  int err = -1;
};

// A wait status as a shell shows it: the exit status, or 128 + the signal.
inline int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + WTERMSIG(wait_status);
}

namespace child_process_detail {

inline void Limit(int resource, long value) {
  rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  ::setrlimit(resource, &limit);
}

inline bool Listed(const std::vector<int>& streams, int stream) {
  return std::find(streams.begin(), streams.end(), stream) != streams.end();
}

}  // namespace child_process_detail

// The program in `folder`, stdin from /dev/null, stdout and stderr into pipes.
// It meets SIGPIPE and SIGXFSZ as a process does by default: it ends on them
// unless it ignores them itself.
inline Started StartFragbok(const TempFolder& folder, const Spawn& how = {}) {
  using namespace child_process_detail;
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  // Made before the fork: the child only execs.
  std::vector<std::string> words = {how.program};
  words.insert(words.end(), how.args.begin(), how.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (how.user >= 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(how.group)) != 0 ||
         ::setuid(static_cast<uid_t>(how.user)) != 0)) {
      ::_exit(121);
    }
    if (::chdir(folder.path().c_str()) != 0) ::_exit(120);
    if (how.term != nullptr) ::setenv("TERM", how.term, 1);
    int in = how.input >= 0 ? how.input : ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(how.error >= 0 ? how.error : how.error_into_output ? out[1] : err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    for (int fd : how.closed) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    if (how.file_size_limit >= 0) Limit(RLIMIT_FSIZE, how.file_size_limit);
    if (how.open_files_limit >= 0) {
      ::close_range(3, ~0U, 0);
      Limit(RLIMIT_NOFILE, how.open_files_limit);
    }
    if (how.memory_limit >= 0) Limit(RLIMIT_AS, how.memory_limit);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (Listed(how.unread, 1)) ::close(out[0]), out[0] = -1;
  if (Listed(how.unread, 2) || how.error >= 0) ::close(err[0]), err[0] = -1;
  return {pid, out[0], err[0]};
}

// Collects what a started program writes until it ends or its deadline passes.
inline Outcome FinishFragbok(const Started& started, const Spawn& how = {}) {
  using namespace child_process_detail;
  pid_t pid = started.pid;
  Outcome outcome{-1, "", ""};
  if (pid < 0) return {-1, "", "pipe failed"};
  auto stop_at = std::chrono::steady_clock::now() + how.deadline;
  for (bool out_open = started.out >= 0, err_open = started.err >= 0; out_open || err_open;) {
    pollfd fds[2] = {{out_open ? started.out : -1, POLLIN, 0},
                     {err_open ? started.err : -1, POLLIN, 0}};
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
      ADD_FAILURE() << how.program << " did not end within its deadline; stopped it";
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int wait_status = 0;
  rusage usage{};
  ::wait4(pid, &wait_status, 0, &usage);
  if (std::chrono::steady_clock::now() <= stop_at) outcome.status = StatusOf(wait_status);
  outcome.peak_memory_kib = usage.ru_maxrss;
  if (started.out >= 0) ::close(started.out);
  if (started.err >= 0) ::close(started.err);
  return outcome;
}

inline Outcome RunFragbok(const TempFolder& folder, const Spawn& how = {}) {
  return FinishFragbok(StartFragbok(folder, how), how);
}

// Whether a lock for writing stands on `file`, as the kernel lists its locks.
inline bool IsLockedForWriting(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%llu ", ::major(info.st_dev), ::minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" WRITE ") != std::string::npos && line.find(id) != std::string::npos)
      return true;
  }
  return false;
}

// The sample-log tool writing into `folder` with the given options.
inline Outcome WriteSampleLogs(const TempFolder& folder, std::vector<std::string> options) {
  Spawn how;
  how.program = SAMPLE_LOGS_BINARY;
  how.args = {"--dir", folder.path().string()};
  how.args.insert(how.args.end(), options.begin(), options.end());
  return RunFragbok(folder, how);
}

}  // namespace fragbok::testing
