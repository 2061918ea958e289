// The libraries as a host meets them before any GL: their exports, their loading, and the metadata a host
// reads to list an effect and its parameters.
#include "LibraryUnderTest.h"
#include "TestPaths.h"

#include "ParameterTable.h"
#include "PluginLibrary.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace fxhost::test {
namespace {

// Defined dynamic symbols, from binutils' reading of the ELF dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path, std::string& error) {
    // The redirection sends nm's own complaints down the same pipe as its symbols, so that the
    // loop below can collect them in `error`.
    const std::string command = "nm -D --defined-only '" + path + "' 2>&1";
    // The deleter closes the pipe with pclose on every way out, and is not run when popen returned
    // null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::set<std::string> names;
    if (!pipe) {
        error = "cannot run nm";
        return names;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A defined symbol has an address, a type and a name. A line with fewer fields is kept as
        // error text, which the calling test expects to be empty.
        if (!(fields >> address >> type >> name)) {
            error += line;
            continue;
        }
        // The linker's own markers (_init, _fini, _end, __bss_start, ...) are not the library's interface.
        if (name[0] != '_') names.insert(name);
    }
    return names;
}

class LibraryTest : public ::testing::TestWithParam<LibraryUnderTest> {};

TEST_P(LibraryTest, ExportsExactlyTheTwoEntryPoints) {
    std::string error;
    const std::set<std::string> symbols = DefinedDynamicSymbols(GetParam().path, error);
    // Compared before the symbols, so that a library nm could not read shows the reason next to
    // the missing names.
    EXPECT_EQ(error, "");
    // Comparing whole sets catches an extra export as well as a missing one.
    EXPECT_EQ(symbols, (std::set<std::string>{"SetLogCallback", "plugMain"}));
}

TEST_P(LibraryTest, DescribesItselfBeforeAnythingElse) {
    // Code 0 right after loading, without code 34 and without a GL context: how hosts scan a folder.
    const PluginLibrary library = PluginLibrary::Open(GetParam().path);
    EXPECT_TRUE(library.HasLogCallback());
    const ffgl::PluginInfoStruct* info = library.Info();
    // An assertion rather than an expectation, because the lines below read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_GE(info->APIMinorVersion, 1u) << "premultiplied input and output need API 2.1";
    EXPECT_EQ(info->PluginType, static_cast<uint32_t>(ffgl::kTypeEffect));
    const std::string id = PluginId(*info);
    ASSERT_EQ(id.size(), 4u);
    // The cast is needed because isprint is undefined for negative values, which a plain char can
    // hold.
    for (char c : id) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << "ID " << id;
    EXPECT_FALSE(PluginName(*info).empty());
    EXPECT_NE(library.ExtendedInfo(), nullptr);
    EXPECT_GE(library.Capability(ffgl::kCapMinInputFrames), 1u);
    // The least and the greatest number of inputs must form a valid range, and the line above
    // makes its lower end at least one.
    EXPECT_GE(library.Capability(ffgl::kCapMaxInputFrames), library.Capability(ffgl::kCapMinInputFrames));
}

TEST_P(LibraryTest, ParameterTableIsConsistent) {
    const PluginLibrary library = PluginLibrary::Open(GetParam().path);
    // Initialise comes before the table is read, and Deinitialise at the end of the test pairs
    // with it.
    ASSERT_EQ(library.Initialise(), ffgl::kSuccess);
    const ParameterTable table = ParameterTable::Read(library);
    std::set<std::string> names;
    for (const ParameterInfo& p : table.Parameters()) {
        // Adds the parameter's index and name to any failure reported in this pass of the loop.
        SCOPED_TRACE("parameter " + std::to_string(p.index) + " " + p.name);
        EXPECT_FALSE(p.name.empty());
        // Hosts save and restore by name, and some keep 16 characters of it.
        EXPECT_LE(p.name.size(), 16u);
        EXPECT_TRUE(names.insert(p.name).second) << "duplicate name";
        // The addresses are compared: a lookup must lead to this very entry of the table, not to
        // another with equal contents.
        EXPECT_EQ(table.Find(p.name), &p);
        // The checks that follow concern options and numeric ranges, so a text parameter is done
        // here.
        if (p.IsText()) continue;
        if (p.IsOption()) {
            EXPECT_FALSE(p.options.empty());
            for (const OptionInfo& option : p.options) EXPECT_FALSE(option.label.empty());
            // An option's default is matched against the values of its elements, not against a
            // minimum and maximum.
            EXPECT_NE(p.OptionWithValue(p.defaultValue), nullptr)
                << "default " << p.defaultValue << " is no option";
        } else {
            EXPECT_LE(p.min, p.max);
            EXPECT_GE(p.defaultValue, p.min);
            EXPECT_LE(p.defaultValue, p.max);
        }
    }
    EXPECT_EQ(library.Deinitialise(), ffgl::kSuccess);
}

// Each test is run once per library, with the library's name as suffix. GoogleTest takes only
// letters, digits and underscores there, hence the underscore in Zorb_Spotwhirl.
INSTANTIATE_TEST_SUITE_P(Libraries, LibraryTest, ::testing::ValuesIn(kLibrariesUnderTest),
                         [](const auto& info) { return info.param.name; });

// fxhost bench loads two builds side by side: the loader hands out one library for one file, whatever the
// path, and a second library for a copy, with globals of its own.
TEST(PluginLibraryTest, ACopyOfTheFileLoadsAsASecondLibrary) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(kOutputDirectory) / "loader" / "second-library";
    // Files left by an earlier run would make the copy and both links fail, since none of the
    // three calls replaces an existing target.
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Case {
        const char* name;
        void (*make)(const fs::path& from, const fs::path& to);
        bool sameLibrary;
    };
    // A copy is a file of its own, while a symbolic link and a hard link both lead to the original
    // file, so only the copy must count as a different library.
    const Case cases[] = {
        {"copy.so", [](const fs::path& from, const fs::path& to) { fs::copy_file(from, to); }, false},
        {"link.so", [](const fs::path& from, const fs::path& to) { fs::create_symlink(from, to); }, true},
        {"hard.so", [](const fs::path& from, const fs::path& to) { fs::create_hard_link(from, to); }, true},
    };
    // Stays open through the loop, so each comparison is between two libraries loaded at the same
    // time.
    const PluginLibrary first = PluginLibrary::Open(kPluginPath);
    for (const Case& c : cases) {
        const fs::path second = folder / c.name;
        // The path is made absolute because a relative target of a symbolic link is resolved from
        // the link's folder, not from the working directory.
        c.make(fs::absolute(kPluginPath), second);
        const PluginLibrary library = PluginLibrary::Open(second.string());
        EXPECT_EQ(first.SameLibraryAs(library), c.sameLibrary) << c.name;
        // Asked from both sides, because the answer must not depend on which library was opened
        // first.
        EXPECT_EQ(library.SameLibraryAs(first), c.sameLibrary) << c.name;
    }
    EXPECT_TRUE(first.SameLibraryAs(PluginLibrary::Open(kPluginPath))) << "the same path again";
    EXPECT_FALSE(first.SameLibraryAs(PluginLibrary())) << "a library that is not open";
}

TEST(PluginLibraryTest, ZorbSpotwhirlIdentity) {
    const PluginLibrary library = PluginLibrary::Open(kPluginPath);
    const ffgl::PluginInfoStruct* info = library.Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(PluginId(*info), "Q9K2");
    EXPECT_EQ(PluginName(*info), "Zorb Spotwhirl");
}

TEST(PluginLibraryTest, PassThroughParametersAsAHostListsThem) {
    const PluginLibrary library = PluginLibrary::Open(kPassThroughPath);
    // Read without a call to Initialise: the fixture answers its parameter queries from constants.
    const ParameterTable table = ParameterTable::Read(library);
    ASSERT_EQ(table.Size(), 2u);
    const ParameterInfo& mode = table.Get("mode");  // found regardless of case
    EXPECT_EQ(mode.name, "Mode");
    EXPECT_EQ(mode.displayName, "Colour mode");
    ASSERT_EQ(mode.options.size(), 3u);
    EXPECT_EQ(mode.options[2].label, "Swap R/B");
    EXPECT_EQ(mode.options[2].value, 2.0f);
    // The label is matched regardless of case, and "Invert" is element 1, so the value is 1.0. The
    // parameter is the table's own entry, the one `mode` refers to.
    const ParameterTable::Assignment assignment = table.ParseAssignment("Mode=invert");
    EXPECT_EQ(assignment.parameter, &mode);
    EXPECT_EQ(assignment.value, 1.0f);
    // Outside the range 0 to 1 that the fixture reports for Opacity; the next line has no equals
    // sign at all.
    EXPECT_THROW(table.ParseAssignment("Opacity=1.5"), std::invalid_argument);
    EXPECT_THROW(table.ParseAssignment("Opacity"), std::invalid_argument);
    try {
        table.Get("Brightness");
        ADD_FAILURE() << "no error for an unknown name";
    } catch (const std::invalid_argument& error) {
        // The message lists the names in table order, so a user can see what to type instead.
        EXPECT_NE(std::string(error.what()).find("known: Opacity, Mode"), std::string::npos) << error.what();
    }
}

struct OpenFailure {
    const char* name;
    std::string (*path)();  // made when the test runs, not when tests are listed
    // Text the error message must contain besides the path.
    const char* messagePart;
};

std::ostream& operator<<(std::ostream& out, const OpenFailure& c) {
    return out << c.name;
}

// The file exists and has a library's extension, so opening it fails on its contents. The
// temporary stream is closed at the end of its statement, so the text is written before the path
// is returned.
std::string TextFile() {
    std::filesystem::create_directories(kOutputDirectory);
    const std::string path = kOutputDirectory + "/not_a_library.so";
    std::ofstream(path) << "not a shared library";
    return path;
}

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

// Only a std::runtime_error counts as the expected refusal; another type of exception leaves the
// test body and fails it.
TEST_P(OpenFailureTest, SaysWhatIsWrong) {
    const std::string path = GetParam().path();
    try {
        PluginLibrary::Open(path);
        ADD_FAILURE() << "opened " << path;
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().messagePart), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(OpenFailure{"MissingFile", [] { return kOutputDirectory + "/missing.so"; },
                                  "not found"},
                      OpenFailure{"Folder", [] { return kOutputDirectory; }, "folder"},
                      OpenFailure{"NotALibrary", TextFile, "cannot load"},
                      OpenFailure{"NoExports", [] { return kNotAPluginPath; }, "does not export plugMain"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fxhost::test
