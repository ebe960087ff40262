#include "run/run_program.h"

#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "logs/calendar.h"
#include "logs/classifier.h"
#include "logs/line_reader.h"
#include "logs/log_folder.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "report/report.h"
#include "run/closing_wait.h"
#include "run/config.h"
#include "run/error_log.h"
#include "run/failure.h"
#include "stats/player_table.h"

namespace fragbok {
namespace {

constexpr char kConfigName[] = "fragbok.cfg";
constexpr char kErrorLogName[] = "fbkerr.log";
constexpr char kPageName[] = "stats.htm";
// Cores beyond these add little: the run's own thread is then the one waited for.
constexpr unsigned kMostWorkers = 6;
// How many lines ahead a joining name's index cell, then its slot, is fetched.
constexpr size_t kCellsAhead = 16;
constexpr size_t kSlotsAhead = 6;
constexpr int64_t kLinesPerUpdate = 64;

// A failure met while the trap itself handles one: the run ends at once.
struct TrapFailure {
  int code;
  std::string file;
};

void TellStartUpFailure(std::ostream& messages, std::string_view file, int code) {
  messages << "fragbok: " << file << ": " << FailureText(code) << "\n";
}

// fragbok.cfg read and limited as a run reads it, and the player table's
// capacity that it asks for. A setting that would end the run throws.
int64_t LoadSettings(const std::filesystem::path& folder, Settings& settings,
                     SettingsNotes& notes) {
  SetDefaults(settings);
  std::optional<std::string> config = ReadWholeFile(folder / kConfigName, kAtStartUp);
  if (!config) throw Failure(kFileNotFound, kAtStartUp);
  ReadConfiguration(*config, settings, notes);
  ApplyLimits(settings, notes);
  // Memory is taken as players are met; only the capacity must fit.
  float capacity = std::nearbyint(settings.MaxPlayers);
  // Compared in double: as a float, 2147483647 is already 2147483648.
  if (static_cast<double>(capacity) > 2147483647.0) throw Failure(kOverflow, kAtStartUp);
  return static_cast<int64_t>(capacity);
}

ReadBytes BytesOf(InputFile& file) {
  return [&file](char* buffer, size_t size) { return file.Read(buffer, size); };
}

class Run {
 public:
  Run(RunPlatform& platform, StatusScreen& screen) : platform_(platform), screen_(screen) {}

  int Execute();
  /// The warnings about fragbok.cfg, told once the run has ended.
  void TellWarnings() { platform_.messages << WarningLines(notes_); }

 private:
  bool StartUp();
  void Walk();
  void ReadLog(const std::string& name, InputFile& file, LogLineReader& reader);
  void PrefetchJoins(const LogLineReader& reader) const;
  int CapacityOverflow();
  int CrashStop(int code, int where);
  void StartUpFailure(std::string_view file, int code);

  RunPlatform& platform_;
  StatusScreen& screen_;
  Settings settings_{};
  SettingsNotes notes_;
  std::optional<PlayerTable> players_;
  LogCalendar calendar_;
  ErrorLog errors_;
  OutputFile page_file_;
  ObjectiveState objectives_;
  std::string current_line_;
  WorkerPool workers_{WorkerPool::SpareCores(kMostWorkers)};
};

void Run::StartUpFailure(std::string_view file, int code) {
  TellStartUpFailure(platform_.messages, file, code);
}

bool Run::StartUp() {
  screen_.DrawStatusScreen();
  try {
    players_.emplace(LoadSettings(platform_.folder, settings_, notes_));
  } catch (const Failure& failure) {
    StartUpFailure(kConfigName, failure.code());
    return false;
  } catch (const std::bad_alloc&) {
    StartUpFailure(kConfigName, kOutOfMemory);
    return false;
  }
  return true;
}

int Run::Execute() {
  if (!StartUp()) return kExitStartUp;
  platform_.display.Start();
  platform_.display.Update(screen_);
  // The error trap is armed from here on.
  int where = kAtStartUp;
  try {
    try {
      errors_.Open(platform_.folder / kErrorLogName);
      page_file_.Create(platform_.folder / kPageName, kAtReport);
      errors_.StartRecord();
      // A file that cannot be written is met before the first log is read.
      errors_.Flush();
      Walk();
      where = kAtReport;
      ReportContext report{*players_,
                           settings_,
                           screen_,
                           page_file_,
                           errors_,
                           platform_.clock,
                           calendar_.today_month(),
                           calendar_.today_day(),
                           &workers_};
      WriteReport(report);
    } catch (const Failure& failure) {
      if (failure.code() == kCapacityOverflow) return CapacityOverflow();
      return CrashStop(failure.code(), failure.where());
    } catch (const std::bad_alloc&) {
      return CrashStop(kOutOfMemory, where);
    } catch (const std::length_error&) {
      return CrashStop(kOutOfStringSpace, where);
    }
  } catch (const TrapFailure& failure) {
    platform_.display.Stop();
    platform_.messages << "fragbok: " << failure.file << ": " << FailureText(failure.code) << "\n";
    return kExitCrash;
  }
  screen_.ShowEndPrompt();
  platform_.display.Final(screen_);
  ClosingWait(platform_.keyboard);
  platform_.display.Stop();
  return kExitReport;
}

void Run::Walk() {
  LocalTime today = platform_.clock.Now();
  calendar_.Start(today.month, today.day, settings_.DaysToLog);
  LogFolder folder(platform_.folder);
  // The opener holds the logs opened ahead: it goes after the readers that
  // may be reading them.
  LogOpener opener(folder, calendar_, workers_.threads() > 0);
  LogLineReader first(&workers_, ReadSizes{});
  LogLineReader second(&workers_, ReadSizes{});
  LogLineReader* reading = &first;
  // The next log is read, and its lines sorted, while this one is carried
  // out: a month's logs then follow each other without a pause.
  LogLineReader* ahead = &second;
  InputFile* ahead_file = nullptr;
  do {
    const std::string& name = calendar_.FileName();
    if (calendar_.file_number() == 0) {
      screen_.ShowLoggingDate(calendar_.day(), calendar_.month());
      platform_.display.Update(screen_);
    }
    std::unique_ptr<InputFile> file = opener.Next();
    if (file == nullptr) continue;
    if (file.get() == ahead_file) {
      std::swap(reading, ahead);
      ahead_file = nullptr;
    } else {
      reading->Start(BytesOf(*file));
    }
    if (ahead_file == nullptr && workers_.threads() > 0) {
      ahead_file = opener.PeekNextLog();
      if (ahead_file != nullptr) ahead->Start(BytesOf(*ahead_file));
    }
    ReadLog(name, *file, *reading);
  } while (calendar_.Advance());
}

// A player who joins is looked up for the first time in a while: on a busy
// server's month the index no longer fits in the processor's caches, so the
// cell, then the slot, of a name that joins a few lines on is asked for now.
void Run::PrefetchJoins(const LogLineReader& reader) const {
  const LineFacts* far = reader.FactsAhead(kCellsAhead);
  if (far != nullptr && far->sorted.kind == LineKind::kJoin) {
    players_->PrefetchCell(far->join.name_hash);
  }
  const LineFacts* near = reader.FactsAhead(kSlotsAhead);
  if (near != nullptr && near->sorted.kind == LineKind::kJoin) {
    players_->PrefetchSlot(near->join.name_hash);
  }
}

void Run::ReadLog(const std::string& name, InputFile& file, LogLineReader& reader) {
  int64_t line_number = 0;
  int32_t players_then = 0;  // the player count as the last line began
  // The counts on the screen change with every line but are seen only now
  // and then: they are brought up to date when the screen is asked for and
  // when the log ends, just as if every line had shown them.
  auto show_counts = [&] {
    if (line_number == 0) return;
    screen_.ShowLinesRead(line_number);
    screen_.ShowPlayers(players_then, settings_.MaxPlayers);
  };
  screen_.ShowCurrentLog(name);
  LineContext context{*players_, errors_, objectives_, name, 0};
  // The line is copied for the crash record only when this log ends or a
  // failure leaves it: the reader keeps the last line read even when the
  // next read fails.
  std::string_view line;
  try {
    for (;;) {
      if (!reader.ReadLine(line)) {
        // A server restart can leave a log without its closing line.
        try {
          errors_.PartialLogRecord(name);
        } catch (const Failure& failure) {
          throw TrapFailure{failure.code(), kErrorLogName};
        }
        break;
      }
      ++line_number;
      players_then = players_->PlayerCount();
      // The terminal is drawn at most about 30 times a second: asking it, and
      // so reading the clock, on every line would cost more than the drawing.
      if (line_number % kLinesPerUpdate == 0) {
        show_counts();
        platform_.display.Update(screen_);
      }
      context.line_number = line_number;
      PrefetchJoins(reader);
      if (!ProcessLine(line, reader.facts(), context)) break;
    }
  } catch (...) {
    show_counts();
    reader.Stop();
    if (line_number > 0) current_line_.assign(line);
    throw;
  }
  show_counts();
  reader.Stop();
  if (line_number > 0) current_line_.assign(line);
  // The log's records reach the file before the next log is opened; a full
  // disk met here stops the run with this log's last line in its record.
  errors_.Flush();
  screen_.EndOfLogLine();
  file.Close();
}

int Run::CapacityOverflow() {
  try {
    errors_.CapacityRecord();
    errors_.Flush();
  } catch (const Failure& failure) {
    platform_.display.Stop();
    platform_.messages << "fragbok: " << kErrorLogName << ": " << FailureText(failure.code())
                       << "\n";
    return kExitCrash;
  }
  screen_.ShowCapacityMessage();
  screen_.ShowEndPrompt();
  platform_.display.Final(screen_);
  ClosingWait(platform_.keyboard);
  platform_.display.Stop();
  return kExitCapacity;
}

int Run::CrashStop(int code, int where) {
  try {
    if (!errors_.is_open()) throw Failure(code, where);
    errors_.CrashRecord(current_line_, code);
    errors_.Flush();
  } catch (const Failure& failure) {
    platform_.display.Stop();
    platform_.messages << "fragbok: " << kErrorLogName << ": " << FailureText(failure.code())
                       << "\n";
    return kExitCrash;
  }
  screen_.ShowCrashLine(current_line_, code, where);
  platform_.display.Final(screen_);
  platform_.display.Stop();
  platform_.messages << "fragbok: stopped: " << FailureText(code) << " (code " << code << ")\n";
  return kExitCrash;
}

}  // namespace

int RunProgram(RunPlatform& platform, StatusScreen& screen) {
  Run run(platform, screen);
  int status = run.Execute();
  // Every way out of Execute has restored the terminal: the warnings stand
  // below the screen, never on it.
  run.TellWarnings();
  return status;
}

int CheckSettings(const std::filesystem::path& folder, std::ostream& out, std::ostream& messages) {
  Settings settings;
  SettingsNotes notes;
  int status = kExitReport;
  try {
    LoadSettings(folder, settings, notes);
    out << SettingsListing(settings, notes);
    out.flush();
  } catch (const Failure& failure) {
    TellStartUpFailure(messages, kConfigName, failure.code());
    status = kExitStartUp;
  } catch (const std::bad_alloc&) {
    TellStartUpFailure(messages, kConfigName, kOutOfMemory);
    status = kExitStartUp;
  }
  messages << WarningLines(notes);
  return status;
}

}  // namespace fragbok
