// The portable side of platform/: file status and appending by UTF-8 path, and the documents folder
// derived from $HOME. (The Windows side runs under Wine: tests/windows/WinPlatformTest.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/DocumentsFolder.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "fx-platform-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(FileSystem, AppendsToANewFileAndThenToItsEnd) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/log Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC.txt";
    EXPECT_FALSE(platform::FileExists(path));

    for (const char* line : {"one\n", "two\r\n"}) {
        std::FILE* file = platform::OpenFileForAppend(path);
        ASSERT_NE(file, nullptr);
        std::fputs(line, file);
        std::fclose(file);
    }
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_FALSE(platform::DirectoryExists(path));
    EXPECT_EQ(ReadAll(path), "one\ntwo\r\n");  // bytes as written, earlier ones kept
}

TEST(FileSystem, FoldersAndPathsThatLeadNowhere) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    EXPECT_TRUE(platform::FileExists(folder.Path()));
    EXPECT_TRUE(platform::DirectoryExists(folder.Path()));
    EXPECT_FALSE(platform::FileExists(folder.Path() + "/missing"));
    EXPECT_FALSE(platform::DirectoryExists(folder.Path() + "/missing"));
    EXPECT_FALSE(platform::FileExists(""));
    EXPECT_FALSE(platform::DirectoryExists(""));
    EXPECT_EQ(platform::OpenFileForAppend(""), nullptr);
    EXPECT_EQ(platform::OpenFileForAppend(folder.Path() + "/missing/log.txt"), nullptr);
    EXPECT_EQ(platform::OpenFileForAppend(folder.Path()), nullptr);  // a folder is not a file
}

// $HOME is set per case to a temporary folder laid out as the case says, and put back afterwards.
enum class DocumentsEntry { kNone, kFolder, kFile };
struct DocumentsCase {
    const char* name;
    DocumentsEntry documents;
    const char* homeSuffix;      // appended to the folder's path to form $HOME
    const char* expectedSuffix;  // appended to the folder's path to form the answer
};

void PrintTo(const DocumentsCase& c, std::ostream* out) {
    *out << c.name;
}

class DocumentsFolder : public ::testing::TestWithParam<DocumentsCase> {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
    }
    void TearDown() override {
        if (savedHome_)
            setenv("HOME", savedHome_->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::optional<std::string> savedHome_;
};

TEST_P(DocumentsFolder, FollowsHome) {
    const DocumentsCase& c = GetParam();
    TemporaryFolder home;
    ASSERT_FALSE(home.Path().empty());
    if (c.documents == DocumentsEntry::kFolder) fs::create_directory(home.Path() + "/Documents");
    if (c.documents == DocumentsEntry::kFile) std::ofstream(home.Path() + "/Documents") << "not a folder";
    setenv("HOME", (home.Path() + c.homeSuffix).c_str(), 1);
    EXPECT_EQ(platform::DocumentsFolder(), home.Path() + c.expectedSuffix);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DocumentsFolder,
    ::testing::Values(DocumentsCase{"DocumentsInHome", DocumentsEntry::kFolder, "", "/Documents"},
                      DocumentsCase{"NoDocuments", DocumentsEntry::kNone, "", ""},
                      DocumentsCase{"DocumentsIsAFile", DocumentsEntry::kFile, "", ""},
                      DocumentsCase{"HomeWithTrailingSlashes", DocumentsEntry::kFolder, "//", "/Documents"},
                      DocumentsCase{"HomeWithTrailingSlashNoDocuments", DocumentsEntry::kNone, "/", ""}),
    [](const ::testing::TestParamInfo<DocumentsCase>& info) { return std::string(info.param.name); });

TEST_F(DocumentsFolder, NothingWithoutAHome) {
    unsetenv("HOME");
    EXPECT_EQ(platform::DocumentsFolder(), std::nullopt);
    setenv("HOME", "", 1);
    EXPECT_EQ(platform::DocumentsFolder(), std::nullopt);
}

}  // namespace
