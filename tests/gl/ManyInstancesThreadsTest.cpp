// Many instances of the plug-in on two GL contexts, each context driven by a thread of its own, as a host
// with two output windows renders them: instances come and go while the others render, parameters that
// rebuild programs and targets change mid-run, and the shared program cache and render-target pool must
// stay exactly what the live instances need. Built with ThreadSanitizer by scripts/test.sh as well.
//
// The plug-in is linked in and driven through plugMain, the entry point a host reaches, rather than
// loaded with dlopen: the library exports only plugMain and SetLogCallback, and the counts of the program
// cache and the pool can only be read from inside. Linked in, the whole stack is also built with the same
// sanitizer as the test.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "framework/FXBase.h"
#include "framework/SharedTargetPool.h"
#include "glhelpers/ContextIdentity.h"
#include "glhelpers/ProgramCache.h"
#include "host/EglContext.h"
#include "platform/GLLoader.h"
#include "plugin/PluginRegistration.h"
#include "tests/e2e/GlObjectCensus.h"
#include "tests/gl/TestHost.h"

// The plug-in's entry point, linked in.
extern "C" ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

using fxtest::Picture;
using fxtest::TestHost;

namespace {

constexpr int kInstancesPerContext = 4;
// Every instance that lives through the run renders this many frames.
constexpr int kSteps = 300;
// The last slot of each context is destroyed and made anew this often, while the others keep rendering.
constexpr int kChurnEvery = 50;
constexpr int kChecksEvery = 25;

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{96, 54}, {64, 36}};

// Material option values: None, Auto, Fragment, Digital, Gas Fire (each but None routes through the
// debris and its shared target), and Render_Scale: Auto, 75%, 50%, Full (the scaled ones route through a
// shared target of the scaled size).
constexpr float kMaterials[] = {0.0f, 1.0f, 2.0f, 11.0f, 7.0f};
constexpr float kRenderScales[] = {0.0f, 2.0f, 3.0f, 1.0f};

// A soft-edged opaque disc on transparency, the subject the effect draws its dots over.
struct Disc {
    double x, y, radius;
};

Picture DiscPicture(int width, int height, const Disc& disc) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - disc.x, y + 0.5 - disc.y);
            const double t = std::clamp((d - (disc.radius - 1.5)) / 3.0, 0.0, 1.0);
            const auto a = static_cast<float>(1.0 - t * t * (3.0 - 2.0 * t));
            picture.Set(x, y, {0.2f * a, 0.8f * a, 0.4f * a, a});
        }
    }
    return picture;
}

// Where the subject is in an instance's frame `step`: it sweeps left and right and changes pace.
Disc DiscAt(const Size& size, int step, int phase) {
    const double travel = 0.5 + 0.5 * std::sin(step * 0.09 + phase);
    return {size.width * (0.3 + 0.4 * travel), size.height * 0.5, size.height * 0.3};
}

// Empty when the frame is sane: every value finite and premultiplied, and the subject there (its core
// covered by the effect's dots more than what lies far from it).
std::string FrameProblem(const Picture& frame, const Disc& disc) {
    if (::testing::AssertionResult valid = fxtest::IsValidPremultiplied(frame); !valid)
        return std::string("not a premultiplied picture: ") + valid.message();
    double core = 0.0, far = 0.0;
    int coreCount = 0, farCount = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const double d = std::hypot(x + 0.5 - disc.x, y + 0.5 - disc.y);
            if (d < 0.7 * disc.radius) {
                core += frame.At(x, y)[3];
                ++coreCount;
            } else if (d > 2.0 * disc.radius) {
                far += frame.At(x, y)[3];
                ++farCount;
            }
        }
    }
    core /= std::max(1, coreCount);
    far /= std::max(1, farCount);
    // Dots cover part of the subject only, and less of it at a low render scale; debris pieces fly off it.
    // A frame that drew nothing (the host's marker left opaque everywhere) or lost the subject fails.
    if (core < 0.04 || core < far + 0.03) {
        std::ostringstream text;
        text << "the subject is not visible: mean alpha " << core << " over its core, " << far
             << " far from it";
        return text.str();
    }
    return {};
}

// One context's thread: its instances, what they rendered, and what went wrong (reported by the main
// thread once the thread is done).
class ContextDriver {
public:
    ContextDriver(int index, fxhost::EglContext& context, std::atomic<bool>& clockStopped)
        : clockStopped(clockStopped), index(index), context(context) {}

    void Run() {
        context.MakeCurrent();
        const fxhost::test::GlObjectCensus before = fxhost::test::GlObjectCensus::Take();
        for (int slot = 0; slot < kInstancesPerContext; ++slot) {
            slots.push_back(Slot{});
            Create(slot, kSizes[slot / 2]);
            CheckShared("after instance " + std::to_string(slot) + " was created");
        }
        // The instances that live through the run are handed to the host's clock thread.
        for (int slot = 0; slot < kLongLived; ++slot) clockTargets[slot].store(slots[slot].host->Instance());
        for (int step = 0; step < kSteps; ++step) {
            for (int slot = 0; slot < kInstancesPerContext; ++slot) {
                ChangeParameters(slot, step);
                Frame(slot, step);
            }
            if (step % kChurnEvery == kChurnEvery - 1) {
                // The host removes an effect from one layer and adds a new one, maybe at the other size.
                Slot& last = slots.back();
                const Size next = kSizes[(last.generation + 1) % 2];
                Destroy(kInstancesPerContext - 1);
                CheckShared("after the instance of slot 3 was destroyed at step " + std::to_string(step));
                Create(kInstancesPerContext - 1, next);
                CheckShared("after the instance of slot 3 was made anew at step " + std::to_string(step));
            }
            if (step % kChecksEvery == 0) CheckShared("at step " + std::to_string(step));
        }
        // The clock stops sending before the instances it knows go away.
        rendering.store(false);
        while (!clockStopped.load()) std::this_thread::yield();
        for (int slot = 0; slot < kInstancesPerContext; ++slot) {
            longestRun = std::max(longestRun, slots[slot].frames);
            if (slot < kInstancesPerContext - 1)
                shortestLongLivedRun = std::min(shortestLongLivedRun, slots[slot].frames);
            Destroy(slot);
            CheckShared("after teardown of slot " + std::to_string(slot));
        }
        const std::string left = fxhost::test::GlObjectCensus::Take().NewSince(before);
        if (!left.empty()) Fail("left alive in the context after every instance was destroyed: " + left);
        if (glGetError() != GL_NO_ERROR) Fail("a GL error was left pending");
        context.ReleaseCurrent();
    }

    // Slots 0..2 live through the run, slot 3 is destroyed and made anew.
    static constexpr int kLongLived = kInstancesPerContext - 1;
    // Set while the instances render; the clock thread sends beat info to these handles meanwhile, and says
    // when it has stopped.
    std::atomic<void*> clockTargets[kLongLived] = {};
    std::atomic<bool> rendering{true};
    std::atomic<bool>& clockStopped;

    std::vector<std::string> failures;
    int framesRendered = 0;
    int framesChecked = 0;
    int instancesCreated = 0;
    int longestRun = 0;
    int shortestLongLivedRun = kSteps * 2;

private:
    struct Slot {
        std::unique_ptr<TestHost> host;
        Size size{};
        int frames = 0;
        int generation = -1;
    };

    void Fail(const std::string& what) {
        if (failures.size() < 20) failures.push_back("context " + std::to_string(index) + ": " + what);
    }

    void Create(int slot, const Size& size) {
        Slot& s = slots[slot];
        s.host = std::make_unique<TestHost>(size.width, size.height);
        s.size = size;
        s.frames = 0;
        ++s.generation;
        ++instancesCreated;
        if (!s.host->Ok()) Fail("instantiation failed in slot " + std::to_string(slot));
    }

    void Destroy(int slot) {
        Slot& s = slots[slot];
        if (s.host->Deinstantiate() != ffgl::kSuccess)
            Fail("deinstantiation failed in slot " + std::to_string(slot));
        s.host.reset();
    }

    // Parameters a user changes while the clip plays; Material and Render_Scale change the route of the
    // frame and with it the shared targets and programs the instance holds.
    void ChangeParameters(int slot, int step) {
        TestHost& host = *slots[slot].host;
        const int turn = step / kChurnEvery + slot + index;
        if (step % kChurnEvery == 10 + 5 * slot) {
            host.SetParameter("Material", kMaterials[turn % std::size(kMaterials)]);
            host.SetParameter("Debris", 0.4f + 0.1f * static_cast<float>(slot));
        }
        if (step % kChurnEvery == 30 + 5 * slot)
            host.SetParameter("Render_Scale", kRenderScales[turn % std::size(kRenderScales)]);
        if (step % 37 == slot) host.SetParameter("Jitter", static_cast<float>((step + slot) % 10) / 10.0f);
    }

    void Frame(int slot, int step) {
        Slot& s = slots[slot];
        TestHost& host = *s.host;
        const Disc disc = DiscAt(s.size, step, slot + 3 * index);
        host.SetTime(10.0 + step / 60.0);
        host.SetBeat(120.0f + 10.0f * index, static_cast<float>(std::fmod(step / 32.0, 1.0)));
        host.SetInput(DiscPicture(s.size.width, s.size.height, disc));
        const bool checked = step % 10 == slot;
        if (checked) {
            // A marker the frame must cover: a frame that draws nothing leaves it and fails the check.
            glBindFramebuffer(GL_FRAMEBUFFER, host.HostFramebuffer());
            glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        if (host.ProcessFrame() != ffgl::kSuccess) Fail("frame " + std::to_string(step) + " failed");
        ++s.frames;
        ++framesRendered;
        if (checked) {
            ++framesChecked;
            const std::string problem = FrameProblem(host.ReadOutput(), disc);
            if (!problem.empty())
                Fail("slot " + std::to_string(slot) + ", step " + std::to_string(step) + ": " + problem);
        }
    }

    // The program cache and the target pool hold exactly what the live instances of this context need.
    void CheckShared(const std::string& when) {
        void* const handle = context.NativeHandle();
        int live = 0;
        std::map<const fx::SharedTarget*, int> held;
        for (const Slot& s : slots) {
            if (!s.host) continue;
            ++live;
            for (fx::SharedTargetHandle target :
                 {s.host->Effect().ScaledTarget(), s.host->Effect().DebrisFxTarget()})
                if (target != nullptr) ++held[target];
        }

        size_t programs = 0;
        std::set<GLuint> programNames;
        for (const auto& entry : ffglex::ProgramCache::Instance().Entries()) {
            if (entry.context.handle != handle) continue;
            ++programs;
            if (entry.referenceCount < 1) Fail(when + ": a cached program with no holder");
            if (glIsProgram(entry.program) != GL_TRUE) Fail(when + ": a cached program that is not one");
            if (!programNames.insert(entry.program).second) Fail(when + ": one program in two cache entries");
        }
        if (live > 0 && programs == 0) Fail(when + ": no cached programs while instances live");
        if (live == 0 && programs != 0)
            Fail(when + ": " + std::to_string(programs) + " cached programs left");

        std::map<const fx::SharedTarget*, int> pooled;
        std::set<std::pair<int, int>> sizes;
        for (const fx::SharedTargetView& view : fx::SharedTargetEntries()) {
            if (view.context.handle != handle) continue;
            pooled[view.entry] = view.refCount;
            if (!sizes.insert({view.width, view.height}).second)
                Fail(when + ": two pool entries of " + std::to_string(view.width) + "x" +
                     std::to_string(view.height));
        }
        if (pooled != held) {
            std::ostringstream text;
            text << when << ": the pool holds " << pooled.size()
                 << " targets of this context, the live instances " << held.size();
            for (const auto& [entry, count] : pooled)
                text << "; pooled " << entry->width << "x" << entry->height << " x" << count << " (held "
                     << (held.count(entry) ? held.at(entry) : 0) << ")";
            Fail(text.str());
        }
    }

    const int index;
    fxhost::EglContext& context;
    std::vector<Slot> slots;
};

size_t CacheEntriesOf(void* handle) {
    size_t count = 0;
    for (const auto& entry : ffglex::ProgramCache::Instance().Entries())
        count += entry.context.handle == handle;
    return count;
}

size_t PoolEntriesOf(void* handle) {
    size_t count = 0;
    for (const auto& view : fx::SharedTargetEntries()) count += view.context.handle == handle;
    return count;
}

TEST(ManyInstancesThreadsTest, EightInstancesInTwoContextsOnTwoThreads) {
    (void)plugin::Registration();
    fxhost::EglContext contexts[2] = {fxhost::EglContext::Create(), fxhost::EglContext::Create()};
    // In a host the plug-in loads its own copy of the GL entry points; linked into this test it shares the
    // host's, so its one-time load happens here, before the threads call GL through them.
    ASSERT_TRUE(platform::EnsureGLLoaded());
    const size_t markedBefore = ffglex::MarkedContextCount();
    for (const fxhost::EglContext& context : contexts) context.ReleaseCurrent();

    std::atomic<bool> clockStopped{false};
    ContextDriver drivers[2] = {ContextDriver(0, contexts[0], clockStopped),
                                ContextDriver(1, contexts[1], clockStopped)};
    // Hosts send the beat from their clock thread while the render threads draw: a third thread does so to
    // the long-lived instances of both contexts for as long as either renders.
    int beatsSent = 0;
    std::thread clock([&] {
        while (drivers[0].rendering.load() || drivers[1].rendering.load()) {
            for (ContextDriver& driver : drivers) {
                for (std::atomic<void*>& target : driver.clockTargets) {
                    void* handle = target.load();
                    if (handle == nullptr || !driver.rendering.load()) continue;
                    const ffgl::SetBeatInfoStruct beat{100.0f + static_cast<float>(beatsSent % 60),
                                                       static_cast<float>(beatsSent % 16) / 16.0f};
                    if (plugMain(ffgl::kSetBeatInfo, ffgl::MixedPointer(&beat), handle).UIntValue ==
                        ffgl::kSuccess)
                        ++beatsSent;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        clockStopped.store(true);
    });
    std::thread threads[2] = {std::thread([&] { drivers[0].Run(); }), std::thread([&] { drivers[1].Run(); })};
    for (std::thread& thread : threads) thread.join();
    clock.join();
    EXPECT_GT(beatsSent, 0) << "the clock thread never reached an instance";

    for (const ContextDriver& driver : drivers) {
        for (const std::string& failure : driver.failures) ADD_FAILURE() << failure;
        EXPECT_GE(driver.shortestLongLivedRun, 300) << "frames of the instances that lived through the run";
        EXPECT_GE(driver.instancesCreated, kInstancesPerContext + kSteps / kChurnEvery);
        EXPECT_GE(driver.framesChecked, driver.framesRendered / 10 - kInstancesPerContext);
    }
    for (const fxhost::EglContext& context : contexts) {
        EXPECT_EQ(CacheEntriesOf(context.NativeHandle()), 0u);
        EXPECT_EQ(PoolEntriesOf(context.NativeHandle()), 0u);
    }
    EXPECT_EQ(ffglex::MarkedContextCount(), markedBefore) << "contexts still marked as holding our objects";
    EXPECT_EQ(ffglex::PendingDeletionCount(), 0u) << "deletions still waiting for a context";
}

}  // namespace
