// The user's documents folder, where a plug-in may keep files a user should find (logs, presets).
#pragma once

#include <optional>
#include <string>

namespace platform {

// As UTF-8, without a trailing separator. Windows: the shell's "Documents" (CSIDL_PERSONAL). Elsewhere:
// $HOME/Documents when that folder exists, otherwise $HOME. Nothing when it cannot be told.
std::optional<std::string> DocumentsFolder();

}  // namespace platform
