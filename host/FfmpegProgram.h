// Running FFmpeg's command-line programs, ffmpeg and ffprobe, for video in and out.
//
// fxhost talks to them over pipes instead of linking the libav* libraries: every container, codec and
// pixel-format conversion FFmpeg knows comes for free; nothing couples fxhost to libav's C API, which
// changes between releases; a decoder that crashes on a damaged file ends its own process, not fxhost; and
// the same code drives ffmpeg.exe on Windows.
#pragma once

#include <string>

namespace fxhost {

class Subprocess;

// The path of `name` ("ffmpeg" or "ffprobe") on PATH. Throws std::runtime_error saying that FFmpeg is
// needed and how to install it.
std::string FfmpegProgram(const std::string& name);

// A file name as an FFmpeg argument: behind the file: protocol, so that no name ("-", "-y.mp4",
// "pipe:1.mp4", "http://...") is read as an option, a pipe or another protocol.
std::string FfmpegFileArgument(const std::string& path);

// Why a finished run failed, in a few words: the program's last error line with the "file:PATH: " in
// front of it taken off (the caller names the file), or how it ended when it said nothing.
std::string FfmpegFailure(const Subprocess& process, int status, const std::string& path);

}  // namespace fxhost
