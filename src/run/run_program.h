#pragma once
// The whole run, from the status screen to the closing wait, and the one
// error trap that turns every failure into the program's behaviour.

#include <filesystem>
#include <ostream>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "run/screen_model.h"

namespace fragbok {

/// What the run is handed from outside: everything a test replaces.
struct RunPlatform {
  std::filesystem::path folder;  // the server's log folder: fragbok.cfg, logs, outputs
  Clock& clock;
  Keyboard& keyboard;
  ScreenView& display;
  std::ostream& messages;  // standard error: start-up failures, the stop notice
};

enum ExitStatus : int {
  kExitReport = 0,
  kExitCrash = 1,
  kExitStartUp = 2,
  kExitCapacity = 3,
};

/// What the operator asked for on the command line.
struct RunOptions {
  bool json = false;  // stats.json beside the page
};

/// Runs the program once and returns its exit status. `screen` is left in the
/// state the run ended with.
int RunProgram(RunPlatform& platform, ScreenModel& screen, const RunOptions& options = {});

/// Reads fragbok.cfg in `folder` as a run would and writes every setting, its
/// value and where it came from to `out`, then the warnings to `messages`;
/// with the options of a run that writes stats.json, a line says so after
/// the settings. Returns 0, or the start-up status with the run's start-up
/// message. Writes no file.
int CheckSettings(const std::filesystem::path& folder, std::ostream& out, std::ostream& messages,
                  const RunOptions& options = {});

}  // namespace fragbok
