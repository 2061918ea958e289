/*
 * Loads an FFGL plug-in and wraps its entry point plugMain in typed calls. Open checks the file,
 * loads it and resolves the exports; the wrappers then pack their arguments, go through Call and
 * unpack the answer. An object owns one dlopen handle, and moving it hands the handle over. FFGL
 * expects Initialise before Instantiate, and Deinstantiate for each instance before Deinitialise;
 * the class forwards these calls without tracking their order. Instances and pointers that come
 * from the plug-in must not be used once the library is unloaded.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fxhost {
namespace {

using ffgl::FFMixed;
using ffgl::MixedPointer;
using ffgl::MixedUInt;

// Names are short; the bound only guards against a plug-in that forgets the terminator.
constexpr size_t kMaxTextLength = 4096;

// Copies the text, so the result does not depend on what the plug-in later does with its buffer. A
// failure answer becomes an empty string.
std::string TextOf(FFMixed answer) {
    if (ffgl::IsFailPointer(answer)) return {};
    const auto* text = static_cast<const char*>(answer.PointerValue);
    return std::string(text, strnlen(text, kMaxTextLength));
}

// A field filled to its full width has no terminator, so the search stops at size.
std::string FixedText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

}  // namespace

PluginLibrary PluginLibrary::Open(const std::string& path) {
    // With an error_code these queries do not throw filesystem_error; a path that cannot be
    // examined ends up reported as not found.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw std::runtime_error("not a plug-in library but a folder: " + path);
    }
    if (!std::filesystem::exists(path, error)) throw std::runtime_error("plug-in not found: " + path);
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("not a plug-in library but a special file: " + path);
    }
    // dlopen searches the library path for names without a slash; a host means the file it was given.
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
    // Clears any older message, so the text read after a failed dlopen belongs to that call.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first use; RTLD_LOCAL
    // keeps the plug-in's symbols from resolving those of libraries loaded later.
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        throw std::runtime_error("cannot load plug-in " + path + ": " + (reason ? reason : "unknown reason"));
    }
    PluginLibrary library;
    library.path_ = path;
    // From here the object owns the handle, so the exception for a missing plugMain closes the
    // library through the destructor. SetLogCallback is optional and may stay null.
    library.handle_ = handle;
    library.plugMain_ = reinterpret_cast<ffgl::PlugMainFunc>(dlsym(handle, "plugMain"));
    library.setLogCallback_ = reinterpret_cast<ffgl::SetLogCallbackFunc>(dlsym(handle, "SetLogCallback"));
    if (!library.plugMain_) {
        throw std::runtime_error(path + " is not an FFGL plug-in: it does not export plugMain");
    }
    return library;
}

// Emptying the source keeps its destructor from closing the handle this object now owns; a later
// Call on the source throws.
PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, nullptr)),
      plugMain_(std::exchange(other.plugMain_, nullptr)),
      setLogCallback_(std::exchange(other.setLogCallback_, nullptr)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    if (this != &other) {
        // The library held so far is closed first. Without the self-assignment test above, the
        // object would close its handle and go on using it.
        if (handle_) dlclose(handle_);
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
        plugMain_ = std::exchange(other.plugMain_, nullptr);
        setLogCallback_ = std::exchange(other.setLogCallback_, nullptr);
    }
    return *this;
}

// Only closes the handle. Deinstantiate and Deinitialise are not called here, so the owner has to
// do that beforehand.
PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

void PluginLibrary::SetLogCallback(ffgl::LogCallbackFunc callback) const {
    if (setLogCallback_) setLogCallback_(callback);
}

FFMixed PluginLibrary::Call(uint32_t code, FFMixed input, void* instance) const {
    // Catches a default-constructed or moved-from object before a null function pointer is called.
    if (!plugMain_) throw std::logic_error("PluginLibrary::Call on a library that is not open");
    return plugMain_(code, input, instance);
}

const ffgl::PluginInfoStruct* PluginLibrary::Info() const {
    const FFMixed answer = Call(ffgl::kGetInfo, MixedUInt(0));
    return ffgl::IsFailPointer(answer) ? nullptr
                                       : static_cast<const ffgl::PluginInfoStruct*>(answer.PointerValue);
}

const ffgl::PluginExtendedInfoStruct* PluginLibrary::ExtendedInfo() const {
    const FFMixed answer = Call(ffgl::kGetExtendedInfo, MixedUInt(0));
    return ffgl::IsFailPointer(answer)
               ? nullptr
               : static_cast<const ffgl::PluginExtendedInfoStruct*>(answer.PointerValue);
}

uint32_t PluginLibrary::Capability(uint32_t capability) const {
    const uint32_t answer = Call(ffgl::kGetPluginCaps, MixedUInt(capability)).UIntValue;
    return answer == ffgl::kFail ? 0 : answer;
}

uint32_t PluginLibrary::ParameterCount() const {
    const uint32_t answer = Call(ffgl::kGetNumParameters, MixedUInt(0)).UIntValue;
    // With 0 for a failure, the loop in ParameterTable::Read does not run and the table is empty.
    return answer == ffgl::kFail ? 0 : answer;
}

std::string PluginLibrary::ParameterName(uint32_t index) const {
    return TextOf(Call(ffgl::kGetParameterName, MixedUInt(index)));
}

float PluginLibrary::ParameterDefault(uint32_t index) const {
    return ffgl::FloatOf(Call(ffgl::kGetParameterDefault, MixedUInt(index)));
}

uint32_t PluginLibrary::ParameterType(uint32_t index) const {
    return Call(ffgl::kGetParameterType, MixedUInt(index)).UIntValue;
}

std::optional<ffgl::RangeStruct> PluginLibrary::ParameterRange(uint32_t index) const {
    // The struct carries both question and answer: the plug-in writes the range through the
    // pointer, and 0 to 1 remains if it reports success without writing.
    ffgl::GetRangeStruct query{index, {0.0f, 1.0f}};
    if (Call(ffgl::kGetRange, MixedPointer(&query)).UIntValue != ffgl::kSuccess) return std::nullopt;
    return query.range;
}

uint32_t PluginLibrary::OptionCount(uint32_t index) const {
    const uint32_t answer = Call(ffgl::kGetNumParameterElements, MixedUInt(index)).UIntValue;
    return answer == ffgl::kFail ? 0 : answer;
}

std::string PluginLibrary::OptionName(uint32_t index, uint32_t element) const {
    // plugMain has one input slot, so the two indices travel by pointer in a struct that lives
    // only for this call.
    ffgl::GetParameterElementNameStruct query{index, element};
    return TextOf(Call(ffgl::kGetParameterElementName, MixedPointer(&query)));
}

float PluginLibrary::OptionValue(uint32_t index, uint32_t element) const {
    ffgl::GetParameterElementValueStruct query{index, element};
    return ffgl::FloatOf(Call(ffgl::kGetParameterElementValue, MixedPointer(&query)));
}

std::string PluginLibrary::ParameterDisplayName(uint32_t index, void* instance) const {
    // One extra zero byte: the plug-in copies at most maxToWrite characters and need not terminate them.
    std::vector<char> buffer(256, '\0');
    // The limit passed is 255 for a buffer of 256, so the last byte stays zero even when a name
    // fills the rest.
    ffgl::GetParameterDisplayNameStruct query{index,
                                              {buffer.data(), static_cast<uint32_t>(buffer.size() - 1)}};
    if (Call(ffgl::kGetParameterDisplayName, MixedPointer(&query), instance).UIntValue != ffgl::kSuccess) {
        return {};
    }
    return std::string(buffer.data());
}

ffgl::FFResult PluginLibrary::Initialise() const {
    return Call(ffgl::kInitialiseV2, MixedUInt(0)).UIntValue;
}

ffgl::FFResult PluginLibrary::Deinitialise() const {
    return Call(ffgl::kDeinitialise, MixedUInt(0)).UIntValue;
}

void* PluginLibrary::Instantiate(const ffgl::FFGLViewportStruct& viewport) const {
    const FFMixed answer = Call(ffgl::kInstantiateGL, MixedPointer(&viewport));
    return ffgl::IsFailPointer(answer) ? nullptr : answer.PointerValue;
}

ffgl::FFResult PluginLibrary::Deinstantiate(void* instance) const {
    return Call(ffgl::kDeinstantiateGL, MixedUInt(0), instance).UIntValue;
}

ffgl::FFResult PluginLibrary::SetParameter(void* instance, uint32_t index, float value) const {
    ffgl::SetParameterStruct request{index, ffgl::MixedFloat(value)};
    return Call(ffgl::kSetParameter, MixedPointer(&request), instance).UIntValue;
}

float PluginLibrary::GetParameter(void* instance, uint32_t index) const {
    return ffgl::FloatOf(Call(ffgl::kGetParameter, MixedUInt(index), instance));
}

ffgl::FFResult PluginLibrary::SetTime(void* instance, double seconds) const {
    // Sends the address of the local copy, which is valid only until this call returns.
    return Call(ffgl::kSetTime, MixedPointer(&seconds), instance).UIntValue;
}

ffgl::FFResult PluginLibrary::SetBeatInfo(void* instance, float bpm, float barPhase) const {
    ffgl::SetBeatInfoStruct beat{bpm, barPhase};
    return Call(ffgl::kSetBeatInfo, MixedPointer(&beat), instance).UIntValue;
}

ffgl::FFResult PluginLibrary::Resize(void* instance, const ffgl::FFGLViewportStruct& viewport) const {
    return Call(ffgl::kResize, MixedPointer(&viewport), instance).UIntValue;
}

ffgl::FFResult PluginLibrary::ProcessOpenGL(void* instance, const ffgl::ProcessOpenGLStruct& process) const {
    return Call(ffgl::kProcessOpenGL, MixedPointer(&process), instance).UIntValue;
}

std::string PluginId(const ffgl::PluginInfoStruct& info) {
    // sizeof has to see the array member itself; taken inside FixedText it would give the size of
    // a pointer.
    return FixedText(info.PluginUniqueID, sizeof info.PluginUniqueID);
}

std::string PluginName(const ffgl::PluginInfoStruct& info) {
    return FixedText(info.PluginName, sizeof info.PluginName);
}

}  // namespace fxhost
