// A small Windows FFGL host for the shipped DLL, run under Wine: a hidden window with a WGL OpenGL 4.1 core
// context, the DLL loaded by its full path and used through its two exports only, the identity and the
// parameter table read, one instance rendered over a synthetic picture and its output checked, and the
// host's GL state compared around every call.
// Usage: WinHostTest.exe PATH\Zorb_Spotwhirl.dll
#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Checks.h"
#include "ffgl/FFGLTypes.h"

using namespace ffgl;

namespace {

// Runs the plug-in through a host's whole sequence and records each result in this one shared
// object, whose totals decide the exit code. wmain creates the GL context, loads the DLL,
// initialises it while reading its identity, reads the parameter table, renders two instances one
// after the other, then deinitialises and unloads. The order matters: rendering needs the current
// context and an initialised plug-in, and the library may go only after its last call. GL state is
// captured before and after the plug-in's calls while rendering, and the differences are reported
// as text.
fxtest::Checks checks;

// The first call only measures, and its count includes the terminating zero because the length is
// passed as -1. The second call fills the buffer, and the resize drops the terminator. A failed
// conversion gives count 0 and so an empty string.
std::string Narrow(const std::wstring& text) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(count > 0 ? static_cast<size_t>(count) : 1u, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), count, nullptr, nullptr);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

// A hidden window and a 4.1 core context. The core context needs wglCreateContextAttribsARB, which is only
// reachable with some context current: hence a legacy one first, on the same window.
class WglContext {
public:
    // Undoes Create in reverse: the context is made non-current before it is deleted, and the
    // window goes before its class, which cannot be unregistered while a window of it exists. The
    // null checks let this run after Create stopped at an early step.
    ~WglContext() {
        wglMakeCurrent(nullptr, nullptr);
        if (context_ != nullptr) wglDeleteContext(context_);
        if (deviceContext_ != nullptr) ReleaseDC(window_, deviceContext_);
        if (window_ != nullptr) DestroyWindow(window_);
        UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    }

    // On success the new context is current on the calling thread and the GL functions are loaded,
    // which the GL calls in the rest of the program rely on. On failure the error text is set, and
    // what the members already hold is left to the destructor.
    bool Create(std::string& error) {
        WNDCLASSW windowClass = {};
        // CS_OWNDC gives the window a device context of its own, so the pixel format and both GL
        // contexts stay tied to the same one.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        if (RegisterClassW(&windowClass) == 0) return Fail(error, "RegisterClassW");
        // Without WS_VISIBLE the window never appears. Its 64x64 size does not limit the test,
        // because the pictures are drawn into a framebuffer object with its own texture.
        window_ = CreateWindowExW(0, kClassName, L"WinHostTest",
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 64, 64,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window_ == nullptr) return Fail(error, "CreateWindowExW");
        deviceContext_ = GetDC(window_);

        PIXELFORMATDESCRIPTOR format = {};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        format.cAlphaBits = 8;
        format.cDepthBits = 24;
        format.cStencilBits = 8;
        format.iLayerType = PFD_MAIN_PLANE;
        // The format must be set before any GL context is created on this device context, and a
        // window accepts it only once, so the legacy and the core context share it.
        const int formatIndex = ChoosePixelFormat(deviceContext_, &format);
        if (formatIndex == 0 || !SetPixelFormat(deviceContext_, formatIndex, &format))
            return Fail(error, "no OpenGL pixel format");

        HGLRC legacy = wglCreateContext(deviceContext_);
        if (legacy == nullptr || !wglMakeCurrent(deviceContext_, legacy))
            return Fail(error, "legacy context");
        const auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
        // Name and value pairs, closed by a single 0. A driver may answer with a later version
        // that is compatible with 4.1 core.
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  4,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  1,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  0};
        if (createContextAttribs != nullptr)
            context_ = createContextAttribs(deviceContext_, nullptr, attributes);
        // The legacy context goes before the results are examined, so that the failure returns
        // below leave nothing but the members to clean up.
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(legacy);
        if (createContextAttribs == nullptr) return Fail(error, "no wglCreateContextAttribsARB");
        if (context_ == nullptr) return Fail(error, "wglCreateContextAttribsARB gave no 4.1 core context");
        if (!wglMakeCurrent(deviceContext_, context_)) return Fail(error, "wglMakeCurrent");

        // A core context lists its extensions only through glGetStringi, which GLEW uses when told to.
        glewExperimental = GL_TRUE;
        const GLenum result = glewInit();
        if (result != GLEW_OK) return Fail(error, reinterpret_cast<const char*>(glewGetErrorString(result)));
        if (!GLEW_VERSION_4_1) return Fail(error, "GL 4.1 entry points missing");
        // glewInit can leave an error behind on a core context. Emptying the queue here means that
        // later error checks report only what happened after this point.
        while (glGetError() != GL_NO_ERROR) {
        }
        return true;
    }

private:
    static constexpr const wchar_t* kClassName = L"ZorbWinHostTest";

    // Returns false so that a caller can report and leave in one statement. The number is the
    // thread's last Windows error at that moment; for the GLEW steps it need not be related to the
    // cause.
    static bool Fail(std::string& error, const std::string& what) {
        error = what + " (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }

    HWND window_ = nullptr;
    HDC deviceContext_ = nullptr;
    HGLRC context_ = nullptr;
};

// What a guest in the host's context must leave as it found it.
struct GlState {
    static constexpr int kUnits = 8;
    GLint drawFramebuffer = 0, readFramebuffer = 0, program = 0, activeTexture = 0;
    std::array<GLint, 4> viewport{};
    std::array<GLint, kUnits> texture2D{};
    GLint vertexArray = 0, arrayBuffer = 0;
    bool blend = false, depthTest = false, scissorTest = false;

    // Needs a current context. The active unit is read before the loop, because GL reports a 2D
    // binding only for the active unit and the loop has to switch through them.
    static GlState Capture() {
        GlState s;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
        glGetIntegerv(GL_VIEWPORT, s.viewport.data());
        for (int unit = 0; unit < kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D[unit]);
        }
        // Without this the capture itself would change the state it records: the plug-in would
        // start with the last unit active instead of the host's.
        glActiveTexture(static_cast<GLenum>(s.activeTexture));
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        s.blend = glIsEnabled(GL_BLEND);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        return s;
    }

    // Empty when equal, otherwise the fields that changed.
    std::string Changes(const GlState& after) const {
        std::string text;
        // The receiver's value is printed first, then the argument's: a viewport width of 320
        // against 160 adds "viewport 320 -> 160; ". The flags arrive as 0 or 1.
        auto compare = [&](const char* name, GLint before, GLint now) {
            if (before != now)
                text +=
                    std::string(name) + " " + std::to_string(before) + " -> " + std::to_string(now) + "; ";
        };
        compare("draw framebuffer", drawFramebuffer, after.drawFramebuffer);
        compare("read framebuffer", readFramebuffer, after.readFramebuffer);
        compare("program", program, after.program);
        compare("active texture", activeTexture, after.activeTexture);
        for (int i = 0; i < 4; ++i) compare("viewport", viewport[i], after.viewport[i]);
        for (int unit = 0; unit < kUnits; ++unit)
            compare("2D texture on a unit", texture2D[unit], after.texture2D[unit]);
        compare("vertex array", vertexArray, after.vertexArray);
        compare("array buffer", arrayBuffer, after.arrayBuffer);
        compare("blend", blend, after.blend);
        compare("depth test", depthTest, after.depthTest);
        compare("scissor test", scissorTest, after.scissorTest);
        return text;
    }
};

// Owns the loaded library and the two functions looked up in it. Pass it by reference, since a
// copy would free the same module a second time. The call methods do not check the function
// pointers, so they may be used only after Load returned true.
class Plugin {
public:
    ~Plugin() {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    bool Load(const std::wstring& path, std::string& error) {
        wchar_t full[MAX_PATH];
        const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
        // For a path that does not fit, GetFullPathNameW returns the size it would need and no
        // usable text, so a length of MAX_PATH or more counts as a failure like 0.
        if (length == 0 || length >= MAX_PATH) {
            error = "bad path";
            return false;
        }
        // By full path, its dependencies from its own folder and the system folders only: a plug-in folder
        // must not let a planted DLL from the working folder or PATH load.
        module_ = LoadLibraryExW(full, nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (module_ == nullptr) {
            error = "LoadLibraryExW failed (Windows error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        plugMain_ =
            reinterpret_cast<PlugMainFunc>(reinterpret_cast<void*>(GetProcAddress(module_, "plugMain")));
        setLogCallback_ = reinterpret_cast<SetLogCallbackFunc>(
            reinterpret_cast<void*>(GetProcAddress(module_, "SetLogCallback")));
        // The module stays set on this path, and the destructor frees it.
        if (plugMain_ == nullptr || setLogCallback_ == nullptr) {
            error = "plugMain or SetLogCallback not exported";
            return false;
        }
        return true;
    }

    // Clearing the handle keeps the destructor from freeing the library again. The function
    // pointers now lead into unloaded code, so nothing may be called through this object
    // afterwards.
    bool Unload() {
        const bool freed = FreeLibrary(module_) != 0;
        module_ = nullptr;
        return freed;
    }

    // Returns the whole answer, for codes that reply with a pointer or a float. The overload for
    // plain integers and CallWith reduce it to the unsigned value, which suits status codes and
    // counts.
    FFMixed Call(uint32_t code, FFMixed input, void* instance = nullptr) const {
        return plugMain_(code, input, instance);
    }
    uint32_t Call(uint32_t code, uint32_t value, void* instance = nullptr) const {
        return plugMain_(code, MixedUInt(value), instance).UIntValue;
    }
    uint32_t CallWith(uint32_t code, const void* record, void* instance = nullptr) const {
        return plugMain_(code, MixedPointer(record), instance).UIntValue;
    }
    void SetLogCallback(LogCallbackFunc callback) const { setLogCallback_(callback); }

private:
    HMODULE module_ = nullptr;
    PlugMainFunc plugMain_ = nullptr;
    SetLogCallbackFunc setLogCallback_ = nullptr;
};

int logLines = 0;
// Handed to the plug-in as its log callback. It counts the lines for the total printed at the end
// and copes with a null message.
void PrintPluginLog(const char* message) {
    ++logLines;
    std::printf("        [plug-in] %s\n", message != nullptr ? message : "(null)");
    std::fflush(stdout);
}

// Besides checking the identity this initialises the plug-in, so it has to run before the
// parameter and render steps. Without an info record it returns at once, since the checks after
// that read through the pointer.
void Identity(const Plugin& plugin) {
    checks.Section("identity");
    const FFMixed answer = plugin.Call(kGetInfo, MixedUInt(0));
    if (!checks.Expect(!IsFailPointer(answer), "info record")) return;
    const auto* info = static_cast<const PluginInfoStruct*>(answer.PointerValue);
    checks.Expect(info->APIMajorVersion == 2 && info->APIMinorVersion == 1, "API 2.1",
                  std::to_string(info->APIMajorVersion) + "." + std::to_string(info->APIMinorVersion));
    checks.Expect(std::string(info->PluginUniqueID, 4) == "Q9K2", "ID Q9K2",
                  std::string(info->PluginUniqueID, 4));
    const char expectedName[16] = "Zorb Spotwhirl";  // zero-padded
    // All 16 bytes are compared, so the two after the 14 characters of the name must be zero as
    // well. The text for the failure message is bounded because a full field would have no
    // terminator.
    checks.Expect(std::memcmp(info->PluginName, expectedName, 16) == 0, "name \"Zorb Spotwhirl\"",
                  std::string(info->PluginName, strnlen(info->PluginName, 16)));
    checks.Expect(info->PluginType == kTypeEffect, "an effect");
    checks.Expect(plugin.Call(kInitialiseV2, 0u) == kSuccess, "initialise");
    checks.Expect(plugin.Call(kGetPluginCaps, uint32_t{kCapSetTime}) == kTrue, "takes the host time");
    checks.Expect(plugin.Call(kGetPluginCaps, uint32_t{kCapMinInputFrames}) == 1, "one input");
}

void Parameters(const Plugin& plugin) {
    checks.Section("parameter table");
    const uint32_t count = plugin.Call(kGetNumParameters, 0u);
    checks.Expect(count == 22, "22 parameters", std::to_string(count));
    struct Row {
        uint32_t index;
        const char* name;
        uint32_t type;
        float defaultValue, minimum, maximum;
        uint32_t options;
        const char* firstOption;
    };
    // A sample of the table, not all 22 entries. For option parameters the maximum is the last
    // option's number, so 12 options give a range of 0 to 11. Standard parameters have no options
    // and a null first option, which skips the label check.
    const Row rows[] = {
        {0, "Dot", kParamStandard, 5.0f, 2.0f, 16.0f, 0, nullptr},
        {6, "Mix", kParamStandard, 1.0f, 0.0f, 1.0f, 0, nullptr},
        {10, "Motion_Decay", kParamStandard, 0.92f, 0.0f, 0.99f, 0, nullptr},
        {7, "Motion_Mode", kParamOption, 0.0f, 0.0f, 1.0f, 2, "No Motion"},
        {15, "Material", kParamOption, 0.0f, 0.0f, 11.0f, 12, "None"},
        {18, "Scope", kParamOption, 1.0f, 0.0f, 1.0f, 2, "Full Frame"},
        {21, "Render_Scale", kParamOption, 0.0f, 0.0f, 3.0f, 4, "Auto"},
    };
    for (const Row& row : rows) {
        const std::string what = "parameter " + std::to_string(row.index) + " " + row.name;
        const FFMixed name = plugin.Call(kGetParameterName, MixedUInt(row.index));
        const std::string actualName =
            IsFailPointer(name) ? "(none)" : static_cast<const char*>(name.PointerValue);
        checks.Expect(actualName == row.name, what + ": name", actualName);
        checks.Expect(plugin.Call(kGetParameterType, row.index) == row.type, what + ": type");
        const float defaultValue = FloatOf(plugin.Call(kGetParameterDefault, MixedUInt(row.index)));
        checks.Expect(std::fabs(defaultValue - row.defaultValue) < 1e-6f, what + ": default",
                      std::to_string(defaultValue));
        // Both ends start at -1, which no row expects, so a call that reports success without
        // filling in the range still fails the comparison.
        GetRangeStruct range{row.index, {-1.0f, -1.0f}};
        checks.Expect(plugin.CallWith(kGetRange, &range) == kSuccess &&
                          std::fabs(range.range.min - row.minimum) < 1e-6f &&
                          std::fabs(range.range.max - row.maximum) < 1e-6f,
                      what + ": range",
                      std::to_string(range.range.min) + " .. " + std::to_string(range.range.max));
        checks.Expect(plugin.Call(kGetNumParameterElements, row.index) == row.options,
                      what + ": option count");
        if (row.firstOption != nullptr) {
            GetParameterElementNameStruct element{row.index, 0};
            const FFMixed label = plugin.Call(kGetParameterElementName, MixedPointer(&element));
            checks.Expect(!IsFailPointer(label) &&
                              std::strcmp(static_cast<const char*>(label.PointerValue), row.firstOption) == 0,
                          what + ": first option \"" + row.firstOption + "\"");
        }
    }
}

// The host's side of one instance: a synthetic input texture and the framebuffer the plug-in draws into.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// The vectors of this type go straight to glTexImage2D and glReadPixels as GL_RGBA bytes, so the
// order of the fields and the four-byte size must stay.
struct Pixel {
    uint8_t r, g, b, a;
};

// A premultiplied, opaque, coloured disc with a soft rim over transparency, rows bottom-up as GL stores
// them: the "subject cut out by its alpha" the default Scope (Person) puts the dots on.
constexpr float kDiscRadius = 70.0f;
// Measures from the middle of the pixel, hence the half added to each coordinate. The picture and
// the evaluation both use it, so they agree on where the disc lies.
float DistanceFromCentre(int x, int y) {
    return std::hypot(x + 0.5f - kWidth / 2.0f, y + 0.5f - kHeight / 2.0f);
}
std::vector<Pixel> DiscPicture() {
    std::vector<Pixel> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Fully opaque up to 69 pixels from the centre and empty from 70 on; at 69.5 alpha is
            // 0.5.
            const float alpha = std::clamp(kDiscRadius - DistanceFromCentre(x, y), 0.0f, 1.0f);
            const float red = 0.2f + 0.8f * x / kWidth, green = 0.3f + 0.6f * y / kHeight, blue = 0.5f;
            // Multiplies by alpha, so a blue of 0.5 at alpha 0.5 becomes 63.75, stored as 64.
            // Passing 1 yields the alpha byte itself, 127.5 rounded to 128.
            auto byte = [&](float value) {
                return static_cast<uint8_t>(std::lround(value * alpha * 255.0f));
            };
            pixels[static_cast<size_t>(y) * kWidth + x] = {byte(red), byte(green), byte(blue), byte(1.0f)};
        }
    }
    return pixels;
}

// With a null pointer only storage is allocated and its contents are undefined, so an output
// texture has to be cleared before it is read. The caller deletes the texture.
GLuint MakeTexture(const std::vector<Pixel>* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels != nullptr ? pixels->data() : nullptr);
    // The default minifying filter expects mipmaps. Only level 0 exists here, so without this line
    // the texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// Subject and background each count their own pixels, so the later checks can work with shares.
// Pixels between the two zones enter neither, but the test for premultiplied colour covers the
// whole picture.
struct PictureStatistics {
    int notPremultiplied = 0;
    int subjectPixels = 0, subjectOpaque = 0, subjectClear = 0, subjectChanged = 0;
    int backgroundPixels = 0, backgroundVisible = 0;
};

// Inside the subject (well within the rim) the dots must be there: opaque dots, see-through gaps, a picture
// unlike the input. Far outside it nothing is drawn.
PictureStatistics Measure(const std::vector<Pixel>& output, const std::vector<Pixel>& input) {
    PictureStatistics s;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            const Pixel& p = output[i];
            if (std::max({p.r, p.g, p.b}) > p.a) ++s.notPremultiplied;
            const float distance = DistanceFromCentre(x, y);
            // The subject reaches 52.5 pixels from the centre and the background begins beyond
            // 105. The ring between them holds the disc's rim and is left unjudged.
            if (distance < 0.75f * kDiscRadius) {
                ++s.subjectPixels;
                // Alpha from 65 to 249 counts as neither opaque nor clear, so softened dot edges
                // do not weigh on either share.
                if (p.a >= 250) ++s.subjectOpaque;
                if (p.a <= 64) ++s.subjectClear;
                const Pixel& q = input[i];
                const int change = std::max(
                    {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
                if (change > 16) ++s.subjectChanged;
            } else if (distance > 1.5f * kDiscRadius) {
                ++s.backgroundPixels;
                if (p.a > 8) ++s.backgroundVisible;
            }
        }
    }
    return s;
}

// to_string writes six decimals and the cut keeps five characters: 33.333333 becomes "33.33%" and
// 100.000000 becomes "100.0%". An empty whole gives zero instead of a division by zero.
std::string Percent(int part, int whole) {
    return std::to_string(whole > 0 ? 100.0 * part / whole : 0.0).substr(0, 5) + "%";
}

// With `debris`, the debris route runs (Sparks, Debris 0.6): its programs compile in the DLL and its passes
// leave the same picture on a still subject, which sheds nothing.
// What hosts have sent in place of pointers: the float bits of the time, bare parameter indices, records in
// memory that was freed or only reserved. Numbers are understood or refused; memory is never touched.
void HostileCalls(const Plugin& plugin, void* instance, const ProcessOpenGLStruct& process) {
    checks.Section("numbers and dead memory in place of pointers");
    // The same code receives a pointer to a double in the frame loop. Here the value itself is
    // 0x3FC00000, the bits of 1.5f, and must also be accepted.
    checks.Expect(plugin.Call(kSetTime, MixedFloat(1.5f), instance).UIntValue == kSuccess,
                  "set time with the float bits of the time");
    const FFMixed group = plugin.Call(kGetParameterGroup, MixedUInt(1));
    checks.Expect(!IsFailPointer(group) && std::strcmp(static_cast<const char*>(group.PointerValue), "") == 0,
                  "group of a bare index: a pointer to an empty text");
    const FFMixed name = plugin.Call(kGetParameterDisplayName, MixedUInt(1), instance);
    checks.Expect(!IsFailPointer(name) && std::strlen(static_cast<const char*>(name.PointerValue)) > 0,
                  "display name of a bare index: a pointer to the name");
    checks.Expect(plugin.Call(kGetParameterDisplayName, MixedUInt(9999), instance).UIntValue == kFail,
                  "display name of an index past the last: failure");

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // Reserved only: the address range is taken but has no memory behind it, so a read or write
    // there would raise an access violation.
    void* reserved = VirtualAlloc(nullptr, system.dwPageSize, MEM_RESERVE, PAGE_READWRITE);
    // Freed by decommitting: the address stays reserved, so no later allocation can take it over.
    void* freed = VirtualAlloc(nullptr, system.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    VirtualFree(freed, system.dwPageSize, MEM_DECOMMIT);
    // This page can be read but not written, so it reaches the case where only storing the answer
    // would fault. VirtualProtect needs somewhere to put the old protection, even though it is not
    // used.
    auto* readOnly = static_cast<char*>(
        VirtualAlloc(nullptr, system.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous = 0;
    VirtualProtect(readOnly, system.dwPageSize, PAGE_READONLY, &previous);
    // A plug-in that followed one of these pointers would end the whole program rather than fail
    // one check. Since each result is flushed as it is printed, the last line shown tells how far
    // it got.
    for (void* dead : {reserved, freed}) {
        const std::string where = dead == reserved ? "reserved" : "freed";
        for (uint32_t code : {kSetParameter, kProcessOpenGL, kResize, kGetRange, kGetParameterGroup,
                              kGetParameterDisplayName, kSetBeatInfo, kGetParameterEvents}) {
            checks.Expect(plugin.CallWith(code, dead, instance) == kFail,
                          "code " + std::to_string(code) + " with a record in " + where + " memory: failure");
        }
        checks.Expect(plugin.CallWith(kInstantiateGL, dead) == kFail,
                      "instantiate with a " + where + " viewport");
    }
    // The record itself is valid and asks for parameter 1; only its 16-byte target is unusable.
    // The second query changes nothing but that address.
    GetParameterDisplayNameStruct query{1, {readOnly, 16}};
    checks.Expect(plugin.CallWith(kGetParameterDisplayName, &query, instance) == kFail,
                  "display name into a read-only buffer: failure");
    query.stringBuffer.address = static_cast<char*>(reserved);
    checks.Expect(plugin.CallWith(kGetParameterDisplayName, &query, instance) == kFail,
                  "display name into reserved memory: failure");
    // MEM_RELEASE requires the base address and a size of 0. The ranges are kept until the last
    // call that uses them, so their addresses cannot be reused by other allocations in between.
    VirtualFree(readOnly, 0, MEM_RELEASE);
    VirtualFree(freed, 0, MEM_RELEASE);
    VirtualFree(reserved, 0, MEM_RELEASE);
    // Relies on the framebuffer bound by the caller. The frame after it shows that the refused
    // calls left the instance able to render.
    glClear(GL_COLOR_BUFFER_BIT);
    checks.Expect(plugin.CallWith(kProcessOpenGL, &process, instance) == kSuccess, "a frame afterwards");
}

// Takes one instance from creation to destruction: it builds the host's textures and framebuffer,
// instantiates, renders six frames, reads back the last and judges it. The plug-in must be
// initialised already. With debris on, two parameters are set before the first frame.
void Render(const Plugin& plugin, bool debris) {
    checks.Section(debris ? "instance at 320x180 over a disc with alpha, debris on"
                          : "instance at 320x180 over a disc with alpha");
    const std::vector<Pixel> input = DiscPicture();
    GLuint inputTexture = MakeTexture(&input);
    GLuint outputTexture = MakeTexture(nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // Stays bound until the clean-up, so the clears, the read-back and the state comparison all
    // refer to it.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    checks.Expect(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, "host framebuffer");
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 0);
    checks.Expect(glGetError() == GL_NO_ERROR, "host set-up leaves no GL error");

    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    GlState before = GlState::Capture();
    const FFMixed created = plugin.Call(kInstantiateGL, MixedPointer(&viewport));
    checks.Expect(GlState::Capture().Changes(before).empty(), "instantiate leaves the GL state",
                  GlState::Capture().Changes(before));
    if (!checks.Expect(!IsFailPointer(created), "instantiate")) return;
    void* instance = created.PointerValue;
    if (debris) {
        // The record carries the new value as raw bits, so the floats are copied in bytewise; a
        // plain assignment to an integer field would convert them. Option 9 of parameter 15 is
        // sent as a float too.
        SetParameterStruct material{15, {}};
        const float sparks = 9.0f, amount = 0.6f;
        std::memcpy(&material.NewParameterValue, &sparks, sizeof sparks);
        SetParameterStruct debrisAmount{12, {}};
        std::memcpy(&debrisAmount.NewParameterValue, &amount, sizeof amount);
        checks.Expect(plugin.CallWith(kSetParameter, &material, instance) == kSuccess &&
                          plugin.CallWith(kSetParameter, &debrisAmount, instance) == kSuccess,
                      "Material Sparks and Debris 0.6 set");
    }

    FFGLTextureStruct texture{kWidth, kHeight, kWidth, kHeight, inputTexture};
    FFGLTextureStruct* inputs[] = {&texture};
    // Holds pointers to the locals above and is used again by the later calls, including the one
    // after the instance is destroyed, so these must stay in scope throughout.
    const ProcessOpenGLStruct process{1, inputs, framebuffer};
    constexpr int kFrames = 6;
    int failedCalls = 0;
    std::string stateChanges;
    // The clear comes before the capture, so only the plug-in's two calls lie between the compared
    // states. Because each frame starts from an empty target, the picture read afterwards comes
    // from the last frame alone.
    for (int frame = 0; frame < kFrames; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        before = GlState::Capture();
        const double time = frame / 30.0;
        if (plugin.CallWith(kSetTime, &time, instance) != kSuccess) ++failedCalls;
        if (plugin.CallWith(kProcessOpenGL, &process, instance) != kSuccess) ++failedCalls;
        const std::string changes = GlState::Capture().Changes(before);
        // Keeps the first difference only, so that a change repeated in later frames does not bury
        // the frame where it began.
        if (stateChanges.empty() && !changes.empty())
            stateChanges = "frame " + std::to_string(frame) + ": " + changes;
    }
    checks.Expect(failedCalls == 0, "set time and process succeed for " + std::to_string(kFrames) + " frames",
                  std::to_string(failedCalls) + " failed");
    checks.Expect(stateChanges.empty(), "set time and process leave the GL state", stateChanges);
    const GLenum frameError = glGetError();
    checks.Expect(frameError == GL_NO_ERROR, "no GL error left by the frames", std::to_string(frameError));

    std::vector<Pixel> output(input.size());
    // Rows are packed without padding, which is how the vector is indexed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, output.data());
    const PictureStatistics s = Measure(output, input);
    std::printf("        subject: %s opaque, %s clear, %s changed; background: %s drawn\n",
                Percent(s.subjectOpaque, s.subjectPixels).c_str(),
                Percent(s.subjectClear, s.subjectPixels).c_str(),
                Percent(s.subjectChanged, s.subjectPixels).c_str(),
                Percent(s.backgroundVisible, s.backgroundPixels).c_str());
    checks.Expect(s.notPremultiplied == 0, "output is valid premultiplied (r, g, b <= a)",
                  std::to_string(s.notPremultiplied) + " pixels with colour above alpha");
    // Dots of 5 pixels on a 7.5-pixel grid cover about a third of the subject; the glow softens their edges.
    checks.Expect(s.subjectOpaque * 10 >= s.subjectPixels, "opaque dots on the subject (at least 10%)");
    checks.Expect(s.subjectClear * 10 >= s.subjectPixels, "see-through gaps between the dots (at least 10%)");
    // Whole-number form of a share: with 8000 subject pixels, 2000 changed ones are enough. This
    // catches a plug-in that merely copies its input, which the premultiplied check would accept.
    checks.Expect(s.subjectChanged * 4 >= s.subjectPixels,
                  "the subject is redrawn, not passed through (25%)");
    checks.Expect(s.backgroundVisible * 100 <= s.backgroundPixels, "nothing drawn far from the subject (1%)");

    // Has to run while the instance is alive, since it ends by rendering another frame with it.
    if (!debris) HostileCalls(plugin, instance, process);

    before = GlState::Capture();
    checks.Expect(plugin.Call(kDeinstantiateGL, 0u, instance) == kSuccess, "deinstantiate");
    checks.Expect(GlState::Capture().Changes(before).empty(), "deinstantiate leaves the GL state",
                  GlState::Capture().Changes(before));
    // The process record is still valid, so the refusal can only come from the instance handle.
    checks.Expect(plugin.CallWith(kProcessOpenGL, &process, instance) == kFail,
                  "the destroyed instance's handle answers failure");

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &outputTexture);
    glDeleteTextures(1, &inputTexture);
}

}  // namespace

// Returns 2 for wrong usage, otherwise the result of Finish, which is 0 only if at least one check
// ran and none failed. A context or a library that cannot be set up ends the run early, because
// the later steps depend on both.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::printf("usage: WinHostTest PATH\\Zorb_Spotwhirl.dll\n");
        return 2;
    }
    {
        WglContext context;
        std::string error;
        checks.Section("WGL context");
        if (!checks.Expect(context.Create(error), "hidden window with an OpenGL 4.1 core context", error))
            return checks.Finish("WinHostTest");
        std::printf("        %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

        // Declared after the context and therefore destroyed before it, so on an early return the
        // library is unloaded while the GL context still exists.
        Plugin plugin;
        checks.Section("loading");
        if (!checks.Expect(plugin.Load(argv[1], error), "load " + Narrow(argv[1]), error))
            return checks.Finish("WinHostTest");
        // Installed before the first call into the plug-in, so that messages from its
        // initialisation are shown and counted as well.
        plugin.SetLogCallback(PrintPluginLog);
        Identity(plugin);
        Parameters(plugin);
        Render(plugin, false);
        Render(plugin, true);

        checks.Section("unloading");
        // Both instances are gone by now. Deinitialising comes before FreeLibrary because it is a
        // call into the library's own code.
        checks.Expect(plugin.Call(kDeinitialise, 0u) == kSuccess, "deinitialise");
        checks.Expect(plugin.Unload(), "FreeLibrary");
        checks.Expect(glGetError() == GL_NO_ERROR, "no GL error at the end");
        std::printf("        %d plug-in log lines\n", logLines);
    }
    return checks.Finish("WinHostTest");
}
