// libFuzzer target: sequences of plugMain calls as a careless or hostile host makes them. Each input is a
// list of calls (FuzzInput.h) on one real headless GL context made once per process: the GL-free queries,
// and instantiation, frames, resizes, times, parameters and deinstantiation on live, destroyed and made-up
// handles. Records live in memory the harness owns, each allocated at its exact size so that AddressSanitizer
// sees any read or write past it. At the end of an input every instance still alive is deinstantiated (and
// code 2 follows when the input asks), so what the plug-in keeps after that is a real leak. After every
// call the host's framebuffers, program, texture unit, texture and viewport must be as they were.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "EglContext.h"
#include "FuzzInput.h"
#include "ffgl/FFGLTypes.h"

// The plug-in's export, linked in from its objects.
extern "C" ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed input, void* instance);

namespace fx::fuzz {
namespace {

// Non-pointer values (float bits, indices, upper-half garbage) in the input slot of codes that take a
// record, for the inputs flagged kWildValues: the dispatch checks every address before it reads or writes
// through it, so such a value must be answered, never followed. Off leaves only null in those slots.
constexpr bool kAllowWildValues = true;

constexpr GLsizei kFramebufferSize = 64;
constexpr size_t kMaxTextures = 16;
constexpr uint32_t kMaxEvents = 8;

bool TakesRecord(uint32_t code) {
    switch (code) {
        case ffgl::kSetParameter:
        case ffgl::kProcessOpenGL:
        case ffgl::kInstantiateGL:
        case ffgl::kSetTime:
        case ffgl::kResize:
        case ffgl::kGetParameterElementName:
        case ffgl::kGetParameterElementValue:
        case ffgl::kSetParameterElementValue:
        case ffgl::kSetBeatInfo:
        case ffgl::kSetHostInfo:
        case ffgl::kGetRange:
        case ffgl::kGetThumbnail:
        case ffgl::kGetFileParameterExtension:
        case ffgl::kGetParameterEvents:
        case ffgl::kGetOptionSeparator:
        case ffgl::kGetParameterGroup:
        case ffgl::kGetParameterDisplayName:
            return true;
        default:
            return false;
    }
}

// The host's GL objects that outlive inputs: its framebuffer, a renderbuffer and a 3D texture whose names
// are passed where a 2D texture belongs, and names that were created and deleted.
struct HostObjects {
    fxhost::EglContext context;
    GLuint framebuffer = 0;
    GLuint framebufferColour = 0;
    GLuint renderbuffer = 0;
    GLuint texture3D = 0;
    GLuint deletedTexture = 0;
    GLuint deletedFramebuffer = 0;
};
HostObjects* host = nullptr;

void CreateHostObjects() {
    host = new HostObjects;
    host->context = fxhost::EglContext::Create();
    glGenTextures(1, &host->framebufferColour);
    glBindTexture(GL_TEXTURE_2D, host->framebufferColour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFramebufferSize, kFramebufferSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &host->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, host->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, host->framebufferColour, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "fuzz harness: the host framebuffer is incomplete\n");
        std::abort();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenRenderbuffers(1, &host->renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, host->renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenTextures(1, &host->texture3D);
    glBindTexture(GL_TEXTURE_3D, host->texture3D);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    // Names past every name the plug-in is likely to get, so that they stay unused for a long time.
    host->deletedTexture = 60001;
    glBindTexture(GL_TEXTURE_2D, host->deletedTexture);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &host->deletedTexture);
    host->deletedFramebuffer = 60002;
    glBindFramebuffer(GL_FRAMEBUFFER, host->deletedFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &host->deletedFramebuffer);
    while (glGetError() != GL_NO_ERROR) {
    }
}

// An instance of the harness's own that lives for the whole run, drawn once with the parameters that
// select the costly program variants. The shared program cache then keeps those programs between inputs:
// without it each input that renders compiles every program again on the software rasteriser (about ten
// seconds under the sanitizers), and a run would see a few dozen inputs. Inputs cannot name it. The
// price is that the last-reference release of shared programs is not exercised per input; FX_FUZZ_COLD=1
// leaves it out for a run that does (the e2e object census covers that path too).
uint32_t ParameterIndex(const char* name) {
    const uint32_t count = plugMain(ffgl::kGetNumParameters, ffgl::MixedUInt(0), nullptr).UIntValue;
    for (uint32_t i = 0; i < count; ++i) {
        const ffgl::FFMixed text = plugMain(ffgl::kGetParameterName, ffgl::MixedUInt(i), nullptr);
        if (!ffgl::IsFailPointer(text) && std::strcmp(static_cast<const char*>(text.PointerValue), name) == 0)
            return i;
    }
    return ffgl::kFail;
}

void* residentInstance = nullptr;

// At exit, before the plug-in's globals are destroyed: an instance still alive then would be reported as
// leaked once the dispatch's list of live handles is gone.
void EndResidentInstance() {
    if (residentInstance == nullptr) return;
    host->context.MakeCurrent();
    plugMain(ffgl::kDeinstantiateGL, ffgl::MixedUInt(0), residentInstance);
    plugMain(ffgl::kDeinitialise, ffgl::MixedUInt(0), nullptr);
    residentInstance = nullptr;
}

void StartResidentInstance() {
    ffgl::FFGLViewportStruct viewport{0, 0, 32, 18};
    glBindFramebuffer(GL_FRAMEBUFFER, host->framebuffer);
    glViewport(0, 0, 32, 18);
    void* instance = plugMain(ffgl::kInstantiateGL, ffgl::MixedPointer(&viewport), nullptr).PointerValue;
    if (instance == nullptr || reinterpret_cast<uintptr_t>(instance) == ffgl::kFail) {
        std::fprintf(stderr, "fuzz harness: the resident instance cannot be made\n");
        std::abort();
    }
    GLuint input = 0;
    glGenTextures(1, &input);
    glBindTexture(GL_TEXTURE_2D, input);
    const std::vector<uint8_t> pixels(size_t{32} * 18 * 4, 128);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 18, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    ffgl::FFGLTextureStruct texture{32, 18, 32, 18, input};
    ffgl::FFGLTextureStruct* textures[] = {&texture};
    ffgl::ProcessOpenGLStruct process{1, textures, host->framebuffer};
    double seconds = 0.0;
    auto frame = [&] {
        plugMain(ffgl::kSetTime, ffgl::MixedPointer(&seconds), instance);
        plugMain(ffgl::kProcessOpenGL, ffgl::MixedPointer(&process), instance);
        seconds += 1.0 / 30.0;
    };
    auto set = [&](const char* name, float value) {
        ffgl::SetParameterStruct record{ParameterIndex(name), ffgl::MixedFloat(value)};
        plugMain(ffgl::kSetParameter, ffgl::MixedPointer(&record), instance);
    };
    frame();
    set("Material", 9.0f);  // Sparks: the debris programs
    set("Motion_Mode", 1.0f);
    set("Volume_3D", 0.5f);
    set("Studio_3D", 0.5f);
    frame();
    frame();
    glDeleteTextures(1, &input);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    residentInstance = instance;
    std::atexit(EndResidentInstance);
}

// The GL state a plug-in must leave as it found it after every call, whatever the call's answer.
struct HostGlState {
    GLint drawFramebuffer = 0, readFramebuffer = 0, program = 0, activeTexture = 0, texture = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    static HostGlState Now() {
        HostGlState state;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &state.drawFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &state.readFramebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.texture);
        glGetIntegerv(GL_VIEWPORT, state.viewport);
        return state;
    }
    bool operator==(const HostGlState& other) const {
        return drawFramebuffer == other.drawFramebuffer && readFramebuffer == other.readFramebuffer &&
               program == other.program && activeTexture == other.activeTexture && texture == other.texture &&
               std::equal(std::begin(viewport), std::end(viewport), std::begin(other.viewport));
    }
};

// One host texture made for an input: the real allocation, which a texture record may misstate.
struct HostTexture {
    GLuint name = 0;
    bool alive = false;
};

// What one input has made: the instances it created and destroyed, its textures, and the records of the
// current call (freed after it, as a host's stack records are).
class Session {
public:
    Session(const uint8_t* data, size_t size) : in_(data, size) {
        const uint8_t flags = in_.Byte();
        deinitialiseAtEnd_ = (flags & kDeinitialiseAtEnd) != 0;
        wild_ = kAllowWildValues && (flags & kWildValues) != 0;
    }

    void Run() {
        while (!in_.AtEnd()) {
            switch (in_.Byte() % kActionCount) {
                case kCall:
                    Call();
                    break;
                case kDeleteTexture:
                    DeleteTexture(in_.Byte());
                    break;
                default:
                    break;
            }
            records_.clear();
        }
        End();
    }

private:
    template <typename T>
    T* Record() {
        auto block = std::make_unique<char[]>(sizeof(T));
        std::memset(block.get(), 0, sizeof(T));
        T* record = new (block.get()) T;
        records_.push_back(std::move(block));
        return record;
    }
    char* Buffer(size_t size) {
        // One byte at least: a zero-length block would still be a distinct, unreadable address.
        records_.push_back(std::make_unique<char[]>(std::max<size_t>(size, 1)));
        return records_.back().get();
    }
    const char* Text(uint8_t kind) {
        switch (kind % kTextCount) {
            case kTextShort:
                return CopyText("FuzzHost");
            case kTextEmpty:
                return CopyText("");
            case kTextLong:
                return CopyText(std::string(300, 'h').c_str());
            default:
                return nullptr;
        }
    }
    const char* CopyText(const char* text) {
        const size_t size = std::strlen(text) + 1;
        char* copy = Buffer(size);
        std::memcpy(copy, text, size);
        return copy;
    }

    void* Instance() {
        const uint8_t selector = in_.Byte();
        if (selector == kNoInstance) return nullptr;
        if (selector < kDestroyedInstance) {
            return live_.empty() ? nullptr : live_[(selector - kLiveInstance) % live_.size()];
        }
        if (selector < kNumberInstance) {
            return destroyed_.empty() ? nullptr
                                      : destroyed_[(selector - kDestroyedInstance) % destroyed_.size()];
        }
        // A handle that is only a number: the dispatch may compare it, never follow it.
        return reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
            static_cast<uintptr_t>(selector - kNumberInstance + 1));
    }

    GLuint TextureName(ffgl::FFGLTextureStruct& record) {
        switch (in_.Byte() % kTextureNameCount) {
            case kTextureReal: {
                const GLsizei width = static_cast<GLsizei>(std::min<uint32_t>(in_.Size(), 64));
                const GLsizei height = static_cast<GLsizei>(std::min<uint32_t>(in_.Size(), 64));
                const uint8_t fill = in_.Byte();
                return NewTexture(width, height, fill);
            }
            case kTextureZero:
                return 0;
            case kTextureDeleted:
                return LastDeletedTexture();
            case kTextureNotATexture:
                return host->renderbuffer;
            case kTextureUnused:
                return 50000 + record.Width % 1000;
            case kTexture3D:
                return host->texture3D;
            default:
                return 0;
        }
    }

    GLuint NewTexture(GLsizei width, GLsizei height, uint8_t fill) {
        if (textures_.size() >= kMaxTextures) {
            const HostTexture& last = textures_.back();
            return last.name;
        }
        HostTexture texture;
        glGenTextures(1, &texture.name);
        glBindTexture(GL_TEXTURE_2D, texture.name);
        if (width > 0 && height > 0) {
            // Any bytes, premultiplied or not: a host may hand over colour above alpha.
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(fill + i * 37);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        texture.alive = true;
        textures_.push_back(texture);
        return texture.name;
    }

    void DeleteTexture(uint8_t slot) {
        if (textures_.empty()) return;
        HostTexture& texture = textures_[slot % textures_.size()];
        if (!texture.alive) return;
        glDeleteTextures(1, &texture.name);
        texture.alive = false;
    }

    GLuint LastDeletedTexture() const {
        for (auto it = textures_.rbegin(); it != textures_.rend(); ++it) {
            if (!it->alive) return it->name;
        }
        return host->deletedTexture;
    }

    GLuint Framebuffer(uint8_t kind) const {
        switch (kind % kFramebufferCount) {
            case kFramebufferHarness:
                return host->framebuffer;
            case kFramebufferUnused:
                return 50999;
            case kFramebufferDeleted:
                return host->deletedFramebuffer;
            default:
                return 0;
        }
    }

    // The host's framebuffer and viewport as a host has them around code 17 and 18. Binding a name that is
    // not a framebuffer fails in GL and leaves the previous binding; the plug-in is given the name anyway.
    static void BindHost(GLuint framebuffer, uint32_t width, uint32_t height) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, static_cast<GLsizei>(std::min<uint32_t>(width, INT_MAX)),
                   static_cast<GLsizei>(std::min<uint32_t>(height, INT_MAX)));
    }

    ffgl::FFGLViewportStruct* Viewport() {
        auto* viewport = Record<ffgl::FFGLViewportStruct>();
        viewport->x = in_.Size();
        viewport->y = in_.Size();
        viewport->width = in_.Size();
        viewport->height = in_.Size();
        // A viewport large on both sides would only measure the software rasteriser's fill rate.
        if (viewport->width > 64 && viewport->height > 64) viewport->height = 2;
        return viewport;
    }

    ffgl::ProcessOpenGLStruct* Process() {
        auto* process = Record<ffgl::ProcessOpenGLStruct>();
        const uint8_t count = in_.Byte();
        const bool nullList = (count & 0x80) != 0;
        process->numInputTextures = count & 0x03;
        if (process->numInputTextures > 0) {
            // The list holds exactly the number of entries the record states.
            auto list =
                std::make_unique<char[]>(sizeof(ffgl::FFGLTextureStruct*) * process->numInputTextures);
            auto** entries = reinterpret_cast<ffgl::FFGLTextureStruct**>(list.get());
            for (uint32_t i = 0; i < process->numInputTextures; ++i) {
                if ((in_.Byte() & 0x01) != 0) {
                    entries[i] = nullptr;
                    continue;
                }
                ffgl::FFGLTextureStruct* texture = Record<ffgl::FFGLTextureStruct>();
                texture->Width = in_.Size();
                texture->Height = in_.Size();
                texture->HardwareWidth = in_.Size();
                texture->HardwareHeight = in_.Size();
                texture->Handle = TextureName(*texture);
                entries[i] = texture;
            }
            process->inputTextures = entries;
            records_.push_back(std::move(list));
        }
        if (nullList) process->inputTextures = nullptr;
        process->HostFBO = Framebuffer(in_.Byte());
        const uint32_t width = in_.Size();
        const uint32_t height = in_.Size();
        BindHost(process->HostFBO, width, height);
        return process;
    }

    // The input of one call: a number, null, or the code's record filled from the input.
    ffgl::FFMixed Input(uint32_t code) {
        ffgl::FFMixed input;
        input.PointerValue = nullptr;
        switch (in_.Byte() % kInputKindCount) {
            case kInputNumber: {
                const uint32_t low = in_.Raw32();
                const uint64_t high = (in_.Byte() & 0x01) != 0 ? 0xDEADBEEFull : 0;
                if (TakesRecord(code) && !wild_) return input;  // null unless kAllowWildValues
                input.PointerValue = reinterpret_cast<void*>(   // NOLINT(performance-no-int-to-ptr)
                    static_cast<uintptr_t>(high << 32 | low));
                return input;
            }
            case kInputRecord:
                input.PointerValue = RecordFor(code);
                return input;
            default:
                return input;
        }
    }

    void* RecordFor(uint32_t code) {
        switch (code) {
            case ffgl::kSetParameter: {
                auto* record = Record<ffgl::SetParameterStruct>();
                record->ParameterNumber = in_.Index();
                record->NewParameterValue = ffgl::MixedFloat(in_.Float());
                return record;
            }
            case ffgl::kProcessOpenGL:
                return Process();
            case ffgl::kInstantiateGL:
            case ffgl::kResize: {
                ffgl::FFGLViewportStruct* viewport = Viewport();
                if (code == ffgl::kInstantiateGL) {
                    // Code 18 comes with the host's framebuffer bound and its viewport set.
                    BindHost(host->framebuffer, viewport->width, viewport->height);
                }
                return viewport;
            }
            case ffgl::kSetTime: {
                auto* seconds = Record<double>();
                *seconds = in_.Time();
                return seconds;
            }
            case ffgl::kGetParameterElementName:
            case ffgl::kGetParameterElementValue:
            case ffgl::kGetFileParameterExtension:
            case ffgl::kGetOptionSeparator: {
                auto* query = Record<ffgl::GetParameterElementNameStruct>();
                query->ParameterNumber = in_.Index();
                query->ElementNumber = in_.Index();
                return query;
            }
            case ffgl::kSetParameterElementValue: {
                auto* record = Record<ffgl::SetParameterElementValueStruct>();
                record->ParameterNumber = in_.Index();
                record->ElementNumber = in_.Index();
                record->NewParameterValue = ffgl::MixedFloat(in_.Float());
                return record;
            }
            case ffgl::kSetBeatInfo: {
                auto* beat = Record<ffgl::SetBeatInfoStruct>();
                beat->bpm = in_.Float();
                beat->barPhase = in_.Float();
                return beat;
            }
            case ffgl::kSetHostInfo: {
                auto* info = Record<ffgl::SetHostinfoStruct>();
                info->name = Text(in_.Byte());
                info->version = Text(in_.Byte());
                return info;
            }
            case ffgl::kGetRange: {
                auto* query = Record<ffgl::GetRangeStruct>();
                query->parameterNumber = in_.Index();
                return query;
            }
            case ffgl::kGetThumbnail: {
                auto* query = Record<ffgl::GetThumbnailStruct>();
                query->width = in_.Size();
                query->height = in_.Size();
                if ((in_.Byte() & 0x01) != 0 && query->width <= 64 && query->height <= 64) {
                    query->rgbaPixelBuffer = Buffer(static_cast<size_t>(query->width) * query->height * 4);
                }
                return query;
            }
            case ffgl::kGetParameterEvents: {
                auto* query = Record<ffgl::GetParamEventsStruct>();
                query->numEvents = in_.Byte() % (kMaxEvents + 1);
                if ((in_.Byte() & 0x01) != 0) {
                    query->events = reinterpret_cast<ffgl::ParamEventStruct*>(
                        Buffer(sizeof(ffgl::ParamEventStruct) * query->numEvents));
                }
                return query;
            }
            case ffgl::kGetParameterGroup:
            case ffgl::kGetParameterDisplayName: {
                auto* query = Record<ffgl::GetParameterGroupStruct>();
                query->parameterNumber = in_.Index();
                query->stringBuffer.maxToWrite = in_.Byte();
                if ((in_.Byte() & 0x01) == 0)
                    query->stringBuffer.address = Buffer(query->stringBuffer.maxToWrite);
                return query;
            }
            default:
                // A record handed to a code that takes none: it must not be written past.
                return Buffer(64);
        }
    }

    // Reads what a pointer answer points at, as a host would (AddressSanitizer checks every byte).
    static void ReadAnswer(uint32_t code, ffgl::FFMixed answer) {
        if (ffgl::IsFailPointer(answer)) return;
        volatile size_t sink = 0;
        switch (code) {
            case ffgl::kGetInfo: {
                ffgl::PluginInfoStruct info;
                std::memcpy(&info, answer.PointerValue, sizeof info);
                sink = sink + info.PluginType;
                break;
            }
            case ffgl::kGetExtendedInfo: {
                ffgl::PluginExtendedInfoStruct info;
                std::memcpy(&info, answer.PointerValue, sizeof info);
                if (info.Description != nullptr) sink = sink + std::strlen(info.Description);
                if (info.About != nullptr) sink = sink + std::strlen(info.About);
                break;
            }
            case ffgl::kGetParameterName:
            case ffgl::kGetParameterDisplay:
            case ffgl::kGetPluginShortName:
            case ffgl::kGetParameterElementName:
            case ffgl::kGetFileParameterExtension:
                sink = sink + std::strlen(static_cast<const char*>(answer.PointerValue));
                break;
            default:
                break;
        }
    }

    void Call() {
        const uint32_t code = in_.Code();
        void* instance = Instance();
        const ffgl::FFMixed input = Input(code);
        const HostGlState before = HostGlState::Now();
        const auto started = std::chrono::steady_clock::now();
        const ffgl::FFMixed answer = plugMain(code, input, instance);
        if (!(HostGlState::Now() == before)) {
            std::fprintf(stderr, "fuzz harness: code %u changed the host's GL state\n", code);
            std::abort();
        }
        static const bool trace = std::getenv("FX_FUZZ_TRACE") != nullptr;  // each call's answer and time
        if (trace) {
            std::fprintf(stderr, "code %u -> %08x %.1f ms\n", code, answer.UIntValue,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                             .count());
        }
        ReadAnswer(code, answer);
        if (code == ffgl::kInstantiateGL && !ffgl::IsFailPointer(answer)) {
            live_.push_back(answer.PointerValue);
        } else if (code == ffgl::kDeinstantiateGL && answer.UIntValue == ffgl::kSuccess) {
            Forget(instance);
        }
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    void Forget(void* instance) {
        const auto it = std::find(live_.begin(), live_.end(), instance);
        if (it == live_.end()) return;
        live_.erase(it);
        destroyed_.push_back(instance);
    }

    void End() {
        BindHost(host->framebuffer, kFramebufferSize, kFramebufferSize);
        for (void* instance : live_) {
            const ffgl::FFMixed answer = plugMain(ffgl::kDeinstantiateGL, ffgl::MixedUInt(0), instance);
            if (answer.UIntValue != ffgl::kSuccess) {
                // A handle the plug-in gave out and never took back would keep its instance for ever.
                std::fprintf(stderr, "fuzz harness: code 19 failed on a live instance %p\n", instance);
                std::abort();
            }
        }
        live_.clear();
        if (deinitialiseAtEnd_) plugMain(ffgl::kDeinitialise, ffgl::MixedUInt(0), nullptr);
        for (HostTexture& texture : textures_) {
            if (texture.alive) glDeleteTextures(1, &texture.name);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    FuzzReader in_;
    bool deinitialiseAtEnd_ = false;
    bool wild_ = false;
    std::vector<void*> live_;
    std::vector<void*> destroyed_;
    std::vector<HostTexture> textures_;
    std::vector<std::unique_ptr<char[]>> records_;
};

}  // namespace
}  // namespace fx::fuzz

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The effect's clock follows host time, as under fxhost render: an input replays the same way.
    setenv("FX_DEMO_CLOCK", "1", 0);
    fx::fuzz::CreateHostObjects();
    if (std::getenv("FX_FUZZ_COLD") == nullptr) fx::fuzz::StartResidentInstance();
    return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fx::fuzz::Session session(data, size);
    session.Run();
    return 0;
}
