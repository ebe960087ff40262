// What an operator installs: the Debian package built by cpack, the man page,
// the example fragbok.cfg, and a --help that agrees with the man page.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace fragbok {
namespace {

using testing::Lines;
using testing::LogLine;
using testing::NoSettingsMessage;
using testing::Outcome;
using testing::RunFragbok;
using testing::RunIn;
using testing::RunResult;
using testing::Spawn;
using testing::TempFolder;

namespace fs = std::filesystem;

const fs::path kSourceDir = fs::path(FRAGBOK_TEST_DATA).parent_path().parent_path();

struct CommandResult {
  int status;  // exit status, or -1 when the command did not exit normally
  std::string out;
};

/// Runs a shell command and collects its standard output.
CommandResult RunCommand(const std::string& command) {
  CommandResult result{-1, ""};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  int raw = ::pclose(pipe);
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  return result;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The arguments of a man macro line: blank-separated, "double quotes" keep blanks.
std::vector<std::string> MacroArguments(const std::string& rest) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (rest[i] == '"') {
      size_t end = rest.find('"', i + 1);
      if (end == std::string::npos) end = rest.size();
      arg = rest.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = rest.find(' ', i);
      if (end == std::string::npos) end = rest.size();
      arg = rest.substr(i, end - i);
      i = end;
    }
    args.push_back(arg);
  }
  return args;
}

/// Roff escapes that the synopsis uses, turned into the characters shown.
std::string PlainText(std::string text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == '-') plain += '-';
      if (next == 'f' && i + 2 < text.size()) ++i;  // font change: \fB, \fR, ...
      ++i;                                          // \& and the rest show nothing
      continue;
    }
    plain += text[i];
  }
  return plain;
}

/// The synopsis lines of a man page, as `man` shows them: one line per form,
/// forms separated by .br or a paragraph macro.
std::vector<std::string> ManSynopsis(const fs::path& man_page) {
  std::vector<std::string> forms;
  std::string form;
  bool in_synopsis = false;
  auto finish_form = [&] {
    if (!form.empty()) forms.push_back(PlainText(form));
    form.clear();
  };
  for (const std::string& line : SplitLines(ReadFile(man_page))) {
    if (line.starts_with(".SH")) {
      if (in_synopsis) break;
      in_synopsis = line.find("SYNOPSIS") != std::string::npos;
      continue;
    }
    if (!in_synopsis) continue;
    std::string piece;
    if (line.starts_with(".")) {
      size_t blank = line.find(' ');
      std::string macro =
          line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
      std::vector<std::string> args =
          MacroArguments(blank == std::string::npos ? "" : line.substr(blank + 1));
      if (macro == "br" || macro == "PP" || macro == "P" || macro == "LP") {
        finish_form();
        continue;
      }
      // One-font macros set their arguments apart by blanks; the alternating
      // ones (.BR, .RB, .IR, ...) run them together.
      bool alternating = macro.size() == 2;
      for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && !alternating) piece += ' ';
        piece += args[i];
      }
    } else {
      piece = line;
    }
    if (piece.empty()) continue;
    if (!form.empty()) form += ' ';
    form += piece;
  }
  finish_form();
  return forms;
}

/// The synopsis lines of --help: "Usage: " and the first form, then one line
/// per further form, indented to stand under the first.
std::vector<std::string> HelpSynopsis(const std::string& help) {
  const std::string kUsage = "Usage: ";
  std::vector<std::string> forms;
  std::vector<std::string> lines = SplitLines(help);
  if (lines.empty() || !lines[0].starts_with(kUsage)) return forms;
  forms.push_back(lines[0].substr(kUsage.size()));
  const std::string indent(kUsage.size(), ' ');
  for (size_t i = 1; i < lines.size() && lines[i].size() > indent.size() &&
                     lines[i].starts_with(indent) && lines[i][indent.size()] != ' ';
       ++i)
    forms.push_back(lines[i].substr(indent.size()));
  return forms;
}

TEST(ManPage, SynopsisReaderFollowsTheMacros) {
  TempFolder folder;
  folder.Write("tool.1",
               ".TH TOOL 1\n.SH NAME\ntool \\- a tool\n.SH SYNOPSIS\n.B tool\n"
               ".RB [ \\-a \" | \" \\-\\-all ]\n.I file\n.br\n.B tool \\-\\-version\n"
               ".SH DESCRIPTION\n.B tool\ndoes things.\n");
  EXPECT_EQ(ManSynopsis(folder.path() / "tool.1"),
            (std::vector<std::string>{"tool [-a | --all] file", "tool --version"}));
  EXPECT_EQ(HelpSynopsis("Usage: tool [-a] file\n       tool --version\n\nMore text.\n"),
            (std::vector<std::string>{"tool [-a] file", "tool --version"}));
}

TEST(ManPage, HelpShowsTheSynopsisOfTheManPage) {
  std::vector<std::string> man = ManSynopsis(FRAGBOK_MAN_PAGE);
  ASSERT_FALSE(man.empty()) << "no synopsis in " << FRAGBOK_MAN_PAGE;
  TempFolder folder;
  Spawn how;
  how.args = {"--help"};
  Outcome help = RunFragbok(folder, how);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(HelpSynopsis(help.out), man) << help.out;
}

TEST(ManPage, EveryOptionOfTheSynopsisIsTakenAndTouchesNoFile) {
  std::vector<std::string> options;
  for (const std::string& form : ManSynopsis(FRAGBOK_MAN_PAGE)) {
    std::istringstream words(form);
    for (std::string word; words >> word;) {
      while (!word.empty() && (word.back() == ']' || word.back() == '|')) word.pop_back();
      while (!word.empty() && word.front() == '[') word.erase(0, 1);
      if (word.starts_with("-")) options.push_back(word);
    }
  }
  EXPECT_EQ(options,
            (std::vector<std::string>{"-h", "--help", "-V", "--version", "--settings", "--json"}));
  TempFolder folder;  // no fragbok.cfg: a run would stop at start-up
  Spawn asks_for_help;
  asks_for_help.args = {"--help"};
  const std::string help = RunFragbok(folder, asks_for_help).out;
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    Spawn how;
    how.args = {option};
    how.error_into_output = true;
    Outcome result = RunFragbok(folder, how);
    if (option == "--settings") {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.out, NoSettingsMessage(folder.path()));
    } else if (option == "--json") {
      // A run, which stops at start-up here.
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.out,
                NoSettingsMessage(folder.path()) +
                    "fragbok: stats.json: not written; the last one is left as it was\n");
    } else {
      EXPECT_EQ(result.status, 0);
      bool version = option == "--version" || option == "-V";
      EXPECT_EQ(result.out, version ? "FragBok v0.4\n" : help);
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
  }
}

// The example file an operator copies must hold every key, each at the value a
// missing key would have: a run with it writes what a run with only "EOF" writes.
TEST(ExampleSettings, HoldEveryKeyAtItsDefault) {
  const std::string example = ReadFile(kSourceDir / "docs" / "fragbok.cfg.example");
  const std::vector<std::string> lines = SplitLines(example);
  for (const Setting& setting : kSettings) {
    const std::string key(setting.key);
    SCOPED_TRACE(key);
    int count = 0;
    for (const std::string& line : lines) count += line.starts_with(key + " ") ? 1 : 0;
    EXPECT_EQ(count, 1);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "EOF");

  // Two players of a short evening, so that every setting reaches the page.
  const std::string log = Lines({
      LogLine("Log file started (file \"logs/l0305000.log\") (game \"cstrike\")"),
      LogLine("\"Al<1><STEAM_0:1><>\" joined team \"CT\""),
      LogLine("\"Bo<2><STEAM_0:2><>\" joined team \"TERRORIST\""),
      LogLine("\"Al<1><STEAM_0:1><CT>\" killed \"Bo<2><STEAM_0:2><TERRORIST>\" with \"m4a1\""),
      LogLine("\"Bo<2><STEAM_0:2><TERRORIST>\" triggered \"Rescued_A_Hostage\""),
      LogLine("Log file closed"),
  });
  const LocalTime now{2002, 3, 5, 9, 7, 3};
  TempFolder with_example;
  with_example.Write("fragbok.cfg", example);
  with_example.Write("l0305000.log", log);
  TempFolder with_defaults;
  with_defaults.Write("fragbok.cfg", "EOF\r\n");
  with_defaults.Write("l0305000.log", log);
  RunResult example_run = RunIn(with_example, now);
  RunResult default_run = RunIn(with_defaults, now);
  EXPECT_EQ(example_run.status, 0);
  EXPECT_EQ(example_run.messages, "");
  EXPECT_NE(with_example.Read("stats.htm").find("<td>Al</td>"), std::string::npos);
  EXPECT_EQ(with_example.Read("stats.htm"), with_defaults.Read("stats.htm"));
  EXPECT_EQ(with_example.Read("fbkerr.log"), "Output Log Started!\r\n");
  EXPECT_EQ(example_run.dump, default_run.dump);
}

// The README shows the example file's settings lines as one code block, in
// the same order, so an operator who copies either gets the same settings.
TEST(ExampleSettings, ReadmeShowsTheSameLines) {
  std::vector<std::string> settings;
  for (const std::string& line : SplitLines(ReadFile(kSourceDir / "docs" / "fragbok.cfg.example")))
    if (!line.starts_with("#")) settings.push_back("    " + line);
  ASSERT_FALSE(settings.empty());
  const std::vector<std::string> readme = SplitLines(ReadFile(kSourceDir / "README.md"));
  auto first = std::find(readme.begin(), readme.end(), settings.front());
  ASSERT_NE(first, readme.end()) << "no line \"" << settings.front() << "\" in README.md";
  std::vector<std::string> block(
      first, first + std::min<std::ptrdiff_t>(readme.end() - first,
                                              static_cast<std::ptrdiff_t>(settings.size())));
  EXPECT_EQ(block, settings);
}

/// The one file in `folder` with the extension, or an empty path.
fs::path OnlyFileWithExtension(const fs::path& folder, const std::string& extension) {
  fs::path found;
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) {
      found = entry.path();
      ++count;
    }
  }
  return count == 1 ? found : fs::path();
}

/// The copyright file in Debian's machine-readable format: a header paragraph,
/// then one for every file, whose licence text is LICENSE's, each line indented
/// by a blank and each empty line written " .".
void ExpectDebianCopyright(const std::string& copyright) {
  std::vector<std::string> paragraphs;
  std::string paragraph;
  for (const std::string& line : SplitLines(copyright)) {
    if (line.empty()) {
      if (!paragraph.empty()) paragraphs.push_back(paragraph);
      paragraph.clear();
    } else {
      paragraph += line + "\n";
    }
  }
  if (!paragraph.empty()) paragraphs.push_back(paragraph);
  ASSERT_EQ(paragraphs.size(), 2u) << copyright;
  EXPECT_TRUE(paragraphs[0].starts_with(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
      << paragraphs[0];
  EXPECT_NE(paragraphs[0].find("\nUpstream-Name: fragbok\n"), std::string::npos);

  const std::vector<std::string> licence = SplitLines(ReadFile(kSourceDir / "LICENSE"));
  ASSERT_GT(licence.size(), 4u);
  EXPECT_EQ(licence[0], "MIT License");
  EXPECT_EQ(licence[2], "Copyright (c) 2026 FragBok developers");
  std::string expected = "Files: *\nCopyright: 2026 FragBok developers\nLicense: Expat\n";
  for (size_t i = 4; i < licence.size(); ++i) {
    expected += licence[i].empty() ? " .\n" : " " + licence[i] + "\n";
  }
  EXPECT_EQ(paragraphs[1], expected);
}

/// Every picture the README shows is installed where its link points.
void ExpectReadmePicturesBesideIt(const fs::path& readme) {
  const std::string text = ReadFile(readme);
  ASSERT_FALSE(text.empty()) << readme;
  int pictures = 0;
  for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    size_t end = text.find(')', at);
    std::string target = text.substr(at + 2, end - at - 2);
    if (target.find("://") != std::string::npos || target.starts_with("#")) continue;
    SCOPED_TRACE(target);
    ++pictures;
    EXPECT_TRUE(fs::is_regular_file(readme.parent_path() / target));
  }
  EXPECT_GE(pictures, 2);
}

// cpack on this build folder, the package unpacked into a temporary root as
// dpkg would install it, and the installed program run from there.
TEST(DebianPackage, InstallsTheProgramItsManPageTheExampleSettingsAndTheLicence) {
  TempFolder work;
  const fs::path out = work.path() / "package";
  const fs::path root = work.path() / "root";
  CommandResult cpack = RunCommand("cpack -G DEB --config " +
                                   Quoted(fs::path(FRAGBOK_BUILD_DIR) / "CPackConfig.cmake") +
                                   " -B " + Quoted(out) + " 2>&1");
  ASSERT_EQ(cpack.status, 0) << cpack.out;
  const fs::path deb = OnlyFileWithExtension(out, ".deb");
  ASSERT_FALSE(deb.empty()) << cpack.out;

  const std::string arch = RunCommand("dpkg --print-architecture").out;
  EXPECT_EQ(deb.filename().string() + "\n",
            "fragbok_0.4_" + arch.substr(0, arch.find('\n')) + ".deb\n");
  EXPECT_EQ(RunCommand("dpkg-deb -f " + Quoted(deb) + " Package Version Architecture").out,
            "Package: fragbok\nVersion: 0.4\nArchitecture: " + arch);

  ASSERT_EQ(RunCommand("dpkg -x " + Quoted(deb) + " " + Quoted(root) + " 2>&1").status, 0);
  const fs::path program = root / "usr/bin/fragbok";
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
  Spawn installed;
  installed.program = program.string();
  installed.args = {"--version"};
  Outcome version = RunFragbok(work, installed);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "FragBok v0.4\n");

  const fs::path man_page = root / "usr/share/man/man1/fragbok.1.gz";
  ASSERT_TRUE(fs::is_regular_file(man_page));
  EXPECT_EQ(RunCommand("gzip -dc " + Quoted(man_page)).out, ReadFile(FRAGBOK_MAN_PAGE));
  EXPECT_EQ(ReadFile(root / "usr/share/doc/fragbok/fragbok.cfg"),
            ReadFile(kSourceDir / "docs" / "fragbok.cfg.example"));

  // Stripped, as an installed program is: no symbol table, no debugging sections.
  CommandResult sections = RunCommand("readelf -S --wide " + Quoted(program));
  ASSERT_EQ(sections.status, 0);
  EXPECT_NE(sections.out.find(".text"), std::string::npos) << sections.out;
  EXPECT_EQ(sections.out.find(".symtab"), std::string::npos);
  EXPECT_EQ(sections.out.find(".debug_"), std::string::npos);

  ExpectDebianCopyright(ReadFile(root / "usr/share/doc/fragbok/copyright"));
  ExpectReadmePicturesBesideIt(root / "usr/share/doc/fragbok/README.md");

  // The installed program on the installed example settings, in a log
  // folder without logs: a run to the end with nothing to report.
  TempFolder logs;
  fs::copy_file(root / "usr/share/doc/fragbok/fragbok.cfg", logs.path() / "fragbok.cfg");
  installed.args = {};
  installed.error_into_output = true;
  Outcome run = RunFragbok(logs, installed);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(logs.Read("fbkerr.log"),
            "Output Log Started!\r\nFragbok found no stats to process\r\n");
  EXPECT_EQ(logs.Read("stats.htm"), "");
}

// `make help` names every target of the Makefile.
TEST(Makefile, HelpListsEveryTarget) {
  std::vector<std::string> targets;
  for (const std::string& line : SplitLines(ReadFile(kSourceDir / "Makefile"))) {
    if (!line.starts_with(".PHONY:")) continue;
    std::istringstream words(line.substr(7));
    for (std::string word; words >> word;) targets.push_back(word);
  }
  ASSERT_GE(targets.size(), 5u);
  CommandResult help = RunCommand("make -s -C " + Quoted(kSourceDir) + " help");
  ASSERT_EQ(help.status, 0);
  for (const std::string& target : targets) {
    if (target == "all" || target == "help") continue;
    SCOPED_TRACE(target);
    EXPECT_NE(("\n" + help.out).find("\nmake " + target + " "), std::string::npos) << help.out;
  }
}

}  // namespace
}  // namespace fragbok
