#pragma once
// Whose rights a run has. Root's cron often starts the program in a folder
// that the game server's own account writes: run as root there, anything the
// account puts in its folder (a link of its own, one of root's renamed, a
// folder swapped under one of root's links, a hard link) would reach what
// only root may read or write.

#include <filesystem>
#include <string>

namespace fragbok {

/// Called before any file is opened. Run as root in a folder of another
/// account, the program takes that account's user, group and supplementary
/// groups for good; in a folder of root's that other users can write, it
/// does not run. Returns why the run cannot start, or "" when it may go on
/// (always for a run that is not root's).
std::string WorkAsFolderOwner(const std::filesystem::path& folder);

}  // namespace fragbok
