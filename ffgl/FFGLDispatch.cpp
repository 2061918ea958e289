// The function-code dispatch behind plugMain.
//
// Global queries are answered from a process-wide query instance, built through the factory on first need
// and never GL-initialised. Per-instance codes accept only handles this library returned and has not yet
// destroyed, so a stale or foreign handle answers failure instead of being dereferenced.
//
// Nothing a host passes as a pointer is read or written directly: records are copied in and out through
// platform/HostMemory, which refuses numbers (hosts send parameter indices and float bits where a pointer
// belongs) and memory that is freed, reserved or protected. What a number means, where hosts send one,
// is decided per code below.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "ffgl/FFGLDispatch.h"
#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/FFGLTypes.h"
#include "platform/GLLoader.h"
#include "platform/HostMemory.h"

using namespace ffgl;

namespace {

std::atomic<LogCallbackFunc> logCallback{nullptr};

// The query instance touches no GL, so unloading the library may destroy it. Hosts may query from several
// threads, and one of them may deinitialise meanwhile: it is made and reset under a lock, and every user
// holds a reference for the length of its call.
std::mutex queryInstanceMutex;
std::shared_ptr<CFFGLPlugin> queryInstance;

// Handles given to the host. Lookups are brief and happen outside any GL work.
std::mutex liveInstancesMutex;
std::set<CFFGLPlugin*> liveInstances;

FFMixed Fail() {
    return MixedUInt(kFail);
}
FFMixed Success() {
    return MixedUInt(kSuccess);
}
FFMixed Answer(uint32_t value) {
    return MixedUInt(value);
}

CFFGLPlugin* CreateInstance() {
    const CFFGLPluginInfo* info = GetRegisteredPluginInfo();
    if (info == nullptr || info->GetFactory() == nullptr) return nullptr;
    CFFGLPlugin* instance = nullptr;
    if (info->GetFactory()(&instance) != kSuccess) {
        delete instance;
        return nullptr;
    }
    return instance;
}

std::shared_ptr<CFFGLPlugin> QueryInstance() {
    std::lock_guard<std::mutex> lock(queryInstanceMutex);
    if (!queryInstance) queryInstance.reset(CreateInstance());
    return queryInstance;
}

void ResetQueryInstance() {
    std::shared_ptr<CFFGLPlugin> released;
    {
        std::lock_guard<std::mutex> lock(queryInstanceMutex);
        released.swap(queryInstance);
    }
    // Destroyed here, or by the last call still using it.
}

CFFGLPlugin* LiveInstance(void* handle) {
    if (handle == nullptr) return nullptr;
    auto* instance = static_cast<CFFGLPlugin*>(handle);
    std::lock_guard<std::mutex> lock(liveInstancesMutex);
    return liveInstances.count(instance) != 0 ? instance : nullptr;
}

void AddLiveInstance(CFFGLPlugin* instance) {
    std::lock_guard<std::mutex> lock(liveInstancesMutex);
    liveInstances.insert(instance);
}

// True for the one caller that took the handle out of the live set: only that one may destroy it.
bool RemoveLiveInstance(CFFGLPlugin* instance) {
    std::lock_guard<std::mutex> lock(liveInstancesMutex);
    return liveInstances.erase(instance) != 0;
}

// A parameter of the query instance, which `holder` keeps alive for the caller.
const ffglqs::Param* QueryParam(uint32_t index, std::shared_ptr<CFFGLPlugin>& holder) {
    holder = QueryInstance();
    return holder == nullptr ? nullptr : holder->GetParam(index);
}

const ffglqs::ParamOption* QueryOption(uint32_t index, std::shared_ptr<CFFGLPlugin>& holder) {
    return dynamic_cast<const ffglqs::ParamOption*>(QueryParam(index, holder));
}

// An instance under construction: destroyed, with its GL resources released once GL was started, unless it
// is handed over. Whatever throws on the way leaves nothing behind.
class InstanceUnderConstruction {
public:
    explicit InstanceUnderConstruction(CFFGLPlugin* instance) : instance(instance) {}
    ~InstanceUnderConstruction() {
        if (instance == nullptr) return;
        if (glStarted) {
            try {
                instance->DeInitGL();
            } catch (...) {
            }
        }
        delete instance;
    }
    InstanceUnderConstruction(const InstanceUnderConstruction&) = delete;
    InstanceUnderConstruction& operator=(const InstanceUnderConstruction&) = delete;

    CFFGLPlugin* get() const { return instance; }
    void GlStarted() { glStarted = true; }
    CFFGLPlugin* Release() { return std::exchange(instance, nullptr); }

private:
    CFFGLPlugin* instance;
    bool glStarted = false;
};

// The record the host's input points at, copied in; false when the input is not a pointer to that much
// readable memory.
template <typename Record>
bool ReadRecord(FFMixed input, Record& record) {
    return platform::ReadHostMemory(input.PointerValue, &record, sizeof record);
}

template <typename Record>
bool WriteRecord(FFMixed input, const Record& record) {
    return platform::WriteHostMemory(input.PointerValue, &record, sizeof record);
}

// Longest host or parameter text taken in; anything longer is not a text a host means.
constexpr size_t kMaxHostText = size_t{64} * 1024;

// Copies at most maxToWrite characters, zero-filling the rest of the buffer, like strncpy. The whole buffer
// must be writable: a host that states more room than it has gets failure, not a write past its buffer.
FFMixed CopyText(const std::string& text, const GetStringStruct& buffer) {
    const size_t limit = buffer.maxToWrite;
    if (buffer.address == nullptr || !platform::IsHostMemoryWritable(buffer.address, limit)) return Fail();
    const size_t count = std::min(text.size(), limit);
    std::memcpy(buffer.address, text.data(), count);
    if (count < limit) std::memset(buffer.address + count, 0, limit - count);
    return Success();
}

// The group and display-name queries: some hosts pass the bare parameter index instead of the query record,
// and then use the answer as a pointer to the text. A value that is no readable record but fits an index is
// taken as one and answered with a pointer to our own text, which lives as long as `holder` or the instance.
template <typename TextOf>
FFMixed AnswerTextQuery(FFMixed input, const TextOf& textOf) {
    GetParameterGroupStruct query{};
    if (ReadRecord(input, query)) {
        const std::string* text = textOf(query.parameterNumber);
        return text == nullptr ? Fail() : CopyText(*text, query.stringBuffer);
    }
    if (input.UIntValue >= platform::kLowestHostAddress) return Fail();
    const std::string* text = textOf(input.UIntValue);
    return text == nullptr ? Fail() : MixedPointer(text->c_str());
}

// The parameter group of every parameter: none, an empty text that hosts may still point at.
const std::string& NoGroup() {
    static const std::string none;
    return none;
}

// Most input textures a frame takes; the effects of this family use the first.
constexpr uint32_t kMaxInputTextures = 4;

// The host's process record and its texture records, copied in for one frame.
struct ProcessCopy {
    ProcessOpenGLStruct record{};
    FFGLTextureStruct textures[kMaxInputTextures]{};
    FFGLTextureStruct* pointers[kMaxInputTextures]{};
};

bool ReadProcessRecord(FFMixed input, ProcessCopy& copy) {
    if (!ReadRecord(input, copy.record)) return false;
    const uint32_t count = std::min(copy.record.numInputTextures, kMaxInputTextures);
    if (count == 0 || copy.record.inputTextures == nullptr) {
        copy.record.numInputTextures = count;
        copy.record.inputTextures = nullptr;  // the effect answers failure for a frame without input
        return true;
    }
    FFGLTextureStruct* hostPointers[kMaxInputTextures]{};
    if (!platform::ReadHostMemory(copy.record.inputTextures, hostPointers, count * sizeof(void*)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // A null entry stays null: the effect skips an input it is not given.
        if (hostPointers[i] == nullptr) continue;
        if (!platform::ReadHostMemory(hostPointers[i], &copy.textures[i], sizeof copy.textures[i]))
            return false;
        copy.pointers[i] = &copy.textures[i];
    }
    copy.record.numInputTextures = count;
    copy.record.inputTextures = copy.pointers;
    return true;
}

// Code 20 carries a pointer to the time as a double; some hosts send the float bits of the time itself.
double HostTime(FFMixed input) {
    double seconds = 0.0;
    if (ReadRecord(input, seconds)) return seconds;
    return static_cast<double>(FloatOf(input));
}

FFMixed Instantiate(FFMixed input) {
    FFGLViewportStruct copy{};  // the host's record is valid only during this call
    if (!ReadRecord(input, copy)) return Fail();
    const std::shared_ptr<CFFGLPlugin> defaults = QueryInstance();
    InstanceUnderConstruction instance(CreateInstance());
    if (defaults == nullptr || instance.get() == nullptr) return Fail();
    for (uint32_t i = 0; i < defaults->GetNumParams(); ++i) {
        if (instance.get()->SetFloatParameter(i, defaults->GetParam(i)->GetDefault()) != kSuccess)
            return Fail();
    }
    if (!platform::EnsureGLLoaded()) return Fail();
    instance.GlStarted();
    if (instance.get()->InitGL(&copy) != kSuccess) return Fail();
    AddLiveInstance(instance.get());
    return MixedPointer(instance.Release());
}

FFMixed Deinstantiate(CFFGLPlugin* instance) {
    // Two calls racing on one handle: only the one that removed it destroys it.
    if (!RemoveLiveInstance(instance)) return Fail();
    InstanceUnderConstruction ending(instance);
    ending.GlStarted();
    return Success();
}

FFMixed GlobalQuery(uint32_t code, FFMixed input, bool& handled) {
    handled = true;
    const uint32_t index = input.UIntValue;
    std::shared_ptr<CFFGLPlugin> holder;  // keeps the query instance alive while its answers are read
    switch (code) {
        case kGetInfo: {
            const CFFGLPluginInfo* info = GetRegisteredPluginInfo();
            return info == nullptr ? Fail() : MixedPointer(info->GetPluginInfo());
        }
        case kGetExtendedInfo: {
            const CFFGLPluginInfo* info = GetRegisteredPluginInfo();
            return info == nullptr ? Fail() : MixedPointer(info->GetPluginExtendedInfo());
        }
        case kDeinitialise:
            ResetQueryInstance();
            return Success();
        case kInitialiseV2:
            return Success();
        case kGetPluginCaps: {
            const std::shared_ptr<CFFGLPlugin> plugin = QueryInstance();
            return plugin == nullptr ? Fail() : Answer(plugin->GetPluginCaps(index));
        }
        case kGetNumParameters: {
            const std::shared_ptr<CFFGLPlugin> plugin = QueryInstance();
            return plugin == nullptr ? Fail() : Answer(static_cast<uint32_t>(plugin->GetNumParams()));
        }
        case kGetParameterName: {
            const ffglqs::Param* param = QueryParam(index, holder);
            return param == nullptr ? Fail() : MixedPointer(param->GetName().c_str());
        }
        case kGetParameterDefault: {
            const ffglqs::Param* param = QueryParam(index, holder);
            return param == nullptr ? Fail() : MixedFloat(param->GetDefault());
        }
        case kGetParameterType: {
            const ffglqs::Param* param = QueryParam(index, holder);
            return param == nullptr ? Fail() : Answer(param->GetType());
        }
        case kGetParameterUsage:
            return QueryParam(index, holder) == nullptr ? Fail() : Answer(kUsageStandard);
        case kGetParameterVisibility:
            return QueryParam(index, holder) == nullptr ? Fail() : Answer(kTrue);
        case kGetNumParameterElements: {
            const ffglqs::Param* param = QueryParam(index, holder);
            if (param == nullptr) return Fail();
            const ffglqs::ParamOption* option = QueryOption(index, holder);
            return Answer(option == nullptr ? 0u : static_cast<uint32_t>(option->GetOptionCount()));
        }
        case kGetParameterElementName:
        case kGetParameterElementValue: {
            GetParameterElementNameStruct query{};
            if (!ReadRecord(input, query)) return Fail();
            const ffglqs::ParamOption* option = QueryOption(query.ParameterNumber, holder);
            if (option == nullptr || query.ElementNumber >= option->GetOptionCount()) return Fail();
            if (code == kGetParameterElementName)
                return MixedPointer(option->GetOptionLabel(query.ElementNumber).c_str());
            return MixedFloat(option->GetOptionValue(query.ElementNumber));
        }
        case kGetRange: {
            GetRangeStruct query{};
            if (!ReadRecord(input, query)) return Fail();
            const ffglqs::Param* param = QueryParam(query.parameterNumber, holder);
            // An unknown index reports the neutral 0..1 range.
            query.range.min = param == nullptr ? 0.0f : param->GetMin();
            query.range.max = param == nullptr ? 1.0f : param->GetMax();
            return WriteRecord(input, query) ? Success() : Fail();
        }
        case kGetNumFileParameterExtensions:
        case kGetNumOptionSeparators:
            return QueryParam(index, holder) == nullptr ? Fail() : Answer(0);
        case kGetFileParameterExtension:
        case kGetOptionSeparator:
            return Fail();  // none exist
        case kGetParameterGroup:
            return AnswerTextQuery(input, [&holder](uint32_t parameter) {
                return QueryParam(parameter, holder) == nullptr ? nullptr : &NoGroup();
            });
        case kGetPluginShortName:
            return MixedPointer(nullptr);
        case kSetHostInfo:
            return Success();  // also delivered to instances below when one is named
        case kGetThumbnail:
            return Fail();
        default:
            handled = false;
            return Fail();
    }
}

FFMixed InstanceCall(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
    const uint32_t index = input.UIntValue;
    switch (code) {
        case kGetParameterDisplay: {
            const char* text = instance->GetParameterDisplay(index);
            return text == nullptr ? Fail() : MixedPointer(text);
        }
        case kSetParameter: {
            SetParameterStruct record{};
            if (!ReadRecord(input, record)) return Fail();
            const ffglqs::Param* param = instance->GetParam(record.ParameterNumber);
            if (param == nullptr) return Fail();
            if (param->GetType() == kParamText) {
                const auto* hostText = static_cast<const char*>(record.NewParameterValue.PointerValue);
                if (hostText == nullptr)
                    return Answer(instance->SetTextParameter(record.ParameterNumber, nullptr));
                std::string text;
                if (!platform::ReadHostText(hostText, kMaxHostText, text)) return Fail();
                return Answer(instance->SetTextParameter(record.ParameterNumber, text.c_str()));
            }
            return Answer(
                instance->SetFloatParameter(record.ParameterNumber, FloatOf(record.NewParameterValue)));
        }
        case kGetParameter: {
            const ffglqs::Param* param = instance->GetParam(index);
            if (param == nullptr) return Fail();
            if (param->GetType() == kParamText) return MixedPointer(instance->GetTextParameter(index));
            return MixedFloat(instance->GetFloatParameter(index));
        }
        case kGetInputStatus:
            return Answer(instance->GetInputStatus(index));
        case kProcessOpenGL: {
            ProcessCopy process;
            if (!ReadProcessRecord(input, process)) return Fail();
            if (!instance->IsConnected()) instance->SetConnected(true);
            return Answer(instance->ProcessOpenGL(&process.record));
        }
        case kDeinstantiateGL:
            return Deinstantiate(instance);
        case kSetTime:
            return Answer(instance->SetTime(HostTime(input)));
        case kConnect:
            instance->SetConnected(true);
            return Success();
        case kDisconnect:
            instance->SetConnected(false);
            return Success();
        case kResize: {
            FFGLViewportStruct viewport{};
            if (!ReadRecord(input, viewport)) return Fail();
            return Answer(instance->Resize(&viewport));
        }
        case kSetParameterElementValue:
            return Fail();  // option values are fixed
        case kSetBeatInfo: {
            SetBeatInfoStruct beat{};
            if (!ReadRecord(input, beat)) return Fail();
            instance->SetBeatInfo(beat.bpm, beat.barPhase);
            return Success();
        }
        case kSetSampleRate:  // a plain number, never a pointer
            instance->SetSampleRate(index);
            return Success();
        case kGetParameterEvents: {
            GetParamEventsStruct query{};
            if (!ReadRecord(input, query)) return Fail();
            query.numEvents = 0;  // display names and visibility never change after construction
            return WriteRecord(input, query) ? Success() : Fail();
        }
        case kEnablePluginCap:
            return instance->GetPluginCaps(index) != kFalse ? Success() : Fail();
        case kGetParameterDisplayName:
            return AnswerTextQuery(input, [instance](uint32_t parameter) {
                const ffglqs::Param* param = instance->GetParam(parameter);
                return param == nullptr ? nullptr : &param->GetDisplayName();
            });
        default:
            return Fail();
    }
}

FFMixed Dispatch(uint32_t code, FFMixed input, void* handle) {
    if (code == kInstantiateGL) return Instantiate(input);
    if (code == kSetHostInfo) {
        SetHostinfoStruct hostInfo{};
        if (!ReadRecord(input, hostInfo)) return Fail();
        // Either text may be absent; one that is given must be readable to its end.
        std::string name;
        std::string version;
        if (hostInfo.name != nullptr && !platform::ReadHostText(hostInfo.name, kMaxHostText, name))
            return Fail();
        if (hostInfo.version != nullptr && !platform::ReadHostText(hostInfo.version, kMaxHostText, version))
            return Fail();
        if (CFFGLPlugin* instance = LiveInstance(handle))
            instance->SetHostInfo(name.c_str(), version.c_str());
        return Success();
    }
    bool handled = false;
    const FFMixed answer = GlobalQuery(code, input, handled);
    if (handled) return answer;
    CFFGLPlugin* instance = LiveInstance(handle);
    if (instance == nullptr) return Fail();
    return InstanceCall(code, input, instance);
}

}  // namespace

namespace ffgl {

FFMixed PlugMain(uint32_t functionCode, FFMixed input, void* instance) noexcept {
    try {
        return Dispatch(functionCode, input, instance);
    } catch (...) {
        return Fail();
    }
}

void StoreLogCallback(LogCallbackFunc callback) noexcept {
    logCallback.store(callback);
}

}  // namespace ffgl
