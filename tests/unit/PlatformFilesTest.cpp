// The portable side of platform/: file status and appending by UTF-8 path, the documents folder derived
// from $HOME, and the documents folders the performance log looks in (the desktop's user-dirs.dirs, then
// $HOME/Documents). (The Windows side runs under Wine: tests/windows/WinPlatformTest.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics/DocumentsFolders.h"
#include "platform/DocumentsFolder.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp overwrites the six X characters in place with a unique ending, so it needs a
        // writable, named string and not a temporary.
        std::string pattern = (fs::temp_directory_path() / "fx-platform-XXXXXX").string();
        // A failed creation leaves the path empty. A constructor cannot end the test with a fatal
        // assertion, so each test checks Path() before using the folder.
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument and does not throw
        // it out of the destructor. The empty check skips the removal when no folder was made.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Binary mode keeps line endings as stored, so "\r\n" can be compared byte for byte. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(FileSystem, AppendsToANewFileAndThenToItsEnd) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The name mixes a space, a two-byte character and two three-byte characters. Writing them as
    // byte escapes keeps the path UTF-8 whatever encoding the compiler assumes for the source.
    const std::string path = folder.Path() + "/log Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC.txt";
    EXPECT_FALSE(platform::FileExists(path));

    // The file is opened and closed anew for each line: the first pass has to create it, the
    // second has to continue at its end without truncating.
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
    // A folder counts as existing here too, so FileExists alone does not tell a file from a
    // folder; DirectoryExists does.
    EXPECT_TRUE(platform::FileExists(folder.Path()));
    EXPECT_TRUE(platform::DirectoryExists(folder.Path()));
    EXPECT_FALSE(platform::FileExists(folder.Path() + "/missing"));
    EXPECT_FALSE(platform::DirectoryExists(folder.Path() + "/missing"));
    EXPECT_FALSE(platform::FileExists(""));
    EXPECT_FALSE(platform::DirectoryExists(""));
    EXPECT_EQ(platform::OpenFileForAppend(""), nullptr);
    // Appending may create the file but not a missing parent folder.
    EXPECT_EQ(platform::OpenFileForAppend(folder.Path() + "/missing/log.txt"), nullptr);
    EXPECT_EQ(platform::OpenFileForAppend(folder.Path()), nullptr);  // a folder is not a file
}

// $HOME is set per case to a temporary folder laid out as the case says, and put back afterwards.
enum class DocumentsEntry { kNone, kFolder, kFile };
// Paths are held as suffixes because the temporary folder's name is known only while the test
// runs.
struct DocumentsCase {
    const char* name;
    DocumentsEntry documents;
    const char* homeSuffix;      // appended to the folder's path to form $HOME
    const char* expectedSuffix;  // appended to the folder's path to form the answer
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the same
// namespace as the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const DocumentsCase& c, std::ostream* out) {
    *out << c.name;
}

class DocumentsFolder : public ::testing::TestWithParam<DocumentsCase> {
protected:
    void SetUp() override {
        // The value is copied because a later setenv can invalidate the pointer from getenv. An
        // empty optional records that HOME was not set, which differs from being set to "".
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
    }
    // Runs even when an assertion ends the test body early, so a changed HOME does not leak into
    // later tests.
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
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the lookup below.
    if (c.documents == DocumentsEntry::kFile) std::ofstream(home.Path() + "/Documents") << "not a folder";
    // With the suffix "//", HOME becomes the folder's path plus two slashes, and the expected
    // answer is still the path plus "/Documents" with a single one.
    setenv("HOME", (home.Path() + c.homeSuffix).c_str(), 1);
    EXPECT_EQ(platform::DocumentsFolder(), home.Path() + c.expectedSuffix);
}

// Without a Documents folder the answer falls back to the home folder itself, and a plain file of
// that name does not count as one.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DocumentsFolder,
    ::testing::Values(DocumentsCase{"DocumentsInHome", DocumentsEntry::kFolder, "", "/Documents"},
                      DocumentsCase{"NoDocuments", DocumentsEntry::kNone, "", ""},
                      DocumentsCase{"DocumentsIsAFile", DocumentsEntry::kFile, "", ""},
                      DocumentsCase{"HomeWithTrailingSlashes", DocumentsEntry::kFolder, "//", "/Documents"},
                      DocumentsCase{"HomeWithTrailingSlashNoDocuments", DocumentsEntry::kNone, "/", ""}),
    [](const ::testing::TestParamInfo<DocumentsCase>& info) { return std::string(info.param.name); });

// Shares the parameterised fixture for its saving of HOME, but runs once without a parameter, so
// it must not call GetParam().
TEST_F(DocumentsFolder, NothingWithoutAHome) {
    unsetenv("HOME");
    EXPECT_EQ(platform::DocumentsFolder(), std::nullopt);
    // An empty HOME has to give the same answer as an unset one.
    setenv("HOME", "", 1);
    EXPECT_EQ(platform::DocumentsFolder(), std::nullopt);
}

// The variables the candidates come from, put back after each case.
class EnvironmentKeeper {
public:
    EnvironmentKeeper() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // Each entry is a copy at the same position as its name in kNames, with nullopt for a
            // variable that was unset; the destructor relies on that pairing.
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvironmentKeeper() {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    // A name added here is saved and restored with no further change.
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME"};
    std::vector<std::optional<std::string>> saved_;
};

enum class ConfigHome { kUnset, kCustom, kRelative };

// "@" in the texts stands for the temporary home folder's path.
struct CandidatesCase {
    const char* name;
    ConfigHome configHome;  // kCustom: $XDG_CONFIG_HOME is @/custom; otherwise the file is in @/.config
    const char* userDirs;   // the text of user-dirs.dirs; null: no such file
    std::vector<std::string> expected;
};

void PrintTo(const CandidatesCase& c, std::ostream* out) {
    *out << c.name;
}

// Replaces each "@" with the home path. The search resumes after the inserted text, so an "@"
// within the path itself is not expanded again, which would never end. With home "/tmp/x",
// "@/Docs" becomes "/tmp/x/Docs" and the search goes on at position 6.
std::string InHome(std::string text, const std::string& home) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + home.size()))
        text.replace(at, 1, home);
    return text;
}

class DocumentsCandidates : public ::testing::TestWithParam<CandidatesCase> {
protected:
    // As a fixture member it is built before the test body and destroyed after it, so the
    // variables are restored even if a fatal assertion leaves the body early.
    EnvironmentKeeper environment_;
};

TEST_P(DocumentsCandidates, UserDirsThenDocumentsInHome) {
    const CandidatesCase& c = GetParam();
    TemporaryFolder home;
    ASSERT_FALSE(home.Path().empty());
    setenv("HOME", home.Path().c_str(), 1);
    const std::string configFolder =
        home.Path() + (c.configHome == ConfigHome::kCustom ? "/custom" : "/.config");
    if (c.configHome == ConfigHome::kUnset) unsetenv("XDG_CONFIG_HOME");
    if (c.configHome == ConfigHome::kCustom) setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
    // The user-dirs file of this case is written to .config, so its entry can be found only if the
    // relative value is passed over in favour of the default folder.
    if (c.configHome == ConfigHome::kRelative) setenv("XDG_CONFIG_HOME", "custom", 1);
    // With no text, the configuration folder is not created either, so that case covers a missing
    // folder as well as a missing file.
    if (c.userDirs != nullptr) {
        fs::create_directories(configFolder);
        std::ofstream(configFolder + "/user-dirs.dirs") << c.userDirs;
    }
    std::vector<std::string> expected;
    for (const std::string& folder : c.expected) expected.push_back(InHome(folder, home.Path()));
    // Vectors compare element by element, so the order counts: the user-dirs entry comes first,
    // then Documents in the home folder.
    EXPECT_EQ(platform::DocumentsFolderCandidates(), expected);
}

// An accepted entry adds a candidate before the default one; a rejected entry leaves the default
// alone. A trailing slash is dropped and duplicates stay: "$HOME/Documents/" gives the same folder
// twice. In the escaped-quote case the file holds a backslash before each inner quote, and the
// expected path has the quotes without the backslashes.
INSTANTIATE_TEST_SUITE_P(
    UserDirs, DocumentsCandidates,
    ::testing::Values(
        CandidatesCase{"NoUserDirsFile", ConfigHome::kUnset, nullptr, {"@/Documents"}},
        CandidatesCase{"HomeRelative",
                       ConfigHome::kUnset,
                       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
                       {"@/Dokumente", "@/Documents"}},
        CandidatesCase{"SameAsTheDefaultIsKept",
                       ConfigHome::kUnset,
                       "XDG_DOCUMENTS_DIR=\"$HOME/Documents/\"\n",
                       {"@/Documents", "@/Documents"}},
        CandidatesCase{"AbsoluteInCustomConfigHome",
                       ConfigHome::kCustom,
                       "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n",
                       {"/srv/shared docs", "@/Documents"}},
        CandidatesCase{"RelativeConfigHomeIsIgnored",
                       ConfigHome::kRelative,
                       "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
                       {"@/Docs", "@/Documents"}},
        CandidatesCase{"CommentedOutLineIsNotRead",
                       ConfigHome::kUnset,
                       "  # XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n",
                       {"@/Documents"}},
        CandidatesCase{"EscapedQuote",
                       ConfigHome::kUnset,
                       "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n",
                       {"@/My \"Docs\"", "@/Documents"}},
        CandidatesCase{
            "RelativeValueIsIgnored", ConfigHome::kUnset, "XDG_DOCUMENTS_DIR=\"Docs\"\n", {"@/Documents"}},
        // Only $HOME is expanded: anything else stays text, so it is a relative path and ignored.
        CandidatesCase{
            "NoOtherExpansion", ConfigHome::kUnset, "XDG_DOCUMENTS_DIR=\"$(id)/Docs\"\n", {"@/Documents"}},
        CandidatesCase{"OtherVariableIsNotHome",
                       ConfigHome::kUnset,
                       "XDG_DOCUMENTS_DIR=\"$HOMEWORK/Docs\"\n",
                       {"@/Documents"}},
        CandidatesCase{
            "UnquotedValueIsIgnored", ConfigHome::kUnset, "XDG_DOCUMENTS_DIR=$HOME/Docs\n", {"@/Documents"}}),
    [](const ::testing::TestParamInfo<CandidatesCase>& info) { return std::string(info.param.name); });

TEST_F(DocumentsCandidates, WithoutAHomeOnlyAnAbsoluteUserDirsEntry) {
    TemporaryFolder config;
    ASSERT_FALSE(config.Path().empty());
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    // With both variables unset there is neither a home folder nor a configuration folder to
    // search.
    EXPECT_TRUE(platform::DocumentsFolderCandidates().empty());
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    std::ofstream(config.Path() + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    EXPECT_TRUE(platform::DocumentsFolderCandidates().empty()) << "no $HOME to expand";
    // Opening the stream truncates the file, so this line replaces the earlier one and the
    // absolute path is the sole entry.
    std::ofstream(config.Path() + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/data/docs\"\n";
    EXPECT_EQ(platform::DocumentsFolderCandidates(), std::vector<std::string>{"/data/docs"});
}

// The log's folders: each candidate with the folder word and a trailing separator, made once per process.
TEST_F(DocumentsCandidates, LogFoldersAddTheFolderWordOnce) {
    TemporaryFolder home;
    ASSERT_FALSE(home.Path().empty());
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    const std::vector<std::string> expected{home.Path() + "/Documents/ZorbFX/"};
    // This has to be the first call to fx::DocumentsFolders() in the process, because the list is
    // kept from then on and would otherwise hold another home folder.
    EXPECT_EQ(fx::DocumentsFolders(), expected);
    setenv("HOME", "/elsewhere", 1);
    EXPECT_EQ(fx::DocumentsFolders(), expected) << "built once";
    fx::SetDocumentsFoldersForTesting(std::vector<std::string>{"/test/"});
    EXPECT_EQ(fx::DocumentsFolders(), std::vector<std::string>{"/test/"});
    fx::SetDocumentsFoldersForTesting(std::nullopt);
    // Clearing the override brings back the list built earlier. HOME still says "/elsewhere" at
    // this point, so a rebuild would give a different result.
    EXPECT_EQ(fx::DocumentsFolders(), expected);
}

}  // namespace
