#include "OutputView.h"

#include "HostProgram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace fxhost::preview {
namespace {

// A quad over the viewport from the vertex index, texture coordinates with v = 0 at the bottom, as the
// host framebuffer's rows lie.
const char* const kVertex = R"(#version 410 core
out vec2 uv;
void main()
{
    vec2 corner = vec2( gl_VertexID & 1, ( gl_VertexID >> 1 ) & 1 );
    uv = corner;
    gl_Position = vec4( corner * 2.0 - 1.0, 0.0, 1.0 );
}
)";

// mode 0: the background, a checker of 16 output pixels from the picture's top-left corner (light where
// the square's row and column add up even), or one colour when light equals dark. mode 1: the picture.
const char* const kFragment = R"(#version 410 core
uniform sampler2D picture;
uniform int mode;
uniform vec3 light;
uniform vec3 dark;
uniform vec2 pixelScale;
uniform vec2 origin;
in vec2 uv;
out vec4 fragColor;
void main()
{
    if ( mode == 1 ) {
        fragColor = texture( picture, uv );
        return;
    }
    vec2 pixel = floor( ( gl_FragCoord.xy - origin ) * pixelScale );
    ivec2 square = ivec2( floor( pixel / 16.0 ) );
    fragColor = vec4( ( ( square.x + square.y ) & 1 ) == 0 ? light : dark, 1.0 );
}
)";

}  // namespace

PixelRect FitKeepingAspect(const PixelRect& area, int pictureWidth, int pictureHeight) {
    if (area.width <= 0 || area.height <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {area.x, area.y, 0, 0};
    const double scale = std::min(static_cast<double>(area.width) / pictureWidth,
                                  static_cast<double>(area.height) / pictureHeight);
    const int width = std::max(1, static_cast<int>(std::lround(pictureWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(pictureHeight * scale)));
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

void OutputView::Draw(uint32_t texture, int pictureWidth, int pictureHeight, const Background& background,
                      const PixelRect& target) {
    if (target.width <= 0 || target.height <= 0) return;
    if (program_ == 0) {
        program_ = LinkHostProgram(kVertex, kFragment, "preview output");
        modeLocation_ = glGetUniformLocation(program_, "mode");
        lightLocation_ = glGetUniformLocation(program_, "light");
        darkLocation_ = glGetUniformLocation(program_, "dark");
        pixelScaleLocation_ = glGetUniformLocation(program_, "pixelScale");
        originLocation_ = glGetUniformLocation(program_, "origin");
        glGenVertexArrays(1, &vertexArray_);
    }
    // The checker's colours from the background itself, at two pixels of different squares.
    uint8_t light[3];
    uint8_t dark[3];
    background.At(0, 0, light);
    background.At(16, 0, dark);

    glViewport(target.x, target.y, target.width, target.height);
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    glUniform3f(lightLocation_, light[0] / 255.0f, light[1] / 255.0f, light[2] / 255.0f);
    glUniform3f(darkLocation_, dark[0] / 255.0f, dark[1] / 255.0f, dark[2] / 255.0f);
    glUniform2f(pixelScaleLocation_, static_cast<float>(pictureWidth) / target.width,
                -static_cast<float>(pictureHeight) / target.height);
    // Rows count down from the picture's top edge, as in the files fxhost writes.
    glUniform2f(originLocation_, static_cast<float>(target.x), static_cast<float>(target.y + target.height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray_);
    glDisable(GL_BLEND);
    glUniform1i(modeLocation_, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUniform1i(modeLocation_, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void OutputView::Release() {
    if (program_ != 0) glDeleteProgram(program_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    program_ = 0;
    vertexArray_ = 0;
}

}  // namespace fxhost::preview
