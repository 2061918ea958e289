// FinishSetup on small effects made for the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/spotwhirl/KALO_Spotwhirl.h"
#include "framework/FXBase.h"

namespace {

// Calls neither bodyVel nor inertiaD, which makes it the case where the framework's generic
// inertia applies.
const char* const kPlainBody = "void main() { fragColor = texture( inputTexture, i_uv ); }\n";

// The defaults describe an ordinary effect, so a test changes just the field it is about and the
// rest stays comparable with FullSet.
struct Options {
    std::string body = kPlainBody;
    bool allow3D = true;
    int autoMaterial = 0;
    int defaultSubject = 0;
    bool ownMotionSens = false;
};

class TestEffect : public FXBase {
public:
    // The effect's own parameters have to be in the list before FinishSetup runs: it appends the
    // common ones behind them and leaves out the motion group when it finds a Motion_Sens already
    // there.
    explicit TestEffect(const Options& options) {
        AddParam(ffglqs::ParamRange::Create("Amount", 0.5f, 0.0f, 1.0f));
        // The default of 0.3 is what lets a test recognise this parameter as the effect's own.
        if (options.ownMotionSens) AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.3f, 0.0f, 1.0f));
        FinishSetup(options.body, options.allow3D, options.autoMaterial, options.defaultSubject);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < GetNumParams(); ++i) names.push_back(GetParam(i)->GetName());
        return names;
    }
};

// Compared as part of a whole vector, so a parameter added, dropped or moved in FinishSetup fails
// the tests that list names, even if the set of names is otherwise right.
const std::vector<std::string> kCommonTail = {"Debris",      "Collide",     "Ground", "Material",
                                              "Edge_Smooth", "Inertia",     "Scope",  "Mask_Source",
                                              "Luma_Key",    "Render_Scale"};

std::vector<std::string> Concat(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(FinishSetup, FullSet) {
    // The braces matter: with parentheses, TestEffect effect(Options()) would declare a function
    // instead of an object.
    TestEffect effect{Options{}};
    EXPECT_EQ(
        effect.Names(),
        Concat({"Amount", "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Studio_3D"}, kCommonTail));
    EXPECT_TRUE(effect.MotionEnabled());
    EXPECT_TRUE(effect.MotionRevealEnabled());
}

// Every parameter the frame reads is found once, at construction: a misspelt name in the framework's reads
// shows here instead of falling back silently every frame.
TEST(FinishSetup, ResolvesEveryParameterTheFrameReads) {
    Options ownMotion;
    ownMotion.ownMotionSens = true;
    // Runs with the framework's motion group and without it, because the parameters present differ
    // between the two and neither may leave a lookup unresolved.
    for (const Options& options : {Options{}, ownMotion}) {
        TestEffect effect{options};
        EXPECT_TRUE(effect.MissingParameters().empty())
            << "not found: " << (effect.MissingParameters().empty() ? "" : effect.MissingParameters()[0]);
    }
    // A real effect is checked as well, since its constructor adds its own parameters rather than
    // those of TestEffect.
    const KALO_Spotwhirl spotwhirl;
    EXPECT_TRUE(spotwhirl.MissingParameters().empty());
}

TEST(FinishSetup, OwnMotionSensSkipsTheMotionGroup) {
    Options options;
    options.ownMotionSens = true;
    TestEffect effect{options};
    // Motion_Sens appears once, in the effect's own place ahead of Studio_3D; Motion_Mode, Motion
    // and Motion_Decay are gone with the group.
    EXPECT_EQ(effect.Names(), Concat({"Amount", "Motion_Sens", "Studio_3D"}, kCommonTail));
    EXPECT_FALSE(effect.MotionEnabled());
    EXPECT_FALSE(effect.MotionRevealEnabled());
    EXPECT_FLOAT_EQ(effect.FindParam("Motion_Sens")->GetDefault(), 0.3f) << "the effect's own stays";
}

TEST(FinishSetup, Without3DThereIsNoStudio3D) {
    Options options;
    options.allow3D = false;
    TestEffect effect{options};
    EXPECT_EQ(effect.Names(),
              Concat({"Amount", "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"}, kCommonTail));
    // FindParam answers an absent name with null, so code that looks up Studio_3D has to test the
    // result before using it.
    EXPECT_EQ(effect.FindParam("Studio_3D"), nullptr);
    // The macro is defined as 0 rather than left out, so the shader text states the choice
    // explicitly.
    EXPECT_NE(effect.GetFragmentShader().find("#define FX_MAKE_3D 0"), std::string::npos);
}

struct MaterialCase {
    int given;
    int stored;
};
class AutoMaterial : public ::testing::TestWithParam<MaterialCase> {};
// The stored row stays within 0 to 9, the indices of the ten materials: -5 becomes 0, while 10 and
// 1000 become 9.
TEST_P(AutoMaterial, IsClamped) {
    Options options;
    options.autoMaterial = GetParam().given;
    EXPECT_EQ(TestEffect{options}.AutoDebrisMaterial(), GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P(FinishSetup, AutoMaterial,
                         ::testing::Values(MaterialCase{-5, 0}, MaterialCase{0, 0}, MaterialCase{7, 7},
                                           MaterialCase{9, 9}, MaterialCase{10, 9}, MaterialCase{1000, 9}));

struct SubjectCase {
    int defaultSubject;
    float scope;
    float maskSource;
};
class DefaultSubject : public ::testing::TestWithParam<SubjectCase> {};
// Subject 1 changes the source, subject 2 the scope. A number outside 0 to 2 is not clamped to the
// nearest one: 7 gives scope 1 and source 0 as subject 0 does, where clamping to 2 would give
// scope 0.
TEST_P(DefaultSubject, ChoosesScopeAndSource) {
    Options options;
    options.defaultSubject = GetParam().defaultSubject;
    TestEffect effect{options};
    EXPECT_EQ(effect.FindParam("Scope")->GetDefault(), GetParam().scope);
    EXPECT_EQ(effect.FindParam("Mask_Source")->GetDefault(), GetParam().maskSource);
}
INSTANTIATE_TEST_SUITE_P(FinishSetup, DefaultSubject,
                         ::testing::Values(SubjectCase{0, 1, 0}, SubjectCase{1, 1, 1}, SubjectCase{2, 0, 0},
                                           SubjectCase{-1, 1, 0}, SubjectCase{7, 1, 0}));

struct InertiaCase {
    const char* body;
    bool generic;
};
class GenericInertia : public ::testing::TestWithParam<InertiaCase> {};
TEST_P(GenericInertia, FollowsWhatTheBodyReads) {
    Options options;
    options.body = GetParam().body;
    TestEffect effect{options};
    EXPECT_EQ(effect.GenericInertia(), GetParam().generic) << GetParam().body;
    // The flag on the C++ side and the macro in the shader must agree; if they drifted apart, the
    // two sides would disagree on who applies the inertia.
    EXPECT_NE(effect.GetFragmentShader().find(GetParam().generic ? "#define FX_GENERIC_INERTIA 1"
                                                                 : "#define FX_GENERIC_INERTIA 0"),
              std::string::npos);
}
// Reading bodyVel or inertiaD turns the generic inertia off. The last body mentions Inertia in a
// comment and reads the parameter itself, and neither counts.
INSTANTIATE_TEST_SUITE_P(
    FinishSetup, GenericInertia,
    ::testing::Values(
        InertiaCase{kPlainBody, true},
        InertiaCase{"void main() { vec2 v = bodyVel( i_uv ); fragColor = vec4( v, 0, 1 ); }\n", false},
        InertiaCase{"void main() { vec2 d = inertiaD( i_uv ); fragColor = vec4( d, 0, 1 ); }\n", false},
        InertiaCase{"// Inertia is the user's\nvoid main() { fragColor = vec4( Inertia ); }\n", true}));

TEST(FinishSetup, DisplayNamesReplaceEveryUnderscore) {
    TestEffect effect{Options{}};
    // The underscore is replaced for display alone: the parameter is still found as Mask_Source,
    // the name the lookups use.
    EXPECT_EQ(effect.FindParam("Mask_Source")->GetDisplayName(), "Mask Source");
    EXPECT_EQ(effect.FindParam("Amount")->GetDisplayName(), "Amount");
}

TEST(FinishSetup, MemoryPassTextsOnlyWhenEnabled) {
    class WithMemory : public FXBase {
    public:
        WithMemory() {
            // Both passes are enabled ahead of FinishSetup, which takes the body holding fxPre and
            // fxState, so the choice is known when the body is handed over.
            EnablePre();
            EnableState();
            FinishSetup(
                "vec4 fxPre( vec2 uv ) { return vec4( uv, 0, 1 ); }\n"
                "vec4 fxState( vec2 uv ) { return stateAt( uv ); }\n"
                "void main() { fragColor = preAt( i_uv ); }\n",
                false, 0, 0);
        }
    };
    TestEffect plain{Options{}};
    EXPECT_TRUE(plain.GetPreText().empty());
    EXPECT_TRUE(plain.GetStateText().empty());
    WithMemory memory;
    EXPECT_NE(memory.GetPreText().find("#define FX_PRE 1"), std::string::npos);
    EXPECT_NE(memory.GetStateText().find("#define FX_STATE 1"), std::string::npos);
    // A shader can define main once, so in the pre pass the body's own main appears under this
    // other name and leaves main free for the pass.
    EXPECT_NE(memory.GetPreText().find("void fxUnusedMainZorb()"), std::string::npos);
}

}  // namespace
