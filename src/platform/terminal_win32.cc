#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/painter.h"
#include "platform/terminal.h"

namespace fragbok {
namespace {

// The console as the program found it, and what it changed. Ctrl-C and
// Ctrl-Break come on a thread of their own: the lock keeps that thread from
// giving the console back in the middle of a frame.
struct ConsoleState {
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE in = INVALID_HANDLE_VALUE;
  DWORD found_out_mode = 0;
  DWORD found_in_mode = 0;
  UINT found_code_page = 0;
  bool out_owned = false;  // output mode and code page are ours to give back
  bool in_owned = false;   // input mode is ours to give back
  bool painting = false;   // the cursor is hidden, the screen is ours
  int leave_row = 1;       // where the cursor goes when the screen is left
  // Resized: what the console shows is not what was last sent, so the next
  // paint sends every row.
  bool lost = false;
};
ConsoleState g_console;
std::timed_mutex g_console_lock;

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// The console takes UTF-16; the screen's glyphs are UTF-8.
void WriteConsoleText(HANDLE out, std::string_view bytes) {
  if (bytes.empty()) return;
  int length =
      ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                        length);
  for (size_t done = 0; done < text.size();) {
    DWORD put = 0;
    if (!::WriteConsoleW(out, text.data() + done, static_cast<DWORD>(text.size() - done), &put,
                         nullptr) ||
        put == 0) {
      return;
    }
    done += put;
  }
}

// A file or a pipe: the bytes as they are.
void WriteBytes(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put == 0) {
      return;
    }
    bytes.remove_prefix(put);
  }
}

// The console as it was found, for good: the cursor shown on the row after
// the screen, the modes and the code page given back. The lock is held.
void RestoreConsole() {
  if (g_console.painting) {
    WriteConsoleText(g_console.out, "\x1b[" + std::to_string(g_console.leave_row) + ";1H\x1b[?25h");
    g_console.painting = false;
  }
  if (g_console.out_owned) {
    ::SetConsoleMode(g_console.out, g_console.found_out_mode);
    ::SetConsoleOutputCP(g_console.found_code_page);
    g_console.out_owned = false;
  }
  if (g_console.in_owned) {
    ::SetConsoleMode(g_console.in, g_console.found_in_mode);
    g_console.in_owned = false;
  }
}

// Ctrl-C and Ctrl-Break end the run as SIGINT and SIGTERM do elsewhere. A
// closed console window, a logoff or a shutdown is left to the system, which
// ends the process: there is no console left to give back.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  UINT status;
  if (event == CTRL_C_EVENT) {
    status = 130;
  } else if (event == CTRL_BREAK_EVENT) {
    status = 143;
  } else {
    return FALSE;
  }
  // A frame being written is waited for, but not for ever.
  bool locked = g_console_lock.try_lock_for(std::chrono::milliseconds(500));
  RestoreConsole();
  if (locked) g_console_lock.unlock();
  // The last good page stays; a new one half written goes.
  RemoveUnfinishedReplacement();
  ::TerminateProcess(::GetCurrentProcess(), status);
  return TRUE;
}

// Key presses one by one, without echo and without waiting for Enter; Ctrl-C
// still comes as an event. Size changes come as records.
void EnterKeyMode() {
  std::lock_guard<std::timed_mutex> held(g_console_lock);
  if (g_console.in_owned) return;
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (!IsConsole(in) || !::GetConsoleMode(in, &mode)) return;
  g_console.in = in;
  g_console.found_in_mode = mode;
  mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  mode |= ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
  if (::SetConsoleMode(in, mode)) g_console.in_owned = true;
}

// The console in virtual-terminal mode, which places the cursor with the same
// control sequences as a terminal elsewhere; false on a console too old for it.
bool EnterPaintMode(HANDLE out) {
  DWORD mode;
  if (!::GetConsoleMode(out, &mode)) return false;
  DWORD painting = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (!::SetConsoleMode(out, painting)) return false;
  std::lock_guard<std::timed_mutex> held(g_console_lock);
  g_console.out = out;
  g_console.found_out_mode = mode;
  g_console.found_code_page = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(CP_UTF8);
  g_console.out_owned = true;
  return true;
}

// The process's console: its modes, the cursor it is left with, and the
// resize that the keyboard notes. Ctrl-C may give the console back at any
// moment, from its own thread: every change is made under the lock.
class ConsoleTerminal : public Terminal {
 public:
  bool Take() override {
    EnterKeyMode();
    std::lock_guard<std::timed_mutex> held(g_console_lock);
    g_console.leave_row = 1;
    g_console.painting = true;
    g_console.lost = false;
    return true;
  }
  void Send(std::string_view bytes) override {
    std::lock_guard<std::timed_mutex> held(g_console_lock);
    if (g_console.painting) WriteConsoleText(g_console.out, bytes);
  }
  bool TakeLost() override {
    std::lock_guard<std::timed_mutex> held(g_console_lock);
    if (!g_console.lost || !g_console.painting) return false;
    g_console.lost = false;
    return true;
  }
  void LeaveOn(int row) override {
    std::lock_guard<std::timed_mutex> held(g_console_lock);
    g_console.leave_row = row;
  }
  void Restore() override {
    std::lock_guard<std::timed_mutex> held(g_console_lock);
    RestoreConsole();
  }
};

// The painter with the process's console and the system's steady clock.
struct ConsoleParts {
  ConsoleTerminal terminal;
  SteadyClock clock;
};
class ConsolePainter : private ConsoleParts, public Painter {
 public:
  ConsolePainter() : Painter(terminal, clock) {}
};

// Not a console (a file, a pipe, NUL): no control byte at all, only the
// final screen as text.
class PlainView : public ScreenView {
 public:
  void Final(const ScreenRows& rows) override {
    std::string text = PlainText(rows);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(out)) {
      WriteConsoleText(out, text);
    } else if (out != nullptr && out != INVALID_HANDLE_VALUE) {
      WriteBytes(out, text);
    }
  }
};

class ConsoleKeyboard : public Keyboard {
 public:
  explicit ConsoleKeyboard(ScreenView& view) : view_(view) {}
  ~ConsoleKeyboard() override {
    std::lock_guard<std::timed_mutex> held(g_console_lock);
    RestoreConsole();
  }

  int NextKey(int timeout_ms) override {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return kEndOfKeys;
    if (IsConsole(in)) return NextConsoleKey(in, timeout_ms);
    if (::GetFileType(in) == FILE_TYPE_PIPE) return NextPipeByte(in, timeout_ms);
    // A file, or NUL: its bytes are the keys, its end ends them.
    return NextByte(in);
  }

 private:
  // Milliseconds left of `timeout_ms` from `start`; INFINITE when negative.
  static DWORD Left(int timeout_ms, uint64_t start) {
    if (timeout_ms < 0) return INFINITE;
    uint64_t spent = ::GetTickCount64() - start;
    return spent >= static_cast<uint64_t>(timeout_ms)
               ? 0
               : static_cast<DWORD>(static_cast<uint64_t>(timeout_ms) - spent);
  }

  int NextConsoleKey(HANDLE in, int timeout_ms) {
    EnterKeyMode();
    uint64_t start = ::GetTickCount64();
    for (;;) {
      view_.Refresh();
      DWORD waited = ::WaitForSingleObject(in, Left(timeout_ms, start));
      if (waited == WAIT_TIMEOUT) return kNoKey;
      if (waited != WAIT_OBJECT_0) return kEndOfKeys;
      INPUT_RECORD record;
      DWORD got = 0;
      if (!::ReadConsoleInputW(in, &record, 1, &got)) return kEndOfKeys;
      if (got == 0) continue;
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        std::lock_guard<std::timed_mutex> held(g_console_lock);
        g_console.lost = true;
        continue;
      }
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      // Arrows, function keys and Shift alone carry no character.
      wchar_t key = record.Event.KeyEvent.uChar.UnicodeChar;
      if (key == 0) continue;
      return key < 0x80 ? key : '?';
    }
  }

  static int NextPipeByte(HANDLE in, int timeout_ms) {
    uint64_t start = ::GetTickCount64();
    for (;;) {
      DWORD ready = 0;
      // A pipe whose writer is gone has no more keys.
      if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr)) return kEndOfKeys;
      if (ready > 0) return NextByte(in);
      DWORD left = Left(timeout_ms, start);
      if (left == 0) return kNoKey;
      ::Sleep(left < 10 ? left : 10);
    }
  }

  static int NextByte(HANDLE in) {
    unsigned char key;
    DWORD got = 0;
    if (!::ReadFile(in, &key, 1, &got, nullptr) || got == 0) return kEndOfKeys;
    return key;
  }

  ScreenView& view_;
};

}  // namespace

void SetUpSignals() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // The messages are the same bytes as on every other system: a line ends
  // with LF alone, which the console shows as a line end too.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::unique_ptr<ScreenView> MakeConsoleView() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (IsConsole(out) && EnterPaintMode(out)) return std::make_unique<ConsolePainter>();
  return std::make_unique<PlainView>();
}

std::unique_ptr<Keyboard> MakeConsoleKeyboard(ScreenView& view) {
  return std::make_unique<ConsoleKeyboard>(view);
}

}  // namespace fragbok
