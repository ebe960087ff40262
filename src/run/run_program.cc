#include "run/run_program.h"

#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/carried_failure.h"
#include "base/config.h"
#include "base/date.h"
#include "base/failure.h"
#include "base/number_text.h"
#include "base/quoted_text.h"
#include "logs/calendar.h"
#include "logs/classifier.h"
#include "logs/log_walk.h"
#include "platform/files.h"
#include "platform/guide.h"
#include "platform/workers.h"
#include "report/report.h"
#include "run/closing_wait.h"
#include "run/config_file.h"
#include "run/error_log.h"
#include "run/report_progress.h"
#include "stats/line_rules.h"
#include "stats/player_table.h"

namespace fragbok {
namespace {

constexpr char kConfigName[] = "fragbok.cfg";
constexpr char kErrorLogName[] = "fbkerr.log";
constexpr char kPageName[] = "stats.htm";
constexpr const char* kJsonName = kStatsJsonName;
// Cores beyond these add little: the run's own thread is then the one waited for.
constexpr unsigned kMostWorkers = 6;
constexpr int64_t kLinesPerUpdate = 64;
static_assert(std::is_same_v<decltype(std::declval<ScreenModel>().Rows()), ScreenRows>,
              "the display shows the screen's rows as they are");

// A failure met while the trap itself handles one, or an output file that
// is refused: the run ends at once.
struct TrapFailure {
  std::string text;
  std::string file;
};

// The failure in words: the platform's text, or what the refusal of a file says.
std::string TextOf(const Failure& failure) {
  if (failure.what()[0] != '\0') return failure.what();
  return FailureText(failure.code());
}

// The refusal of an output that is the same file as `name`.
std::string SameFileAs(const char* name) {
  return std::string("Path/File access error, the same file as ") + name;
}

bool Same(FileIdentity file, FileIdentity other) { return file != FileIdentity{} && file == other; }

void TellStartUpFailure(std::ostream& messages, std::string_view file, std::string_view text) {
  messages << "fragbok: " << file << ": " << text << "\n";
}

// A start-up failure of fragbok.cfg: the platform's text, then what went
// wrong and how to mend it when the operator can.
std::string StartUpText(const Failure& failure) {
  std::string text = TextOf(failure);
  if (const auto* settings = dynamic_cast<const SettingsFailure*>(&failure)) {
    text += ": " + settings->advice();
  }
  return text;
}

// The folder as the operator finds it: its whole path, links followed, without
// a "." at its end. A folder's name is anyone's choice in a shared tree: its
// control bytes are shown as text, never sent to the terminal.
std::string FolderShown(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path whole = std::filesystem::weakly_canonical(folder, error);
  if (error) whole = folder;
  if (whole.has_relative_path() && !whole.has_filename()) whole = whole.parent_path();
  std::string shown;
  AppendQuotedLine(shown, whole.string());
  return shown;
}

// "2026-12-24".
std::string DateShown(const Date& date) {
  std::string year = std::to_string(date.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + std::string(TwoDigit(date.month)) + "-" + std::string(TwoDigit(date.day));
}

// The days of the walk and the names it tried, for the notice of a run that
// found nothing to rank.
std::string WalkShown(const Settings& settings, const Date& first, const Date& last) {
  std::string days = first == last ? "the day " + DateShown(last)
                                   : "the days " + DateShown(first) + " to " + DateShown(last);
  auto name = [](const Date& day, std::string_view number) {
    return "l" + std::string(TwoDigit(day.month)) + std::string(TwoDigit(day.day)) +
           std::string(number) + ".log";
  };
  return "for DaysToLog " + PlainNumber(settings.DaysToLog) + ", " + days + " (" +
         name(first, "000") + " to " + name(last, "300") +
         ", and the later servers' logs of those days)";
}

// fragbok.cfg opened into `config_file`, read up to its EOF line and limited
// as a run reads it; returns the player table's capacity that it asks for. A
// setting that would end the run throws.
int64_t LoadSettings(const std::filesystem::path& folder, InputFile& config_file,
                     Settings& settings, SettingsNotes& notes) {
  SetDefaults(settings);
  if (!config_file.Open(folder / kConfigName, kAtStartUp)) {
    throw SettingsFailure(
        kFileNotFound, FailureText(kFileNotFound),
        "no fragbok.cfg in " + FolderShown(folder) + "; " + std::string(ExampleSettingsAdvice()));
  }
  ReadConfigurationFile(config_file, settings, notes);
  ApplyLimits(settings, notes);
  // Memory is taken as players are met; only the capacity must fit.
  CheckCapacity(settings, notes);
  return static_cast<int64_t>(std::nearbyint(settings.MaxPlayers));
}

// The records the rules leave, counted on their way to fbkerr.log for
// stats.json.
class CountedRecords final : public RecordSink {
 public:
  explicit CountedRecords(RecordSink& records) : records_(records) {}
  void CorruptedEntryRecord(std::string_view log_name, std::string_view log_line) override {
    ++count_;
    records_.CorruptedEntryRecord(log_name, log_line);
  }
  void UnknownEntryRecord(std::string_view log_name, int64_t line_number,
                          std::string_view log_line) override {
    ++count_;
    records_.UnknownEntryRecord(log_name, line_number, log_line);
  }
  void NoStatsRecord() override { records_.NoStatsRecord(); }
  void Close() override { records_.Close(); }
  /// Adds one made elsewhere: a partial log.
  void CountOne() { ++count_; }
  int64_t count() const { return count_; }

 private:
  RecordSink& records_;
  int64_t count_ = 0;
};

// The player table fetches what a joining name will look up, a few lines
// before its turn.
class TableJoinsAhead : public JoinsAhead {
 public:
  explicit TableJoinsAhead(const PlayerTable& players) : players_(players) {}
  void CellAhead(uint64_t name_hash) const override { players_.PrefetchCell(name_hash); }
  void SlotAhead(uint64_t name_hash) const override { players_.PrefetchSlot(name_hash); }

 private:
  const PlayerTable& players_;
};

class Run {
 public:
  Run(RunPlatform& platform, ScreenModel& screen, const RunOptions& options)
      : platform_(platform), screen_(screen), options_(options) {}

  int Execute();
  /// The warnings about fragbok.cfg, told once the run has ended.
  void TellWarnings() { platform_.messages << WarningLines(notes_); }
  /// Asked for, stats.json was not replaced: a bot reading it would take
  /// the last run's numbers for this one's.
  void TellJsonKept() {
    if (options_.json && !json_written_) {
      platform_.messages << "fragbok: " << kJsonName
                         << ": not written; the last one is left as it was\n";
    }
  }

 private:
  bool StartUp();
  bool HoldFolder();
  bool LookAtPage();
  bool LookAtJson();
  bool OpenErrorLog();
  LockResult LockFolder();
  std::optional<int> Trapped(void (Run::*stage)(), int where);
  void ReadLogs();
  void Report();
  int StopAtOnce(const TrapFailure& failure);
  int EndAfterReport();
  void TellEmptyPage();
  void Walk();
  void ReadLog(LogWalk& walk);
  void ReadLines(LogWalk& walk, LineContext& context);
  // The terminal is drawn at most about 30 times a second: asking it, and
  // so reading the clock, on every line would cost more than the drawing.
  void ShowCountsNowAndThen(int64_t line_number) {
    if (line_number % kLinesPerUpdate == 0) ShowCountsIfFrameDue(line_number);
  }
  void ShowCountsIfFrameDue(int64_t line_number);
  void ShowCounts(int64_t line_number);
  bool CarryOut(std::string_view line, const LineFacts& facts, LineContext& context);
  void RecordPartialLog(const std::string& name);
  void EndLog(LogWalk& walk, int64_t line_number);
  void OpenOutputs();
  int CapacityOverflow();
  int CrashStop(int code, int where, const std::string& text);
  void StartUpFailure(std::string_view file, std::string_view text);
  // The screen's rows are built only when the display will draw them.
  void ShowScreen() {
    if (platform_.display.FrameDue()) platform_.display.Update(screen_.Rows());
  }

  RunPlatform& platform_;
  ScreenModel& screen_;
  const RunOptions& options_;
  FileIdentity config_identity_;
  Settings settings_{};
  SettingsNotes notes_;
  std::optional<PlayerTable> players_;
  bool page_found_ = false;
  // The day the run began, and the first and the last day of the walk.
  Date today_;
  Date first_day_;
  Date last_day_;
  // Open from start-up, where the run takes the folder's lock on one of
  // them, until the last record and the page are written.
  ErrorLog errors_;
  OutputFile page_file_;
  OutputFile json_file_;  // opened only when asked for
  bool json_written_ = false;
  // What start-up met on opening them, told once the error trap is armed:
  // a refusal ends the run at once, anything else is a crash stop.
  std::optional<TrapFailure> refusal_;
  CarriedFailure page_failure_;
  CarriedFailure json_failure_;
  CarriedFailure errors_failure_;
  ObjectiveState objectives_;
  std::string current_line_;
  // What the stop notice names: the log being opened or read, with the line
  // number when the failure arose while its line was processed.
  std::string stop_file_;
  int64_t lines_read_ = 0;
  int32_t players_then_ = 0;  // the player count as the last line began
  int64_t logs_read_ = 0;
  CountedRecords records_{errors_};
  WorkerPool workers_{WorkerPool::SpareCores(kMostWorkers)};
};

void Run::StartUpFailure(std::string_view file, std::string_view text) {
  TellStartUpFailure(platform_.messages, file, text);
}

bool Run::StartUp() {
  screen_.DrawStatusScreen();
  try {
    InputFile config_file;
    players_.emplace(LoadSettings(platform_.folder, config_file, settings_, notes_));
    config_identity_ = config_file.identity();
  } catch (const Failure& failure) {
    StartUpFailure(kConfigName, StartUpText(failure));
    return false;
  } catch (const std::bad_alloc&) {
    StartUpFailure(kConfigName, FailureText(kOutOfMemory));
    return false;
  }
  return HoldFolder();
}

// Both outputs are looked at, and the folder is held, before either is cut
// or made: a refused page leaves the error log as it was, and the other way
// round; another run in the folder finds both untouched. False when another
// run holds the folder.
bool Run::HoldFolder() {
  if (!LookAtPage() || !LookAtJson() || !OpenErrorLog()) return true;
  // Two runs in one folder would write one page over the other.
  if (LockFolder() == LockResult::kBusy) {
    StartUpFailure(kConfigName, "another run is using this folder");
    return false;
  }
  return true;
}

// stats.htm is not made nor cut here: the report replaces it whole, so it
// stays as it was until then. False when it is refused.
bool Run::LookAtPage() {
  try {
    page_found_ = page_file_.OpenToReplace(platform_.folder / kPageName, kAtReport);
  } catch (const Failure& failure) {
    if (failure.code() != kPathFileAccessError) {
      // Told after the error log is cut, in its crash record.
      page_failure_.CatchCurrent();
      return true;
    }
    refusal_ = TrapFailure{TextOf(failure), kPageName};
    return false;
  }
  if (Same(page_file_.identity(), config_identity_)) {
    refusal_ = TrapFailure{SameFileAs(kConfigName), kPageName};
    return false;
  }
  return true;
}

// stats.json, when asked for, is looked at as the page is and replaced the
// same way. False when it is refused.
bool Run::LookAtJson() {
  if (!options_.json) return true;
  try {
    json_file_.OpenToReplace(platform_.folder / kJsonName, kAtReport);
  } catch (const Failure& failure) {
    if (failure.code() != kPathFileAccessError) {
      json_failure_.CatchCurrent();
      return true;
    }
    refusal_ = TrapFailure{TextOf(failure), kJsonName};
    return false;
  }
  if (Same(json_file_.identity(), config_identity_)) {
    refusal_ = TrapFailure{SameFileAs(kConfigName), kJsonName};
    return false;
  }
  if (Same(json_file_.identity(), page_file_.identity()) &&
      !(json_file_.in_place() && page_file_.in_place())) {
    refusal_ = TrapFailure{SameFileAs(kPageName), kJsonName};
    return false;
  }
  return true;
}

// fbkerr.log, opened and not cut yet. False when it cannot be used.
bool Run::OpenErrorLog() {
  try {
    errors_.OpenUncut(platform_.folder / kErrorLogName);
  } catch (const Failure& failure) {
    if (failure.code() == kPathFileAccessError) {
      refusal_ = TrapFailure{TextOf(failure), kErrorLogName};
    } else {
      errors_failure_.CatchCurrent();
    }
    return false;
  }
  // Outputs that are one file would write over each other or over the
  // settings; a device or a stream that both lead to is only written to.
  if (Same(page_file_.identity(), errors_.identity()) &&
      !(page_file_.in_place() && errors_.in_place())) {
    refusal_ = TrapFailure{SameFileAs(kErrorLogName), kPageName};
  } else if (Same(json_file_.identity(), errors_.identity()) &&
             !(json_file_.in_place() && errors_.in_place())) {
    refusal_ = TrapFailure{SameFileAs(kErrorLogName), kJsonName};
  } else if (Same(errors_.identity(), config_identity_)) {
    refusal_ = TrapFailure{SameFileAs(kConfigName), kErrorLogName};
  }
  return !refusal_;
}

// The lock is on a file of the folder that the run opened for writing, so
// only an account that can write there can hold it, and replacing
// fragbok.cfg (sed -i) does not escape it: fbkerr.log, or the page where
// fbkerr.log goes to a device or a stream, whose lock every folder would share.
LockResult Run::LockFolder() {
  if (!errors_.in_place()) return errors_.TryLock();
  if (page_found_ && !page_file_.in_place()) return page_file_.TryLock();
  return LockResult::kUnsupported;
}

// The folder held, the last run's records are cut; what start-up met on
// opening the outputs is told now.
void Run::OpenOutputs() {
  if (refusal_) throw *refusal_;
  errors_failure_.Rethrow();
  errors_.Cut();
  stop_file_ = kPageName;
  page_failure_.Rethrow();
  stop_file_ = kJsonName;
  json_failure_.Rethrow();
  stop_file_.clear();
}

int Run::Execute() {
  if (!StartUp()) return kExitStartUp;
  platform_.display.Start();
  ShowScreen();
  // The error trap is armed from here on.
  try {
    if (std::optional<int> stopped = Trapped(&Run::ReadLogs, kAtStartUp)) return *stopped;
    if (std::optional<int> stopped = Trapped(&Run::Report, kAtReport)) return *stopped;
  } catch (const TrapFailure& failure) {
    return StopAtOnce(failure);
  }
  return EndAfterReport();
}

// The error trap around one stage of the run: nothing when the stage went
// through, else the exit status that its failure ended the run with. A
// failure that names no site of its own (no memory left) is shown at `where`.
// A failure inside the trap itself goes through to Execute.
std::optional<int> Run::Trapped(void (Run::*stage)(), int where) {
  try {
    (this->*stage)();
  } catch (const Failure& failure) {
    if (failure.code() == kCapacityOverflow) return CapacityOverflow();
    return CrashStop(failure.code(), failure.where(), TextOf(failure));
  } catch (const std::bad_alloc&) {
    return CrashStop(kOutOfMemory, where, FailureText(kOutOfMemory));
  } catch (const std::length_error&) {
    return CrashStop(kOutOfStringSpace, where, FailureText(kOutOfStringSpace));
  }
  return std::nullopt;
}

// The outputs opened and the error log begun, then every log of the walk.
void Run::ReadLogs() {
  OpenOutputs();
  errors_.StartRecord();
  // A file that cannot be written is met before the first log is read.
  errors_.Flush();
  Walk();
}

// The page, stats.json when asked for, and the report's closing lines.
void Run::Report() {
  stop_file_ = kPageName;
  ReportProgressShown progress(screen_);
  ReportContext report{*players_, settings_,       progress, page_file_,
                       errors_,   platform_.clock, today_,   &workers_};
  if (options_.json) {
    report.json_file = &json_file_;
    report.figures = {first_day_, last_day_, logs_read_, lines_read_, records_.count()};
    report.stop_file = &stop_file_;
  }
  WriteReport(report);
  json_written_ = options_.json && players_->PlayerCount() > 0;
}

// A failure inside the trap, or an output refused: no page, no record, the
// terminal given back and the failure told.
int Run::StopAtOnce(const TrapFailure& failure) {
  page_file_.Discard();
  json_file_.Discard();
  platform_.display.Stop();
  platform_.messages << "fragbok: " << failure.file << ": " << failure.text << "\n";
  return kExitCrash;
}

// The report closed both files, and the folder's lock went with them: a run
// left at its closing wait never keeps the next one out.
int Run::EndAfterReport() {
  screen_.ShowEndPrompt();
  platform_.display.Final(screen_.Rows());
  ClosingWait(platform_.keyboard);
  platform_.display.Stop();
  if (players_->PlayerCount() == 0) TellEmptyPage();
  return kExitReport;
}

// Under cron an empty page would otherwise pass unnoticed; a run in the wrong
// folder is told where it looked.
void Run::TellEmptyPage() {
  std::string looked = " in " + FolderShown(platform_.folder) + " " +
                       WalkShown(settings_, first_day_, last_day_) + "; stats.htm is now empty\n";
  if (lines_read_ == 0) {
    platform_.messages << "fragbok: no log line was found" << looked;
  } else {
    platform_.messages << "fragbok: no player was found in the log lines" << looked;
  }
}

void Run::Walk() {
  LocalTime now = platform_.clock.Now();
  today_ = {now.year, now.month, now.day};
  LogCalendar start;
  start.Start(today_, settings_.DaysToLog);
  first_day_ = start.date();
  last_day_ = start.today();
  TableJoinsAhead joins(*players_);
  LogWalk walk(platform_.folder,
               {{errors_.identity(), kErrorLogName},
                {page_file_.identity(), kPageName},
                {json_file_.identity(), kJsonName}},
               start, workers_, &joins);
  while (walk.Next()) {
    if (walk.new_day()) {
      screen_.ShowLoggingDate(walk.date());
      ShowScreen();
    }
    stop_file_ = walk.name();
    if (walk.OpenLog()) {
      ++logs_read_;
      ReadLog(walk);
    }
  }
}

// One log: its lines read, its counts shown now and then, and its end,
// however it comes.
void Run::ReadLog(LogWalk& walk) {
  screen_.ShowCurrentLog(walk.name());
  LineContext context{*players_, records_, objectives_, walk.name(), 0};
  try {
    ReadLines(walk, context);
  } catch (...) {
    EndLog(walk, context.line_number);
    throw;
  }
  EndLog(walk, context.line_number);
  // The log's records reach the file before the next log is opened; a full
  // disk met here stops the run with this log's last line in its record.
  errors_.Flush();
  screen_.EndOfLogLine();
}

// Every line of the log carried out, up to its closing line or its end. The
// line is copied for the crash record only when the log ends: the walk keeps
// the last line read even when the next read fails.
void Run::ReadLines(LogWalk& walk, LineContext& context) {
  std::string_view line;
  while (walk.ReadLine(line)) {
    ++context.line_number;
    players_then_ = players_->PlayerCount();
    ShowCountsNowAndThen(context.line_number);
    if (!CarryOut(line, walk.facts(), context)) return;
  }
  RecordPartialLog(walk.name());
}

void Run::ShowCountsIfFrameDue(int64_t line_number) {
  if (!platform_.display.FrameDue()) return;
  ShowCounts(line_number);
  platform_.display.Update(screen_.Rows());
}

// The counts on the screen change with every line but are seen only now and
// then: they are brought up to date when the screen is drawn and when the log
// ends, just as if every line had shown them.
void Run::ShowCounts(int64_t line_number) {
  if (line_number == 0) return;
  screen_.ShowLinesRead(line_number);
  screen_.ShowPlayers(players_then_, settings_.MaxPlayers);
}

// A failure that arises while a line is carried out names the line in the
// stop notice.
bool Run::CarryOut(std::string_view line, const LineFacts& facts, LineContext& context) {
  try {
    return ProcessLine(line, facts, context);
  } catch (...) {
    stop_file_ += ", line " + std::to_string(context.line_number);
    throw;
  }
}

// A server restart can leave a log without its closing line. The record is
// the error trap's own: a failure to write it ends the run at once.
void Run::RecordPartialLog(const std::string& name) {
  try {
    errors_.PartialLogRecord(name);
  } catch (const Failure& failure) {
    throw TrapFailure{TextOf(failure), kErrorLogName};
  }
  records_.CountOne();
}

// However the log ends: its lines counted and shown, its reading ended, its
// last line kept for the crash record.
void Run::EndLog(LogWalk& walk, int64_t line_number) {
  lines_read_ += line_number;
  ShowCounts(line_number);
  walk.CloseLog();
  if (line_number > 0) current_line_.assign(walk.LastLine());
}

int Run::CapacityOverflow() {
  const char* file = kErrorLogName;
  try {
    errors_.CapacityRecord();
    errors_.Flush();
    // No page: an empty one takes the last one's place; stats.json keeps
    // the last run's numbers.
    json_file_.Discard();
    file = kPageName;
    page_file_.Close();
    file = kErrorLogName;
    errors_.Close();
  } catch (const Failure& failure) {
    platform_.display.Stop();
    platform_.messages << "fragbok: " << file << ": " << TextOf(failure) << "\n";
    return kExitCrash;
  }
  screen_.ShowCapacityMessage();
  screen_.ShowEndPrompt();
  platform_.display.Final(screen_.Rows());
  ClosingWait(platform_.keyboard);
  platform_.display.Stop();
  platform_.messages << "fragbok: the logs hold more players than MaxPlayers "
                     << PlainNumber(settings_.MaxPlayers)
                     << "; stats.htm is now empty: raise MaxPlayers in fragbok.cfg\n";
  return kExitCapacity;
}

int Run::CrashStop(int code, int where, const std::string& text) {
  // The last good page stays as it was, and stats.json with it.
  page_file_.Discard();
  json_file_.Discard();
  try {
    if (!errors_.is_open()) throw Failure(code, where);
    errors_.CrashRecord(current_line_, code);
    errors_.Flush();
  } catch (const Failure& failure) {
    platform_.display.Stop();
    platform_.messages << "fragbok: " << kErrorLogName << ": " << TextOf(failure) << "\n";
    return kExitCrash;
  }
  screen_.ShowCrashLine(current_line_, code, where);
  platform_.display.Final(screen_.Rows());
  platform_.display.Stop();
  std::string file = where == kAtErrorLog || stop_file_.empty() ? kErrorLogName : stop_file_;
  platform_.messages << "fragbok: " << file << ": " << text << " (code " << code << ")\n";
  return kExitCrash;
}

}  // namespace

int RunProgram(RunPlatform& platform, ScreenModel& screen, const RunOptions& options) {
  Run run(platform, screen, options);
  int status = run.Execute();
  // Every way out of Execute has restored the terminal: the warnings stand
  // below the screen, never on it.
  run.TellJsonKept();
  run.TellWarnings();
  return status;
}

int CheckSettings(const std::filesystem::path& folder, std::ostream& out, std::ostream& messages,
                  const RunOptions& options) {
  Settings settings;
  SettingsNotes notes;
  int status = kExitReport;
  try {
    // Only read: no lock is taken, so a run in the folder does not stop it.
    InputFile config_file;
    LoadSettings(folder, config_file, settings, notes);
    out << SettingsListing(settings, notes);
    // In the listing's columns: what, where it came from, what it does.
    if (options.json) out << kJsonName << "   --json     written beside " << kPageName << "\n";
    out.flush();
  } catch (const Failure& failure) {
    TellStartUpFailure(messages, kConfigName, StartUpText(failure));
    status = kExitStartUp;
  } catch (const std::bad_alloc&) {
    TellStartUpFailure(messages, kConfigName, FailureText(kOutOfMemory));
    status = kExitStartUp;
  }
  messages << WarningLines(notes);
  return status;
}

}  // namespace fragbok
