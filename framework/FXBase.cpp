/*
 * Turns an effect's GLSL body and its own parameters into a complete framework effect at
 * construction time. The Enable calls only record settings; FinishSetup then adds parameters,
 * searches the body's text for the features it uses, assembles the shader texts and looks up the
 * parameters the frame code reads. The stored texts are compiled later, by InitGL and Init.
 */
#include "framework/FXBase.h"

#include <algorithm>

#include "framework/ShaderAssembly.h"

namespace {

std::string DisplayNameOf(std::string name) {
    // Changes the label only, "Motion_Sens" to "Motion Sens"; the parameter's name keeps its
    // underscore because the uniform is called that.
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

}  // namespace

FXBase::FXBase() : ffglqs::Effect(false) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

void FXBase::FinishSetup(const std::string& effectSource, bool allow3D, int autoMaterial,
                         int defaultSubject) {
    // A value of 12 becomes 9: the row chosen from this later indexes debrisMaterials.
    autoDebrisMaterial = std::clamp(autoMaterial, 0, 9);

    // An effect that brings its own motion handling keeps it and gets no motion group.
    if (FindParam("Motion_Sens") == nullptr) {
        // Motion_Sens alone decides for the whole group, so an effect must register its own before
        // this call.
        motionRevealEnabled = true;
        AddParam(ffglqs::ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ffglqs::ParamRange::Create("Motion", 1.0f, 0.0f, 1.0f));
        AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.6f, 0.0f, 1.0f));
        AddParam(ffglqs::ParamRange::Create("Motion_Decay", 0.92f, 0.0f, 0.99f));
        motionEnabled = true;
    }

    // A body that reads the physics itself does its own displacement.
    genericInertia = effectSource.find("bodyVel") == std::string::npos &&
                     effectSource.find("inertia") == std::string::npos;

    AddCommonParameters(allow3D, defaultSubject);

    // A plain text search, so a mention in a GLSL comment counts too. When neither name occurs,
    // MotionFieldWanted can skip the field on frames where no debris or tool needs it.
    effectReadsMotion = effectSource.find("motionAt") != std::string::npos ||
                        effectSource.find("motionField") != std::string::npos;

    // Runs after the last AddParam to cover every parameter, and replaces any display name the
    // effect set before.
    for (size_t i = 0; i < GetNumParams(); ++i) SetParamDisplayName(i, DisplayNameOf(GetParam(i)->GetName()));

    fx::AssemblySwitches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = allow3D;
    switches.motionReveal = motionRevealEnabled;
    switches.brand = brandEnabled;
    SetFragmentShader(fx::AssembleMainText(effectSource, switches, effectSourceName));
    variantFeatures.make3D = allow3D;
    variantFeatures.reveal = motionRevealEnabled;
    variantFeatures.inertia = genericInertia;
    const ffglqs::Param* relief = FindParam(fx::kReliefParameter);
    variantFeatures.relief = relief != nullptr && relief->IsFloatUniform();
    // The flag is read once here: enabling the pass later would make Init compile an empty body.
    if (preEnabled) preText = fx::AssemblePreText(effectSource, effectSourceName);
    if (stateEnabled) stateText = fx::AssembleStateText(effectSource, effectSourceName);
    // Comes last, since a parameter added afterwards would go unseen and its handle would keep
    // returning the fallback.
    ResolveFrameworkParameters();
}

void FXBase::ResolveFrameworkParameters() {
    missingParameters.clear();
    // `expected`: the framework added it above, so not finding it means the name here is wrong.
    const auto resolve = [&](fx::ParamHandle& handle, const char* name, float fallback, bool expected) {
        handle.param = FindParam(name);
        handle.fallback = fallback;
        if (handle.param == nullptr && expected) missingParameters.push_back(name);
    };
    resolve(parameters.scope, "Scope", 1.0f, true);
    resolve(parameters.maskSource, "Mask_Source", 0.0f, true);
    resolve(parameters.lumaKey, "Luma_Key", 0.12f, true);
    resolve(parameters.edgeSmooth, "Edge_Smooth", 0.0f, true);
    resolve(parameters.motionMode, "Motion_Mode", 0.0f, motionEnabled);
    resolve(parameters.motion, "Motion", 0.0f, motionEnabled);
    resolve(parameters.motionSens, "Motion_Sens", 0.6f, true);
    // An effect with its own Motion_Sens leaves motionEnabled false, so a missing Motion_Decay is
    // not reported and reads 0.92.
    resolve(parameters.motionDecay, "Motion_Decay", 0.92f, motionEnabled);
    resolve(parameters.inertia, "Inertia", 0.0f, true);
    resolve(parameters.debris, "Debris", 0.0f, true);
    resolve(parameters.material, "Material", 0.0f, true);
    resolve(parameters.collide, "Collide", 1.0f, true);
    resolve(parameters.ground, "Ground", 1.0f, true);
    // The debris reads Inertia as 1 where an effect has none.
    resolve(parameters.debrisInertia, "Inertia", 1.0f, true);
    resolve(parameters.renderScale, "Render_Scale", 0.0f, true);
    resolve(parameters.studio3D, "Studio_3D", 0.0f, false);
    resolve(parameters.relief, fx::kReliefParameter, 0.0f, false);
    // An effect's own Delay parameter sets the echo interval.
    resolve(parameters.delay, "Delay", 0.0f, false);
}

void FXBase::AddCommonParameters(bool allow3D, int defaultSubject) {
    using ffglqs::ParamOption;
    using ffglqs::ParamRange;
    if (allow3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Debris", 0.35f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Collide", 1.0f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Ground", 1.0f, 0.0f, 1.0f));
    // The stored value is the label's position, so Auto is 1 and Fragment 2; reordering the list
    // would change what DebrisMaterialRow is given.
    AddParam(ParamOption::Create("Material",
                                 {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                                  "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                                 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, 0.0f, 1.0f));
    AddParam(ParamRange::Create("Inertia", 1.0f, 0.0f, 2.0f));
    // Subject 2 selects Full Frame; 0 and 1 both select Person and differ only in the mask source
    // below.
    AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, defaultSubject == 2 ? 0 : 1));
    AddParam(
        ParamOption::Create("Mask_Source", {"Alpha (Mattekin)", "Luma Key"}, defaultSubject == 1 ? 1 : 0));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, 0.0f, 1.0f));
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));
}

void FXBase::EnableHistory(int count, float scale, float intervalSeconds) {
    // With four slots, 6 is cut to 4; a result of 0 skips the echo's compile, capture and binding.
    echoCount = count > 0 ? std::min(count, fx::EchoHistory::kSlots) : 0;
    echoScale = scale;
    echoInterval = intervalSeconds;
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    preEnabled = true;
    preScale = scale;
    prePixelBudget = pixelBudget;
    preFixedWidth = fixedWidth;
    preFixedHeight = fixedHeight;
}

// FinishSetup assembles the text for this pass, Init compiles it, and Render runs it with these
// numbers.
void FXBase::EnableState(float scale, int iterations) {
    stateEnabled = true;
    stateScale = scale;
    stateIterations = iterations;
}
