#include "FfmpegProgram.h"

#include "Subprocess.h"

#include <stdexcept>

namespace fxhost {

std::string FfmpegProgram(const std::string& name) {
    std::string path = Subprocess::FindProgram(name);
    if (path.empty()) {
        throw std::runtime_error(
            name +
            " was not found on PATH; video input and output need FFmpeg's ffmpeg and ffprobe "
            "programs: install FFmpeg (Debian, Ubuntu: apt-get install ffmpeg) or add their folder "
            "to PATH");
    }
    return path;
}

std::string FfmpegFileArgument(const std::string& path) {
    return "file:" + path;
}

std::string FfmpegFailure(const Subprocess& process, int status, const std::string& path) {
    std::string text = process.ErrorText();
    std::string line = Subprocess::LastLine(text);
    // ffmpeg's closing words come after the line that says what went wrong.
    while (line == "Conversion failed!") {
        text.resize(text.rfind(line));
        line = Subprocess::LastLine(text);
    }
    // What follows the file's name is the reason ("...file:/x/a.mkv: No space left on device").
    for (const std::string& name : {FfmpegFileArgument(path) + ": ", path + ": "}) {
        const size_t at = line.rfind(name);
        if (at != std::string::npos) {
            line.erase(0, at + name.size());
            break;
        }
    }
    // "[libx264 @ 0x55d0c0a8e380] width not divisible by 2" -> "libx264: width not divisible by 2"
    if (line.rfind('[', 0) == 0) {
        const size_t at = line.find(" @ ");
        const size_t close = line.find("] ");
        if (at != std::string::npos && close != std::string::npos && at < close)
            line = line.substr(1, at - 1) + ": " + line.substr(close + 2);
    }
    if (!line.empty()) return line;
    if (status > 128) return "it was ended by signal " + std::to_string(status - 128);
    return "it ended with exit code " + std::to_string(status);
}

}  // namespace fxhost
