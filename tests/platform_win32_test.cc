// The Windows platform files where Wine can run them: the console when
// standard output and input are no console (a file, a pipe), and the
// processors of the affinity mask. The live console screen needs a real
// Windows console and is not tested here.

#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <cstdint>
#include <string>

#include "platform/painter.h"
#include "platform/terminal.h"
#include "platform/workers.h"
#include "run/screen_model.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::TempFolder;

// One standard handle pointed elsewhere for a while.
class StandardHandle {
 public:
  // The old handle is fetched in the initializer list, before the body replaces it, so the
  // destructor has the right one to put back. The new handle stays the caller's: this class never
  // closes it.
  StandardHandle(DWORD which, HANDLE handle) : which_(which), before_(::GetStdHandle(which)) {
    ::SetStdHandle(which, handle);
  }
  ~StandardHandle() { ::SetStdHandle(which_, before_); }
  // A copy would put the old handle back a second time, perhaps after another redirection had
  // begun.
  StandardHandle(const StandardHandle&) = delete;
  StandardHandle& operator=(const StandardHandle&) = delete;

 private:
  DWORD which_;
  HANDLE before_;
};

// Failure comes back as INVALID_HANDLE_VALUE, not null, so callers must compare with that.
HANDLE OpenFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsConsole, OutputToAFileGetsTheFinalScreenAsPlainTextOnly) {
  TempFolder folder;
  ScreenModel screen;
  screen.DrawStatusScreen();
  screen.ShowLoggingDate({2004, 5, 23});
  screen.ShowCurrentLog("l0523000.log");
  HANDLE file = OpenFile(folder.path() / "screen.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    // Redirected before the view is made, so the view meets the file from the start. Locals die in
    // reverse order: the view goes first, then the old handle returns, and only after the block is
    // the file closed.
    StandardHandle out(STD_OUTPUT_HANDLE, file);
    auto display = MakeConsoleView();
    display->Start();
    // Had this call written the rows too, the file would hold them twice and the comparison with a
    // single plain text would fail.
    display->Update(screen.Rows());
    display->Final(screen.Rows());
    display->Stop();
  }
  ::CloseHandle(file);
  std::string written = folder.Read("screen.txt");
  EXPECT_EQ(written, PlainText(screen.Rows())) << "once, at the end, as the dump has it";
  EXPECT_EQ(written.find('\x1b'), std::string::npos) << "no control sequence";
  EXPECT_EQ(written.find('\r'), std::string::npos) << "lines end with LF alone";
}

TEST(WindowsConsole, KeysFromAFileEndWithTheFile) {
  TempFolder folder;
  folder.Write("keys", "xT");
  HANDLE file = OpenFile(folder.path() / "keys", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardHandle in(STD_INPUT_HANDLE, file);
    auto display = MakeConsoleView();
    auto keyboard = MakeConsoleKeyboard(*display);
    EXPECT_EQ(keyboard->NextKey(-1), 'x');
    EXPECT_EQ(keyboard->NextKey(-1), 'T');
    // Both bytes of the file are used up, so even a wait of -1 has to return.
    EXPECT_EQ(keyboard->NextKey(-1), Keyboard::kEndOfKeys);
  }
  ::CloseHandle(file);
}

TEST(WindowsConsole, KeysFromAPipeWaitOnlyAsLongAsAskedAndEndWhenItCloses) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  {
    StandardHandle in(STD_INPUT_HANDLE, read_end);
    auto display = MakeConsoleView();
    auto keyboard = MakeConsoleKeyboard(*display);
    ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(keyboard->NextKey(50), Keyboard::kNoKey) << "nothing written yet";
    // The tick count advances in steps of roughly 10 to 16 ms, so a full 50 ms wait can measure a
    // little short; 40 leaves room for that.
    EXPECT_GE(::GetTickCount64() - start, 40u);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(write_end, "t", 1, &put, nullptr));
    EXPECT_EQ(keyboard->NextKey(1000), 't');
    ::CloseHandle(write_end);
    // The test held the only write handle, so with it closed no byte can ever arrive. The read end
    // is still open here and is closed after the block.
    EXPECT_EQ(keyboard->NextKey(-1), Keyboard::kEndOfKeys) << "a closed pipe never hangs the wait";
  }
  ::CloseHandle(read_end);
}

TEST(WindowsConsole, NoStandardInputAtAllIsTheEndOfTheKeys) {
  // Null is also what GetStdHandle returns when a process has no such standard handle.
  StandardHandle in(STD_INPUT_HANDLE, nullptr);
  auto display = MakeConsoleView();
  auto keyboard = MakeConsoleKeyboard(*display);
  EXPECT_EQ(keyboard->NextKey(-1), Keyboard::kEndOfKeys);
}

// The process's affinity mask, narrowed for a while and given back.
class Pinned {
 public:
  Pinned() {
    DWORD_PTR system = 0;
    was_read_ = ::GetProcessAffinityMask(::GetCurrentProcess(), &before_, &system) != 0;
  }
  ~Pinned() {
    // If the mask was not read, before_ is still 0, which is no mask to restore.
    if (was_read_) ::SetProcessAffinityMask(::GetCurrentProcess(), before_);
  }
  // Applies to every thread of the process. Windows refuses a mask with processors outside the
  // system's, so callers build theirs from bits of before().
  bool PinTo(DWORD_PTR mask) { return ::SetProcessAffinityMask(::GetCurrentProcess(), mask) != 0; }
  DWORD_PTR before() const { return before_; }
  bool was_read() const { return was_read_; }

 private:
  DWORD_PTR before_ = 0;
  bool was_read_ = false;
};

TEST(WindowsProcessors, CountsTheAffinityMaskNotTheMachine) {
  Pinned pinned;
  ASSERT_TRUE(pinned.was_read());
  auto allowed = static_cast<uint64_t>(pinned.before());
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(std::popcount(allowed)));
  // A value ANDed with its two's complement negative keeps only its lowest set bit: 1100 & 0100
  // gives 0100.
  uint64_t lowest = allowed & (~allowed + 1);
  ASSERT_TRUE(pinned.PinTo(static_cast<DWORD_PTR>(lowest)));
  EXPECT_EQ(UsableProcessors(), 1u);
  EXPECT_EQ(WorkerPool::SpareCores(6), 0u) << "one processor: no worker at all";
  // The same step on what remains adds the second lowest bit: from 1100, 0100 | 1000. With one
  // processor allowed nothing remains, two equals lowest, and the check below skips the rest.
  uint64_t two = lowest | ((allowed & ~lowest) & (~(allowed & ~lowest) + 1));
  if (std::popcount(two) == 2) {
    ASSERT_TRUE(pinned.PinTo(static_cast<DWORD_PTR>(two)));
    EXPECT_EQ(UsableProcessors(), 2u);
    // Two processors less the one for the run's own thread; the cap of 6 does not come into play.
    EXPECT_EQ(WorkerPool::SpareCores(6), 1u);
  }
}

// What the POSIX build tests with tools that Windows lacks. Each suite is
// named here so that a Windows run shows it skipped and why.
TEST(NotOnWindows, TheProgramInATerminal) {
  // GTEST_SKIP returns from the test at once and reports it as skipped, not passed.
  GTEST_SKIP() << "the terminal tests drive the program in tmux and on a pty";
}
TEST(NotOnWindows, SignalsJobControlAndLimits) {
  GTEST_SKIP() << "the fault tests send POSIX signals, set resource limits and make named "
                  "pipes, sockets and links of other users";
}
TEST(NotOnWindows, RootInAGameServersFolder) {
  GTEST_SKIP() << "the root tests make a second account and run the program as root in its "
                  "folder; Windows has no root";
}
TEST(NotOnWindows, TheBinaryOnAPty) {
  GTEST_SKIP() << "the binary tests start the program with fork and exec on a pty";
}
TEST(NotOnWindows, ThePageInABrowser) {
  GTEST_SKIP() << "the browser tests render the page in Chromium";
}
TEST(NotOnWindows, TheDebianPackage) {
  GTEST_SKIP() << "the package tests build and read a Debian package with dpkg";
}
TEST(NotOnWindows, GeneratedLogsThroughAShell) {
  GTEST_SKIP() << "the whole-run tests on generated logs run the generator through a POSIX "
                  "shell; the Windows program is compared with the Linux one on such logs "
                  "by same_output_as_linux";
}
TEST(NotOnWindows, TheLinuxAffinityMask) {
  GTEST_SKIP() << "the processor tests narrow the Linux affinity mask; the Windows mask is "
                  "tested by WindowsProcessors";
}

}  // namespace
}  // namespace fragbok
