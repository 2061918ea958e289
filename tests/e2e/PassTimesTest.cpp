// FX_PASS_TIMES as a user sets it: the built plug-in rendered by fxhost prints one "passes ms:" line with
// the eight stages' averages on standard error per 30 frames, marked "(cpu-fenced)" when the value is
// "cpu". (Times on a shared machine mean little, so only the form and the count of the lines are checked.)
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

struct PassTimesCase {
    const char* name;
    const char* environment;  // put before the command
    int frames;
    int expectedLines;
    bool fenced;  // FX_PASS_TIMES=cpu: the line says it was timed on the CPU clock
};

void PrintTo(const PassTimesCase& c, std::ostream* out) {
    *out << c.name;
}

class PassTimes : public ::testing::TestWithParam<PassTimesCase> {};

TEST_P(PassTimes, OneLinePerThirtyFramesOnStandardError) {
    const PassTimesCase& c = GetParam();
    const fs::path folder = fs::path(kOutputDirectory) / "pass-times" / c.name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Standard error only; the frames themselves are not looked at. The variable is read when the library
    // loads, so it is set for the whole process.
    const std::string command = std::string("env -u FX_PASS_TIMES ") + c.environment + " '" + FXHOST_PATH +
                                "' render '" + kPluginPath + "' --demo dancer --size 64x36 --frames " +
                                std::to_string(c.frames) + " --out '" + (folder / "frame.png").string() +
                                "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string errors;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) errors.append(buffer, count);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << errors;

    const std::regex form(
        std::string(c.fenced ? R"(^passes ms \(cpu-fenced\): )" : R"(^passes ms: )") +
        R"(stab \d+\.\d{3} fields \d+\.\d{3} hist \d+\.\d{3} pre \d+\.\d{3} state \d+\.\d{3})"
        R"( main \d+\.\d{3} blit \d+\.\d{3} debris \d+\.\d{3}$)");
    std::istringstream lines(errors);
    int passesLines = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("passes", 0) != 0) continue;
        EXPECT_TRUE(std::regex_match(line, form)) << line;
        ++passesLines;
    }
    EXPECT_EQ(passesLines, c.expectedLines) << errors;
}

INSTANTIATE_TEST_SUITE_P(Fxhost, PassTimes,
                         ::testing::Values(PassTimesCase{"Set90Frames", "FX_PASS_TIMES=1", 90, 3, false},
                                           PassTimesCase{"Set59Frames", "FX_PASS_TIMES=1", 59, 1, false},
                                           PassTimesCase{"SetEmpty30Frames", "FX_PASS_TIMES=", 30, 1, false},
                                           PassTimesCase{"NotSet90Frames", "", 90, 0, false},
                                           PassTimesCase{"Cpu60Frames", "FX_PASS_TIMES=cpu", 60, 2, true}),
                         [](const ::testing::TestParamInfo<PassTimesCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fxhost::test
