#include "VideoSource.h"

#include "FfmpegProgram.h"

#include <stdexcept>
#include <vector>

namespace fxhost {

VideoSource::VideoSource(const std::string& path)
    : video_(VideoFile::Probe(path)), frameCount_(video_.frameCount) {}

void VideoSource::StartDecoder(int width, int height) const {
    decoder_ = Subprocess();
    std::string filters = "scale=" + std::to_string(width) + ":" + std::to_string(height);
    // Scaling is done premultiplied where there is alpha, in 16 bits so that faint edges keep their colour;
    // at the file's own size the scale filter only converts the pixel format, so an 8-bit RGBA clip comes
    // through exactly.
    if (video_.hasAlpha && (width != video_.width || height != video_.height))
        filters = "format=gbrap16le,premultiply=inplace=1," + filters + ",unpremultiply=inplace=1";
    const std::vector<std::string> arguments = {
        "ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-i", FfmpegFileArgument(video_.path), "-map",
        "0:v:0", "-an", "-sn", "-dn",
        // One output frame per decoded frame: no frames dropped or repeated to fit a rate.
        "-fps_mode", "passthrough", "-vf", filters, "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"};
    decoder_ = Subprocess::Start(FfmpegProgram("ffmpeg"), arguments, Subprocess::Pipe::kStandardOutput);
    decoderWidth_ = width;
    decoderHeight_ = height;
    nextIndex_ = 0;
}

bool VideoSource::ReadNext(Image& image) const {
    image = Image(decoderWidth_, decoderHeight_);
    const size_t read = decoder_.Read(image.pixels.data(), image.pixels.size());
    if (read == image.pixels.size()) {
        ++nextIndex_;
        return true;
    }
    const int status = decoder_.Wait();
    if (status != 0 || read != 0) {
        throw std::runtime_error("cannot decode " + video_.path + " at frame " + std::to_string(nextIndex_) +
                                 ": " + FfmpegFailure(decoder_, status, video_.path));
    }
    return false;
}

Image VideoSource::Frame(int index, double /*seconds*/, int width, int height) const {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a video frame needs a positive size");
    for (;;) {
        const int wanted = ((index % frameCount_) + frameCount_) % frameCount_;
        if (decoder_.Running() && width == decoderWidth_ && height == decoderHeight_ && nextIndex_ > 0 &&
            wanted == nextIndex_ - 1) {
            return current_;
        }
        if (!decoder_.Running() || width != decoderWidth_ || height != decoderHeight_ || wanted < nextIndex_)
            StartDecoder(width, height);
        bool ended = false;
        while (nextIndex_ <= wanted) {
            if (!ReadNext(current_)) {
                ended = true;
                break;
            }
        }
        if (!ended) return current_;
        // The clip is shorter than its container said: from now on it has the frames that came.
        if (nextIndex_ == 0) throw std::runtime_error("cannot decode " + video_.path + ": it gave no frames");
        frameCount_ = nextIndex_;
    }
}

}  // namespace fxhost
