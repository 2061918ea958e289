// The debris composite timed with its bins against a plain copy of the same size and against the full loop
// (every pixel walks all 96 pieces), over pieces put straight into the state: none, ten, and all 96 small or
// large, into an RGBA8 target as hosts draw into. All are drawn in the same run, best of a few draws each,
// fenced by glFinish; compare the ratios, not the milliseconds.
//
//     fx_debris_composite_bench [WxH ...]      (default 1920x1080)
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin/PluginRegistration.h"
#include "tests/gl/DebrisCompositeHost.h"
#include "tests/gl/GlTestContext.h"

namespace {

struct Load {
    int pieces;
    float size;
};

template <typename Draw>
double BestOf(int runs, Draw draw) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        draw();
        glFinish();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

bool Run(int width, int height) {
    const fxtest::CompositeSize size{width, height, 1.0f};
    const fxtest::Picture input =
        fxtest::DiscPictureOf(width, height, fxtest::DiscSubject{width * 0.5, height * 0.5, height * 0.28});
    for (const Load load : {Load{0, 0.0f}, Load{10, 0.01f}, Load{96, 0.006f}, Load{96, 0.06f}}) {
        fxtest::CompositeHost host(size, fxtest::kSparksRow, 0.0011f, GL_RGBA8);  // nothing is born
        for (int frame = 0; frame < 2; ++frame)
            if (!host.Frame(input)) return false;
        std::vector<fxtest::PieceTexels> texels(fx::kDebrisPieces);
        for (int i = 0; i < load.pieces; ++i) {
            const float a = static_cast<float>(i) * 0.6180339f;
            fxtest::DebrisPiece p =
                fxtest::LivePiece(0.05f + 0.9f * std::fmod(a, 1.0f), 0.1f + 0.8f * std::fmod(a * 7.1f, 1.0f),
                                  0.0f, 0.0f, load.size, 0.0f);
            p.life = 1.0f;
            texels[i] = fxtest::ToStages(p);
        }
        host.Put(texels);
        host.Draw(false);  // programs and bins made before the clock starts
        host.Draw(true);
        host.DrawCopy();
        const double copy = BestOf(3, [&] { host.DrawCopy(); });
        const double binned = BestOf(3, [&] { host.Draw(false); });
        const double full = BestOf(2, [&] { host.Draw(true); });
        std::printf(
            "%dx%d  %2d pieces of size %.3f  copy %6.1f ms  binned %7.1f ms (%5.2f x copy)  full loop %8.1f "
            "ms "
            "(%6.2f x binned)\n",
            width, height, load.pieces, load.size, copy, binned, binned / copy, full, full / binned);
        std::fflush(stdout);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    (void)plugin::Registration();
    fxtest::SharedContext();
    std::vector<std::string> sizes(argv + 1, argv + argc);
    if (sizes.empty()) sizes.emplace_back("1920x1080");
    for (const std::string& text : sizes) {
        int width = 0;
        int height = 0;
        if (std::sscanf(text.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
            std::fprintf(stderr, "not a size: %s\n", text.c_str());
            return 2;
        }
        if (!Run(width, height)) {
            std::fprintf(stderr, "a frame failed at %s\n", text.c_str());
            return 1;
        }
    }
    return 0;
}
