// A long show in a small window: one instance of the built library renders thousands of frames while every
// parameter keeps moving, and neither its resident memory nor its GL objects may creep up.
//
// Every parameter follows a schedule that repeats exactly every kPeriod frames: ranged values sweep their
// range in triangles, options step through every choice (Material and Render_Scale included). The first
// period is the warm-up, in which every combination the run will ever reach is met once, so everything a
// long run is entitled to build (programs, variants, targets, driver caches) exists by its end. After it,
// nothing may grow.
#include "GlObjectCensus.h"
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "PictureChecks.h"
#include "TestPaths.h"

#include "DemoClip.h"
#include "ParameterTable.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace fxhost::test {
namespace {

// Divisible by every option count the plug-in has (2, 4 and 12) and by every count of sweeps below. The
// warm-up and two measured periods make 3060 frames.
constexpr int kPeriod = 1020;
constexpr int kSweepsPerPeriod[] = {1, 2, 3, 4, 5, 6, 10, 12};
constexpr int kMeasuredPeriods = 2;
constexpr bool SweepsFitThePeriod() {
    for (int sweeps : kSweepsPerPeriod) {
        if (kPeriod % sweeps != 0) return false;
    }
    return true;
}
static_assert(SweepsFitThePeriod(), "every sweep must end where the period ends");
constexpr int kWidth = 80, kHeight = 45;
constexpr double kMaxGrowthMiB = 1.0;

// Resident size once the allocator has handed back the free pages it keeps: what stays is memory in use
// (by the plug-in, the driver or the host) plus what is mapped outside the heap, so a leak shows and the
// allocator's fragmentation, which follows the timing of the driver's threads, does not.
double ResidentMiB() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// The value of one parameter on one frame: a pure function of the frame's place in the period.
float ScheduledValue(const ParameterInfo& parameter, int frame) {
    const int place = frame % kPeriod;
    if (parameter.IsOption()) {
        const int count = static_cast<int>(parameter.options.size());
        const int hold = kPeriod / count;
        // Options start at different places so that their changes do not all fall on one frame.
        const int step = ((place + static_cast<int>(parameter.index) * 7) / hold) % count;
        return parameter.options[static_cast<size_t>(step)].value;
    }
    // A whole number of triangles per period, each parameter with its own count and phase.
    constexpr size_t kCounts = sizeof(kSweepsPerPeriod) / sizeof(kSweepsPerPeriod[0]);
    const int sweeps = kSweepsPerPeriod[parameter.index % kCounts];
    const int length = kPeriod / sweeps;
    const int within = (place + static_cast<int>(parameter.index) * 37) % length;
    const float rise = 2.0f * static_cast<float>(within) / static_cast<float>(length);
    const float shape = rise <= 1.0f ? rise : 2.0f - rise;
    return parameter.min + (parameter.max - parameter.min) * shape;
}

// Bytes handed out by malloc and not yet freed, over every arena.
double HeapInUseMiB() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

struct Checkpoint {
    int frame;
    double residentMiB;
    double heapMiB;
    std::string objects;
};

TEST(Soak, MemoryAndGlObjectsStayFlatWhileEveryParameterMoves) {
    GlTestEnvironment::Context().MakeCurrent();
    PluginLibrary library = PluginLibrary::Open(kPluginPath);
    ASSERT_EQ(library.Initialise(), ffgl::kSuccess);
    const ParameterTable table = ParameterTable::Read(library);
    std::vector<ParameterInfo> moving;
    for (const ParameterInfo& parameter : table.Parameters()) {
        if (parameter.IsText() || parameter.type == ffgl::kParamEvent) continue;
        if (parameter.IsOption()) {
            ASSERT_FALSE(parameter.options.empty()) << parameter.name;
            ASSERT_EQ(kPeriod % static_cast<int>(parameter.options.size()), 0)
                << parameter.name << ": the schedule's period must hold a whole number of option cycles";
        }
        moving.push_back(parameter);
    }
    ASSERT_FALSE(moving.empty());

    const DemoClip dancer{DemoClip::Kind::kDancer};
    HostedInstance instance(library);
    instance.Renderer().SetOutputSize(kWidth, kHeight);
    instance.Renderer().SetInput(dancer.Frame(0, 0.0, kWidth, kHeight));
    const GlObjectCensus beforeCreate = GlObjectCensus::Take();
    ASSERT_TRUE(instance.Create(kWidth, kHeight));

    std::vector<Checkpoint> checkpoints;
    int badFrames = 0;
    std::string firstBad;
    const int frames = kPeriod * (1 + kMeasuredPeriods);
    for (int frame = 0; frame < frames; ++frame) {
        for (const ParameterInfo& parameter : moving) {
            const float value = ScheduledValue(parameter, frame);
            ASSERT_EQ(library.SetParameter(instance.Handle(), parameter.index, value), ffgl::kSuccess)
                << parameter.name << " = " << value << " on frame " << frame;
        }
        // The clip repeats with the period too, so every period shows the plug-in the same pictures.
        const PremultipliedImage picture = instance.Render(dancer, frame % kPeriod);
        if (frame % 40 == 0) {
            const std::string invalid = InvalidPremultiplied(picture);
            if (!invalid.empty() && badFrames++ == 0)
                firstBad = "frame " + std::to_string(frame) + ": " + invalid;
        }
        if ((frame + 1) % kPeriod == 0) {
            checkpoints.push_back(
                {frame + 1, ResidentMiB(), HeapInUseMiB(), GlObjectCensus::Take().Counts()});
        }
    }
    EXPECT_EQ(badFrames, 0) << firstBad;

    for (const Checkpoint& checkpoint : checkpoints) {
        std::printf("after %5d frames: resident %.2f MiB, heap in use %.2f MiB, GL objects: %s\n",
                    checkpoint.frame, checkpoint.residentMiB, checkpoint.heapMiB, checkpoint.objects.c_str());
    }
    const Checkpoint& warm = checkpoints.front();
    const Checkpoint& last = checkpoints.back();
    const double growth = last.residentMiB - warm.residentMiB;
    std::printf("resident growth over %d frames after the %d-frame warm-up: %+.3f MiB\n",
                last.frame - warm.frame, warm.frame, growth);
    const double heapGrowth = last.heapMiB - warm.heapMiB;
    std::printf("heap in use growth over the same frames: %+.3f MiB\n", heapGrowth);
    ::testing::Test::RecordProperty("resident_growth_kib", static_cast<int>(std::lround(growth * 1024.0)));
    for (const Checkpoint& checkpoint : checkpoints)
        EXPECT_EQ(checkpoint.objects, warm.objects) << "GL objects after " << checkpoint.frame << " frames";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back in its quarantine: resident size says nothing here.
    std::printf("resident growth not checked under AddressSanitizer\n");
#else
    EXPECT_LT(growth, kMaxGrowthMiB) << "resident memory grew after the warm-up";
    EXPECT_LT(heapGrowth, kMaxGrowthMiB) << "memory allocated and not freed after the warm-up";
#endif

    EXPECT_TRUE(instance.Destroy());
    EXPECT_EQ(GlObjectCensus::Take().NewSince(beforeCreate), "")
        << "left alive after the instance was destroyed";
    instance.Renderer().Release();
    EXPECT_EQ(library.Deinitialise(), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace fxhost::test
