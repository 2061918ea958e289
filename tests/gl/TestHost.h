// A minimal in-process host for GL tests: an input texture, the host's framebuffer and viewport, and the
// FFGL calls a host makes, against the plug-in code linked into the test.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ffgl/FFGLTypes.h"

class FXBase;
namespace fxhost {
struct Image;
}

namespace fxtest {

using Rgba = std::array<float, 4>;

// A float RGBA picture, rows bottom to top (GL order), premultiplied.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    Picture() = default;
    Picture(int w, int h, Rgba fill = {0, 0, 0, 0});
    Rgba At(int x, int y) const;
    void Set(int x, int y, Rgba value);
};

class TestHost {
public:
    // Instantiates the linked plug-in with a viewport of w x h at (originX, originY); the host framebuffer
    // is as large as the viewport plus its origin on both sides, and ReadOutput reads the viewport.
    TestHost(int width, int height, int originX = 0, int originY = 0);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool Ok() const { return instance != nullptr; }
    void* Instance() const { return instance; }
    FXBase& Effect() const;

    uint32_t SetParameter(const std::string& name, float value);
    void SetTime(double seconds);
    void SetBeat(float beatsPerMinute, float barPhase);
    // Uploads the picture as the input texture (nearest filtering, so field taps read exact texels). A
    // hardware size above the picture's leaves the picture in the lower-left corner, as hosts do, with the
    // rest opaque white.
    void SetInput(const Picture& picture, int hardwareWidth = 0, int hardwareHeight = 0);
    // One frame into the host framebuffer; returns the FFGL result.
    uint32_t ProcessFrame();
    uint32_t Process(ffgl::ProcessOpenGLStruct* record);
    Picture ReadOutput() const;
    uint32_t Resize(int width, int height);
    uint32_t Deinstantiate();

    GLuint HostFramebuffer() const { return framebuffer; }
    GLuint HostFramebufferTexture() const { return colour; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    void* instance = nullptr;
    int width;
    int height;
    int originX;
    int originY;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint inputTexture = 0;
    ffgl::FFGLTextureStruct inputRecord{};
};

// A clip frame (straight 8-bit, top row first) as the host uploads it: premultiplied, bottom row first.
Picture PremultipliedPicture(const fxhost::Image& image);

// Reads a texture's level 0 as float RGBA, rows bottom to top.
Picture ReadTexture(GLuint texture);

// True when every pixel is a finite premultiplied colour in [0, 1] with rgb <= a (within tolerance).
::testing::AssertionResult IsValidPremultiplied(const Picture& picture, float tolerance = 1e-3f);

}  // namespace fxtest
