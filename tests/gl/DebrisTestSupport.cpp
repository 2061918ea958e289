/*
 * Carries debris pieces between test code and the GPU, and makes and samples the pictures the
 * tests feed in. A piece is one texel column across the stage textures of a set, so reading
 * gathers its stages into one PieceTexels and writing spreads them out again. The textures must
 * exist before either is used, which takes a frame drawn with debris on, and a GL context must be
 * current. MoveDisc ties the picture side to the host by drawing a DiscPictureOf for each frame it
 * steps.
 */
#include "tests/gl/DebrisTestSupport.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "glhelpers/ScopedBindings.h"

namespace fxtest {

std::vector<PieceTexels> ReadPieces(const FXBase& effect, int set) {
    std::vector<PieceTexels> pieces(fx::kDebrisPieces);
    for (int stage = 0; stage < fx::kDebrisStages; ++stage) {
        const Picture texels = ReadTexture(effect.Debris().State(set, stage).GetTextureId());
        // The width check guards against a texture narrower than the piece count; pieces beyond it
        // stay zero.
        for (int i = 0; i < fx::kDebrisPieces && i < texels.width; ++i) pieces[i][stage] = texels.At(i, 0);
    }
    return pieces;
}

std::vector<PieceTexels> CurrentPieces(const FXBase& effect) {
    return ReadPieces(effect, effect.Debris().Current());
}

void WritePieces(const FXBase& effect, int set, const std::vector<PieceTexels>& pieces) {
    for (int stage = 0; stage < fx::kDebrisStages; ++stage) {
        // Starts as zeros and is uploaded whole, so a list that is too short clears the remaining
        // pieces, while entries beyond the piece count are ignored.
        std::vector<float> texels(static_cast<size_t>(fx::kDebrisPieces) * 4, 0.0f);
        for (size_t i = 0; i < pieces.size() && i < static_cast<size_t>(fx::kDebrisPieces); ++i)
            std::copy(pieces[i][stage].begin(), pieces[i][stage].end(),
                      texels.begin() + static_cast<long>(i * 4));
        // The unit is activated before the texture is bound, because glTexSubImage2D writes to
        // whatever is bound on the active unit.
        const ffglex::ScopedSamplerActivation unit(0);
        const ffglex::Scoped2DTextureBinding texture(effect.Debris().State(set, stage).GetTextureId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, fx::kDebrisPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
    }
}

void FillAtlasTile(const FXBase& effect, int atlas, int piece, Rgba colour) {
    std::vector<float> texels;
    for (int i = 0; i < 32 * 32; ++i) texels.insert(texels.end(), colour.begin(), colour.end());
    const ffglex::ScopedSamplerActivation unit(0);
    const ffglex::Scoped2DTextureBinding texture(effect.Debris().Atlas(atlas).GetTextureId());
    // Tiles are 32 texels square, twelve to a row: piece 37 has column 1 and row 3, so its tile
    // starts at (32, 96).
    glTexSubImage2D(GL_TEXTURE_2D, 0, (piece % 12) * 32, (piece / 12) * 32, 32, 32, GL_RGBA, GL_FLOAT,
                    texels.data());
}

void SetDebris(TestHost& host, int row, float amount) {
    host.SetParameter("Material", MaterialEntry(row));
    host.SetParameter("Debris", amount);
}

::testing::AssertionResult MoveDisc(SteppedHost& stepped, DiscSubject& disc, int frames,
                                    double pixelsPerFrame) {
    for (int frame = 0; frame < frames; ++frame) {
        // The caller's disc is moved before each frame, so a later call carries on from where this
        // one stopped.
        disc.centreX += pixelsPerFrame;
        auto result = stepped.Frame(DiscPictureOf(stepped.host.Width(), stepped.host.Height(), disc));
        if (!result) return result;
    }
    return ::testing::AssertionSuccess();
}

Picture DiscPictureOf(int width, int height, const DiscSubject& disc) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - disc.centreX, y + 0.5 - disc.centreY);
            // Alpha falls smoothly from 1 at radius - edge to 0 at radius + edge and is 0.5 at the
            // radius itself. The edge must be above zero, as it is divided by.
            const double t = std::clamp((d - (disc.radius - disc.edge)) / (2.0 * disc.edge), 0.0, 1.0);
            const float a = static_cast<float>(1.0 - t * t * (3.0 - 2.0 * t));
            // Colour is multiplied by alpha, so it fades out together with it.
            picture.Set(x, y, {disc.colour[0] * a, disc.colour[1] * a, disc.colour[2] * a, a});
        }
    return picture;
}

Rgba SampleBilinear(const Picture& picture, float u, float v) {
    const float x = u * static_cast<float>(picture.width) - 0.5f;
    const float y = v * static_cast<float>(picture.height) - 0.5f;
    // Floor, not truncation: u = 0 gives x = -0.5, which must become texel -1 with weight 0.5, not
    // texel 0 with a negative weight.
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const auto at = [&](int px, int py) {
        // Neighbours outside the picture repeat its border texel, so sampling at the very edge
        // stays in range.
        return picture.At(std::clamp(px, 0, picture.width - 1), std::clamp(py, 0, picture.height - 1));
    };
    Rgba out{};
    const Rgba a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    for (int k = 0; k < 4; ++k)
        out[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
    return out;
}

}  // namespace fxtest
