#include "FfmpegProgram.h"

#include "Subprocess.h"

#include <stdexcept>

namespace fxhost {

std::string FfmpegProgram(const std::string& name) {
    std::string path = Subprocess::FindProgram(name);
    if (path.empty()) {
        throw std::runtime_error(
            name + " was not found on PATH; video input and output need FFmpeg's ffmpeg and ffprobe "
                   "programs: install FFmpeg (Debian, Ubuntu: apt-get install ffmpeg) or add their folder "
                   "to PATH");
    }
    return path;
}

std::string FfmpegFileArgument(const std::string& path) {
    return "file:" + path;
}

std::string FfmpegFailure(const Subprocess& process, int status, const std::string& path) {
    std::string line = process.LastErrorLine();
    for (const std::string& prefix : {FfmpegFileArgument(path) + ": ", path + ": "}) {
        if (line.rfind(prefix, 0) == 0) {
            line.erase(0, prefix.size());
            break;
        }
    }
    if (!line.empty()) return line;
    if (status > 128) return "it was ended by signal " + std::to_string(status - 128);
    return "it ended with exit code " + std::to_string(status);
}

}  // namespace fxhost
