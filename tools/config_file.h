#pragma once
// The fragbok.cfg written beside the sample logs: every key of FragBok's
// settings at column 1, its value at the key's fixed column, so that FragBok
// reads the logs as made.

#include "options.h"

namespace sample_logs {

/// Writes DIR/fragbok.cfg for the logs of `options`; false (said on stderr)
/// if it could not be written.
bool WriteConfig(const Options& options);

}  // namespace sample_logs
