// An instance whose main program does not compile, or whose initialisation throws after it made GL objects,
// is never handed to the host and leaves nothing behind. This binary registers its own effect in place of
// the plug-in's.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/ffglqs/Effect.h"
#include "glhelpers/ProgramCache.h"
#include "tests/gl/GlTestContext.h"

using namespace ffgl;

extern "C" FFMixed plugMain(uint32_t functionCode, FFMixed input, void* instance);

namespace {

int constructed = 0;
int destroyed = 0;
bool throwInInit = false;  // otherwise the main program has a syntax error

class BrokenEffect : public ffglqs::Effect {
public:
    BrokenEffect() : ffglqs::Effect(false) {
        AddParam(ffglqs::ParamRange::Create("Gain", 0.5f, 0.0f, 1.0f));
        SetFragmentShader(throwInInit ? "void main() { fragColor = texture( inputTexture, i_uv ) * Gain; }\n"
                                      : "void main() { fragColor = texture( inputTexture, i_uv ) * Gain }\n");
        ++constructed;
    }
    ~BrokenEffect() override { ++destroyed; }
    // Runs after the main program and the quad exist.
    FFResult Init() override {
        if (throwInInit) throw std::runtime_error("initialisation failed half-way");
        return kSuccess;
    }
};

FFResult CreateBroken(CFFGLPlugin** instance) {
    *instance = new BrokenEffect();
    return kSuccess;
}

CFFGLPluginInfo::Identity BrokenIdentity() {
    CFFGLPluginInfo::Identity identity;
    identity.factory = CreateBroken;
    identity.id = "TBRK";
    identity.name = "Broken";
    return identity;
}
const CFFGLPluginInfo registration(BrokenIdentity());

TEST(FailingInstance, InstantiationFailsAndNothingRemains) {
    fxtest::SharedContext();
    ASSERT_EQ(plugMain(kGetNumParameters, MixedUInt(0), nullptr).UIntValue, 1u);  // builds the query instance
    const int constructedBefore = constructed;
    const int destroyedBefore = destroyed;
    const size_t entriesBefore = ffglex::ProgramCache::Instance().Entries().size();
    const fxtest::GlObjects objectsBefore = fxtest::LiveGlObjects();

    FFMixed answer{};
    const auto lines = fxtest::StdoutLinesOf(
        [](void* out) {
            FFGLViewportStruct viewport{0, 0, 64, 64};
            *static_cast<FFMixed*>(out) = plugMain(kInstantiateGL, MixedPointer(&viewport), nullptr);
        },
        &answer);

    EXPECT_EQ(answer.UIntValue, kFail);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(answer.PointerValue), uintptr_t{kFail}) << "failure, zero-extended";
    EXPECT_EQ(constructed - constructedBefore, 1);
    EXPECT_EQ(destroyed - destroyedBefore, 1) << "the half-built instance is destroyed";
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore);
    EXPECT_TRUE(fxtest::LiveGlObjects() == objectsBefore);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Fragment Shader error: ", 0) == 0; }),
              1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An exception after the instance made its program and quad: the boundary answers failure, and the instance,
// its GL objects and its program-cache reference are all gone.
TEST(FailingInstance, AnExceptionDuringInitialisationLeavesNothing) {
    fxtest::SharedContext();
    throwInInit = true;
    ASSERT_EQ(plugMain(kGetNumParameters, MixedUInt(0), nullptr).UIntValue, 1u);
    const int constructedBefore = constructed;
    const int destroyedBefore = destroyed;
    const size_t entriesBefore = ffglex::ProgramCache::Instance().Entries().size();
    const fxtest::GlObjects objectsBefore = fxtest::LiveGlObjects();
    FFGLViewportStruct viewport{0, 0, 64, 64};
    const FFMixed answer = plugMain(kInstantiateGL, MixedPointer(&viewport), nullptr);
    throwInInit = false;
    EXPECT_EQ(answer.UIntValue, kFail);
    EXPECT_EQ(constructed - constructedBefore, 1);
    EXPECT_EQ(destroyed - destroyedBefore, 1) << "the instance is destroyed";
    EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore) << "its program is released";
    EXPECT_TRUE(fxtest::LiveGlObjects() == objectsBefore) << "its GL objects are deleted";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
