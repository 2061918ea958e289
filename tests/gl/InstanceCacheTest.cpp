// Instances created through plugMain, as a host does, share their programs per GL context.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ffgl/FFGLTypes.h"
#include "glhelpers/ProgramCache.h"
#include "plugin/PluginRegistration.h"
#include "tests/gl/GlTestContext.h"

using namespace ffgl;

extern "C" FFMixed plugMain(uint32_t functionCode, FFMixed input, void* instance);

namespace {

// Turns the entry point's failure pointer into nullptr, so callers need only a null check. The
// viewport lives on this stack frame and is gone once the call returns.
void* Instantiate(uint32_t width = 64, uint32_t height = 36) {
    FFGLViewportStruct viewport{0, 0, width, height};
    const FFMixed handle = plugMain(kInstantiateGL, MixedPointer(&viewport), nullptr);
    return IsFailPointer(handle) ? nullptr : handle.PointerValue;
}

uint32_t Deinstantiate(void* instance) {
    return plugMain(kDeinstantiateGL, MixedUInt(0), instance).UIntValue;
}

// Counts the cached programs filed under one native context handle; entries of other contexts
// don't contribute.
size_t EntriesOf(void* context) {
    size_t count = 0;
    for (const auto& entry : ffglex::ProgramCache::Instance().Entries())
        count += entry.context.handle == context ? 1 : 0;
    return count;
}

class InstanceCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)plugin::Registration();
        fxtest::SharedContext();
        // The baseline is taken over all contexts, so TearDown notices an entry left behind in any
        // of them, not just in the shared one.
        entriesBefore = ffglex::ProgramCache::Instance().Entries().size();
    }
    void TearDown() override {
        EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    size_t entriesBefore = 0;
};

TEST_F(InstanceCacheTest, SecondInstanceInOneContextCompilesNothingNew) {
    void* context = fxtest::SharedContext().NativeHandle();
    void* first = Instantiate();
    ASSERT_NE(first, nullptr);
    const size_t afterFirst = EntriesOf(context);
    EXPECT_GE(afterFirst, 1u);
    void* second = Instantiate();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(EntriesOf(context), afterFirst);
    // Each program must be held once per instance, so two instances give a count of 2. An
    // unchanged entry count alone would not show that the second instance took its own reference.
    for (const auto& entry : ffglex::ProgramCache::Instance().Entries()) {
        if (entry.context.handle == context) {
            EXPECT_EQ(entry.referenceCount, 2);
        }
    }

    EXPECT_EQ(Deinstantiate(first), kSuccess);
    EXPECT_EQ(EntriesOf(context), afterFirst) << "the second instance still holds them";
    for (const auto& entry : ffglex::ProgramCache::Instance().Entries()) {
        // glIsProgram answers for the current context, so entries belonging to another context
        // have to be skipped before asking.
        if (entry.context.handle != context) continue;
        EXPECT_EQ(entry.referenceCount, 1);
        EXPECT_TRUE(glIsProgram(entry.program));
    }
    EXPECT_EQ(Deinstantiate(second), kSuccess);
    EXPECT_EQ(EntriesOf(context), 0u);
}

TEST_F(InstanceCacheTest, InstancesInTwoContextsGetTwoEntries) {
    void* here = Instantiate();
    ASSERT_NE(here, nullptr);
    const size_t perContext = EntriesOf(fxtest::SharedContext().NativeHandle());
    {
        // Creation is expected to leave the new context current: the instance made next is counted
        // under its handle with no MakeCurrent in between.
        fxhost::EglContext other = fxhost::EglContext::Create();
        void* there = Instantiate();
        ASSERT_NE(there, nullptr);
        EXPECT_EQ(EntriesOf(other.NativeHandle()), perContext);
        // With a baseline of 0 and 3 programs per context, for example, the total must be 6;
        // sharing across contexts would leave it at 3.
        EXPECT_EQ(ffglex::ProgramCache::Instance().Entries().size(), entriesBefore + 2 * perContext);
        // Released inside the block, while the context that owns its programs still exists.
        EXPECT_EQ(Deinstantiate(there), kSuccess);
        EXPECT_EQ(EntriesOf(other.NativeHandle()), 0u);
    }
    // Makes the shared context current again before the first instance is released, since its
    // programs live there. TearDown's glGetError also needs a current context.
    fxtest::SharedContext();
    EXPECT_EQ(Deinstantiate(here), kSuccess);
}

TEST_F(InstanceCacheTest, DeinstantiationLeavesNoGlObjects) {
    const fxtest::GlObjects before = fxtest::LiveGlObjects();
    void* instance = Instantiate();
    ASSERT_NE(instance, nullptr);
    // Shows that instantiation creates objects the probe can see; without this, the equality after
    // release could hold trivially.
    EXPECT_FALSE(fxtest::LiveGlObjects() == before);
    EXPECT_EQ(Deinstantiate(instance), kSuccess);
    EXPECT_TRUE(fxtest::LiveGlObjects() == before);
    EXPECT_EQ(Deinstantiate(instance), kFail) << "a destroyed handle is unknown";
}

TEST_F(InstanceCacheTest, ResizeNullViewportFailsAndKeepsTheInstance) {
    void* instance = Instantiate();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(plugMain(kResize, MixedPointer(nullptr), instance).UIntValue, kFail);
    FFGLViewportStruct viewport{0, 0, 32, 32};
    // A valid resize on the same handle shows that the rejected one left the instance usable.
    EXPECT_EQ(plugMain(kResize, MixedPointer(&viewport), instance).UIntValue, kSuccess);
    EXPECT_EQ(Deinstantiate(instance), kSuccess);
}

TEST_F(InstanceCacheTest, DisplayNamesThroughCode51) {
    void* instance = Instantiate();
    ASSERT_NE(instance, nullptr);
    const auto displayName = [&](uint32_t index, uint32_t maxToWrite, void* handle) {
        char buffer[64];
        // The filler makes each byte the call leaves untouched recognisable.
        std::memset(buffer, '#', sizeof buffer);
        GetParameterDisplayNameStruct query{index, {buffer, maxToWrite}};
        const uint32_t answer = plugMain(kGetParameterDisplayName, MixedPointer(&query), handle).UIntValue;
        // The explicit length copies all 64 bytes, including any terminator and the filler after
        // it.
        return std::make_pair(answer, std::string(buffer, sizeof buffer));
    };
    const struct {
        uint32_t index;
        const char* shown;
    } rows[] = {{0, "Dot"}, {5, "Volume 3D"}, {9, "Motion Sens"}, {19, "Mask Source"}, {21, "Render Scale"}};
    for (const auto& row : rows) {
        const auto [answer, text] = displayName(row.index, 32, instance);
        EXPECT_EQ(answer, kSuccess);
        // Comparing as a C string stops at the first null, so a name shorter than the limit must
        // arrive terminated.
        EXPECT_STREQ(text.c_str(), row.shown) << "index " << row.index;
    }
    // At most maxToWrite characters, nothing past them.
    const auto [answer, text] = displayName(9, 6, instance);
    EXPECT_EQ(answer, kSuccess);
    // "Motion Sens" cut at 6 characters is "Motion"; the seventh byte must still be the filler, so
    // not even a terminator may go past the limit.
    EXPECT_EQ(text.substr(0, 7), "Motion#");
    EXPECT_EQ(displayName(22, 32, instance).first, kFail) << "past the last parameter";
    EXPECT_EQ(displayName(0, 32, nullptr).first, kFail) << "a per-instance query";
    EXPECT_EQ(Deinstantiate(instance), kSuccess);
}

}  // namespace
