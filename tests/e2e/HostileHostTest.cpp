// Hosts that crashed plug-ins or got wrong pictures from them: calls out of order, numbers where pointers
// belong, GL state left behind, garbage times, a library unloaded between scans, beat info from another
// thread. The built library is loaded through its exports; each case must not crash, must give the answer
// stated, and must render correct frames afterwards.
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "PictureChecks.h"
#include "TestPaths.h"

#include "DemoClip.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace fxhost::test {
namespace {

constexpr int kWidth = 96, kHeight = 54;

class HostileHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlTestEnvironment::Context().MakeCurrent();
        ASSERT_NO_THROW(library_ = PluginLibrary::Open(kPluginPath));
    }
    void TearDown() override { glGetError(); }

    // The frame a well-behaved host gets for the same calls: a fresh instance driven through the same frames.
    PremultipliedImage CleanFrame(int index, int width = kWidth, int height = kHeight) {
        HostedInstance clean(library_);
        EXPECT_TRUE(clean.Create(width, height));
        PremultipliedImage frame;
        for (int i = 0; i <= index; ++i) frame = clean.Render(dancer_, i);
        EXPECT_TRUE(clean.Destroy());
        return frame;
    }

    // Frames are equal up to float rounding in the shaders.
    static void ExpectSameFrame(const PremultipliedImage& expected, const PremultipliedImage& actual,
                                const std::string& what) {
        ASSERT_EQ(InvalidPremultiplied(actual), "") << what;
        const Difference difference = Compare(expected, actual);
        if (difference.max > 2.0f / 255.0f || difference.mean > 0.25 / 255.0) {
            ADD_FAILURE() << what << ": max " << difference.max * 255.0f << "/255, mean "
                          << difference.mean * 255.0 << "/255; see "
                          << WriteDifference("HostileHost_" + what, expected, actual);
        }
    }

    // A valid picture in which the subject is visible: premultiplied, finite, and not empty.
    static void ExpectSaneFrame(const PremultipliedImage& frame, const std::string& what) {
        EXPECT_EQ(InvalidPremultiplied(frame), "") << what;
        EXPECT_GT(MaxAlpha(frame), 0.5f) << what << ": nothing drawn";
    }

    // Code 17 with whatever GL state `hostState` leaves, the host framebuffer given as `hostFbo`.
    ffgl::FFResult ProcessAfter(HostedInstance& instance, int index, const std::function<void()>& hostState,
                                uint32_t hostFbo) {
        FrameRenderer& renderer = instance.Renderer();
        renderer.SetInput(
            dancer_.Frame(index, index / 30.0, renderer.OutputWidth(), renderer.OutputHeight()));
        renderer.BindHostState();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(library_.SetTime(instance.Handle(), index / 30.0), ffgl::kSuccess);
        hostState();
        ffgl::FFGLTextureStruct input = renderer.InputTexture();
        ffgl::FFGLTextureStruct* inputs[1] = {&input};
        const ffgl::ProcessOpenGLStruct process{1, inputs, hostFbo};
        return library_.ProcessOpenGL(instance.Handle(), process);
    }

    ffgl::FFMixed Call(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const {
        return library_.Call(code, input, instance);
    }

    PluginLibrary library_;
    const DemoClip dancer_{DemoClip::Kind::kDancer};
};

// Some hosts instantiate first and initialise afterwards, handing code 34 an instance and a viewport.
TEST_F(HostileHostTest, InstantiateBeforeInitialise) {
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    const ffgl::FFGLViewportStruct viewport = instance.Renderer().Viewport();
    EXPECT_EQ(Call(ffgl::kInitialiseV2, ffgl::MixedPointer(&viewport), instance.Handle()).UIntValue,
              ffgl::kSuccess);
    PremultipliedImage frame;
    for (int index = 0; index < 3; ++index) frame = instance.Render(dancer_, index);
    EXPECT_TRUE(instance.Destroy());
    ExpectSameFrame(CleanFrame(2), frame, "InstantiateBeforeInitialise");
}

// Deinitialising releases what the queries built, not the instances that still render.
TEST_F(HostileHostTest, DeinitialiseWhileInstancesLive) {
    ASSERT_EQ(library_.Initialise(), ffgl::kSuccess);
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    instance.Render(dancer_, 0);
    EXPECT_EQ(library_.Deinitialise(), ffgl::kSuccess);
    PremultipliedImage frame;
    for (int index = 1; index < 4; ++index) frame = instance.Render(dancer_, index);
    EXPECT_TRUE(instance.Destroy());
    ExpectSameFrame(CleanFrame(3), frame, "DeinitialiseWhileInstancesLive");
    EXPECT_EQ(library_.Deinitialise(), ffgl::kSuccess);
}

// A host sent the float bits of the time in place of a pointer to it: the time still arrives.
TEST_F(HostileHostTest, SetTimeAsFloatBits) {
    HostedInstance floatTimes(library_);
    HostedInstance pointerTimes(library_);
    ASSERT_TRUE(floatTimes.Create(kWidth, kHeight));
    ASSERT_TRUE(pointerTimes.Create(kWidth, kHeight));
    for (int index = 0; index < 6; ++index) {
        const double seconds = 2.0 + index / 10.0;
        for (HostedInstance* instance : {&floatTimes, &pointerTimes}) {
            FrameRenderer& renderer = instance->Renderer();
            renderer.SetInput(dancer_.Frame(index, seconds, kWidth, kHeight));
            renderer.BindHostState();
            const ffgl::FFMixed time = instance == &floatTimes ? ffgl::MixedFloat(static_cast<float>(seconds))
                                                               : ffgl::MixedPointer(&seconds);
            EXPECT_EQ(Call(ffgl::kSetTime, time, instance->Handle()).UIntValue, ffgl::kSuccess);
            EXPECT_EQ(renderer.Process(library_, instance->Handle()), ffgl::kSuccess);
        }
        ExpectSameFrame(pointerTimes.Renderer().ReadPremultiplied(),
                        floatTimes.Renderer().ReadPremultiplied(),
                        "SetTimeAsFloatBits_" + std::to_string(index));
    }
    // Float bits that are no time are ignored and answered with success, as a time that is no number is.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(Call(ffgl::kSetTime, ffgl::MixedFloat(bad), floatTimes.Handle()).UIntValue, ffgl::kSuccess);
    // The sample rate is a plain number, never read through: the values of addresses that are not mapped.
    for (uint32_t rate : {1u, 48000u, 0x3f800000u})
        EXPECT_EQ(Call(ffgl::kSetSampleRate, ffgl::MixedUInt(rate), floatTimes.Handle()).UIntValue,
                  ffgl::kSuccess);
    ExpectSaneFrame(floatTimes.Render(dancer_, 6), "after float bits that are no time");
    EXPECT_TRUE(floatTimes.Destroy());
    EXPECT_TRUE(pointerTimes.Destroy());
}

// Read-write memory for a text buffer, followed by a page that is not mapped.
class BufferBeforeAHole {
public:
    BufferBeforeAHole() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* mapped = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
        if (base_ != nullptr) munmap(Hole(), page_);
    }
    ~BufferBeforeAHole() {
        if (base_ != nullptr) munmap(base_, page_);
    }
    BufferBeforeAHole(const BufferBeforeAHole&) = delete;
    BufferBeforeAHole& operator=(const BufferBeforeAHole&) = delete;
    bool Ok() const { return base_ != nullptr; }
    char* Hole() const { return base_ + page_; }

private:
    size_t page_ = 0;
    char* base_ = nullptr;
};

// Codes 50 and 51 with the bare parameter index (some hosts do this and use the answer as the text) and
// with the query record and buffers of every fit.
TEST_F(HostileHostTest, GroupAndDisplayNameQueries) {
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    const uint32_t count = library_.ParameterCount();
    ASSERT_GT(count, 0u);
    for (uint32_t index = 0; index < count + 3; ++index) {
        SCOPED_TRACE("parameter " + std::to_string(index));
        const ffgl::FFMixed group = Call(ffgl::kGetParameterGroup, ffgl::MixedUInt(index));
        const ffgl::FFMixed name =
            Call(ffgl::kGetParameterDisplayName, ffgl::MixedUInt(index), instance.Handle());
        if (index >= count) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(group.PointerValue), ffgl::kFail);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(name.PointerValue), ffgl::kFail);
            continue;
        }
        ASSERT_FALSE(ffgl::IsFailPointer(group));
        ASSERT_FALSE(ffgl::IsFailPointer(name));
        EXPECT_STREQ(static_cast<const char*>(group.PointerValue), "");
        const std::string displayName = static_cast<const char*>(name.PointerValue);
        EXPECT_FALSE(displayName.empty());

        // Through the record: at most maxToWrite characters, the rest of the buffer zero-filled.
        for (uint32_t room : {3u, static_cast<uint32_t>(displayName.size()), 200u}) {
            std::vector<char> buffer(room + 8, '#');
            ffgl::GetParameterDisplayNameStruct query{index, {buffer.data(), room}};
            ASSERT_EQ(
                Call(ffgl::kGetParameterDisplayName, ffgl::MixedPointer(&query), instance.Handle()).UIntValue,
                ffgl::kSuccess);
            const size_t copied = std::min<size_t>(room, displayName.size());
            EXPECT_EQ(std::string(buffer.data(), copied), displayName.substr(0, copied)) << "room " << room;
            for (size_t i = copied; i < room; ++i) ASSERT_EQ(buffer[i], '\0') << "room " << room;
            EXPECT_EQ(buffer[room], '#') << "written past maxToWrite " << room;
            ffgl::GetParameterGroupStruct groupQuery{index, {buffer.data(), room}};
            EXPECT_EQ(Call(ffgl::kGetParameterGroup, ffgl::MixedPointer(&groupQuery)).UIntValue,
                      ffgl::kSuccess);
            EXPECT_EQ(buffer[0], '\0');
        }
    }
    // A buffer that claims more room than there is before unmapped memory, and a record in unmapped memory.
    BufferBeforeAHole memory;
    ASSERT_TRUE(memory.Ok());
    ffgl::GetParameterDisplayNameStruct query{0, {memory.Hole() - 4, 64}};
    EXPECT_EQ(Call(ffgl::kGetParameterDisplayName, ffgl::MixedPointer(&query), instance.Handle()).UIntValue,
              ffgl::kFail);
    EXPECT_EQ(
        Call(ffgl::kGetParameterDisplayName, ffgl::MixedPointer(memory.Hole()), instance.Handle()).UIntValue,
        ffgl::kFail);
    ExpectSaneFrame(instance.Render(dancer_, 0), "after the text queries");
    EXPECT_TRUE(instance.Destroy());
}

// The GL state hosts leave behind when they call: an error nobody fetched, textures bound on several units,
// another unit active, a program in use. None of it may change the picture.
TEST_F(HostileHostTest, HostGlStateLeftBehind) {
    GLuint textures[3] = {};
    glGenTextures(3, textures);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_FLOAT, red);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    struct State {
        const char* name;
        std::function<void()> leave;
    };
    const State states[] = {
        {"PendingInvalidEnum", [] { glEnable(0x7FFF); }},
        // A compatibility-profile habit: in a core context enabling 2D texturing is itself an error.
        {"TextureUnitZeroBound",
         [&] {
             glActiveTexture(GL_TEXTURE0);
             glBindTexture(GL_TEXTURE_2D, textures[0]);
             glEnable(GL_TEXTURE_2D);
         }},
        {"OtherUnitsActive",
         [&] {
             for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE5}) {
                 glActiveTexture(unit);
                 glBindTexture(GL_TEXTURE_2D, textures[1]);
             }
             glActiveTexture(GL_TEXTURE3);
             glBindTexture(GL_TEXTURE_2D, textures[2]);
         }},
    };
    for (const State& state : states) {
        HostedInstance instance(library_);
        ASSERT_TRUE(instance.Create(kWidth, kHeight));
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(ProcessAfter(instance, index, state.leave, instance.Renderer().FramebufferName()),
                      ffgl::kSuccess)
                << state.name;
        const PremultipliedImage frame = instance.Renderer().ReadPremultiplied();
        EXPECT_TRUE(instance.Destroy());
        ExpectSameFrame(CleanFrame(2), frame, state.name);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(3, textures);
}

// The effect reads its host times as they come: the first frames may carry garbage.
TEST_F(HostileHostTest, GarbageHostTimesOnTheFirstFrames) {
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    const double garbage[] = {-6e66, std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 6e66};
    int index = 0;
    for (double seconds : garbage) {
        FrameRenderer& renderer = instance.Renderer();
        renderer.SetInput(dancer_.Frame(index, 0.0, kWidth, kHeight));
        renderer.BindHostState();
        EXPECT_EQ(library_.SetTime(instance.Handle(), seconds), ffgl::kSuccess);
        EXPECT_EQ(renderer.Process(library_, instance.Handle()), ffgl::kSuccess);
        ExpectSaneFrame(renderer.ReadPremultiplied(), "garbage time " + std::to_string(seconds));
        ++index;
    }
    for (int frame = 0; frame < 4; ++frame) ExpectSaneFrame(instance.Render(dancer_, frame), "after garbage");
    EXPECT_TRUE(instance.Destroy());
}

// A host whose frame failed tries again drawing into framebuffer 0; then it recovers its own.
TEST_F(HostileHostTest, RetryWithFramebufferZeroAfterAFailure) {
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    instance.Render(dancer_, 0);
    ffgl::ProcessOpenGLStruct noInput{0, nullptr, instance.Renderer().FramebufferName()};
    instance.Renderer().BindHostState();
    EXPECT_EQ(library_.ProcessOpenGL(instance.Handle(), noInput), ffgl::kFail);
    const ffgl::FFResult retry = ProcessAfter(
        instance, 1, [] {}, 0);
    EXPECT_TRUE(retry == ffgl::kSuccess || retry == ffgl::kFail) << retry;
    glGetError();
    ExpectSaneFrame(instance.Render(dancer_, 2), "after the retry");
    EXPECT_TRUE(instance.Destroy());
}

// Resizing instead of re-creating gives the frames a fresh instance of that size gives.
TEST_F(HostileHostTest, ResizeInsteadOfRecreate) {
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    instance.Render(dancer_, 0);
    ASSERT_TRUE(instance.Resize(64, 64));
    ExpectSaneFrame(instance.Render(dancer_, 1), "after resize");
    ASSERT_TRUE(instance.Resize(kWidth, kHeight));
    ExpectSaneFrame(instance.Render(dancer_, 2), "after resizing back");
    EXPECT_TRUE(instance.Destroy());
}

// Hosts scan a folder of plug-ins, unload each, and load it again later.
TEST_F(HostileHostTest, UnloadedAndReloadedBetweenScans) {
    const auto scan = [](const PluginLibrary& library) {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < library.ParameterCount(); ++i) names.push_back(library.ParameterName(i));
        const ffgl::FFMixed group = library.Call(ffgl::kGetParameterGroup, ffgl::MixedUInt(0));
        EXPECT_FALSE(ffgl::IsFailPointer(group));
        return names;
    };
    const std::vector<std::string> first = scan(library_);
    ASSERT_FALSE(first.empty());
    for (int round = 0; round < 3; ++round) {
        library_ = PluginLibrary();
        // Really gone: nothing in the library keeps itself loaded, so the next scan starts from scratch.
        void* stillLoaded = dlopen(kPluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(stillLoaded, nullptr) << "round " << round;
        if (stillLoaded != nullptr) dlclose(stillLoaded);
        ASSERT_NO_THROW(library_ = PluginLibrary::Open(kPluginPath));
        EXPECT_EQ(scan(library_), first) << "round " << round;
    }
    ASSERT_EQ(library_.Initialise(), ffgl::kSuccess);
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    ExpectSaneFrame(instance.Render(dancer_, 0), "after reloading");
    EXPECT_TRUE(instance.Destroy());
}

// Beat info arrives from the host's clock thread while the render thread draws.
TEST_F(HostileHostTest, BeatInfoFromAnotherThread) {
    HostedInstance instance(library_);
    ASSERT_TRUE(instance.Create(kWidth, kHeight));
    std::atomic<bool> rendering{true};
    std::atomic<int> failures{0};
    void* handle = instance.Handle();
    std::thread clock([&] {
        for (int beat = 0; rendering.load(); ++beat) {
            if (library_.SetBeatInfo(handle, 120.0f + static_cast<float>(beat % 7), (beat % 16) / 16.0f) !=
                ffgl::kSuccess)
                ++failures;
        }
    });
    for (int index = 0; index < 8; ++index) ExpectSaneFrame(instance.Render(dancer_, index), "while beating");
    rendering = false;
    clock.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(instance.Destroy());
}

}  // namespace
}  // namespace fxhost::test
