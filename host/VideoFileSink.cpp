#include "VideoFileSink.h"

#include "FfmpegProgram.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace fxhost {
namespace {

const char* CodecName(VideoFileSink::Codec codec) {
    switch (codec) {
        case VideoFileSink::Codec::kH264:
            return "H.264";
        case VideoFileSink::Codec::kProRes4444:
            return "ProRes 4444";
        case VideoFileSink::Codec::kFfv1:
            return "FFV1";
    }
    return "";
}

std::vector<std::string> CodecArguments(VideoFileSink::Codec codec) {
    // Pictures are sRGB: the YUV codecs convert with the BT.709 matrix and mark the frames so (setparams:
    // the encoder takes the frames' marks over its own options), so that players and FFmpeg reading the
    // file back convert with the same matrix.
    const std::vector<std::string> bt709 = {
        "-vf",
        "scale=out_color_matrix=bt709:out_range=tv,"
        "setparams=range=tv:colorspace=bt709:color_primaries=bt709:color_trc=bt709"};
    std::vector<std::string> arguments;
    switch (codec) {
        case VideoFileSink::Codec::kH264:
            // CRF 18 is visually lossless for most material; faststart lets a browser play while loading.
            arguments = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-movflags", "+faststart"};
            arguments.insert(arguments.end(), bt709.begin(), bt709.end());
            arguments.insert(arguments.end(), {"-f", "mp4"});
            break;
        case VideoFileSink::Codec::kProRes4444:
            arguments = {"-c:v",     "prores_ks",    "-profile:v", "4444",
                         "-pix_fmt", "yuva444p10le", "-vendor",    "apl0"};
            arguments.insert(arguments.end(), bt709.begin(), bt709.end());
            arguments.insert(arguments.end(), {"-f", "mov"});
            break;
        case VideoFileSink::Codec::kFfv1:
            // BGRA is RGBA with its bytes swapped: FFV1 codes it without any conversion, so every pixel
            // comes back exactly. Every frame a key frame, for seeking.
            arguments = {"-c:v", "ffv1", "-level", "3", "-g", "1", "-pix_fmt", "bgra", "-f", "matroska"};
            break;
    }
    return arguments;
}

// The picture with its last column and row repeated up to the even size H.264 needs.
Image PadToSize(const Image& picture, int width, int height) {
    if (picture.width == width && picture.height == height) return picture;
    Image padded(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* from =
                picture.Pixel(std::min(x, picture.width - 1), std::min(y, picture.height - 1));
            std::memcpy(padded.Pixel(x, y), from, 4);
        }
    }
    return padded;
}

}  // namespace

VideoFileSink::VideoFileSink(std::string path, Codec codec, FrameSinkSettings settings)
    : path_(std::move(path)), codec_(codec), settings_(std::move(settings)) {}

VideoFileSink::~VideoFileSink() {
    if (started_ && !finished_) Abandon();
}

int VideoFileSink::EncodedExtent(Codec codec, int extent) {
    return codec == Codec::kH264 ? extent + extent % 2 : extent;
}

void VideoFileSink::Start() {
    CreateParentFolder(path_);
    const std::string program = FfmpegProgram("ffmpeg");
    const int width = EncodedExtent(codec_, settings_.width);
    const int height = EncodedExtent(codec_, settings_.height);
    std::vector<std::string> arguments = {
        "ffmpeg",       "-nostdin",
        "-hide_banner", "-v",
        "error",        "-y",
        "-f",           "rawvideo",
        "-pix_fmt",     "rgba",
        "-video_size",  std::to_string(width) + "x" + std::to_string(height),
        "-framerate",   settings_.frameRate,
        "-i",           "pipe:0",
        "-an"};
    const std::vector<std::string> codec = CodecArguments(codec_);
    arguments.insert(arguments.end(), codec.begin(), codec.end());
    arguments.push_back(FfmpegFileArgument(path_));
    encoder_ = Subprocess::Start(program, arguments, Subprocess::Pipe::kStandardInput);
    started_ = true;
}

std::vector<uint8_t> VideoFileSink::Pixels(const PremultipliedImage& frame) const {
    if (codec_ != Codec::kH264) return Unpremultiply(frame).pixels;
    const Image opaque = Flatten(frame, settings_.background);
    return PadToSize(opaque, EncodedExtent(codec_, opaque.width), EncodedExtent(codec_, opaque.height))
        .pixels;
}

std::runtime_error VideoFileSink::Failure(int status) const {
    return std::runtime_error("cannot write " + path_ +
                              ": ffmpeg: " + FfmpegFailure(encoder_, status, path_));
}

void VideoFileSink::Write(int /*index*/, const PremultipliedImage& frame) {
    if (frame.width != settings_.width || frame.height != settings_.height)
        throw std::runtime_error("cannot write " + path_ + ": a frame of another size than the video's");
    if (!started_) Start();
    const std::vector<uint8_t> pixels = Pixels(frame);
    if (!encoder_.Write(pixels.data(), pixels.size())) throw Failure(encoder_.Wait());
    ++written_;
}

void VideoFileSink::Finish() {
    if (!started_) Start();
    const int status = encoder_.Wait();
    // ffmpeg 5.1 can end with 0 after it failed to write the end of the file (a full disk); at -v error it
    // prints only errors, so anything it printed means the file is not whole.
    if (status != 0 || !encoder_.LastErrorLine().empty()) throw Failure(status);
    finished_ = true;
}

void VideoFileSink::Abandon() {
    if (!started_ || finished_) return;
    encoder_.Kill();
    finished_ = true;
    // Only a file ffmpeg made: a folder or device in the way stays as it was.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path_, ignored)) std::filesystem::remove(path_, ignored);
}

namespace {

// "30/1" reads as "30"; "30000/1001" stays exact.
std::string RateForPeople(const std::string& rate) {
    const std::string whole = "/1";
    if (rate.size() > whole.size() && rate.compare(rate.size() - whole.size(), whole.size(), whole) == 0)
        return rate.substr(0, rate.size() - whole.size());
    return rate;
}

}  // namespace

std::string VideoFileSink::Summary() const {
    const int width = EncodedExtent(codec_, settings_.width);
    const int height = EncodedExtent(codec_, settings_.height);
    std::string text = "wrote " + std::to_string(written_) + (written_ == 1 ? " frame" : " frames") + " to " +
                       path_ + " (" + CodecName(codec_) + ", " + std::to_string(width) + "x" +
                       std::to_string(height) + ", " + RateForPeople(settings_.frameRate) + " fps";
    if (width != settings_.width || height != settings_.height)
        text += "; the last column or row repeated to the even size H.264 needs";
    return text + ")";
}

}  // namespace fxhost
