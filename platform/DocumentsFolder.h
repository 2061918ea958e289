// The user's documents folder, where a plug-in may keep files a user should find (logs, presets).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The separator between folder names in a path.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// As UTF-8, without a trailing separator. Windows: the shell's "Documents" (CSIDL_PERSONAL). Elsewhere:
// $HOME/Documents when that folder exists, otherwise $HOME. Nothing when it cannot be told.
std::optional<std::string> DocumentsFolder();

// Every folder a user may call their documents folder, most specific first, as UTF-8 without a trailing
// separator. A candidate whose source is missing or empty is left out; none is checked for existence and
// none is removed as a duplicate of another.
// Windows: the shell's "Documents" (SHGetFolderPathW, CSIDL_PERSONAL), then "Documents" under %OneDrive%,
// %USERPROFILE% and %PUBLIC%.
// Elsewhere: XDG_DOCUMENTS_DIR from the desktop's user-dirs.dirs ($XDG_CONFIG_HOME, by default
// $HOME/.config), then $HOME/Documents.
std::vector<std::string> DocumentsFolderCandidates();

}  // namespace platform
