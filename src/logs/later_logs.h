#pragma once
// The logs of the game's later servers, which name a log by the server's
// address, port and the minute the log began:
// L192_168_001_010_27015_202612241730_000.log. The folder is listed once and
// each day's logs are read after that day's classic names, in the order of
// their names: for one server, the order in which it wrote them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"

namespace fragbok {

/// The day that a later server's log name gives, or none for a name of
/// another form.
std::optional<Date> LaterLogDay(std::string_view name);

class LaterLogs {
 public:
  LaterLogs() = default;
  /// Picks the later servers' logs out of a folder's entries.
  explicit LaterLogs(std::vector<std::string> entries);

  /// The logs of `day`, in the byte order of their names.
  const std::vector<std::string>& Of(const Date& day) const;

 private:
  std::map<Date, std::vector<std::string>> days_;
};

}  // namespace fragbok
