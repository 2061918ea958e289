// An FFGL plug-in library loaded the way a host loads it: through its two exports only.
#pragma once

#include <ffgl/FFGLTypes.h>

#include <cstdint>
#include <optional>
#include <string>

namespace fxhost {

class PluginLibrary {
public:
    // Loads the library and resolves its exports. Throws std::runtime_error for a missing file, a file the
    // loader refuses, or a library without plugMain.
    static PluginLibrary Open(const std::string& path);

    PluginLibrary() = default;
    PluginLibrary(PluginLibrary&& other) noexcept;
    PluginLibrary& operator=(PluginLibrary&& other) noexcept;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    const std::string& Path() const { return path_; }
    // Whether both are one loaded library: the loader hands out the library already loaded for a path to
    // the same file, so two such objects share the plug-in's globals.
    bool SameLibraryAs(const PluginLibrary& other) const {
        return handle_ != nullptr && handle_ == other.handle_;
    }
    bool HasLogCallback() const { return setLogCallback_ != nullptr; }
    void SetLogCallback(ffgl::LogCallbackFunc callback) const;

    // The raw entry point, for requests the typed wrappers below do not cover (and for tests that feed it
    // bad input on purpose).
    ffgl::FFMixed Call(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const;

    // Metadata: needs no GL context. Pointers stay owned by the plug-in.
    const ffgl::PluginInfoStruct* Info() const;
    const ffgl::PluginExtendedInfoStruct* ExtendedInfo() const;
    uint32_t Capability(uint32_t capability) const;
    uint32_t ParameterCount() const;
    std::string ParameterName(uint32_t index) const;
    float ParameterDefault(uint32_t index) const;
    uint32_t ParameterType(uint32_t index) const;
    std::optional<ffgl::RangeStruct> ParameterRange(uint32_t index) const;
    uint32_t OptionCount(uint32_t index) const;
    std::string OptionName(uint32_t index, uint32_t element) const;
    float OptionValue(uint32_t index, uint32_t element) const;
    // Empty when the plug-in gives none; `instance` may be null.
    std::string ParameterDisplayName(uint32_t index, void* instance = nullptr) const;

    ffgl::FFResult Initialise() const;
    ffgl::FFResult Deinitialise() const;

    // Instance life: needs the host's GL context current. Instantiate answers null on failure.
    void* Instantiate(const ffgl::FFGLViewportStruct& viewport) const;
    ffgl::FFResult Deinstantiate(void* instance) const;
    ffgl::FFResult SetParameter(void* instance, uint32_t index, float value) const;
    float GetParameter(void* instance, uint32_t index) const;
    ffgl::FFResult SetTime(void* instance, double seconds) const;
    ffgl::FFResult SetBeatInfo(void* instance, float bpm, float barPhase) const;
    ffgl::FFResult Resize(void* instance, const ffgl::FFGLViewportStruct& viewport) const;
    ffgl::FFResult ProcessOpenGL(void* instance, const ffgl::ProcessOpenGLStruct& process) const;

private:
    std::string path_;
    void* handle_ = nullptr;
    ffgl::PlugMainFunc plugMain_ = nullptr;
    ffgl::SetLogCallbackFunc setLogCallback_ = nullptr;
};

// The fixed-size, unterminated text fields of the info record as strings.
std::string PluginId(const ffgl::PluginInfoStruct& info);
std::string PluginName(const ffgl::PluginInfoStruct& info);

}  // namespace fxhost
