// Every control acts where the README's parameter table says it does: for each parameter, on the keyed
// dancer and on the opaque street, in Full Frame, Person with the alpha and Person with the luma key, the
// built plug-in renders the clip with the parameter at its default and at another value, and the pictures
// must differ (or, where the table says the parameter does nothing, must not).
#include "GlTestEnvironment.h"
#include "HostedInstance.h"
#include "TestPaths.h"

#include "DemoClip.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fxhost::test {
namespace {

constexpr int kWidth = 192, kHeight = 108;
constexpr double kFps = 15.0;  // the framework steps at most 1/15 s a frame
constexpr int kFrames = 18;    // 1.2 s: the dancer has set off, the walkers are under way
constexpr int kCompared = 5;   // the last frames are compared

using Settings = std::vector<std::pair<std::string, float>>;

struct ClipSetup {
    const char* name;
    DemoClip::Kind clip;
    Settings subject;  // Scope, Mask_Source, Luma_Key
};

const ClipSetup kSetups[] = {
    {"dancer_FullFrame", DemoClip::Kind::kDancer, {{"Scope", 0.0f}}},
    {"dancer_PersonAlpha", DemoClip::Kind::kDancer, {{"Scope", 1.0f}, {"Mask_Source", 0.0f}}},
    {"dancer_PersonLuma",
     DemoClip::Kind::kDancer,
     {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.3f}}},
    {"street_FullFrame", DemoClip::Kind::kStreet, {{"Scope", 0.0f}}},
    {"street_PersonAlpha", DemoClip::Kind::kStreet, {{"Scope", 1.0f}, {"Mask_Source", 0.0f}}},
    {"street_PersonLuma",
     DemoClip::Kind::kStreet,
     {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.4f}}},
};

// Where the README's table says a control acts. Edge_Smooth steadies an edge that flickers: on these clean
// clips that is seen at the luma key's cut, and elsewhere it may change a little or nothing.
enum class Acts { Everywhere, LumaKeyCut, LumaKeyOnly };

struct Control {
    const char* name;
    float other;     // the value tried against the default
    Settings needs;  // what must be on for it to act at all
    Acts acts;
    int frames = kFrames;
};

const Settings kReveal{{"Motion_Mode", 1.0f}};
const Settings kSolidDebris{{"Material", 3.0f},
                            {"Debris", 1.0f}};  // Solid: heavy pieces that fall and bounce

const Control kControls[] = {
    {"Dot", 12.0f, {}, Acts::Everywhere},
    {"Gap", 0.0f, {}, Acts::Everywhere},
    {"Hue", 0.5f, {}, Acts::Everywhere},
    {"Jitter", 1.0f, {}, Acts::Everywhere},
    {"Glow", 1.0f, {}, Acts::Everywhere},
    {"Volume_3D", 1.0f, {}, Acts::Everywhere},
    {"Mix", 0.5f, {}, Acts::Everywhere},
    {"Motion_Mode", 1.0f, {}, Acts::Everywhere},
    {"Motion", 0.3f, kReveal, Acts::Everywhere},
    {"Motion_Sens", 0.1f, kReveal, Acts::Everywhere},
    {"Motion_Decay", 0.3f, kReveal, Acts::Everywhere},
    {"Studio_3D", 1.0f, {}, Acts::Everywhere},
    {"Debris", 1.0f, {{"Material", 1.0f}}, Acts::Everywhere},
    // The floor and the frame sides act once pieces have fallen to them: two and a half seconds.
    {"Collide", 0.0f, kSolidDebris, Acts::Everywhere, 38},
    {"Ground", 0.0f, kSolidDebris, Acts::Everywhere, 38},
    {"Material", 3.0f, {{"Debris", 1.0f}}, Acts::Everywhere},
    {"Edge_Smooth", 0.0f, {}, Acts::LumaKeyCut},
    {"Inertia", 2.0f, {}, Acts::Everywhere},
    {"Luma_Key", 0.6f, {}, Acts::LumaKeyOnly},
    {"Render_Scale", 3.0f, {}, Acts::Everywhere},
};

class ControlTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library = new PluginLibrary(PluginLibrary::Open(kPluginPath));
        ASSERT_EQ(library->Initialise(), ffgl::kSuccess);
        parameters = new ParameterTable(ParameterTable::Read(*library));
    }
    static void TearDownTestSuite() {
        delete parameters;
        parameters = nullptr;
        if (library != nullptr) library->Deinitialise();
        delete library;
        library = nullptr;
        renders.clear();
    }

    // The last frames of the clip with the settings, rendered once per distinct set.
    static const std::vector<PremultipliedImage>& Render(DemoClip::Kind kind, const Settings& settings,
                                                         int frames) {
        std::string key = std::to_string(static_cast<int>(kind)) + "/" + std::to_string(frames);
        for (const auto& [name, value] : settings) key += "|" + name + "=" + std::to_string(value);
        auto found = renders.find(key);
        if (found != renders.end()) return found->second;
        const DemoClip clip(kind);
        std::vector<PremultipliedImage> pictures;
        HostedInstance instance(*library);
        EXPECT_TRUE(instance.Create(kWidth, kHeight));
        for (const auto& [name, value] : settings)
            EXPECT_EQ(library->SetParameter(instance.Handle(), parameters->Get(name).index, value),
                      ffgl::kSuccess)
                << name;
        for (int frame = 0; frame < frames; ++frame) {
            PremultipliedImage picture = instance.Render(clip, frame, kFps);
            if (frame >= frames - kCompared) pictures.push_back(std::move(picture));
        }
        EXPECT_TRUE(instance.Destroy());
        return renders.emplace(key, std::move(pictures)).first->second;
    }

    static PluginLibrary* library;
    static ParameterTable* parameters;
    static std::map<std::string, std::vector<PremultipliedImage>> renders;
};

PluginLibrary* ControlTable::library = nullptr;
ParameterTable* ControlTable::parameters = nullptr;
std::map<std::string, std::vector<PremultipliedImage>> ControlTable::renders;

// Pixels (over the compared frames) where some channel differs by more than 3 levels.
long ChangedPixels(const std::vector<PremultipliedImage>& a, const std::vector<PremultipliedImage>& b) {
    long changed = 0;
    for (size_t f = 0; f < a.size(); ++f)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float* p = a[f].Pixel(x, y);
                const float* q = b[f].Pixel(x, y);
                float most = 0.0f;
                for (int c = 0; c < 4; ++c) most = std::max(most, std::fabs(p[c] - q[c]));
                if (most > 3.0f / 255.0f) ++changed;
            }
    return changed;
}

bool ShouldAct(Acts acts, const ClipSetup& setup) {
    const auto value = [&](const char* name) {
        for (const auto& [n, v] : setup.subject)
            if (n == name) return v;
        return -1.0f;
    };
    switch (acts) {
        case Acts::Everywhere:
            return true;
        case Acts::LumaKeyCut:
        case Acts::LumaKeyOnly:
            return value("Scope") > 0.5f && value("Mask_Source") > 0.5f;
    }
    return false;
}

TEST_F(ControlTable, EveryControlActsWhereTheReadmeSays) {
    for (const ClipSetup& setup : kSetups) {
        for (const Control& control : kControls) {
            Settings base = setup.subject;
            base.insert(base.end(), control.needs.begin(), control.needs.end());
            Settings changed = base;
            changed.emplace_back(control.name, control.other);
            const long pixels = ChangedPixels(Render(setup.clip, base, control.frames),
                                              Render(setup.clip, changed, control.frames));
            const bool acts = ShouldAct(control.acts, setup);
            std::printf("%-20s %-14s %8ld pixels changed%s\n", setup.name, control.name, pixels,
                        acts ? "" : " (not required to act)");
            if (acts)
                EXPECT_GE(pixels, 10) << control.name << " does nothing on " << setup.name;
            else if (control.acts == Acts::LumaKeyOnly)
                EXPECT_EQ(pixels, 0) << control.name << " acts on " << setup.name;
        }
    }
}

}  // namespace
}  // namespace fxhost::test
