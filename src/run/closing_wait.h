#pragma once

#include "platform/terminal.h"

namespace fragbok {

/// Waits for "T" or "t"; every other key, and every escape sequence an
/// extended key sends, is ignored. The end of the keys ends the wait too, so a
/// run from cron never hangs.
void ClosingWait(Keyboard& keys);

}  // namespace fragbok
