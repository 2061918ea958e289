/*
 * Each helper that runs a program goes through RunProgram, which starts one child, drains its
 * output to the end and then collects its exit status and error text. The ffmpeg and ffprobe
 * helpers throw when that status is not zero, while RunFxhost hands it back for the test to judge.
 * Media paths get a "file:" prefix so FFmpeg never takes part of a name for a protocol or an
 * option.
 */
#include "VideoTestTools.h"

#include "Subprocess.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fxhost::test {

// Needs a running test, since current_test_info() is null outside one.
std::string FreshTestFolder(const std::string& area) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised tests have slashes in their names, which would nest folders:
    // Codecs/VideoOutputTest becomes Codecs_VideoOutputTest.
    for (char& c : name)
        if (c == '/') c = '_';
    const std::filesystem::path folder = std::filesystem::path(kOutputDirectory) / area / name;
    // Files left by an earlier run must go, or a test could pass on stale output.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::vector<std::string>>& environment) {
    const std::string path =
        program.find('/') == std::string::npos ? Subprocess::FindProgram(program) : program;
    if (path.empty()) throw std::runtime_error(program + " is not on PATH");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Subprocess process = Subprocess::Start(path, argv, Subprocess::Pipe::kStandardOutput, environment);
    ProgramRun run;
    // Read until it returns 0 before waiting: a child blocked on a full pipe would never exit.
    char buffer[65536];
    while (const size_t count = process.Read(buffer, sizeof buffer)) run.output.append(buffer, count);
    run.status = process.Wait();
    run.errors = process.ErrorText();
    return run;
}

ProgramRun RunFxhost(const std::vector<std::string>& arguments,
                     const std::optional<std::vector<std::string>>& environment) {
    return RunProgram(FXHOST_PATH, arguments, environment);
}

std::map<std::string, std::string> ProbeVideoStream(const std::string& path) {
    const ProgramRun run =
        RunProgram("ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_streams",
                               "-of", "default=noprint_wrappers=1", "file:" + path});
    if (run.status != 0) throw std::runtime_error("ffprobe " + path + ": " + run.errors);
    std::map<std::string, std::string> fields;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may contain more of them; lines without one are
        // skipped.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::vector<Image> DecodeVideo(const std::string& path, int width, int height) {
    const ProgramRun run = RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", "file:" + path, "-f",
                                                 "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    if (run.status != 0) throw std::runtime_error("ffmpeg cannot decode " + path + ": " + run.errors);
    // Four bytes per pixel: 96x64 gives 24576 bytes a frame, so nine frames are 221184. Empty
    // output passes the check below and yields no frames, so callers check the count.
    const size_t frameBytes = static_cast<size_t>(width) * height * 4;
    if (run.output.size() % frameBytes != 0)
        throw std::runtime_error(path + " does not decode to whole frames of " + std::to_string(width) + "x" +
                                 std::to_string(height));
    std::vector<Image> frames;
    for (size_t at = 0; at < run.output.size(); at += frameBytes) {
        Image frame(width, height);
        std::copy(run.output.begin() + at, run.output.begin() + at + frameBytes, frame.pixels.begin());
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The rate stands before -i because it sets the timing of the PNG input. bgra only reorders the
// RGBA channels, so no colour conversion loses anything.
void EncodeLossless(const std::string& pattern, const std::string& rate, const std::string& path) {
    const ProgramRun run =
        RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-framerate", rate, "-i", "file:" + pattern,
                              "-c:v", "ffv1", "-pix_fmt", "bgra", "file:" + path});
    if (run.status != 0) throw std::runtime_error("ffmpeg cannot make " + path + ": " + run.errors);
}

}  // namespace fxhost::test
