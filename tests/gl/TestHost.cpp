/*
 * Drives an FFGL plug-in through its plugMain entry point, as a host application would, and
 * renders into a float texture that tests can read back. A host instantiates the plug-in on
 * construction, takes parameters, time, beat and an input picture, runs a frame, then copies the
 * viewport out as a Picture. The instance pointer and the GL texture and framebuffer names are
 * shared by these steps, so an OpenGL context must be current for the host's whole life. SetInput
 * must come before ProcessFrame, which hands over the record it fills. The free functions at the
 * end convert, fetch and check pictures.
 */
#include <gtest/gtest.h>

#include "tests/gl/TestHost.h"

#include <cmath>

#include "Image.h"
#include "ffgl/FFGLPlugin.h"
#include "framework/FXBase.h"

using namespace ffgl;

extern "C" FFMixed plugMain(uint32_t functionCode, FFMixed input, void* instance);

namespace fxtest {

Picture::Picture(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Set(x, y, fill);
}

Rgba Picture::At(int x, int y) const {
    // Pixels are row by row, four floats each: with width 4, (1, 2) starts at (2 * 4 + 1) * 4 =
    // 36. Coordinates are not range checked.
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void Picture::Set(int x, int y, Rgba value) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    for (int c = 0; c < 4; ++c) pixels[i + c] = value[c];
}

TestHost::TestHost(int w, int h, int x, int y) : width(w), height(h), originX(x), originY(y) {
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    // The origin doubles as a border on each side: w = 4 and x = 3 give a texture 10 wide, with
    // the viewport in columns 3 to 6.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w + 2 * x, h + 2 * y, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glViewport(0, 0, w + 2 * x, h + 2 * y);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);  // a marker: a failed frame leaves it
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(x, y, w, h);
    FFGLViewportStruct viewport{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                                static_cast<uint32_t>(h)};
    const FFMixed handle = plugMain(kInstantiateGL, MixedPointer(&viewport), nullptr);
    // A failed instantiation is kept as null, which Deinstantiate tests before it calls the
    // plug-in.
    instance = IsFailPointer(handle) ? nullptr : handle.PointerValue;
    glGenTextures(1, &inputTexture);
}

TestHost::~TestHost() {
    // The instance goes first, while the GL objects it was given still exist. If a test has
    // already called Deinstantiate, this does nothing.
    Deinstantiate();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &colour);
    glDeleteTextures(1, &inputTexture);
}

FXBase& TestHost::Effect() const {
    // A void pointer carries no type, so it goes back to CFFGLPlugin first; only then can
    // dynamic_cast find the FXBase part at run time. The reference is valid only until
    // Deinstantiate.
    return *dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(instance));
}

uint32_t TestHost::SetParameter(const std::string& name, float value) {
    const int index = Effect().FindParamIndex(name);
    EXPECT_GE(index, 0) << name;
    SetParameterStruct record{static_cast<uint32_t>(index), MixedFloat(value)};
    return plugMain(kSetParameter, MixedPointer(&record), instance).UIntValue;
}

void TestHost::SetTime(double seconds) {
    plugMain(kSetTime, MixedPointer(&seconds), instance);
}

void TestHost::SetBeat(float beatsPerMinute, float barPhase) {
    const SetBeatInfoStruct beat{beatsPerMinute, barPhase};
    plugMain(kSetBeatInfo, MixedPointer(&beat), instance);
}

// Hardware sizes of zero or less mean the picture's own size. Larger ones put the picture in the
// corner at texel (0, 0): a 4x4 picture in an 8x8 texture spans coordinates 0 to 0.5. The hardware
// size must not be smaller than the picture.
void TestHost::SetInput(const Picture& picture, int hardwareWidth, int hardwareHeight) {
    const int hw = hardwareWidth > 0 ? hardwareWidth : picture.width;
    const int hh = hardwareHeight > 0 ? hardwareHeight : picture.height;
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    // The unused part is opaque white, so a pass that reads past the picture shows.
    const std::vector<float> white(static_cast<size_t>(hw) * hh * 4, 1.0f);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, hw, hh, 0, GL_RGBA, GL_FLOAT, white.data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_FLOAT,
                    picture.pixels.data());
    // Only level 0 exists, and the default minifying filter needs mipmaps, so without this the
    // texture would be incomplete. Nearest sampling also keeps texel values unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    inputRecord = {static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                   static_cast<uint32_t>(hw), static_cast<uint32_t>(hh), inputTexture};
}

uint32_t TestHost::ProcessFrame() {
    // The array and the record live on this stack frame, so their pointers hold only during the
    // call.
    FFGLTextureStruct* inputs[1] = {&inputRecord};
    ProcessOpenGLStruct record{1, inputs, framebuffer};
    return Process(&record);
}

uint32_t TestHost::Process(ProcessOpenGLStruct* record) {
    // Both are set for each frame, so drawing does not depend on bindings left by earlier calls,
    // and a new size from Resize takes effect here.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(originX, originY, width, height);
    return plugMain(kProcessOpenGL, MixedPointer(record), instance).UIntValue;
}

// Returns only the viewport, shifted so that its first pixel is (0, 0); the border is dropped.
Picture TestHost::ReadOutput() const {
    const Picture whole = ReadTexture(colour);
    if (originX == 0 && originY == 0) return whole;
    Picture viewport(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) viewport.Set(x, y, whole.At(x + originX, y + originY));
    return viewport;
}

uint32_t TestHost::Resize(int w, int h) {
    width = w;
    height = h;
    glBindTexture(GL_TEXTURE_2D, colour);
    // The same texture name gets new storage, so it stays attached to the framebuffer. Its
    // contents are undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w + 2 * originX, h + 2 * originY, 0, GL_RGBA, GL_FLOAT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    FFGLViewportStruct viewport{static_cast<uint32_t>(originX), static_cast<uint32_t>(originY),
                                static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    return plugMain(kResize, MixedPointer(&viewport), instance).UIntValue;
}

uint32_t TestHost::Deinstantiate() {
    if (instance == nullptr) return kFail;
    const uint32_t result = plugMain(kDeinstantiateGL, MixedUInt(0), instance).UIntValue;
    // Cleared so that a second call, or the destructor, returns kFail instead of releasing the
    // instance twice.
    instance = nullptr;
    return result;
}

Picture PremultipliedPicture(const fxhost::Image& image) {
    Picture picture(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Rows are reversed: at height 3, y = 0 reads image row 2, so the image's last row
            // becomes row 0, which OpenGL treats as the bottom.
            const uint8_t* p = image.Pixel(x, image.height - 1 - y);
            const float a = p[3] / 255.0f;
            // Bytes are scaled to 0..1 and colour is multiplied by alpha: red 255 with alpha 51
            // gives 0.2 for both.
            picture.Set(x, y, {p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a});
        }
    return picture;
}

Picture ReadTexture(GLuint texture) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    // The size comes from the texture itself, so the buffer fits what glGetTexImage writes, even
    // after a Resize.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    Picture picture(w, h);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, picture.pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return picture;
}

::testing::AssertionResult IsValidPremultiplied(const Picture& picture, float tolerance) {
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgba p = picture.At(x, y);
            bool ok = true;
            for (float v : p) ok = ok && std::isfinite(v) && v >= -tolerance && v <= 1 + tolerance;
            // Premultiplied colour cannot exceed its alpha: with tolerance 0.01, red 0.5 over
            // alpha 0.4 fails because 0.5 > 0.41. The first bad pixel ends the scan and is
            // reported; an empty picture passes.
            for (int c = 0; c < 3; ++c) ok = ok && p[c] <= p[3] + tolerance;
            if (!ok)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") = (" << p[0] << ", "
                                                     << p[1] << ", " << p[2] << ", " << p[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace fxtest
