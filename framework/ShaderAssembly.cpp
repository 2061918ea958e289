/*
 * Builds GLSL program texts by joining strings: switches and declarations first, then the guarded
 * maths, then the library, the effect body and a main() passed together through RewriteSafeMath.
 * The guarded maths stays outside that rewrite, so any built-in call in it keeps its name. The
 * effect's main() is renamed before another one is appended, or the program would define two. Each
 * library or effect part starts on a new line with a source comment, which is why newlines are put
 * between the parts.
 */
#include "framework/ShaderAssembly.h"

#include "shaders/FrameworkShaders.h"

namespace fx {

namespace {

bool IsIdentifierOrMember(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// A plain text scan, blind to comments and declarations. For sqrt, "sqrt (x)" becomes "fxSqrt
// (x)", while "inversesqrt(x)" stays because a letter precedes the match, and "log2(x)" is no
// match for log because a 2 follows. A line break before the bracket also prevents the match.
std::string ReplaceCalls(const std::string& text, const std::string& name, const std::string& guarded) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t copied = 0;  // text[0, copied) is already in out
    size_t from = 0;
    for (size_t at = text.find(name, from); at != std::string::npos; at = text.find(name, from)) {
        const size_t after = at + name.size();
        bool accept = (at == 0 || !IsIdentifierOrMember(text[at - 1])) && after < text.size();
        if (accept) {
            size_t next = after;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
            accept = next < text.size() && text[next] == '(';
        }
        if (accept) {
            out.append(text, copied, at - copied);
            out += guarded;
            copied = after;
            from = after;
        } else {
            from = at + 1;
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Resumes behind the inserted text, so a replacement containing the searched text cannot loop
    // forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Each assembled part starts with a comment naming its file, so that a compile message names the file and
// line ("Spotwhirl.glsl:12") instead of a line of the whole text.
std::string StartOfFile(const std::string& file) {
    return "// @source " + file + "\n";
}

// Back to the assembly's own text after a part.
std::string BackToAssembly() {
    return "// @source *\n";
}

std::string GuardedMathText() {
    return StartOfFile(shaders::kGuardedMathGLSLFile) + shaders::kGuardedMathGLSL;
}

std::string EffectBodyText(const std::string& body, const std::string& effectFile) {
    return StartOfFile(effectFile) + body;
}

std::string Switch(const char* name, bool on) {
    // Both states define the name, because GLSL's #if rejects an undefined one instead of reading
    // it as 0.
    return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
}

std::string MemoryPassText(const std::string& effectSource, const std::string& effectFile, const char* define,
                           const char* entry, const char* low) {
    std::string body = effectSource;
    // Has to come before mainText is appended, and touches just the first match, so the main()
    // added below keeps its name.
    ReplaceFirst(body, "void main()", "void fxUnusedMainZorb()");
    std::string text = std::string("#define ") + define + " 1\n";
    text += "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
    text += GuardedMathText();
    text += "\n";
    // The source comment goes back to the assembly first, or an error in this main() would be
    // reported against the effect's file.
    const std::string mainText = std::string("\n") + BackToAssembly() +
                                 "void main()\n{\n    fragColor = clamp( " + entry +
                                 "( i_uv / maxUV ), vec4( " + low + " ), vec4( 65000.0 ) );\n}\n";
    text += RewriteSafeMath(CommonLibraryText() + "\n" + EffectBodyText(body, effectFile) + mainText);
    return text;
}

}  // namespace

std::string WithLibrary(const char* passText, const char* passFile, const char* libraryText,
                        const char* libraryFile) {
    std::string pass = passText;
    const size_t firstLineEnd = pass.find('\n');
    // A one-line pass has no place after its first line, so it comes back without the library.
    if (firstLineEnd == std::string::npos) return pass;
    // The first line stays on top because GLSL allows nothing but comments and white space before
    // #version. The rest resumes at the pass's second line, hence the 2 in its name.
    return pass.substr(0, firstLineEnd + 1) + StartOfFile(libraryFile) + libraryText + "\n" +
           StartOfFile(std::string(passFile) + " 2") + pass.substr(firstLineEnd + 1);
}

std::string RewriteSafeMath(const std::string& text) {
    static const char* const kPasses[][2] = {
        {"smoothstep", "fxSmoothstep"},
        {"normalize", "fxNormalize"},
        {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},
        {"atan", "fxAtan"},
        {"log2", "fxLog2"},
        {"log", "fxLog"},
    };
    std::string result = text;
    // Each pass works on the previous result. The twins' capital letters keep them from matching
    // again, so rewriting a text twice changes nothing more.
    for (const auto& pass : kPasses) result = ReplaceCalls(result, pass[0], pass[1]);
    return result;
}

std::string PrepareEffectBody(const std::string& effectSource) {
    std::string body = effectSource;
    ReplaceFirst(body, "void main()", "void fxMainZorb()");
    ReplaceAll(body, "i_uv", "fxUV");
    return body;
}

std::string CommonLibraryText() {
    return StartOfFile(shaders::kCommonLibraryGLSLFile) + shaders::kCommonLibraryGLSL + "\n" +
           StartOfFile(shaders::kVolumeHelpersGLSLFile) + shaders::kVolumeHelpersGLSL + "\n";
}

std::string AssembleMainText(const std::string& effectSource, const AssemblySwitches& switches,
                             const std::string& effectFile) {
    std::string text;
    // The switches go first because a #define only affects the text after it.
    text += Switch("FX_GENERIC_INERTIA", switches.genericInertia);
    text += Switch("FX_MAKE_3D", switches.make3D);
    text += Switch("FX_MOTION_REVEAL", switches.motionReveal);
    text += Switch("FX_BRAND", switches.brand);
    // The general program picks the inertia source per frame; a specialised one fixes it.
    text += "#define FX_INERTIA_SOURCE -1\n";
    text += "vec2 fxUV;\nvec2 fxUV0;\n";
    text += "uniform sampler2D revealField;\nuniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
    text += "uniform sampler2D fxSubjectState;\n";
    text += GuardedMathText();
    text += "\n";
    text += RewriteSafeMath(CommonLibraryText() + "\n" +
                            EffectBodyText(PrepareEffectBody(effectSource), effectFile) + "\n" +
                            StartOfFile(shaders::kWrapperMainGLSLFile) + shaders::kWrapperMainGLSL);
    return text;
}

std::string AssemblePreText(const std::string& effectSource, const std::string& effectFile) {
    return MemoryPassText(effectSource, effectFile, "FX_PRE", "fxPre", "-65000.0");
}

std::string AssembleStateText(const std::string& effectSource, const std::string& effectFile) {
    return MemoryPassText(effectSource, effectFile, "FX_STATE", "fxState", "0.0");
}

}  // namespace fx
