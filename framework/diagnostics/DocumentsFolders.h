// The folders the performance log looks in: each documents folder of the user with our folder word, most
// specific first.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fx {

// Each candidate documents folder followed by "ZorbFX" and a separator, as UTF-8 (Windows:
// "...\Documents\ZorbFX\"; elsewhere ".../ZorbFX/"). Built once per process; the folders are not checked.
std::vector<std::string> DocumentsFolders();

// For tests: a list to answer instead of the user's folders (each entry used as given), or nothing to go
// back to them.
void SetDocumentsFoldersForTesting(std::optional<std::vector<std::string>> folders);

}  // namespace fx
