// The function-code dispatch behind plugMain.
//
// Global queries are answered from a process-wide query instance, built through the factory on first need
// and never GL-initialised. Per-instance codes accept only handles this library returned and has not yet
// destroyed, so a stale or foreign handle answers failure instead of being dereferenced.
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

// Copies at most maxToWrite characters, zero-filling the rest of the buffer, like strncpy.
FFMixed CopyText(const std::string& text, const GetStringStruct& buffer) {
    if (buffer.address == nullptr) return Fail();
    const size_t limit = buffer.maxToWrite;
    const size_t count = std::min(text.size(), limit);
    std::memcpy(buffer.address, text.data(), count);
    if (count < limit) std::memset(buffer.address + count, 0, limit - count);
    return Success();
}

FFMixed Instantiate(const FFGLViewportStruct* viewport) {
    if (viewport == nullptr) return Fail();
    const FFGLViewportStruct copy = *viewport;  // valid only during this call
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
            const auto* query = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
            if (query == nullptr) return Fail();
            const ffglqs::ParamOption* option = QueryOption(query->ParameterNumber, holder);
            if (option == nullptr || query->ElementNumber >= option->GetOptionCount()) return Fail();
            if (code == kGetParameterElementName)
                return MixedPointer(option->GetOptionLabel(query->ElementNumber).c_str());
            return MixedFloat(option->GetOptionValue(query->ElementNumber));
        }
        case kGetRange: {
            auto* query = static_cast<GetRangeStruct*>(input.PointerValue);
            if (query == nullptr) return Fail();
            const ffglqs::Param* param = QueryParam(query->parameterNumber, holder);
            // An unknown index reports the neutral 0..1 range.
            query->range.min = param == nullptr ? 0.0f : param->GetMin();
            query->range.max = param == nullptr ? 1.0f : param->GetMax();
            return Success();
        }
        case kGetNumFileParameterExtensions:
        case kGetNumOptionSeparators:
            return QueryParam(index, holder) == nullptr ? Fail() : Answer(0);
        case kGetFileParameterExtension:
        case kGetOptionSeparator:
            return Fail();  // none exist
        case kGetParameterGroup: {
            const auto* query = static_cast<const GetParameterGroupStruct*>(input.PointerValue);
            if (query == nullptr || QueryParam(query->parameterNumber, holder) == nullptr) return Fail();
            return CopyText(std::string(), query->stringBuffer);
        }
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
            const auto* record = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (record == nullptr) return Fail();
            const ffglqs::Param* param = instance->GetParam(record->ParameterNumber);
            if (param == nullptr) return Fail();
            if (param->GetType() == kParamText) {
                return Answer(instance->SetTextParameter(
                    record->ParameterNumber,
                    static_cast<const char*>(record->NewParameterValue.PointerValue)));
            }
            return Answer(
                instance->SetFloatParameter(record->ParameterNumber, FloatOf(record->NewParameterValue)));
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
            auto* processData = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
            if (processData == nullptr) return Fail();
            if (!instance->IsConnected()) instance->SetConnected(true);
            return Answer(instance->ProcessOpenGL(processData));
        }
        case kDeinstantiateGL:
            return Deinstantiate(instance);
        case kSetTime: {
            const auto* seconds = static_cast<const double*>(input.PointerValue);
            if (seconds == nullptr) return Fail();
            return Answer(instance->SetTime(*seconds));
        }
        case kConnect:
            instance->SetConnected(true);
            return Success();
        case kDisconnect:
            instance->SetConnected(false);
            return Success();
        case kResize:
            return Answer(instance->Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
        case kSetParameterElementValue:
            return Fail();  // option values are fixed
        case kSetBeatInfo: {
            const auto* beat = static_cast<const SetBeatInfoStruct*>(input.PointerValue);
            if (beat == nullptr) return Fail();
            instance->SetBeatInfo(beat->bpm, beat->barPhase);
            return Success();
        }
        case kSetSampleRate:
            instance->SetSampleRate(index);
            return Success();
        case kGetParameterEvents: {
            auto* query = static_cast<GetParamEventsStruct*>(input.PointerValue);
            if (query == nullptr) return Fail();
            query->numEvents = 0;  // display names and visibility never change after construction
            return Success();
        }
        case kEnablePluginCap:
            return instance->GetPluginCaps(index) != kFalse ? Success() : Fail();
        case kGetParameterDisplayName: {
            const auto* query = static_cast<const GetParameterDisplayNameStruct*>(input.PointerValue);
            if (query == nullptr) return Fail();
            const ffglqs::Param* param = instance->GetParam(query->parameterNumber);
            if (param == nullptr) return Fail();
            return CopyText(param->GetDisplayName(), query->stringBuffer);
        }
        default:
            return Fail();
    }
}

FFMixed Dispatch(uint32_t code, FFMixed input, void* handle) {
    if (code == kInstantiateGL)
        return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    if (code == kSetHostInfo) {
        const auto* hostInfo = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (hostInfo == nullptr) return Fail();
        if (CFFGLPlugin* instance = LiveInstance(handle))
            instance->SetHostInfo(hostInfo->name, hostInfo->version);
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
