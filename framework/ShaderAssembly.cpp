#include "framework/ShaderAssembly.h"

#include "shaders/FrameworkShaders.h"

namespace fx {

namespace {

bool IsIdentifierOrMember(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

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
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string Switch(const char* name, bool on) {
    return std::string("#define ") + name + (on ? " 1\n" : " 0\n");
}

std::string MemoryPassText(const std::string& effectSource, const char* define, const char* entry,
                           const char* low) {
    std::string body = effectSource;
    ReplaceFirst(body, "void main()", "void fxUnusedMainZorb()");
    std::string text = std::string("#define ") + define + " 1\n";
    text += "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";
    text += shaders::kGuardedMathGLSL;
    text += "\n";
    const std::string mainText = std::string("\nvoid main()\n{\n    fragColor = clamp( ") + entry +
                                 "( i_uv / maxUV ), vec4( " + low + " ), vec4( 65000.0 ) );\n}\n";
    text += RewriteSafeMath(CommonLibraryText() + "\n" + body + mainText);
    return text;
}

}  // namespace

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
    return std::string(shaders::kCommonLibraryGLSL) + "\n" + shaders::kVolumeHelpersGLSL + "\n";
}

std::string AssembleMainText(const std::string& effectSource, const AssemblySwitches& switches) {
    std::string text;
    text += Switch("FX_GENERIC_INERTIA", switches.genericInertia);
    text += Switch("FX_MAKE_3D", switches.make3D);
    text += Switch("FX_MOTION_REVEAL", switches.motionReveal);
    text += Switch("FX_BRAND", switches.brand);
    text += "vec2 fxUV;\nvec2 fxUV0;\n";
    text += "uniform sampler2D revealField;\nuniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
    text += shaders::kGuardedMathGLSL;
    text += "\n";
    text += RewriteSafeMath(CommonLibraryText() + "\n" + PrepareEffectBody(effectSource) + "\n" +
                            shaders::kWrapperMainGLSL);
    return text;
}

std::string AssemblePreText(const std::string& effectSource) {
    return MemoryPassText(effectSource, "FX_PRE", "fxPre", "-65000.0");
}

std::string AssembleStateText(const std::string& effectSource) {
    return MemoryPassText(effectSource, "FX_STATE", "fxState", "0.0");
}

}  // namespace fx
