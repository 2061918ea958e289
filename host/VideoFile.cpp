#include "VideoFile.h"

#include "FfmpegProgram.h"
#include "Subprocess.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fxhost {
namespace {

using nlohmann::json;

// ffprobe's JSON for `arguments` after the program name, or a runtime_error naming the file.
json RunProbe(const std::string& path, const std::vector<std::string>& arguments) {
    const std::string program = FfmpegProgram("ffprobe");
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-print_format", "json"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(FfmpegFileArgument(path));
    Subprocess probe = Subprocess::Start(program, argv, Subprocess::Pipe::kStandardOutput);
    std::string text;
    char buffer[16384];
    while (const size_t count = probe.Read(buffer, sizeof buffer)) text.append(buffer, count);
    const int status = probe.Wait();
    if (status != 0) {
        throw std::runtime_error("cannot read " + path +
                                 " as a video: " + FfmpegFailure(probe, status, path));
    }
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw std::runtime_error("cannot read " + path + " as a video: ffprobe gave no readable answer");
    return document;
}

// "30000/1001" -> 29.97..., or 0 for anything that is not a positive rate.
double RateValue(const std::string& rate) {
    const size_t slash = rate.find('/');
    if (slash == std::string::npos) return 0.0;
    char* end = nullptr;
    const double numerator = std::strtod(rate.c_str(), &end);
    const double denominator = std::strtod(rate.c_str() + slash + 1, &end);
    if (!(numerator > 0.0) || !(denominator > 0.0)) return 0.0;
    const double value = numerator / denominator;
    return std::isfinite(value) ? value : 0.0;
}

std::string StringField(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int IntegerField(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_number_integer()) return it->get<int>();
    if (it->is_string()) return std::atoi(it->get<std::string>().c_str());  // ffprobe writes counts as text
    return 0;
}

// A quarter or three-quarter turn in the stream's display matrix swaps the sides as shown.
bool TurnedSideways(const json& stream) {
    const auto sideData = stream.find("side_data_list");
    if (sideData == stream.end() || !sideData->is_array()) return false;
    for (const json& entry : *sideData) {
        const auto rotation = entry.find("rotation");
        if (rotation != entry.end() && rotation->is_number()) {
            const long quarter = std::lround(rotation->get<double>() / 90.0);
            if (quarter % 2 != 0) return true;
        }
    }
    return false;
}

}  // namespace

bool VideoFile::IsStillImagePath(const std::string& path) {
    if (path.find('%') != std::string::npos) return false;
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp" ||
           extension == ".tga";
}

bool VideoFile::PixelFormatHasAlpha(const std::string& name) {
    // FFmpeg's naming: packed formats spell the alpha component (rgba, argb, bgra, abgr, rgba64le), planar
    // ones add an a (yuva..., gbrap..., ya8, ya16be); pal8 may carry alpha in its palette.
    for (const char* packed : {"rgba", "argb", "bgra", "abgr"})
        if (name.find(packed) != std::string::npos) return true;
    return name.rfind("yuva", 0) == 0 || name.rfind("gbrap", 0) == 0 || name.rfind("ya", 0) == 0 ||
           name == "pal8";
}

VideoFile VideoFile::Probe(const std::string& path) {
    std::error_code error;
    if (path.find('%') == std::string::npos) {
        if (!std::filesystem::exists(path, error)) throw std::runtime_error("input not found: " + path);
        if (std::filesystem::is_directory(path, error))
            throw std::runtime_error("the input is a folder, not a video: " + path);
    }
    const json document = RunProbe(path, {"-show_streams", "-show_format", "-select_streams", "v:0"});
    const auto streams = document.find("streams");
    if (streams == document.end() || !streams->is_array() || streams->empty())
        throw std::runtime_error("cannot read " + path + " as a video: it holds no video stream");
    const json& stream = streams->front();

    VideoFile video;
    video.path = path;
    video.width = IntegerField(stream, "width");
    video.height = IntegerField(stream, "height");
    if (video.width <= 0 || video.height <= 0)
        throw std::runtime_error("cannot read " + path + " as a video: its video stream has no picture size");
    if (TurnedSideways(stream)) std::swap(video.width, video.height);
    video.codec = StringField(stream, "codec_name");
    video.pixelFormat = StringField(stream, "pix_fmt");
    video.hasAlpha = PixelFormatHasAlpha(video.pixelFormat);

    // The nominal rate (r_frame_rate) is the exact one, 30000/1001 rather than an average over rounded
    // timestamps; the average wins only where they disagree, as in a variable-rate recording.
    const std::string nominal = StringField(stream, "r_frame_rate");
    const std::string average = StringField(stream, "avg_frame_rate");
    const double nominalValue = RateValue(nominal);
    const double averageValue = RateValue(average);
    if (nominalValue > 0.0 && (averageValue == 0.0 || std::abs(nominalValue / averageValue - 1.0) < 0.01)) {
        video.frameRate = nominal;
        video.framesPerSecond = nominalValue;
    } else if (averageValue > 0.0) {
        video.frameRate = average;
        video.framesPerSecond = averageValue;
    }

    video.frameCount = IntegerField(stream, "nb_frames");
    if (video.frameCount <= 0) {
        // Matroska and image sequences do not store a count: count the packets (one per frame for video),
        // which reads the file without decoding it.
        const json counted = RunProbe(
            path, {"-count_packets", "-show_entries", "stream=nb_read_packets", "-select_streams", "v:0"});
        const auto countedStreams = counted.find("streams");
        if (countedStreams != counted.end() && countedStreams->is_array() && !countedStreams->empty())
            video.frameCount = IntegerField(countedStreams->front(), "nb_read_packets");
    }
    if (video.frameCount <= 0)
        throw std::runtime_error("cannot read " + path + " as a video: it holds no frames");
    return video;
}

}  // namespace fxhost
