/*
 * Simulates debris pieces in float textures on the GPU and draws them over the effect image. Step
 * reads the current set of state textures and the current atlas, writes the other set and then
 * flips debrisCur, so Composite draws what Step has just written. Composite draws either in one
 * pass over the viewport or, when a bin texture can be had, tile by tile over a copied base image.
 * EnsurePrograms and EnsureTargets must have returned true before Step or Composite, which do not
 * check it.
 */
#include "framework/debris/DebrisSystem.h"

#include <cmath>
#include <string>

#include "ffgl/ffglqs/Plugin.h"
#include "framework/Pass.h"
#include "framework/ShaderAssembly.h"
#include "shaders/DebrisShaders.h"

namespace fx {

namespace {

// A debris program's text: the pass with the shared hash after its #version line.
std::string DebrisText(const char* pass, const char* passFile) {
    return WithLibrary(pass, passFile, shaders::kDebrisHashGLSL, shaders::kDebrisHashGLSLFile);
}

// A debris text with a define before it.
std::string WithDefine(const std::string& text, const char* file, const char* define) {
    // WithLibrary puts the define right behind the first line, so #version stays on top. The
    // define also serves as the part's name in compile messages.
    return WithLibrary(text.c_str(), file, (std::string("#define ") + define + "\n").c_str(), define);
}

std::string CompositeText() {
    return DebrisText(shaders::kDebrisCompositeFS, shaders::kDebrisCompositeFSFile);
}

// Tiles of kDebrisBinTile pixels over a side of n pixels, the last one partial.
int BinCount(int n) {
    // One pixel more than a full tile counts as two tiles, and 0 pixels as none, which Draw takes
    // as no binning.
    return (n + kDebrisBinTile - 1) / kDebrisBinTile;
}

}  // namespace

float DebrisSystem::FrameSeed(uint32_t frame) {
    // The remainder keeps the seed between 1 and about 6164, where a float still holds fractions;
    // the sequence repeats after 9973 frames. Frame 1 gives 1.61803.
    return static_cast<float>(frame % 9973u) * 0.61803f + 1.0f;
}

float DebrisSystem::Aspect() const {
    // Before EnsureTargets first succeeds there is no size, so about 16:9 stands in for a division
    // by zero.
    if (storedHeight < 1) return 1.7778f;
    return static_cast<float>(storedWidth) / static_cast<float>(storedHeight);
}

bool DebrisSystem::EnsurePrograms() {
    if (debrisSimProgram.IsReady() && debrisEmptyTilesProgram.IsReady() && debrisAtlasProgram.IsReady() &&
        debrisBinProgram.IsReady())
        return true;
    // A failed compile is remembered, so later frames don't try again until Release clears the
    // flag.
    if (debrisCompileFailed) return false;
    const bool compiled =
        debrisSimProgram.Compile(
            ffglqs::kPassThroughVertexText,
            DebrisText(shaders::kDebrisSimulationFS, shaders::kDebrisSimulationFSFile)) &&
        debrisEmptyTilesProgram.Compile(
            ffglqs::kPassThroughVertexText,
            WithDefine(CompositeText(), shaders::kDebrisCompositeFSFile, "FX_DEBRIS_EMPTY_TILES")) &&
        debrisAtlasProgram.Compile(ffglqs::kPassThroughVertexText,
                                   DebrisText(shaders::kDebrisAtlasFS, shaders::kDebrisAtlasFSFile)) &&
        debrisBinProgram.Compile(ffglqs::kPassThroughVertexText, shaders::kDebrisBinFS);
    // The chain above stops at the first failure, so the programs already compiled are released
    // here rather than kept as a partial set.
    if (!compiled) {
        debrisSimProgram.Release();
        debrisEmptyTilesProgram.Release();
        debrisAtlasProgram.Release();
        debrisBinProgram.Release();
        debrisCompileFailed = true;
    }
    return compiled;
}

bool DebrisSystem::EnsureTargets(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // One target answers for all, since a failed creation releases the others. The targets' sizes
    // don't depend on the viewport, so a new size only changes the stored numbers and the pieces
    // live on.
    if (width == storedWidth && height == storedHeight && debrisState[0][0].IsReady()) return true;
    if (!debrisState[0][0].IsReady()) {
        for (int set = 0; set < 2; ++set) {
            bool made = true;
            for (int stage = 0; stage < kDebrisStages && made; ++stage)
                made = debrisState[set][stage].Create(kDebrisPieces, 1, GL_RGBA32F);
            made = made && debrisAtlas[set].Create(kDebrisAtlasWidth, kDebrisAtlasHeight, GL_RGBA8);
            if (!made) {
                ReleaseTargets();
                return false;
            }
        }
        // Every piece starts dead (life 0, lifeS 0 read as 1) and both atlases transparent.
        for (auto& set : debrisState)
            for (const ffglex::RenderTarget& stage : set) ClearTarget(stage);
        for (const ffglex::RenderTarget& atlas : debrisAtlas) ClearTarget(atlas);
    }
    storedWidth = width;
    storedHeight = height;
    return true;
}

void DebrisSystem::ReleaseTargets() {
    for (auto& set : debrisState)
        for (ffglex::RenderTarget& stage : set) stage.Release();
    for (ffglex::RenderTarget& atlas : debrisAtlas) atlas.Release();
    debrisBins.Release();
}

void DebrisSystem::Release() {
    debrisSimProgram.Release();
    debrisAtlasProgram.Release();
    debrisEmptyTilesProgram.Release();
    debrisBinProgram.Release();
    for (auto& programs : debrisCompositePrograms)
        for (ffglex::ShaderProgram& program : programs) program.Release();
    ReleaseTargets();
    // Without a material CompositeAgain draws nothing. debrisCur, the clock and the frame count
    // are kept: EnsureTargets clears both sets when it makes them, so either may be current.
    lastMaterial = nullptr;
    storedWidth = 0;
    storedHeight = 0;
    debrisCompileFailed = false;
    for (auto& failed : compositeFailed)
        for (bool& shape : failed) shape = false;
}

void DebrisSystem::Step(const ffglex::ScreenQuad& quad, const DebrisFrame& frame,
                        const DebrisMaterial& material, const DebrisUserSettings& user) {
    // Wraps at 4096 seconds so that small steps don't get lost in a large float: 4095.99 plus 0.02
    // gives about 0.01.
    debrisTime = std::fmod(debrisTime + frame.dt, 4096.0f);
    debrisFrame += 1;
    // Simulate fills the other set before CaptureAtlas reads it; the flip waits until both are
    // done, since both find their source and target through debrisCur.
    Simulate(quad, frame, material, user, FrameSeed(debrisFrame));
    CaptureAtlas(quad, frame);
    debrisCur ^= 1;
}

void DebrisSystem::Simulate(const ffglex::ScreenQuad& quad, const DebrisFrame& frame,
                            const DebrisMaterial& material, const DebrisUserSettings& user, float seed) {
    const DebrisSimulationValues v = DebrisSimulationValuesFor(material, user);
    // Stages read this set and write the other, as GL leaves reading a texture while drawing into
    // it undefined. The shared seed gives each stage the same random input.
    const auto& current = debrisState[debrisCur];
    for (int stage = 0; stage < kDebrisStages; ++stage) {
        // Every stage evaluates the whole update from the same inputs and keeps its own four values.
        Pass(debrisSimProgram, Into(debrisState[debrisCur ^ 1][stage]))
            .Read(0, "fxTex", frame.effectImage)
            .Read(1, "s0Tex", current[0].GetTextureId())
            .Read(2, "s1Tex", current[1].GetTextureId())
            .Read(3, "s2Tex", current[2].GetTextureId())
            .Read(4, "physTex", frame.physicsField)
            .Read(5, "fieldTex", frame.maskField)
            .Read(6, "motionTex", frame.useMotion ? frame.motionField : frame.maskField)
            .Read(7, "s3Tex", current[3].GetTextureId())
            .Set("useMotion", frame.useMotion ? 1.0f : 0.0f)
            .Set("dt", frame.dt)
            .Set("amount", v.amount)
            .Set("inertia", v.inertia)
            .Set("seed", seed)
            .Set("stage", static_cast<float>(stage))
            .Set("aspect", frame.aspect)
            .Set("mG", v.mG)
            .Set("mTau", v.mTau)
            .Set("mInherit", v.mInherit)
            .Set("mPop", v.mPop)
            .Set("mSpin", v.mSpin)
            .Set("mLife", v.mLife)
            .Set("mSizeMin", v.mSizeMin)
            .Set("mSizeMax", v.mSizeMax)
            .Set("mSpawn", v.mSpawn)
            .Set("mDrip", v.mDrip)
            .Set("mTurb", v.mTurb)
            .Set("mSizeBy", v.mSizeBy)
            .Set("mRest", v.mRest)
            .Set("mFric", v.mFric)
            .Set("mCollide", v.mCollide)
            .Set("mFloor", v.mFloor)
            .Draw(quad);
    }
}

void DebrisSystem::CaptureAtlas(const ffglex::ScreenQuad& quad, const DebrisFrame& frame) {
    // Takes the state just simulated but the atlas of the step before, which cannot be read and
    // overwritten at once, hence the two atlases.
    const auto& next = debrisState[debrisCur ^ 1];
    Pass(debrisAtlasProgram, Into(debrisAtlas[debrisCur ^ 1]))
        .Read(0, "fxTex", frame.effectImage)
        .Read(1, "prevAtlas", debrisAtlas[debrisCur].GetTextureId())
        .Read(2, "s0Tex", next[0].GetTextureId())
        .Read(3, "s2Tex", next[2].GetTextureId())
        .Set("aspect", frame.aspect)
        .Draw(quad);
}

ffglex::ShaderProgram* DebrisSystem::CompositeProgram(int shape, bool fullLoop) {
    // Shape indexes the arrays unchecked; Draw brings it into range first.
    ffglex::ShaderProgram& program = debrisCompositePrograms[fullLoop ? 1 : 0][shape];
    bool& failed = compositeFailed[fullLoop ? 1 : 0][shape];
    if (program.IsReady()) return &program;
    // Each variant compiles on first use and fails at most once until Release, without affecting
    // the others.
    if (failed) return nullptr;
    const std::string shapeDefine = "FX_DEBRIS_SHAPE " + std::to_string(shape);
    std::string text = WithDefine(CompositeText(), shaders::kDebrisCompositeFSFile, shapeDefine.c_str());
    if (fullLoop) text = WithDefine(text, shaders::kDebrisCompositeFSFile, "FX_DEBRIS_FULL_LOOP");
    // The vertex text must suit the draw call: the full-loop variant is drawn as one quad, the
    // other as strips over tiles.
    failed = !program.Compile(fullLoop ? ffglqs::kPassThroughVertexText : shaders::kDebrisTilesVS, text);
    return failed ? nullptr : &program;
}

void DebrisSystem::Bin(const ffglex::ScreenQuad& quad, const DebrisFrame& frame,
                       const DebrisMaterial& material, int viewWidth, int viewHeight) {
    // Runs after Step's flip, so it bins the same pieces SetComposite binds. Stretch, expansion,
    // flutter, aspect and lastDt match the composite's too; if they differed, a piece could reach
    // tiles it was not binned into.
    const auto& current = debrisState[debrisCur];
    Pass(debrisBinProgram, Into(debrisBins))
        .Read(0, "s0Tex", current[0].GetTextureId())
        .Read(1, "s1Tex", current[1].GetTextureId())
        .Read(2, "s2Tex", current[2].GetTextureId())
        .Read(3, "s3Tex", current[3].GetTextureId())
        .Set("lastDt", frame.dt)
        .Set("aspect", frame.aspect)
        .Set("mStretch", material.mStretch)
        .Set("mExpand", material.mExpand)
        .Set("mFlutA", material.mFlutA)
        .Set("mFlutW", material.mFlutW)
        .Set("viewSize", static_cast<float>(viewWidth), static_cast<float>(viewHeight))
        .Set("binTile", kDebrisBinTile)
        .Draw(quad);
}

void DebrisSystem::Composite(const ffglex::ScreenQuad& quad, const DebrisFrame& frame,
                             const DebrisMaterial& material) {
    // The frame is copied but only the material's address is kept, so the row must outlive any
    // later CompositeAgain. Rows of debrisMaterials do.
    lastFrame = frame;
    lastMaterial = &material;
    Draw(quad, frame, material, false);
}

void DebrisSystem::CompositeAgain(const ffglex::ScreenQuad& quad, bool fullLoop) {
    if (lastMaterial != nullptr) Draw(quad, lastFrame, *lastMaterial, fullLoop);
}

void DebrisSystem::Draw(const ffglex::ScreenQuad& quad, const DebrisFrame& frame,
                        const DebrisMaterial& material, bool fullLoop) {
    GLint viewport[4] = {0, 0, 0, 0};
    // The passes cover whatever viewport is set now; its corner matters too and goes on to the
    // shader as viewRect.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int binsWide = BinCount(viewport[2]);
    const int binsHigh = BinCount(viewport[3]);
    bool binned = !fullLoop && binsWide > 0 && binsHigh > 0;
    // The bin target is remade only when the tile count changes, and if that fails the draw falls
    // back to the full loop.
    if (binned && (debrisBins.GetWidth() != binsWide || debrisBins.GetHeight() != binsHigh))
        binned = debrisBins.Create(binsWide, binsHigh, GL_RGBA32UI);
    const int shape =
        material.mShape >= 0 && material.mShape < kDebrisShapes ? material.mShape : kDebrisShapes - 1;
    ffglex::ShaderProgram* pieces = CompositeProgram(shape, !binned);

    // Without bins one quad covers everything, and no base image is needed beneath it.
    if (!binned && pieces != nullptr) {
        Pass pass(*pieces, IntoCurrent());
        SetComposite(pass, frame, material, viewport);
        pass.Draw(quad);
        return;
    }
    // The whole viewport as where no piece reaches (the effect image, copied), then the composite proper over
    // the tiles some piece may reach. Without the composite's program the frame is the effect image.
    {
        Pass pass(debrisEmptyTilesProgram, IntoCurrent());
        SetComposite(pass, frame, material, viewport);
        pass.Draw(quad);
    }
    if (!binned || pieces == nullptr) return;
    Bin(quad, frame, material, viewport[2], viewport[3]);
    Pass pass(*pieces, IntoCurrent());
    // Unit 6 is the first that SetComposite leaves free.
    pass.Read(6, "binTex", debrisBins.GetTextureId())
        .Set("viewSize", static_cast<float>(viewport[2]), static_cast<float>(viewport[3]))
        .Set("binTile", kDebrisBinTile);
    SetComposite(pass, frame, material, viewport);
    // One strip per tile: 10 by 6 tiles make 60.
    pass.DrawStrips(quad, binsWide * binsHigh);
}

void DebrisSystem::SetComposite(Pass& pass, const DebrisFrame& frame, const DebrisMaterial& material,
                                const GLint (&viewport)[4]) const {
    // Shared by the base image, tile and full-loop passes, so they see the same inputs. After
    // Step's flip debrisCur names the newest state and atlas.
    const auto& current = debrisState[debrisCur];
    pass.Set("viewRect", static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
             static_cast<float>(viewport[2]), static_cast<float>(viewport[3]))
        .Read(0, "fxTex", frame.effectImage)
        .Read(1, "atlasTex", debrisAtlas[debrisCur].GetTextureId())
        .Read(2, "s0Tex", current[0].GetTextureId())
        .Read(3, "s1Tex", current[1].GetTextureId())
        .Read(4, "s2Tex", current[2].GetTextureId())
        .Read(5, "s3Tex", current[3].GetTextureId())
        .Set("lastDt", frame.dt)
        .Set("aspect", frame.aspect)
        .Set("ptime", debrisTime)
        .Set("mLife", material.mLife)
        .Set("mStretch", material.mStretch)
        .Set("mExpand", material.mExpand)
        .Set("mTwinkle", material.mTwinkle)
        .Set("mAdditive", material.mAdditive)
        .Set("mQuant", material.mQuant)
        .Set("mFlutA", material.mFlutA)
        .Set("mFlutW", material.mFlutW);
}

}  // namespace fx
