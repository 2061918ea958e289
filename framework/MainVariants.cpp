/*
 * Holds one compiled program for each combination of frame switches and hands out the one matching
 * a frame. A key is folded first, its index then picks the slot in the program, failed and drawn
 * arrays, and the variant's text is cut from the stored general text at the first request.
 * Configure has to come before any request, because folding and text both depend on what it
 * stores. The drawn flags separately track which programs prepared ahead have yet to draw.
 */
#include "framework/MainVariants.h"

#include <chrono>
#include <utility>

namespace fx {

namespace {

// Replaces the first `from` by `to`; false when the text has no `from`.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

}  // namespace

// One bit per decision gives 0 to 31, matching the array size. The default key gives 1 + 2 + 4 +
// 16 = 23.
int MainVariantKey::Index() const {
    return (make3D ? 1 : 0) | (reveal ? 2 : 0) | (inertia ? 4 : 0) | (inertiaField ? 8 : 0) |
           (relief ? 16 : 0);
}

// Decisions without a feature go to the value the general text already has, so equal programs
// share one slot. With no features at all, every key folds to 23. Folding a folded key changes
// nothing.
MainVariantKey FoldKey(MainVariantKey key, const MainVariantFeatures& features) {
    if (!features.make3D) key.make3D = true;
    if (!features.reveal) key.reveal = true;
    if (!features.inertia) key.inertia = true;
    // With the inertia off the source has no effect, so 27 (inertia off, field set) becomes 19
    // when all features are present.
    if (!features.inertia || !key.inertia) key.inertiaField = false;
    if (!features.relief) key.relief = true;
    return key;
}

std::string MainVariantText(const std::string& generalText, const MainVariantKey& key,
                            const MainVariantFeatures& features) {
    std::string text = generalText;
    // A single missing line spoils the whole result, since a half-specialised text would draw
    // something other than what the key promises.
    bool shaped = true;
    if (features.make3D && !key.make3D)
        shaped &= ReplaceOnce(text, "#define FX_MAKE_3D 1\n", "#define FX_MAKE_3D 0\n");
    if (features.reveal && !key.reveal)
        shaped &= ReplaceOnce(text, "#define FX_MOTION_REVEAL 1\n", "#define FX_MOTION_REVEAL 0\n");
    if (features.inertia && !key.inertia)
        shaped &= ReplaceOnce(text, "#define FX_GENERIC_INERTIA 1\n", "#define FX_GENERIC_INERTIA 0\n");
    // The general text carries -1 for the source, so a variant with the inertia on has to choose 0
    // or 1. With the inertia off the -1 stays.
    if (features.inertia && key.inertia) {
        shaped &=
            ReplaceOnce(text, "#define FX_INERTIA_SOURCE -1\n",
                        key.inertiaField ? "#define FX_INERTIA_SOURCE 1\n" : "#define FX_INERTIA_SOURCE 0\n");
    }
    if (features.relief && !key.relief) {
        const std::string name = kReliefParameter;
        shaped &= ReplaceOnce(text, "uniform float " + name + ";\n", "const float " + name + " = 0.0;\n");
    }
    return shaped ? text : std::string();
}

void MainVariants::Configure(std::string generalFragmentText, const MainVariantFeatures& variantFeatures) {
    // Programs and failure flags belong to the old text and features, so they go before these are
    // replaced.
    Release();
    generalText = std::move(generalFragmentText);
    features = variantFeatures;
}

bool MainVariants::IsReady(const MainVariantKey& key) const {
    return programs[static_cast<size_t>(FoldKey(key, features).Index())].IsReady();
}

// The slot depends on the key alone: once its program is ready, a different vertexText has no
// effect until Release. The returned pointer refers to this object's own array.
ffglex::ShaderProgram* MainVariants::Get(const MainVariantKey& key, const std::string& vertexText) {
    const MainVariantKey folded = FoldKey(key, features);
    const size_t index = static_cast<size_t>(folded.Index());
    ffglex::ShaderProgram& program = programs[index];
    if (program.IsReady()) return &program;
    // A failure is remembered, so a broken variant costs one attempt instead of one per frame.
    // Release clears the flag.
    if (failed[index]) return nullptr;
    const std::string text = MainVariantText(generalText, folded, features);
    const auto start = std::chrono::steady_clock::now();
    if (text.empty() || !program.Compile(vertexText, text)) {
        failed[index] = true;
        return nullptr;
    }
    lastCompileMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++compileCount;
    return &program;
}

namespace {

// The keys one decision away from `start` that fold to a key of their own.
std::vector<MainVariantKey> NeighboursOf(const MainVariantKey& start, const MainVariantFeatures& features) {
    std::vector<MainVariantKey> keys;
    for (bool MainVariantKey::*decision : {&MainVariantKey::make3D, &MainVariantKey::reveal,
                                           &MainVariantKey::inertia, &MainVariantKey::relief}) {
        MainVariantKey next = start;
        next.*decision = !(next.*decision);
        next = FoldKey(next, features);
        // Flipping a decision the effect has no feature for folds straight back to the start,
        // which is already prepared.
        if (!(next == start)) keys.push_back(next);
    }
    return keys;
}

}  // namespace

void MainVariants::PrepareWithNeighbours(const MainVariantKey& key, const std::string& vertexText) {
    const MainVariantKey start = FoldKey(key, features);
    Prepare(start, vertexText);
    for (const MainVariantKey& next : NeighboursOf(start, features)) Prepare(next, vertexText);
}

std::vector<ffglex::ShaderProgram*> MainVariants::TakeUndrawn(const MainVariantKey& key) {
    const int own = FoldKey(key, features).Index();
    std::vector<ffglex::ShaderProgram*> undrawn;
    for (int index = 0; index < kMainVariantCount; ++index) {
        const size_t at = static_cast<size_t>(index);
        // The key's own program is skipped without being marked; MarkDrawn does that.
        if (index == own || drawn[at] || !programs[at].IsReady()) continue;
        drawn[at] = true;
        undrawn.push_back(&programs[at]);
    }
    return undrawn;
}

void MainVariants::MarkDrawn(const MainVariantKey& key) {
    drawn[static_cast<size_t>(FoldKey(key, features).Index())] = true;
}

void MainVariants::Release() {
    for (ffglex::ShaderProgram& program : programs) program.Release();
    failed.fill(false);
    drawn.fill(false);
    compileCount = 0;
}

}  // namespace fx
