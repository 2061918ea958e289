// Hosts get things wrong: null records, missing instances, codes the plug-in does not know. Each such call
// must answer failure, crash nothing, and leave a live instance working.
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "LibraryUnderTest.h"
#include "PictureChecks.h"

#include "DemoClip.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace fxhost::test {
namespace {

// What a case can point its input at: records that live as long as the call.
struct CallContext {
    // The live instance; it reaches the plug-in only in cases whose `withInstance` is set.
    void* instance = nullptr;
    uint32_t parameterCount = 0;
    ffgl::FFGLTextureStruct texture{};
    // Points into this same object, so a copy of the context would still refer to the original's
    // texture; the input functions therefore take it by reference.
    ffgl::FFGLTextureStruct* textures[1] = {&texture};
    ffgl::ProcessOpenGLStruct process{};
    ffgl::SetParameterStruct setParameter{};
    double time = 0.0;
};

// `input` is a function rather than a ready value because it runs just before the call, when the
// context already holds valid records; it returns them as they are or spoils the part the case is
// about.
struct BadCall {
    const char* name;
    uint32_t code;
    std::function<ffgl::FFMixed(CallContext&)> input;
    bool withInstance;
};

const BadCall kBadCalls[] = {
    {"InstantiateWithoutViewport", ffgl::kInstantiateGL,
     [](CallContext&) { return ffgl::MixedPointer(nullptr); }, false},
    {"ProcessWithoutInstance", ffgl::kProcessOpenGL,
     [](CallContext& c) { return ffgl::MixedPointer(&c.process); }, false},
    {"ProcessWithoutRecord", ffgl::kProcessOpenGL, [](CallContext&) { return ffgl::MixedPointer(nullptr); },
     true},
    {"ProcessWithoutInputTextures", ffgl::kProcessOpenGL,
     [](CallContext& c) {
         // Count and list agree here that there is no texture; the next case leaves the count at 1
         // and clears only the list, so the record contradicts itself.
         c.process.numInputTextures = 0;
         c.process.inputTextures = nullptr;
         return ffgl::MixedPointer(&c.process);
     },
     true},
    {"ProcessWithANullTextureList", ffgl::kProcessOpenGL,
     [](CallContext& c) {
         c.process.inputTextures = nullptr;
         return ffgl::MixedPointer(&c.process);
     },
     true},
    {"DeinstantiateWithoutInstance", ffgl::kDeinstantiateGL, [](CallContext&) { return ffgl::MixedUInt(0); },
     false},
    {"ResizeWithoutViewport", ffgl::kResize, [](CallContext&) { return ffgl::MixedPointer(nullptr); }, true},
    {"SetTimeWithoutInstance", ffgl::kSetTime, [](CallContext& c) { return ffgl::MixedPointer(&c.time); },
     false},
    {"SetParameterPastTheLast", ffgl::kSetParameter,
     [](CallContext& c) {
         // Indices start at 0, so the count is the first index out of range: with 5 parameters the
         // last is 4 and this sends 5.
         c.setParameter = {c.parameterCount, ffgl::MixedFloat(0.0f)};
         return ffgl::MixedPointer(&c.setParameter);
     },
     true},
    {"SetParameterWithoutInstance", ffgl::kSetParameter,
     [](CallContext& c) {
         c.setParameter = {0, ffgl::MixedFloat(0.0f)};
         return ffgl::MixedPointer(&c.setParameter);
     },
     false},
    {"RetiredFreeFrameCode", ffgl::kProcessFrame, [](CallContext&) { return ffgl::MixedUInt(0); }, true},
    {"UnassignedCode", 52, [](CallContext&) { return ffgl::MixedUInt(0); }, true},
};

std::ostream& operator<<(std::ostream& out, const BadCall& call) {
    return out << call.name;
}

class BadInputTest : public ::testing::TestWithParam<std::tuple<LibraryUnderTest, BadCall>> {};

TEST_P(BadInputTest, AnswersFailureAndKeepsWorking) {
    const auto& [libraryUnderTest, call] = GetParam();
    // Declared outside the macro because ASSERT_NO_THROW puts its statement in a block of its own,
    // where a new variable would end.
    PluginLibrary library;
    ASSERT_NO_THROW(library = PluginLibrary::Open(libraryUnderTest.path));
    ASSERT_EQ(library.Initialise(), ffgl::kSuccess);
    const DemoClip dancer(DemoClip::Kind::kDancer);
    // Declared after the library so that it is destroyed first, also when an ASSERT returns early.
    HostedInstance instance(library);
    ASSERT_TRUE(instance.Create(96, 54));
    // A good frame before the bad call shows that the instance worked, so a failure afterwards
    // points at the call.
    instance.Render(dancer, 0);

    CallContext context;
    context.instance = instance.Handle();
    context.parameterCount = library.ParameterCount();
    context.texture = instance.Renderer().InputTexture();
    // A complete, valid record is the starting point, so a case that changes one field fails for
    // that field alone.
    context.process = {1, context.textures, instance.Renderer().FramebufferName()};
    instance.Renderer().BindHostState();
    // Without `withInstance` the plug-in gets null although a live instance exists, and that
    // instance must still render below.
    const ffgl::FFMixed answer =
        library.Call(call.code, call.input(context), call.withInstance ? context.instance : nullptr);
    EXPECT_EQ(answer.UIntValue, ffgl::kFail);
    // Failure of a pointer-returning code travels zero-extended; a plug-in must not answer with a pointer.
    if (call.code == ffgl::kInstantiateGL) {
        // Compares the whole pointer, so stray bits above the integer member, which the check
        // before cannot see, make the test fail.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(answer.PointerValue), ffgl::kFail);
    }

    EXPECT_EQ(InvalidPremultiplied(instance.Render(dancer, 1)), "");
    // The instance goes before the library is deinitialised. The checks since the bad call are
    // EXPECTs, so this clean-up runs even after one fails.
    EXPECT_TRUE(instance.Destroy());
    EXPECT_EQ(library.Deinitialise(), ffgl::kSuccess);
}

// Each library meets each bad call as a test of its own, with a freshly opened library and a new
// instance, so no case inherits damage from another.
INSTANTIATE_TEST_SUITE_P(Libraries, BadInputTest,
                         ::testing::Combine(::testing::ValuesIn(kLibrariesUnderTest),
                                            ::testing::ValuesIn(kBadCalls)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace fxhost::test
