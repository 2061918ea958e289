// A minimal FFGL 2.1 effect that returns its input, for testing the host without the real plug-in: the
// exact round trip, the loader, and the tests' own invariants all run against it. Two parameters keep
// the host's parameter table honest: Opacity (standard, 0..1) and Mode (option: Pass, Invert, Swap R/B).
#include <ffgl/FFGLTypes.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#ifndef FX_PASSTHROUGH_ID
// The build can define another ID and name to get a second, distinguishable fixture from the same
// source. MakeInfo copies exactly four bytes of the ID.
#define FX_PASSTHROUGH_ID "PTHR"
#endif
#ifndef FX_PASSTHROUGH_NAME
#define FX_PASSTHROUGH_NAME "Pass Through"
#endif

namespace {

using namespace ffgl;

// These are the parameter numbers the host sends. Each query that takes one checks it against
// kParameterCount or against a specific number.
constexpr uint32_t kOpacity = 0;
constexpr uint32_t kMode = 1;
constexpr uint32_t kParameterCount = 2;
// The order is a contract with the fragment shader, which tests for 1 as invert and 2 as swap. An
// element's value is its place in this list.
const char* const kModeLabels[] = {"Pass", "Invert", "Swap R/B"};
// Must match the number of labels: it bounds the element queries, and kModeCount - 1 = 2 is the
// top of Mode's range.
constexpr uint32_t kModeCount = 3;

// One pointer for the whole library, shared by all instances, and null until a host calls
// SetLogCallback.
LogCallbackFunc logCallback = nullptr;

void Log(const char* message) {
    if (logCallback) logCallback(message);
}

PluginInfoStruct MakeInfo() {
    PluginInfoStruct info{};
    info.APIMajorVersion = 2;
    info.APIMinorVersion = 1;
    std::memcpy(info.PluginUniqueID, FX_PASSTHROUGH_ID, 4);
    // After a name shorter than the field, strncpy fills the rest with zeros.
    std::strncpy(info.PluginName, FX_PASSTHROUGH_NAME, sizeof info.PluginName);
    info.PluginType = kTypeEffect;
    return info;
}

// Built while the library loads and kept in static storage, because kGetInfo hands out its address
// and the host may read it before creating an instance.
PluginInfoStruct pluginInfo = MakeInfo();
PluginExtendedInfoStruct extendedInfo{
    1, 0, "Returns its input (a test fixture of fxhost)", "fxhost tests", 0, nullptr};

// Draws one triangle without any vertex buffer. Vertex numbers 0, 1 and 2 give the corners (0,0),
// (2,0) and (0,2), which become (-1,-1), (3,-1) and (-1,3), so the triangle covers the whole
// viewport.
const char* const kVertexShader = R"(#version 410 core
void main() {
    vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// texelFetch, not a filtered read: the round trip must return every value exactly.
const char* const kFragmentShader = R"(#version 410 core
uniform sampler2D inputTexture;
uniform vec2 inputPerOutputPixel;
uniform float opacity;
uniform int mode;
out vec4 colour;
void main() {
    vec4 c = texelFetch(inputTexture, ivec2(floor(gl_FragCoord.xy * inputPerOutputPixel)), 0);
    if (mode == 1) c.rgb = c.a - c.rgb;
    else if (mode == 2) c.rgb = c.bgr;
    colour = c * opacity;
}
)";

// Needs a current GL context. Success is remembered for the life of the library; after a failure
// the next instantiation tries again. The lock keeps two threads from running the set-up at once.
bool LoadGl() {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!loaded) {
        // Has to be set before glewInit, so that GLEW looks up entry points even where a core
        // context does not list them as extensions.
        glewExperimental = GL_TRUE;
        const GLenum result = glewInit();
        // Debian's GLX-built GLEW answers 4 under EGL after it has loaded everything.
        loaded = (result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY) && GLEW_VERSION_4_1;
    }
    return loaded;
}

// Returns the shader even when it did not compile, after logging the reason. The program then
// fails to link, and Create reports it from there.
GLuint Compile(GLenum stage, const char* text) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        Log(log);
    }
    return shader;
}

// The state behind the handle the host holds. There is no destructor that frees the GL objects, so
// Release must run before the instance is deleted, with the context current.
struct Instance {
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLint inputLocation = -1, scaleLocation = -1, opacityLocation = -1, modeLocation = -1;
    uint32_t width = 0, height = 0;
    float opacity = 1.0f;
    // Kept as the float the host sends and reads back; Process turns it into a whole number when
    // drawing.
    float mode = 0.0f;
    double time = 0.0;

    bool Create() {
        GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
        GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        // The shaders are still attached, so GL only marks them here and frees them together with
        // the program.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        // The program is left in place on failure; Dispatch calls Release to free it.
        if (!ok) return false;
        inputLocation = glGetUniformLocation(program, "inputTexture");
        scaleLocation = glGetUniformLocation(program, "inputPerOutputPixel");
        opacityLocation = glGetUniformLocation(program, "opacity");
        modeLocation = glGetUniformLocation(program, "mode");
        // It holds no attributes, but a core profile refuses to draw without a bound vertex array.
        glGenVertexArrays(1, &vertexArray);
        return true;
    }

    void Release() {
        if (program) glDeleteProgram(program);
        if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
        // Zeroed names make a second call do nothing.
        program = vertexArray = 0;
    }

    // Expects a first input texture that is not null, which Dispatch checks, and an output size
    // above zero, which both instantiation and resize enforce.
    FFResult Process(const ProcessOpenGLStruct& process) {
        const FFGLTextureStruct& input = *process.inputTextures[0];
        // Everything this pass changes, put back afterwards.
        GLint drawFramebuffer, readFramebuffer, previousProgram, previousArray, activeTexture, texture;
        GLint viewport[4];
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The texture binding belongs to the active unit, so the host's active unit is saved first
        // and unit 0 selected before its binding is read.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, process.HostFBO);
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glUseProgram(program);
        glBindVertexArray(vertexArray);
        glBindTexture(GL_TEXTURE_2D, input.Handle);
        glUniform1i(inputLocation, 0);
        // Input texels per output pixel. At equal sizes the scale is 1, and the first pixel
        // centre, 0.5, is floored to texel 0. With an input 960 wide and an output 480 wide it is
        // 2, and the same pixel reads texel 1.
        glUniform2f(scaleLocation, static_cast<float>(input.Width) / static_cast<float>(width),
                    static_cast<float>(input.Height) / static_cast<float>(height));
        glUniform1f(opacityLocation, opacity);
        // Adding a half before the cut rounds to the nearest mode: 1.4 becomes 1 and 1.6 becomes
        // 2.
        glUniform1i(modeLocation, static_cast<int>(mode + 0.5f));
        glDrawArrays(GL_TRIANGLES, 0, 3);

        // Unit 0 is still active here. Its texture must go back before the host's active unit is
        // selected again, or the binding would land on the wrong unit.
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        glBindVertexArray(static_cast<GLuint>(previousArray));
        glUseProgram(static_cast<GLuint>(previousProgram));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        return kSuccess;
    }
};

FFMixed Fail() {
    return MixedUInt(kFail);
}

// Must agree with the initial values in Instance, so that a new instance starts at the defaults
// the host was told.
float ParameterDefault(uint32_t index) {
    return index == kOpacity ? 1.0f : 0.0f;
}

// Works in two steps: the first switch answers codes that need no instance, so a host can query
// the library before creating one. Whatever it does not handle goes on to the second switch, which
// needs a valid handle.
FFMixed Dispatch(uint32_t code, FFMixed input, void* instanceHandle) {
    auto* instance = static_cast<Instance*>(instanceHandle);
    switch (code) {
        case kGetInfo:
            return MixedPointer(&pluginInfo);
        case kGetExtendedInfo:
            return MixedPointer(&extendedInfo);
        case kInitialiseV2:
        case kDeinitialise:
            return MixedUInt(kSuccess);
        case kGetNumParameters:
            return MixedUInt(kParameterCount);
        case kGetParameterName: {
            const uint32_t index = input.UIntValue;
            if (index >= kParameterCount) return Fail();
            return MixedPointer(index == kOpacity ? "Opacity" : "Mode");
        }
        case kGetParameterType: {
            const uint32_t index = input.UIntValue;
            if (index >= kParameterCount) return Fail();
            return MixedUInt(index == kOpacity ? kParamStandard : kParamOption);
        }
        case kGetParameterDefault:
            if (input.UIntValue >= kParameterCount) return Fail();
            return MixedFloat(ParameterDefault(input.UIntValue));
        case kGetRange: {
            auto* query = static_cast<GetRangeStruct*>(input.PointerValue);
            if (!query || query->parameterNumber >= kParameterCount) return Fail();
            query->range = query->parameterNumber == kOpacity
                               ? RangeStruct{0.0f, 1.0f}
                               : RangeStruct{0.0f, static_cast<float>(kModeCount - 1)};
            return MixedUInt(kSuccess);
        }
        case kGetNumParameterElements:
            // Any parameter but Mode has no elements, so a host that asks about Opacity gets 0
            // rather than a failure.
            return MixedUInt(input.UIntValue == kMode ? kModeCount : 0);
        case kGetParameterElementName:
        // Both queries use the same structure, and the code then decides between label and number:
        // element 2 is "Swap R/B" with the value 2.0.
        case kGetParameterElementValue: {
            const auto* query = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
            if (!query || query->ParameterNumber != kMode || query->ElementNumber >= kModeCount)
                return Fail();
            if (code == kGetParameterElementName) return MixedPointer(kModeLabels[query->ElementNumber]);
            return MixedFloat(static_cast<float>(query->ElementNumber));
        }
        case kGetParameterDisplayName: {
            auto* query = static_cast<GetParameterDisplayNameStruct*>(input.PointerValue);
            if (!query || query->parameterNumber >= kParameterCount || !query->stringBuffer.address)
                return Fail();
            const char* text = query->parameterNumber == kOpacity ? "Opacity %" : "Colour mode";
            std::strncpy(query->stringBuffer.address, text, query->stringBuffer.maxToWrite);
            return MixedUInt(kSuccess);
        }
        case kGetPluginCaps:
            switch (input.UIntValue) {
                case kCapSetTime:
                    return MixedUInt(kTrue);
                case kCapMinInputFrames:
                // The same answer for the least and the greatest number means exactly one input.
                case kCapMaxInputFrames:
                    return MixedUInt(1);
                default:
                    return MixedUInt(kFalse);
            }
        case kInstantiateGL: {
            const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            // LoadGl comes last, so a missing or empty viewport is refused before any GL call is
            // made.
            if (!viewport || viewport->width == 0 || viewport->height == 0 || !LoadGl()) return Fail();
            auto* created = new (std::nothrow) Instance;
            if (!created) return Fail();
            created->width = viewport->width;
            created->height = viewport->height;
            if (!created->Create()) {
                // Frees whatever Create had made before it failed, since deleting the instance
                // alone would leave the program behind.
                created->Release();
                delete created;
                return Fail();
            }
            // A line on standard output and one through the log, as plug-ins print: what a host's quiet
            // mode has to silence.
            std::printf("PassThrough: instance of %ux%u\n", viewport->width, viewport->height);
            std::fflush(stdout);
            Log("PassThrough: instance ready");
            // The pointer is the handle for later calls and stays valid until kDeinstantiateGL.
            return MixedPointer(created);
        }
        default:
            break;
    }
    // From here on every code works on an instance, so a null handle fails whatever the code.
    if (!instance) return Fail();
    switch (code) {
        case kDeinstantiateGL:
            // GL objects go first, while their names are still held; after the delete the host
            // must not use the handle again.
            instance->Release();
            delete instance;
            return MixedUInt(kSuccess);
        case kSetParameter: {
            const auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (!request || request->ParameterNumber >= kParameterCount) return Fail();
            const float value = FloatOf(request->NewParameterValue);
            (request->ParameterNumber == kOpacity ? instance->opacity : instance->mode) = value;
            return MixedUInt(kSuccess);
        }
        case kGetParameter:
            if (input.UIntValue >= kParameterCount) return Fail();
            return MixedFloat(input.UIntValue == kOpacity ? instance->opacity : instance->mode);
        case kSetTime:
            if (input.PointerValue) instance->time = *static_cast<const double*>(input.PointerValue);
            return MixedUInt(kSuccess);
        case kSetBeatInfo:
            return MixedUInt(kSuccess);
        case kResize: {
            const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            // A size of zero is refused and the old size kept, because Process divides by both
            // width and height.
            if (!viewport || viewport->width == 0 || viewport->height == 0) return Fail();
            instance->width = viewport->width;
            instance->height = viewport->height;
            return MixedUInt(kSuccess);
        }
        case kProcessOpenGL: {
            const auto* process = static_cast<const ProcessOpenGLStruct*>(input.PointerValue);
            // The checks run from the structure to the array to its first entry, so each pointer
            // is tested before it is followed.
            if (!process || process->numInputTextures < 1 || !process->inputTextures ||
                !process->inputTextures[0]) {
                return Fail();
            }
            return MixedUInt(instance->Process(*process));
        }
        default:
            return Fail();
    }
}

}  // namespace

// The catch-all turns an exception into a failure code, because none may cross the C interface
// into the host.
FFGL_EXPORT ffgl::FFMixed plugMain(uint32_t code, ffgl::FFMixed input, void* instance) {
    try {
        return Dispatch(code, input, instance);
    } catch (...) {
        return ffgl::MixedUInt(ffgl::kFail);
    }
}

// Passing null turns logging off again, since Log tests the pointer before each call.
FFGL_EXPORT void SetLogCallback(ffgl::LogCallbackFunc callback) {
    logCallback = callback;
}
