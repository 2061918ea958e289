// What ffprobe says about the first video stream of a file (or of an image sequence such as
// frames_%04d.png): its picture size as shown, frame rate, frame count and whether it carries alpha.
#pragma once

#include <string>

namespace fxhost {

struct VideoFile {
    std::string path;
    int width = 0;  // as displayed: a stream stored rotated by 90 degrees has its sides swapped
    int height = 0;
    std::string frameRate = "25/1";  // exact, as FFmpeg writes it: "30000/1001"
    double framesPerSecond = 25.0;
    int frameCount = 0;
    bool hasAlpha = false;
    std::string codec;
    std::string pixelFormat;

    // Throws std::runtime_error with one line naming the file: missing, not a video, no frames, or
    // ffprobe not installed.
    static VideoFile Probe(const std::string& path);

    // True for the still image formats fxhost reads itself (PNG, JPEG, BMP, TGA) when the path holds no
    // '%' (which would make it a sequence pattern); everything else goes to FFmpeg.
    static bool IsStillImagePath(const std::string& path);

    // Whether FFmpeg's pixel format `name` has an alpha channel (rgba, yuva420p, gbrap10le, ya8, ...).
    static bool PixelFormatHasAlpha(const std::string& name);
};

}  // namespace fxhost
