/*
 * Steps one plug-in instance through frames and draws its latest debris composite again into one
 * of two targets, index 0 for the bins and index 1 for the full loop. Frame hands input and time
 * to the host, Draw repeats the composite with the framebuffer and viewport put back afterwards,
 * and Again reads that target and crops it to the viewport. Put writes into the current piece
 * state, so a Draw or Frame has to follow before its pieces show.
 */
#include "tests/gl/DebrisCompositeHost.h"

#include <GL/glew.h>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/FXBase.h"
#include "framework/Pass.h"
#include "glhelpers/GuestState.h"

namespace fxtest {

std::string Describe(const CompositeSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) +
           (size.renderScale == 3.0f ? " at 50 %" : "") + (size.originX != 0 ? " at an offset viewport" : "");
}

CompositeHost::CompositeHost(const CompositeSize& size, int row, float debris, GLenum targetFormat)
    : size(size), host(size.width, size.height, size.originX, size.originY) {
    host.SetParameter("Render_Scale", size.renderScale);
    host.SetParameter("Material", MaterialEntry(row));
    host.SetParameter("Debris", debris);
    quad.Initialise();
    // The viewport offset is a margin on both sides: 150 x 90 at offset (7, 5) makes targets of
    // 164 x 100.
    for (ffglex::RenderTarget& target : targets)
        target.Create(size.width + 2 * size.originX, size.height + 2 * size.originY, targetFormat);
}

CompositeHost::~CompositeHost() {
    quad.Release();
    copyProgram.Release();
    for (ffglex::RenderTarget& target : targets) target.Release();
}

::testing::AssertionResult CompositeHost::Frame(const Picture& input) {
    if (!host.Ok()) return ::testing::AssertionFailure() << "no instance";
    host.SetInput(input);
    host.SetTime(time);
    time += 1.0 / 60.0;
    const uint32_t result = host.ProcessFrame();
    if (result != ffgl::kSuccess) return ::testing::AssertionFailure() << "frame failed: " << result;
    return ::testing::AssertionSuccess();
}

Picture CompositeHost::Again(bool fullLoop) {
    Draw(fullLoop);
    const Picture whole = ReadTexture(targets[fullLoop ? 1 : 0].GetTextureId());
    Picture out(size.width, size.height);
    // Drops the margin: pixel (0, 0) of the result is texel (originX, originY) of the target.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) out.Set(x, y, whole.At(x + size.originX, y + size.originY));
    return out;
}

void CompositeHost::Draw(bool fullLoop) {
    // The state a frame's passes run in, as the plug-in sets it.
    const ffglex::ScopedGuestState guest;
    const ffglex::RenderTarget& target = targets[fullLoop ? 1 : 0];
    GLint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    // Kept by hand because the target's framebuffer and viewport replace them below; the caller
    // gets both back at the end.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, target.GetFramebufferId());
    glViewport(size.originX, size.originY, size.width, size.height);
    host.Effect().Debris().CompositeAgain(quad, fullLoop);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void CompositeHost::DrawCopy() {
    // Compiled on the first call only, so a timing loop should make one call before it starts to
    // measure.
    if (!copyProgram.IsReady())
        copyProgram.Compile(ffglqs::kPassThroughVertexText, R"(#version 410 core
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture( src, uv ); }
)");
    const ffglex::ScopedGuestState guest;
    // Reads target 1 and writes target 0, since sampling the texture being drawn into is undefined
    // in OpenGL.
    fx::Pass(copyProgram,
             fx::Into(targets[0].GetFramebufferId(), targets[0].GetWidth(), targets[0].GetHeight()))
        .Read(0, "src", targets[1].GetTextureId())
        .Draw(quad);
}

void CompositeHost::Put(const std::vector<PieceTexels>& pieces) {
    WritePieces(host.Effect(), host.Effect().Debris().Current(), pieces);
}

DebrisPiece LivePiece(float x, float y, float vx, float vy, float size, float z) {
    DebrisPiece p;
    p.pos[0] = x;
    p.pos[1] = y;
    p.vel[0] = vx;
    p.vel[1] = vy;
    p.life = 0.8f;
    p.size = size;
    p.sd = 3.7f;
    p.lifeS = 1.0f;
    p.z = z;
    p.tilt = 0.4f;
    p.ang = 0.3f;
    return p;
}

}  // namespace fxtest
