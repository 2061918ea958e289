// Video through fxhost and back: a small lossless clip with alpha rendered through the pass-through
// plug-in into each output kind, then read back by FFmpeg alone and compared with what went in.
#include "TestPaths.h"
#include "VideoTestTools.h"

#include "Background.h"
#include "DemoClip.h"
#include "ImageIO.h"
#include "VideoSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kFrames = 9;
const std::string kRate = "24000/1001";

// Three bands: transparent on the left, smooth colour under an alpha ramp in the middle, opaque on the
// right; the colours and the ramp move with the frame so frames cannot be mixed up. Transparent pixels are
// transparent black, the form the host gives them back in.
Image ClipFrame(int index) {
    Image frame(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 32; x < kWidth; ++x) {
            uint8_t* p = frame.Pixel(x, y);
            p[0] = static_cast<uint8_t>(20 + x + 8 * index);
            p[1] = static_cast<uint8_t>(30 + 3 * y);
            p[2] = static_cast<uint8_t>(220 - x - 8 * index);
            p[3] = x < 64 ? static_cast<uint8_t>(20 + 2 * y + 6 * index) : 255;
        }
    }
    return frame;
}

class VideoRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder("video");
        fs::create_directories(folder_ + "/frames");
        char name[64];
        for (int i = 0; i < kFrames; ++i) {
            std::snprintf(name, sizeof name, "/frames/in_%04d.png", i);
            WritePng(ClipFrame(i), folder_ + name);
        }
        EncodeLossless(folder_ + "/frames/in_%04d.png", kRate, InputClip());
    }

    const std::string& Folder() const { return folder_; }
    std::string InputClip() const { return folder_ + "/clip.mkv"; }

private:
    std::string folder_;
};

TEST_F(VideoRoundTripTest, InputClipHoldsTheFramesExactly) {
    const std::vector<Image> frames = DecodeVideo(InputClip(), kWidth, kHeight);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(frames[i] == ClipFrame(i)) << "frame " << i;
}

struct OutputCase {
    const char* name;
    const char* file;
    std::vector<std::string> options;
    const char* codec;
    const char* pixelFormatPrefix;  // as FFmpeg reports the stream
    // The largest and mean difference per 8-bit channel, over colour where alpha > 0 and over alpha.
    int maxColour;
    double meanColour;
    int maxAlpha;
    bool flattened;  // opaque, over the background given in options
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) {
    return out << c.name;
}

const Background kBackground = Background::Colour(0x33, 0x66, 0xcc);

const OutputCase kOutputCases[] = {
    // FFV1 codes RGBA without any conversion.
    {"Ffv1Mkv", "out.mkv", {}, "ffv1", "bgra", 0, 0.0, 0, false},
    // ProRes 4444 quantises a DCT of 10-bit 4:4:4 with alpha coded apart from colour; on this smooth clip
    // that is one step of rounding: measured colour max 1, mean 0.000; alpha max 1.
    {"ProRes4444Mov", "out.mov", {}, "prores", "yuva444p", 2, 0.1, 1, false},
    // H.264 at CRF 18 in 4:2:0 halves the colour resolution: measured colour max 10, at the edges between
    // the background and the bands, mean 1.45.
    {"H264Mp4", "out.mp4", {"--background", "#3366cc"}, "h264", "yuv420p", 16, 2.0, 0, true},
};

class VideoOutputTest : public VideoRoundTripTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(VideoOutputTest, KeepsSizeFramesRateAndPixels) {
    const OutputCase& c = GetParam();
    const std::string out = Folder() + "/" + c.file;
    std::vector<std::string> arguments = {"-q",    "render", kPassThroughPath, "--input", InputClip(),
                                          "--out", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunFxhost(arguments);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("wrote 9 frames to " + out), std::string::npos) << run.output;

    std::map<std::string, std::string> stream = ProbeVideoStream(out);
    EXPECT_EQ(stream["codec_name"], c.codec);
    EXPECT_EQ(stream["pix_fmt"].rfind(c.pixelFormatPrefix, 0), 0u) << stream["pix_fmt"];
    EXPECT_EQ(stream["width"], std::to_string(kWidth));
    EXPECT_EQ(stream["height"], std::to_string(kHeight));
    EXPECT_EQ(stream["nb_read_packets"], std::to_string(kFrames));
    EXPECT_EQ(stream["r_frame_rate"], kRate);

    const std::vector<Image> frames = DecodeVideo(out, kWidth, kHeight);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    ChannelDifference colour, alpha;
    double colourSum = 0.0;
    for (int i = 0; i < kFrames; ++i) {
        const Image expected = c.flattened ? Flatten(ClipFrame(i), kBackground) : ClipFrame(i);
        const ChannelDifference frameColour =
            CompareChannels(expected, frames[i], 0, 3, [](const uint8_t* p) { return p[3] > 0; });
        const ChannelDifference frameAlpha =
            CompareChannels(expected, frames[i], 3, 4, [](const uint8_t*) { return true; });
        colour.max = std::max(colour.max, frameColour.max);
        colourSum += frameColour.mean;
        alpha.max = std::max(alpha.max, frameAlpha.max);
        if (c.flattened) {
            // Well inside the transparent band, nothing but the background.
            const uint8_t* p = frames[i].Pixel(12, 32);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(p[channel], kBackground.rgb[channel], 2)
                    << "frame " << i << " channel " << channel;
        }
    }
    colour.mean = colourSum / kFrames;
    std::printf("[ measured ] %s: colour max %d, mean %.3f; alpha max %d\n", c.name, colour.max, colour.mean,
                alpha.max);
    EXPECT_LE(colour.max, c.maxColour);
    EXPECT_LE(colour.mean, c.meanColour);
    EXPECT_LE(alpha.max, c.maxAlpha);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoOutputTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoRoundTripTest, PngSequenceOutputIsExact) {
    const std::string folder = Folder() + "/png";
    const ProgramRun run = RunFxhost(
        {"-q", "render", kPassThroughPath, "--input", InputClip(), "--out", folder + "/f_%02d.png"});
    ASSERT_EQ(run.status, 0) << run.errors;
    char name[32];
    for (int i = 0; i < kFrames; ++i) {
        std::snprintf(name, sizeof name, "/f_%02d.png", i);
        EXPECT_TRUE(ReadImage(folder + name) == ClipFrame(i)) << name;
    }
    EXPECT_FALSE(fs::exists(folder + "/f_09.png")) << "a video input's length is the default";
}

// An image sequence as input, with --fps and --frames: the rate given goes into the output file, and frames
// past the end of the clip start it again.
TEST_F(VideoRoundTripTest, ImageSequenceInputLoopsAtItsEnd) {
    const std::string out = Folder() + "/sequence/out.mkv";
    const ProgramRun run =
        RunFxhost({"-q", "render", kPassThroughPath, "--input", Folder() + "/frames/in_%04d.png", "--fps",
                   "29.97", "--frames", "12", "--out", out});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ProbeVideoStream(out)["r_frame_rate"], "30000/1001") << "29.97 is the NTSC rate";
    const std::vector<Image> frames = DecodeVideo(out, kWidth, kHeight);
    ASSERT_EQ(frames.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(frames[i] == ClipFrame(i % kFrames)) << "frame " << i;
}

// Frame() answers the same picture for the same arguments whatever came before: backwards, past the end,
// at another size and back.
TEST_F(VideoRoundTripTest, VideoSourceFramesDependOnlyOnTheirArguments) {
    const VideoSource source(InputClip());
    EXPECT_EQ(source.FrameCount(), kFrames);
    EXPECT_EQ(source.Video().frameRate, kRate);
    EXPECT_TRUE(source.Video().hasAlpha);
    for (int index : {4, 4, 1, 8, kFrames + 2, 0, -1}) {
        const int expected = ((index % kFrames) + kFrames) % kFrames;
        EXPECT_TRUE(source.Frame(index, 0.0, kWidth, kHeight) == ClipFrame(expected)) << "index " << index;
    }
    // Half size, scaled by FFmpeg in premultiplied form: no colour from the transparent band creeps into
    // the edge, and the opaque band stays opaque.
    const Image half = source.Frame(3, 0.0, kWidth / 2, kHeight / 2);
    ASSERT_EQ(half.width, kWidth / 2);
    ASSERT_EQ(half.height, kHeight / 2);
    const Image reference = Resize(ClipFrame(3), kWidth / 2, kHeight / 2);
    for (int y = 0; y < half.height; ++y) {
        EXPECT_EQ(half.Pixel(8, y)[3], 0) << y;
        EXPECT_EQ(half.Pixel(40, y)[3], 255) << y;
    }
    // Against stb's resampler (a different filter) on the same premultiplied picture: colour unmixed with
    // the transparent band's black wherever alpha says anything, alpha itself close.
    const ChannelDifference colour =
        CompareChannels(reference, half, 0, 3, [](const uint8_t* p) { return p[3] > 32; });
    const ChannelDifference alpha =
        CompareChannels(reference, half, 3, 4, [](const uint8_t*) { return true; });
    std::printf("[ measured ] half size against stb: colour max %d, mean %.3f; alpha max %d, mean %.3f\n",
                colour.max, colour.mean, alpha.max, alpha.mean);
    EXPECT_LE(colour.max, 8);
    EXPECT_LE(alpha.max, 12);
    EXPECT_TRUE(source.Frame(5, 0.0, kWidth, kHeight) == ClipFrame(5));
}

// The real plug-in fed the dancer clip as a video file draws exactly what it draws from the built-in clip
// itself: the file path delivers the same pixels at the same host times.
TEST_F(VideoRoundTripTest, PlugInOnAVideoInputMatchesTheBuiltInClip) {
    const std::string folder = Folder() + "/dancer";
    fs::create_directories(folder + "/in");
    const DemoClip dancer(DemoClip::Kind::kDancer);
    constexpr int kDancerFrames = 4;
    char name[64];
    for (int i = 0; i < kDancerFrames; ++i) {
        std::snprintf(name, sizeof name, "/in/d_%04d.png", i);
        WritePng(dancer.Frame(i, i / 25.0, 160, 90), folder + name);
    }
    EncodeLossless(folder + "/in/d_%04d.png", "25", folder + "/dancer.mkv");
    const std::vector<std::string> common = {"-q", "render", kPluginPath, "--set", "Material=Sparks"};
    std::vector<std::string> fromFile = common, builtIn = common;
    fromFile.insert(fromFile.end(), {"--input", folder + "/dancer.mkv", "--out", folder + "/file/f.png"});
    builtIn.insert(builtIn.end(), {"--demo", "dancer", "--size", "160x90", "--fps", "25", "--frames",
                                   std::to_string(kDancerFrames), "--out", folder + "/demo/f.png"});
    const ProgramRun file = RunFxhost(fromFile);
    ASSERT_EQ(file.status, 0) << file.errors;
    ASSERT_EQ(RunFxhost(builtIn).status, 0);
    for (int i = 0; i < kDancerFrames; ++i) {
        std::snprintf(name, sizeof name, "/f_%04d.png", i);
        const Image drawn = ReadImage(folder + "/file" + name);
        EXPECT_TRUE(drawn == ReadImage(folder + "/demo" + name)) << name;
        // The subject is there: most of the figure's matte is covered by what the effect drew.
        const Image matte = dancer.Frame(i, i / 25.0, 160, 90);
        int inside = 0, covered = 0;
        for (size_t p = 0; p < matte.pixels.size(); p += 4) {
            if (matte.pixels[p + 3] < 200) continue;
            ++inside;
            if (drawn.pixels[p + 3] > 0) ++covered;
        }
        EXPECT_GT(inside, 200) << name;
        EXPECT_GT(covered, inside / 4) << name << ": the effect drew little over the subject";
    }
}

}  // namespace
}  // namespace fxhost::test
