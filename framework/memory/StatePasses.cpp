/*
 * Advances a picture that feeds on its own last result. Run first settles the targets and the time
 * step, resetting both where the history cannot be continued, then draws the iterations, flipping
 * the pair after each. BindInto serves these passes as well as later readers, so it hands out
 * whatever was drawn last, together with the stateDt that all iterations of the frame share.
 */
#include "framework/memory/StatePasses.h"

#include <algorithm>

#include "ffgl/ffglqs/Plugin.h"

namespace fx {

namespace {

// Past this gap the host has paused or jumped: the state starts again.
constexpr double kMaxStateGap = 1.0;
constexpr float kMinStateDt = 1.0f / 240.0f;
constexpr float kMaxStateDt = 1.0f / 15.0f;
constexpr float kResetStateDt = 1.0f / 60.0f;
constexpr GLuint kStateUnit = 8;

}  // namespace

bool StatePasses::Compile(const std::string& fragmentText) {
    // The main program's vertex text: i_uv / maxUV is the target's own 0..1 coordinate.
    return program.Compile(ffglqs::kMainVertexText, fragmentText);
}

void StatePasses::Release() {
    program.Release();
    targets.Release();
    previousTime.reset();
    stateDt = kResetStateDt;
    width = 0;
    height = 0;
}

// Clears both halves, so it does not matter which one is the newest, and stores the time so that
// the next frame measures its step from here.
void StatePasses::Reset(double now) {
    stateDt = kResetStateDt;
    previousTime = now;
    ClearTarget(targets[0]);
    ClearTarget(targets[1]);
}

void StatePasses::Run(const ffglex::ScreenQuad& quad, const StateSettings& settings, const StateFrame& frame,
                      const MemoryPassInputs& inputs) {
    const double now = frame.now;
    const TargetSize size =
        ViewportMemorySize(frame.viewportWidth, frame.viewportHeight, settings.scale, frame.maxTextureSize);
    if (size != TargetSize{width, height} || !targets[0].IsReady()) {
        targets.Release();
        if (!targets.Create(size.width, size.height, GL_RGBA16F)) {
            targets.Release();
            // A size of 0 x 0 matches no request, so the next frame tries again, and HasState
            // stays false until then.
            width = 0;
            height = 0;
            previousTime = now;
            return;
        }
        width = size.width;
        height = size.height;
        Reset(now);
    } else {
        const double elapsed = previousTime.has_value() ? now - *previousTime : -1.0;
        if (!previousTime.has_value() || elapsed < 0.0 || elapsed > kMaxStateGap) {
            Reset(now);
        } else {
            // Two frames at the same host time give 1/240 s instead of 0; a gap of 0.5 s, too
            // short for a reset, gives 1/15 s.
            stateDt = std::clamp(static_cast<float>(elapsed), kMinStateDt, kMaxStateDt);
            previousTime = now;
        }
    }

    const bool withPre = frame.pre != nullptr && frame.pre->HasResult();
    for (int k = 0; k < settings.iterations; ++k) {
        // Opened before the host uniforms are uploaded, since those go to the bound program.
        Pass pass(program, Into(targets.Next()));
        pass.Set("stateIter", k);
        if (inputs.uploadHostUniforms) inputs.uploadHostUniforms(program);
        pass.Set("resolution", static_cast<float>(frame.viewportWidth),
                 static_cast<float>(frame.viewportHeight))
            .Read(0, "inputTexture", inputs.inputTexture)
            .Set("maxUV", inputs.maxU, inputs.maxV)
            .Read(1, "maskField", inputs.maskField)
            .Set("fieldTexel", inputs.fieldTexelX, inputs.fieldTexelY)
            .Set("beatClock", inputs.beatClock);
        // Inside the loop because the newest target changes with each flip: the third iteration
        // reads what the second drew, never the target it draws into.
        BindInto(pass);
        if (inputs.motionEnabled) pass.Read(3, "motionField", inputs.motionField);
        pass.Read(5, "physField", inputs.physField);
        if (withPre) frame.pre->BindInto(pass);
        pass.Draw(quad);
        targets.Flip();
    }
}

void StatePasses::BindInto(Pass& pass) const {
    pass.Read(kStateUnit, "stateTex", targets.Newest().GetTextureId())
        .Set("stateTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height))
        .Set("stateDt", stateDt);
}

}  // namespace fx
