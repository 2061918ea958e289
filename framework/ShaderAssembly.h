// Turning an effect's short GLSL body into the text of its main program: the switch block, the guarded
// maths, the common library, the body with its entry point renamed, and the framework's wrapper main().
#pragma once

#include <string>

namespace fx {

struct AssemblySwitches {
    bool genericInertia = false;
    bool make3D = false;
    bool motionReveal = false;
    bool brand = false;
};

// Replaces calls of smoothstep, normalize, sqrt, pow, atan, log2 and log (in that order) by their guarded
// fx twins. A name is replaced only where it is not part of a longer identifier or member access, and its
// next character other than spaces and tabs is '('.
std::string RewriteSafeMath(const std::string& text);

// The common library (coordinates, hashes, noise, input and mask access, volume and overlay helpers) as it
// goes into every effect program, before the rewrite. Each assembled part starts with a comment naming
// its file, so that compile messages give the file and its line.
std::string CommonLibraryText();

// The effect body for the main program: its first "void main()" becomes "void fxMainZorb()", then every
// "i_uv" becomes "fxUV", so the effect samples through the framework's displaced coordinate.
std::string PrepareEffectBody(const std::string& effectSource);

// The name compile messages give the effect's text when the effect names none.
inline const char* const kUnnamedEffectFile = "effect.glsl";

// The text handed to the SDK for the main program (the SDK puts its header and the parameter uniforms in
// front of it). effectFile is the name compile messages give the effect's lines.
std::string AssembleMainText(const std::string& effectSource, const AssemblySwitches& switches,
                             const std::string& effectFile = kUnnamedEffectFile);

// A pass program's text with a library of functions it uses: the pass's first line (its #version), the
// library, then the rest of the pass, each part named for compile messages.
std::string WithLibrary(const char* passText, const char* passFile, const char* libraryText,
                        const char* libraryFile);

// The memory-pass texts: the body keeps i_uv, its main() is set aside, and a fixed main() writes fxPre()
// clamped to [-65000, 65000] or fxState() clamped to [0, 65000].
std::string AssemblePreText(const std::string& effectSource,
                            const std::string& effectFile = kUnnamedEffectFile);
std::string AssembleStateText(const std::string& effectSource,
                              const std::string& effectFile = kUnnamedEffectFile);

}  // namespace fx
