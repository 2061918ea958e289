// The main program, specialised to the frame's switches. The general program decides at every pixel
// whether the 3D conversion, the motion reveal, the inertia displacement (and which of its two sources) and
// the relief run; a software rasteriser pays for the reads behind every one of those conditions even when
// it is false. A variant is the same text with those decisions made before compiling, so the compiler drops
// the dead code, and it is drawn only on frames whose values make the same decision: its pictures are the
// general program's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "glhelpers/ShaderProgram.h"

namespace fx {

// The decisions a variant makes; each is made only where the effect has the feature.
struct MainVariantKey {
    bool make3D = true;   // the 3D conversion runs (Studio_3D above its threshold)
    bool reveal = true;   // the motion reveal runs (Motion_Mode on and Motion above its threshold)
    bool inertia = true;  // the inertia displacement runs (Inertia above 0)
    bool inertiaField =
        false;           // ...read from the frame's inertia field (a large output) instead of physField
    bool relief = true;  // the relief amount is not exactly 0

    // A number from 0 to kMainVariantCount - 1, the same for keys that compile to the same program.
    int Index() const;
    bool operator==(const MainVariantKey& other) const { return Index() == other.Index(); }
};

constexpr int kMainVariantCount = 32;

// Which decisions apply to an effect: a decision it has no feature for is never made.
struct MainVariantFeatures {
    bool make3D = false;
    bool reveal = false;
    bool inertia = false;
    bool relief = false;  // the effect has the relief amount parameter, reliefParameter below
};

// The relief amount's parameter: a variant bakes it in as the constant 0 where the frame's value is 0.
inline const char* const kReliefParameter = "Volume_3D";

// The general program's fragment text made into the variant's: the framework's switch defines set, the
// relief amount a constant where the key says it is off. Empty when the text does not have the shape the
// framework assembles (a variant is then never drawn).
std::string MainVariantText(const std::string& generalText, const MainVariantKey& key,
                            const MainVariantFeatures& features);

// The key of the frame's values, folded so that decisions without a feature (or without effect, such as
// the inertia source while the inertia is off) take one fixed value.
MainVariantKey FoldKey(MainVariantKey key, const MainVariantFeatures& features);

// Each variant's program, compiled at its first use (through the shared program cache, so instances in one
// context share them).
class MainVariants {
public:
    void Configure(std::string generalFragmentText, const MainVariantFeatures& features);
    const MainVariantFeatures& Features() const { return features; }

    // The key's program, compiled now if it has not been tried yet; null when it does not compile (the
    // caller then draws with the general program). Needs the GL context current.
    ffglex::ShaderProgram* Get(const MainVariantKey& key, const std::string& vertexText);
    // Whether the key's program exists already (no compile).
    bool IsReady(const MainVariantKey& key) const;
    // Compiles the key's program ahead of its use; the frame that needs it then does not wait.
    void Prepare(const MainVariantKey& key, const std::string& vertexText) { (void)Get(key, vertexText); }
    // The key and each key one decision away from it, as far as the features allow.
    void PrepareWithNeighbours(const MainVariantKey& key, const std::string& vertexText);
    // The programs compiled ahead that have not drawn yet, other than the key's own; each is counted as
    // drawn from here on (the caller draws it once).
    std::vector<ffglex::ShaderProgram*> TakeUndrawn(const MainVariantKey& key);
    // The key's program draws (or has drawn) the frame.
    void MarkDrawn(const MainVariantKey& key);

    // Milliseconds the last compile of this object took, and how many it has made (for diagnostics).
    double LastCompileMilliseconds() const { return lastCompileMilliseconds; }
    int CompileCount() const { return compileCount; }

    void Release();

private:
    std::string generalText;
    MainVariantFeatures features;
    std::array<ffglex::ShaderProgram, kMainVariantCount> programs;
    std::array<bool, kMainVariantCount> failed{};
    std::array<bool, kMainVariantCount> drawn{};
    double lastCompileMilliseconds = 0.0;
    int compileCount = 0;
};

}  // namespace fx
