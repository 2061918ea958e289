#include "framework/diagnostics/DocumentsFolders.h"

#include <mutex>
#include <utility>

#include "platform/DocumentsFolder.h"

namespace fx {

namespace {

constexpr char kFolderWord[] = "ZorbFX";

std::vector<std::string> BuildFolders() {
    std::vector<std::string> folders;
    for (std::string folder : platform::DocumentsFolderCandidates()) {
        // A drive's root ("C:\") already ends in a separator.
        if (folder.empty() || folder.back() != platform::kPathSeparator) folder += platform::kPathSeparator;
        folders.push_back(folder + kFolderWord + platform::kPathSeparator);
    }
    return folders;
}

struct TestFolders {
    std::mutex mutex;
    std::optional<std::vector<std::string>> folders;
};

TestFolders& TheTestFolders() {
    static TestFolders testFolders;
    return testFolders;
}

}  // namespace

std::vector<std::string> DocumentsFolders() {
    {
        TestFolders& testFolders = TheTestFolders();
        std::lock_guard<std::mutex> lock(testFolders.mutex);
        if (testFolders.folders) return *testFolders.folders;
    }
    // Once per process, whichever thread comes first: the shell's folder is asked for only here.
    static const std::vector<std::string> folders = BuildFolders();
    return folders;
}

void SetDocumentsFoldersForTesting(std::optional<std::vector<std::string>> folders) {
    TestFolders& testFolders = TheTestFolders();
    std::lock_guard<std::mutex> lock(testFolders.mutex);
    testFolders.folders = std::move(folders);
}

}  // namespace fx
